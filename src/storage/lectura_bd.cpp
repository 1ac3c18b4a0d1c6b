/*
 * Loads devices and samples from the database into a map, checking each value before it is used.
 * Devices are read first, because samples are attached only to devices already in the map. Both
 * reads share one transaction, and the recalculation of times and last readings works in memory
 * once it has ended. A damaged row ends the load with an exception that names the table and
 * identifier, so no partial map is returned.
 */
#include "storage/lectura_bd.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "foundations/folders.h"
#include "storage/json_text.h"
#include "storage/record_dictionaries.h"

namespace tarnel {

namespace {

// Never returns, which lets callers go on after the check as though the value were good. The
// identifier is stored signed and turned back to unsigned for the message.
[[noreturn]] void fila_danada(const std::filesystem::path& ruta, std::string_view tabla, std::int64_t mac,
                              const std::string& detalle) {
  throw std::runtime_error("No se pudo leer la base de datos " + path_text(ruta) + ": fila de " + std::string(tabla) +
                           " con mac=" + texto_clave(static_cast<std::uint64_t>(mac)) + " danada: " + detalle);
}

void leer_dispositivos(SQLite::Database& bd, const std::filesystem::path& ruta, MapaDispositivos& mapa) {
  SQLite::Statement filas(bd, "SELECT mac, datos_json FROM dispositivos ORDER BY mac");
  while (filas.executeStep()) {
    const std::int64_t mac = filas.getColumn(0).getInt64();
    const SQLite::Column json = filas.getColumn(1);
    std::shared_ptr<Dispositivo> dispositivo;
    try {
      // The text is parsed straight from the column's memory, which SQLite keeps only until the
      // statement moves on. The device is therefore built before the next step.
      const auto documento = parse_json(std::string_view(static_cast<const char*>(json.getBlob()),
                                                         static_cast<std::size_t>(json.getBytes())));
      dispositivo = std::make_shared<Dispositivo>(dispositivo_from_dict(documento));
    } catch (const std::exception& e) {
      fila_danada(ruta, "dispositivos", mac, e.what());
    }
    // A row recorded as another logger would take that one's samples at the next snapshot.
    const std::uint64_t propio = dispositivo->get_mac().to_long();
    if (propio != static_cast<std::uint64_t>(mac)) {
      fila_danada(ruta, "dispositivos", mac, "su configuracion es del identificador " + texto_clave(propio));
    }
    mapa.asignar(static_cast<std::uint64_t>(mac), std::move(dispositivo));
  }
}

// SQLite can keep text in a column declared as a number, and reading it as an integer would
// quietly turn "abc" into 0. Checking the stored type first exposes such a value.
bool es_numero(const SQLite::Column& c) { return c.isInteger() || c.isFloat(); }

void leer_muestras(SQLite::Database& bd, const std::filesystem::path& ruta, MapaDispositivos& mapa) {
  SQLite::Statement filas(bd,
                          "SELECT mac, posicion, temperatura_raw, temperatura, humedad_raw, humedad, tiene_humedad, "
                          "timestamp_raw, timestamp_real, timestamp_calculado, marca_periodo "
                          "FROM muestras ORDER BY mac, posicion");
  std::int64_t mac_actual = 0;
  Dispositivo* actual = nullptr;
  // A separate flag marks the first row, since 0 in `mac_actual` could also be a real identifier.
  bool hay_actual = false;
  while (filas.executeStep()) {
    const std::int64_t mac = filas.getColumn(0).getInt64();
    if (!hay_actual || mac != mac_actual) {
      // Rows come grouped by device, so the map is searched once per device.
      const auto encontrado = mapa.buscar(static_cast<std::uint64_t>(mac));
      // The bare pointer stays good after `encontrado` is gone because the map keeps the device
      // and is not altered while samples are read.
      actual = encontrado.get();
      mac_actual = mac;
      hay_actual = true;
    }
    if (actual == nullptr) {
      continue;  // a sample without its device row
    }
    const SQLite::Column posicion = filas.getColumn(1);
    const SQLite::Column temperatura_raw = filas.getColumn(2);
    const SQLite::Column temperatura = filas.getColumn(3);
    const SQLite::Column humedad_raw = filas.getColumn(4);
    const SQLite::Column humedad = filas.getColumn(5);
    const SQLite::Column tiene_humedad = filas.getColumn(6);
    const SQLite::Column timestamp_raw = filas.getColumn(7);
    const SQLite::Column timestamp_real = filas.getColumn(8);
    const SQLite::Column timestamp_calculado = filas.getColumn(9);
    const SQLite::Column marca = filas.getColumn(10);
    // Only humidity and calculated time may be null; in the other columns a null counts as damage.
    if (!es_numero(posicion) || !es_numero(temperatura_raw) || !es_numero(temperatura) || !es_numero(humedad_raw) ||
        !(humedad.isNull() || es_numero(humedad)) || !es_numero(tiene_humedad) || !es_numero(timestamp_raw) ||
        !es_numero(timestamp_real) || !(timestamp_calculado.isNull() || es_numero(timestamp_calculado)) ||
        !es_numero(marca)) {
      fila_danada(ruta, "muestras", mac, "posicion " + posicion.getString() + ": valor no numerico");
    }
    const std::int64_t lugar = posicion.getInt64();
    // The integer test matters besides the limits: a stored 2.5 passes the numeric check, and
    // `getInt64` would cut it to 2, placing the sample at another one's position.
    if (!posicion.isInteger() || lugar < 0 || lugar > DatosTree::POSICION_MAXIMA) {
      fila_danada(ruta, "muestras", mac,
                  "posicion " + posicion.getString() + " fuera del intervalo 0 a 2147483647");
    }
    const std::int64_t raw = temperatura_raw.getInt64();
    const std::int64_t humedad_cruda = humedad_raw.getInt64();
    // Checked at 64 bits, before the narrowing below: 2147483648 is refused here, whereas the cast
    // would change it to a negative number.
    if (raw < std::numeric_limits<std::int32_t>::min() || raw > std::numeric_limits<std::int32_t>::max() ||
        humedad_cruda < std::numeric_limits<std::int32_t>::min() ||
        humedad_cruda > std::numeric_limits<std::int32_t>::max()) {
      fila_danada(ruta, "muestras", mac, "posicion " + posicion.getString() + ": valor fuera de rango");
    }
    DatoT d;
    d.temperatura = static_cast<std::int32_t>(raw);
    d.temperatura_float = temperatura.getDouble();
    d.humedad = static_cast<std::int32_t>(humedad_cruda);
    // A null humidity is carried as NaN, so it stays distinct from a real reading of 0.
    d.humedad_float = humedad.isNull() ? std::numeric_limits<double>::quiet_NaN() : humedad.getDouble();
    d.tiene_humedad_flag = tiene_humedad.getInt64() != 0;
    d.timestamp = timestamp_raw.getInt64();
    d.timestamp_real = timestamp_real.getInt64() != 0;
    // A null leaves the field as `DatoT` initialises it.
    if (!timestamp_calculado.isNull()) {
      d.timestamp_calculado = timestamp_calculado.getInt64();
    }
    d.timestamp_marca_nuevo_periodo = marca.getInt64() != 0;
    d.derivar_flotantes_no_finitos();
    actual->datos_tree.colocar_cargado(lugar, d);
  }
}

}  // namespace

MapaDispositivos leer_mapa_bd(SQLite::Database& bd, const std::filesystem::path& ruta) {
  MapaDispositivos mapa;
  // One read transaction: devices and samples from the same committed state.
  SQLite::Transaction lectura(bd);
  leer_dispositivos(bd, ruta, mapa);
  leer_muestras(bd, ruta, mapa);
  lectura.commit();
  for (const auto& entrada : mapa.entradas()) {
    entrada.dispositivo->datos_tree.interpolar_timestamps_por_bloques();
    entrada.dispositivo->restaurar_ultima_lectura();
  }
  return mapa;
}

}  // namespace tarnel
