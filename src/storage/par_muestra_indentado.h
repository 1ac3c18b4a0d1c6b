#pragma once
// One [position, sample] pair of "datos_tree" in the indented layout, built
// as text and handed to the writer whole: byte for byte what the writer makes
// of record_sax::dato at the same depth (a test holds the two together), at a
// fraction of its per-token cost, which a million-sample export pays 20 times
// per sample.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

#include "model/DatoT.h"
#include "storage/EscritorJsonIndentado.h"

namespace tarnel {

namespace par_muestra_detalle {

inline void entero(std::string& s, std::int64_t valor) {
  char cifras[21];
  const char* fin = rapidjson::internal::i64toa(valor, cifras);
  s.append(cifras, static_cast<std::size_t>(fin - cifras));
}

inline void real(std::string& s, double valor) {
  if (std::isnan(valor)) {
    s += "NaN";
  } else if (std::isinf(valor)) {
    s += valor < 0 ? "-Infinity" : "Infinity";
  } else {
    char cifras[25];
    const char* fin = rapidjson::internal::dtoa(valor, cifras);
    s.append(cifras, static_cast<std::size_t>(fin - cifras));
  }
}

inline void logico(std::string& s, bool valor) { s += valor ? "true" : "false"; }

}  // namespace par_muestra_detalle

template <typename Stream>
void escribir_par_indentado(EscritorJsonIndentado<Stream>& w, std::string& s, std::int64_t posicion, const DatoT& d) {
  using namespace par_muestra_detalle;
  constexpr unsigned n = EscritorJsonIndentado<Stream>::kSangria;
  const std::size_t nivel = w.nivel();  // the pair's own items are one deeper
  const std::size_t par = n * (nivel + 1);
  const std::size_t campo = n * (nivel + 2);
  s.clear();
  s += "[\n";
  s.append(par, ' ');
  entero(s, posicion);
  s += ",\n";
  s.append(par, ' ');
  s += "{\n";
  const auto clave = [&](const char* nombre) {
    s.append(campo, ' ');
    s += '"';
    s += nombre;
    s += "\": ";
  };
  clave("temperatura");
  entero(s, d.temperatura);
  s += ",\n";
  clave("timestamp_raw");
  entero(s, d.timestamp);
  s += ",\n";
  clave("timestamp_real");
  logico(s, d.timestamp_real);
  s += ",\n";
  clave("timestamp_calculado");
  if (d.timestamp_calculado) {
    entero(s, *d.timestamp_calculado);
  } else {
    s += "null";
  }
  s += ",\n";
  clave("temperatura_float");
  real(s, d.temperatura_float);
  s += ",\n";
  clave("humedad");
  entero(s, d.humedad);
  s += ",\n";
  clave("humedad_float");
  real(s, d.humedad_float);
  s += ",\n";
  clave("tiene_humedad_flag");
  logico(s, d.tiene_humedad_flag);
  s += ",\n";
  clave("timestamp_marca_nuevo_periodo");
  logico(s, d.timestamp_marca_nuevo_periodo);
  s += "\n";
  s.append(par, ' ');
  s += "}\n";
  s.append(n * nivel, ' ');
  s += "]";
  w.valor_en_texto(s.data(), s.size(), rapidjson::kArrayType);
}

}  // namespace tarnel
