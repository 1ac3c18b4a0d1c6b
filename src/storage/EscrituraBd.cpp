/*
 * Writes devices and samples as upserts and deletes through statements that are prepared once and
 * then reset for the next row. It opens no transaction, so several calls become one change only
 * inside the caller's. With a tracker set, a range is announced before its samples and each sample
 * is reported before its row is written, while deletions are reported after theirs. Callers of
 * escribir_muestra announce the range themselves; escribir_muestras does it for its tree.
 */
#include "storage/EscrituraBd.h"

#include <cmath>

#include "storage/json_text.h"
#include "storage/record_sax.h"

namespace tarnel {

namespace {

// The conflict clause updates the row in place. INSERT OR REPLACE would delete the old row first,
// and the cascade would take the device's samples with it.
constexpr const char* SQL_DISPOSITIVO =
    "INSERT INTO dispositivos (mac, datos_json) VALUES (?, ?) "
    "ON CONFLICT(mac) DO UPDATE SET datos_json = excluded.datos_json";

constexpr const char* SQL_MUESTRA =
    "INSERT INTO muestras (mac, posicion, temperatura_raw, temperatura, humedad_raw, humedad, tiene_humedad, "
    "timestamp_raw, timestamp_real, timestamp_calculado, marca_periodo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(mac, posicion) DO UPDATE SET temperatura_raw = excluded.temperatura_raw, "
    "temperatura = excluded.temperatura, humedad_raw = excluded.humedad_raw, humedad = excluded.humedad, "
    "tiene_humedad = excluded.tiene_humedad, timestamp_raw = excluded.timestamp_raw, "
    "timestamp_real = excluded.timestamp_real, timestamp_calculado = excluded.timestamp_calculado, "
    "marca_periodo = excluded.marca_periodo";

// SQLite integers are signed, so an identifier of 2^63 or more is stored as a negative number;
// reads must cast it back.
std::int64_t como_bd(std::uint64_t mac) { return static_cast<std::int64_t>(mac); }

}  // namespace

std::string metadatos_compactos(const Dispositivo& dispositivo) {
  rapidjson::StringBuffer json;
  EscritorJsonCompacto<rapidjson::StringBuffer> escritor(json);
  record_sax::metadatos(escritor, dispositivo);
  return {json.GetString(), json.GetSize()};
}

SQLite::Statement& EscrituraBd::preparada(std::optional<SQLite::Statement>& sentencia, const char* sql) {
  if (!sentencia) {
    sentencia.emplace(bd_, sql);
  } else {
    // tryReset does not throw when the previous execution failed, so the statement can be used
    // again. Bindings survive a reset, so callers must bind every parameter each time, nulls
    // included.
    sentencia->tryReset();
  }
  return *sentencia;
}

void EscrituraBd::escribir_dispositivo(const Dispositivo& dispositivo) {
  json_.Clear();
  EscritorJsonCompacto<rapidjson::StringBuffer> escritor(json_);
  record_sax::metadatos(escritor, dispositivo);
  auto& s = preparada(dispositivo_, SQL_DISPOSITIVO);
  s.bind(1, como_bd(dispositivo.get_mac().to_long()));
  // The statement keeps only a pointer into json_, so the buffer must not change until exec has
  // finished.
  s.bindNoCopy(2, json_.GetString());
  s.exec();
}

void EscrituraBd::anunciar_muestras(std::uint64_t mac, std::int64_t desde, std::int64_t hasta) {
  if (seguimiento_ != nullptr && desde <= hasta) {
    seguimiento_->antes_de_escribir(mac, desde, hasta);
  }
}

void EscrituraBd::escribir_muestra(std::uint64_t mac, std::int64_t posicion, const DatoT& d) {
  if (seguimiento_ != nullptr) {
    seguimiento_->escrita(mac, posicion, d);
  }
  auto& s = preparada(muestra_, SQL_MUESTRA);
  s.bind(1, como_bd(mac));
  s.bind(2, posicion);
  s.bind(3, static_cast<std::int64_t>(d.temperatura));
  s.bind(4, d.temperatura_float);
  s.bind(5, static_cast<std::int64_t>(d.humedad));
  // No humidity value is stored as NULL, bound explicitly because the previous row's value would
  // otherwise remain.
  if (std::isnan(d.humedad_float)) {
    s.bind(6);
  } else {
    s.bind(6, d.humedad_float);
  }
  s.bind(7, static_cast<std::int32_t>(d.tiene_humedad_flag));
  s.bind(8, d.timestamp);
  s.bind(9, static_cast<std::int32_t>(d.timestamp_real));
  if (d.timestamp_calculado) {
    s.bind(10, *d.timestamp_calculado);
  } else {
    s.bind(10);
  }
  s.bind(11, static_cast<std::int32_t>(d.timestamp_marca_nuevo_periodo));
  s.exec();
}

void EscrituraBd::escribir_muestras(std::uint64_t mac, const DatosTree& tree) {
  // Each walk stops at its first item because the callback returns false, which gives both ends of
  // the range without visiting the whole tree. An empty tree announces nothing.
  if (seguimiento_ != nullptr && !tree.empty()) {
    std::int64_t primera = 0;
    std::int64_t ultima = 0;
    tree.tree().for_each([&](std::int64_t posicion, const DatoT&) {
      primera = posicion;
      return false;
    });
    tree.tree().for_each_reverse([&](std::int64_t posicion, const DatoT&) {
      ultima = posicion;
      return false;
    });
    seguimiento_->antes_de_escribir(mac, primera, ultima);
  }
  tree.tree().for_each([&](std::int64_t posicion, const DatoT& dato) {
    escribir_muestra(mac, posicion, dato);
    return true;
  });
}

void EscrituraBd::borrar_dispositivo(std::uint64_t mac) {
  auto& s = preparada(borrar_dispositivo_, "DELETE FROM dispositivos WHERE mac = ?");
  s.bind(1, como_bd(mac));
  s.exec();
  // The cascade removes the samples without passing through borrar_muestras, so the tracker has to
  // be told here.
  if (seguimiento_ != nullptr) {
    seguimiento_->borradas(mac);
  }
  borrar_publicada(mac);
}

void EscrituraBd::borrar_muestras(std::uint64_t mac) {
  auto& s = preparada(borrar_muestras_, "DELETE FROM muestras WHERE mac = ?");
  s.bind(1, como_bd(mac));
  s.exec();
  if (seguimiento_ != nullptr) {
    seguimiento_->borradas(mac);
  }
}

void EscrituraBd::retroceder_publicada(std::uint64_t mac, std::int64_t posicion) {
  // Only ever moves the position back: with 50 acknowledged and a sample written at 40 it becomes
  // 39, while an acknowledged 30 stays as it is.
  auto& s =
      preparada(retroceder_publicada_, "UPDATE mqtt_publicadas SET posicion = ? - 1 WHERE mac = ? AND posicion >= ?");
  s.bind(1, posicion);
  s.bind(2, como_bd(mac));
  s.bind(3, posicion);
  s.exec();
}

void EscrituraBd::borrar_publicada(std::uint64_t mac) {
  auto& s = preparada(borrar_publicada_, "DELETE FROM mqtt_publicadas WHERE mac = ?");
  s.bind(1, como_bd(mac));
  s.exec();
}

void EscrituraBd::borrar_todos_los_dispositivos() {
  // Unlike borrar_dispositivo, this issues no delete on mqtt_publicadas.
  bd_.exec("DELETE FROM dispositivos");
  if (seguimiento_ != nullptr) {
    seguimiento_->todas_borradas();
  }
}

}  // namespace tarnel
