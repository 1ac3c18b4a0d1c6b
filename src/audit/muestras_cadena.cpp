/*
 * Moves stored samples and links into the form the hash chain works on. A range query maps each
 * row to a received sample in ascending position, and such a list is fed in that order into a
 * block hash seeded with the previous digest. Separately, a device's links are replayed in order
 * to find those still in force, without touching the database.
 */
#include "audit/muestras_cadena.h"

#include <SQLiteCpp/Column.h>
#include <limits>
#include <map>

namespace tarnel {

Mac mac_de_clave(std::uint64_t clave) { return Mac::from_long(clave); }

MuestraRecibida muestra_de_fila(const SQLite::Statement& fila, int primera) {
  MuestraRecibida m;
  m.posicion = fila.getColumn(primera).getInt64();
  const std::int64_t temperatura = fila.getColumn(primera + 1).getInt64();
  const std::int64_t humedad = fila.getColumn(primera + 3).getInt64();
  // A stored integer outside 32 bits changes when narrowed. The wide originals stay at hand so
  // that the comparison below notices it and leaves derivada false.
  m.temperatura = static_cast<std::int32_t>(temperatura);
  m.humedad = static_cast<std::int32_t>(humedad);
  m.timestamp = fila.getColumn(primera + 5).getInt64();
  m.real = fila.getColumn(primera + 6).getInt64() != 0;
  m.marca = fila.getColumn(primera + 7).getInt64() != 0;
  const SQLite::Column hum = fila.getColumn(primera + 4);
  m.derivada = temperatura == m.temperatura && humedad == m.humedad &&
               numeros_derivados(temperatura, fila.getColumn(primera + 2).getDouble(), humedad,
                                 hum.isNull() ? std::numeric_limits<double>::quiet_NaN() : hum.getDouble());
  return m;
}

std::vector<MuestraRecibida> leer_muestras(SQLite::Database& bd, std::uint64_t mac, std::int64_t desde,
                                           std::int64_t hasta) {
  SQLite::Statement s(bd, std::string("SELECT ") + COLUMNAS_MUESTRA +
                              " FROM muestras WHERE mac = ? AND posicion >= ? AND posicion <= ? ORDER BY posicion");
  s.bind(1, static_cast<std::int64_t>(mac));
  s.bind(2, desde);
  s.bind(3, hasta);
  std::vector<MuestraRecibida> out;
  while (s.executeStep()) {
    out.push_back(muestra_de_fila(s));
  }
  return out;
}

HuellaBloque::Resultado huella_de(const Resumen& anterior, std::uint64_t mac, std::int64_t desde, std::int64_t hasta,
                                  std::span<const MuestraRecibida> muestras) {
  HuellaBloque h(anterior, mac_de_clave(mac), desde, hasta);
  for (const auto& m : muestras) {
    h.anadir(m);
  }
  return h.terminar();
}

EnlacesVigentes enlaces_vigentes(const std::vector<EnlaceBloque>& enlaces) {
  EnlacesVigentes r;
  // The pointers refer to elements of `enlaces`, which outlives the map; links are copied only
  // into the result.
  std::map<std::int64_t, const EnlaceBloque*> vivos;  // by first position
  for (const auto& e : enlaces) {
    if (e.es_borrado()) {
      vivos.clear();
      continue;
    }
    // Every live link starting at or before e.hasta that reaches e.desde.
    auto it = vivos.upper_bound(e.hasta);
    while (it != vivos.begin()) {
      const auto previo = std::prev(it);
      // Live links never overlap one another, so walking back from the highest start can stop at
      // the first that ends too early. With 1-10 and 11-20 live, a new 5-15 removes 11-20, then
      // 1-10, and the pair kept is 11-20 with 5-15.
      if (previo->second->hasta < e.desde) {
        break;
      }
      if ((previo->second->desde < e.desde || previo->second->hasta > e.hasta) && !r.solape_parcial) {
        r.solape_parcial.emplace(*previo->second, e);
      }
      it = vivos.erase(previo);
    }
    vivos.emplace(e.desde, &e);
  }
  r.vigentes.reserve(vivos.size());
  for (const auto& [desde, e] : vivos) {
    r.vigentes.push_back(*e);
  }
  return r;
}

}  // namespace tarnel
