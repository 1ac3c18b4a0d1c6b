#pragma once
// The pause before the next connection attempt: 0.5 s after the first failure,
// doubling up to 30 s, back to the start after a connection that held.

namespace tarnel {

class EsperaReconexion {
 public:
  static constexpr double INICIAL_S = 0.5;
  static constexpr double MAXIMA_S = 30.0;

  // The pause to take now; the next one doubles.
  double siguiente() {
    const double actual = actual_;
    actual_ = actual_ * 2.0 > MAXIMA_S ? MAXIMA_S : actual_ * 2.0;
    return actual;
  }
  void reiniciar() { actual_ = INICIAL_S; }

 private:
  double actual_ = INICIAL_S;
};

}  // namespace tarnel
