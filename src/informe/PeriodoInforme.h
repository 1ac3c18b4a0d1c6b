#pragma once
// The stretch of days a report covers: from the first local day to the last,
// both whole, as the user names them (AAAA-MM-DD) and as the report's file
// name carries them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

struct FechaInforme {
  int anio = 0;
  int mes = 0;  // 1 … 12
  int dia = 0;
  // "AAAA-MM-DD".
  std::string iso() const;
  // "dd/mm/AAAA".
  std::string texto() const;
  // clang-tidy 14 reads the defaulted comparison against 0 as a null pointer constant.
  auto operator<=>(const FechaInforme&) const = default;  // NOLINT(modernize-use-nullptr)
};

class PeriodoInforme {
 public:
  // An empty period: no day.
  PeriodoInforme() = default;
  // Nothing when a date does not exist or `desde` comes after `hasta`.
  static std::optional<PeriodoInforme> de(FechaInforme desde, FechaInforme hasta);
  // "AAAA-MM-DD" each; a missing end is the end of the other one's month (the
  // first day for `desde`, the last for `hasta`); neither: the last whole month
  // before `ahora`. Throws std::invalid_argument with the reason in Spanish.
  static PeriodoInforme de_textos(std::string_view desde, std::string_view hasta, std::int64_t ahora);
  static PeriodoInforme mes(int anio, int mes);
  // The last whole month before `ahora` (Unix seconds), and this month up to its day.
  static PeriodoInforme mes_anterior(std::int64_t ahora);
  static PeriodoInforme mes_en_curso(std::int64_t ahora);

  const FechaInforme& desde() const { return desde_; }
  const FechaInforme& hasta() const { return hasta_; }
  // Unix seconds of the local midnight that starts the first day, and of the one after the last.
  std::int64_t inicio() const { return inicio_; }
  std::int64_t fin() const { return fin_; }
  bool contiene(std::int64_t hora) const { return hora >= inicio_ && hora < fin_; }
  // Whole local days, a daylight-saving change counting as one day.
  int dias() const { return dias_; }
  // A calendar month from its first day to its last.
  bool es_mes() const;
  // "01/03/2025 – 31/03/2025".
  std::string texto() const;
  // "{base} - {desde} a {hasta}.pdf", AAAA-MM-DD; `base` is already a safe file name.
  std::string nombre_fichero(const std::string& base) const;

  bool operator==(const PeriodoInforme& otro) const { return desde_ == otro.desde_ && hasta_ == otro.hasta_; }

 private:
  FechaInforme desde_;
  FechaInforme hasta_;
  std::int64_t inicio_ = 0;
  std::int64_t fin_ = 0;
  int dias_ = 0;
};

// The local date of a time; nothing when the platform cannot convert it.
std::optional<FechaInforme> fecha_local(std::int64_t hora);

}  // namespace tarnel
