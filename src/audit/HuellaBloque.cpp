#include "audit/HuellaBloque.h"

#include <zlib.h>

#include <array>

namespace tarnel {

namespace {

constexpr std::size_t TAM_MUESTRA = 26;
// Hashed in pieces of about this size: one call per sample would cost more
// than the digest itself.
constexpr std::size_t TAM_TRAMO = 16384;

template <typename T>
void poner(std::uint8_t*& p, T valor) {
  auto u = static_cast<std::make_unsigned_t<T>>(valor);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    *p++ = static_cast<std::uint8_t>(u & 0xFF);
    u = static_cast<std::make_unsigned_t<T>>(u >> 8);
  }
}

std::array<std::uint8_t, TAM_MUESTRA> bytes_muestra(const MuestraRecibida& m) {
  std::array<std::uint8_t, TAM_MUESTRA> b{};
  std::uint8_t* p = b.data();
  poner(p, m.posicion);
  poner(p, m.temperatura);
  poner(p, m.humedad);
  poner(p, m.timestamp);
  *p++ = m.real ? 1 : 0;
  *p = m.marca ? 1 : 0;
  return b;
}

void poner_u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) {
    v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  }
}

std::uint32_t leer_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

HuellaBloque::HuellaBloque(const Resumen& anterior, const Mac& mac, std::int64_t desde, std::int64_t hasta)
    : desde_(desde), hasta_(hasta) {
  pendiente_.reserve(TAM_TRAMO + TAM_MUESTRA);
  pendiente_.insert(pendiente_.end(), anterior.begin(), anterior.end());
  pendiente_.insert(pendiente_.end(), mac.data().begin(), mac.data().end());
  std::array<std::uint8_t, 16> rango{};
  std::uint8_t* p = rango.data();
  poner(p, desde);
  poner(p, hasta);
  pendiente_.insert(pendiente_.end(), rango.begin(), rango.end());
}

std::uint32_t HuellaBloque::crc(const MuestraRecibida& muestra) {
  const auto b = bytes_muestra(muestra);
  return static_cast<std::uint32_t>(::crc32(0L, b.data(), static_cast<uInt>(b.size())));
}

void HuellaBloque::anadir(const MuestraRecibida& muestra) {
  const auto b = bytes_muestra(muestra);
  pendiente_.insert(pendiente_.end(), b.begin(), b.end());
  posiciones_.push_back(muestra.posicion);
  crcs_.push_back(static_cast<std::uint32_t>(::crc32(0L, b.data(), static_cast<uInt>(b.size()))));
  derivadas_ = derivadas_ && muestra.derivada;
  if (pendiente_.size() >= TAM_TRAMO) {
    vaciar();
  }
}

void HuellaBloque::vaciar() {
  sha_.anadir(pendiente_);
  pendiente_.clear();
}

HuellaBloque::Resultado HuellaBloque::terminar() {
  pendiente_.push_back(derivadas_ ? 1 : 0);
  vaciar();
  Resultado r;
  r.hash = sha_.terminar();
  r.muestras = static_cast<std::int64_t>(crcs_.size());
  r.derivadas = derivadas_;
  const bool denso = desde_ >= 0 && r.muestras == hasta_ - desde_ + 1;
  r.huellas.reserve(crcs_.size() * (denso ? 4 : 8));
  for (std::size_t i = 0; i < crcs_.size(); ++i) {
    if (!denso) {
      poner_u32(r.huellas, static_cast<std::uint32_t>(posiciones_[i]));
    }
    poner_u32(r.huellas, crcs_[i]);
  }
  return r;
}

std::vector<EntradaLocalizador> leer_localizador(const std::vector<std::uint8_t>& huellas, std::int64_t desde,
                                                 std::int64_t hasta, std::int64_t muestras) {
  std::vector<EntradaLocalizador> out;
  if (muestras <= 0 || desde < 0) {
    return out;
  }
  const bool denso = muestras == hasta - desde + 1;
  const auto n = static_cast<std::size_t>(muestras);
  if (huellas.size() != n * (denso ? 4 : 8)) {
    return out;
  }
  out.reserve(n);
  const std::uint8_t* p = huellas.data();
  for (std::size_t i = 0; i < n; ++i) {
    EntradaLocalizador e;
    if (denso) {
      e.posicion = desde + static_cast<std::int64_t>(i);
    } else {
      e.posicion = leer_u32(p);
      p += 4;
    }
    e.crc = leer_u32(p);
    p += 4;
    out.push_back(e);
  }
  return out;
}

}  // namespace tarnel
