/*
 * Hashes the samples of one block and builds, from the same bytes, the locator kept beside the
 * hash. The constructor queues the link's header, anadir queues a sample and adds its locator
 * entry, and terminar closes the hash and hands over both results, so an object serves one block.
 * leer_localizador unpacks a stored locator, whose entries can be compared with what crc gives for
 * the samples.
 */
#include "audit/HuellaBloque.h"

#include <array>
#include <bit>
#include <cstring>

namespace tarnel {

namespace {

// 4 + 4 + 4 + 8 + 1 bytes. poner takes each width from the field's type, so changing a type
// changes the record and its hash.
constexpr std::size_t TAM_MUESTRA = 21;
// Hashed in pieces of about this size: one call per sample would cost more
// than the digest itself.
constexpr std::size_t TAM_TRAMO = 16384;

// Little-endian, whatever the machine's order.
template <typename T>
void poner(std::uint8_t*& p, T valor) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &valor, sizeof(T));
    p += sizeof(T);
  } else {
    auto u = static_cast<std::make_unsigned_t<T>>(valor);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      *p++ = static_cast<std::uint8_t>(u & 0xFF);
      u = static_cast<std::make_unsigned_t<T>>(u >> 8);
    }
  }
}

void escribir_muestra(std::uint8_t* p, const MuestraRecibida& m) {
  // Positions are below 2^31 (the store refuses others); one held beyond
  // that reads as another position and no longer matches its link.
  poner(p, static_cast<std::int32_t>(m.posicion));
  poner(p, m.temperatura);
  poner(p, m.humedad);
  poner(p, m.timestamp);
  *p = static_cast<std::uint8_t>((m.real ? 1 : 0) | (m.marca ? 2 : 0));
}

// The locator's entry: FNV-1a over the sample's bytes. It only points at the
// sample that changed; the link's SHA-256 is what proves it.
std::uint32_t huella_corta(const std::array<std::uint8_t, TAM_MUESTRA>& bytes) {
  std::uint32_t h = 2166136261U;
  for (const std::uint8_t b : bytes) {
    h = (h ^ b) * 16777619U;
  }
  return h;
}

void poner_u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  const std::size_t fin = v.size();
  v.resize(fin + 4);
  // Taken after the resize, which may move the buffer.
  std::uint8_t* p = v.data() + fin;
  poner(p, x);
}

std::uint32_t leer_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

HuellaBloque::HuellaBloque(const Resumen& anterior, const Mac& mac, std::int64_t desde, std::int64_t hasta)
    : desde_(desde), hasta_(hasta) {
  // Room for a piece just short of TAM_TRAMO plus one more sample, so adding samples never
  // reallocates; clear keeps the capacity.
  pendiente_.reserve(TAM_TRAMO + TAM_MUESTRA);
  // Ranges of up to 8192 positions reserve their gapless size; a longer one, which may be mostly
  // gaps, reserves nothing.
  huellas_.reserve(hasta >= desde && hasta - desde < 8192 ? static_cast<std::size_t>(hasta - desde + 1) * 4 : 0);
  pendiente_.insert(pendiente_.end(), anterior.begin(), anterior.end());
  pendiente_.insert(pendiente_.end(), mac.data().begin(), mac.data().end());
  std::array<std::uint8_t, 16> rango{};
  std::uint8_t* p = rango.data();
  poner(p, desde);
  poner(p, hasta);
  pendiente_.insert(pendiente_.end(), rango.begin(), rango.end());
}

std::uint32_t HuellaBloque::crc(const MuestraRecibida& muestra) {
  std::array<std::uint8_t, TAM_MUESTRA> b{};
  escribir_muestra(b.data(), muestra);
  return huella_corta(b);
}

void HuellaBloque::anadir(const MuestraRecibida& muestra) {
  std::array<std::uint8_t, TAM_MUESTRA> bytes{};
  escribir_muestra(bytes.data(), muestra);
  pendiente_.insert(pendiente_.end(), bytes.begin(), bytes.end());
  const std::uint32_t suma = huella_corta(bytes);
  // With desde_ 10 and two samples added, the next position without a gap is 12. If 14 comes
  // instead, the two entries are rewritten as 10 and 11 with their CRCs, and 14 follows with its
  // own position. A first sample beyond desde_ also lands here, with nothing to rewrite.
  if (denso_ && muestra.posicion != desde_ + muestras_) {
    // The first gap: the entries so far get their positions in front.
    std::vector<std::uint8_t> con_posiciones;
    con_posiciones.reserve(huellas_.size() * 2 + 8);
    for (std::int64_t i = 0; i < muestras_; ++i) {
      poner_u32(con_posiciones, static_cast<std::uint32_t>(desde_ + i));
      con_posiciones.insert(con_posiciones.end(), huellas_.begin() + 4 * i, huellas_.begin() + 4 * (i + 1));
    }
    huellas_ = std::move(con_posiciones);
    denso_ = false;
  }
  if (!denso_) {
    poner_u32(huellas_, static_cast<std::uint32_t>(muestra.posicion));
  }
  poner_u32(huellas_, suma);
  ++muestras_;
  // One sample whose numbers are not derived settles it for the block, so the flag is known, and
  // hashed, only at the end.
  derivadas_ = derivadas_ && muestra.derivada;
  if (pendiente_.size() >= TAM_TRAMO) {
    vaciar();
  }
}

void HuellaBloque::vaciar() {
  sha_.anadir(pendiente_);
  pendiente_.clear();
}

// Call once, after the last sample: it finishes the digest and moves the locator out.
HuellaBloque::Resultado HuellaBloque::terminar() {
  pendiente_.push_back(derivadas_ ? 1 : 0);
  vaciar();
  Resultado r;
  r.hash = sha_.terminar();
  r.muestras = muestras_;
  r.derivadas = derivadas_;
  // Dense means every position of the range once: anything else carries its positions.
  if (denso_ && muestras_ != hasta_ - desde_ + 1 && muestras_ > 0) {
    std::vector<std::uint8_t> con_posiciones;
    for (std::int64_t i = 0; i < muestras_; ++i) {
      poner_u32(con_posiciones, static_cast<std::uint32_t>(desde_ + i));
      con_posiciones.insert(con_posiciones.end(), huellas_.begin() + 4 * i, huellas_.begin() + 4 * (i + 1));
    }
    huellas_ = std::move(con_posiciones);
  }
  r.huellas = std::move(huellas_);
  return r;
}

std::vector<EntradaLocalizador> leer_localizador(const std::vector<std::uint8_t>& huellas, std::int64_t desde,
                                                 std::int64_t hasta, std::int64_t muestras) {
  std::vector<EntradaLocalizador> out;
  if (muestras <= 0 || desde < 0) {
    return out;
  }
  // The layout is not stored but follows from the count, by the same rule terminar applies: 4
  // bytes per sample when the range is full, 8 otherwise.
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
