#include "storage/MapaStore.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "foundations/constants.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "storage/EscrituraBd.h"
#include "storage/MapaDispositivos.h"
#include "storage/conexion_bd.h"
#include "storage/exportacion_json.h"
#include "storage/importacion_json.h"
#include "storage/lectura_bd.h"
#include "storage/orden_alta.h"

namespace tarnel {

namespace {

constexpr const char* CLAVE_ULTIMO_NUMERO = "ultimo_numero_dispositivo";

bool termina_en_json(const std::filesystem::path& ruta) {
  std::string extension = path_text(ruta.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == ".json";
}

// The decimal text of an identifier with a byte above 99 reads back as another
// logger, so such an identifier is never stored.
void exigir_decimal_por_pares(const Mac& mac) {
  if (!mac.es_decimal_por_pares()) {
    throw std::runtime_error("El identificador " + mac.to_string() +
                             " no se puede guardar: tiene un byte mayor que 99 y su texto decimal (" +
                             mac.to_decimal_string() + ") se leeria como otro registrador");
  }
}

// A stored counter that is not a plain number counts as absent.
std::int64_t numero_guardado(const std::string& texto) {
  std::int64_t valor = 0;
  const char* fin = texto.data() + texto.size();
  const auto [ptr, ec] = std::from_chars(texto.data(), fin, valor);
  if (texto.empty() || ec != std::errc{} || ptr != fin || valor < 0 || valor >= 1000000000000000000) {
    return 0;
  }
  return valor;
}

// One write operation: its own connection and one transaction, committed at
// the end or rolled back as a whole when any statement fails.
template <typename Cuerpo>
void en_transaccion(const std::filesystem::path& ruta, Cuerpo&& cuerpo) {
  SQLite::Database bd = abrir_conexion(ruta);
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  EscrituraBd escritura(bd);
  cuerpo(escritura);
  transaccion.commit();
}

void escribir_instantanea(SQLite::Database& bd, const MapaDispositivos& mapa) {
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  EscrituraBd escritura(bd);
  escritura.borrar_todos_los_dispositivos();
  for (const auto& entrada : mapa.entradas()) {
    const Dispositivo& d = *entrada.dispositivo;
    escritura.escribir_dispositivo(d);
    // The samples follow the row they refer to: the device's own identifier.
    escritura.escribir_muestras(d.get_mac().to_long(), d.datos_tree);
  }
  transaccion.commit();
}

}  // namespace

struct MapaStore::Impl {
  std::filesystem::path ruta_bd;
  std::filesystem::path ruta_json;
  mutable std::recursive_mutex mutex;
  MapaDispositivos dispositivos;
  std::optional<MapaNoImportado> no_importado;
};

MapaStore::MapaStore(std::optional<std::filesystem::path> ubicacion) : impl_(std::make_unique<Impl>()) {
  if (!ubicacion) {
    const auto carpeta = appdata_tarnel_dir();
    impl_->ruta_bd = carpeta / FICHERO_BD;
    impl_->ruta_json = carpeta / FICHERO_MAPA;
  } else if (termina_en_json(*ubicacion)) {
    impl_->ruta_json = *ubicacion;
    impl_->ruta_bd = std::filesystem::path(*ubicacion).replace_extension(".db");
  } else {
    impl_->ruta_bd = *ubicacion;
    impl_->ruta_json = ubicacion->parent_path() / FICHERO_MAPA;
  }
}

MapaStore::~MapaStore() = default;

std::unique_lock<std::recursive_mutex> MapaStore::bloquear() const {
  return std::unique_lock<std::recursive_mutex>(impl_->mutex);
}

const std::filesystem::path& MapaStore::ruta_bd() const { return impl_->ruta_bd; }
const std::filesystem::path& MapaStore::ruta_json() const { return impl_->ruta_json; }

void MapaStore::cargar() {
  const auto lock = bloquear();
  SQLite::Database bd = abrir_inicializando(impl_->ruta_bd);
  const bool hay_dispositivos = bd.execAndGet("SELECT EXISTS (SELECT 1 FROM dispositivos)").getInt() != 0;
  if (hay_dispositivos) {
    MapaDispositivos mapa = leer_mapa_bd(bd, impl_->ruta_bd);
    normalizar_orden_alta(mapa);
    impl_->dispositivos = std::move(mapa);
    return;
  }
  auto importacion = importar_mapa_json(impl_->ruta_json);
  if (importacion.error) {
    // The close-time export would replace it with an empty map.
    impl_->no_importado =
        apartar_mapa_no_importado(impl_->ruta_json, std::move(*importacion.error), timestamp_now());
  }
  if (importacion.mapa) {
    normalizar_orden_alta(*importacion.mapa);
    escribir_instantanea(bd, *importacion.mapa);
    impl_->dispositivos = std::move(*importacion.mapa);
    return;
  }
  impl_->dispositivos = MapaDispositivos{};
}

void MapaStore::cargar_sin_escribir() {
  const auto lock = bloquear();
  std::error_code ec;
  if (std::filesystem::exists(impl_->ruta_bd, ec)) {
    try {
      SQLite::Database bd = abrir_solo_lectura(impl_->ruta_bd);
      // A database without the table (never initialised) holds no device either.
      if (bd.tableExists("dispositivos") &&
          bd.execAndGet("SELECT EXISTS (SELECT 1 FROM dispositivos)").getInt() != 0) {
        MapaDispositivos mapa = leer_mapa_bd(bd, impl_->ruta_bd);
        normalizar_orden_alta(mapa);
        impl_->dispositivos = std::move(mapa);
        return;
      }
    } catch (const SQLite::Exception& e) {
      throw std::runtime_error("No se pudo leer la base de datos " + path_text(impl_->ruta_bd) + ": " + e.what());
    }
  }
  auto importacion = importar_mapa_json(impl_->ruta_json);
  if (importacion.error) {
    throw std::runtime_error(*importacion.error);
  }
  if (importacion.mapa) {
    normalizar_orden_alta(*importacion.mapa);
    impl_->dispositivos = std::move(*importacion.mapa);
    return;
  }
  impl_->dispositivos = MapaDispositivos{};
}

const std::optional<MapaNoImportado>& MapaStore::mapa_no_importado() const { return impl_->no_importado; }

bool MapaStore::contiene(const Mac& mac) const {
  const auto lock = bloquear();
  return impl_->dispositivos.contiene(mac.to_long());
}

MapaStore::DispositivoPtr MapaStore::obtener(const Mac& mac) const {
  const auto lock = bloquear();
  return impl_->dispositivos.buscar(mac.to_long());
}

MapaStore::DispositivoPtr MapaStore::obtener() const {
  const auto lock = bloquear();
  auto todos = en_orden_de_alta(impl_->dispositivos);
  return todos.empty() ? nullptr : std::move(todos.front());
}

std::vector<MapaStore::DispositivoPtr> MapaStore::values() const {
  const auto lock = bloquear();
  return en_orden_de_alta(impl_->dispositivos);
}

void MapaStore::put(const Mac& mac, DispositivoPtr dispositivo) {
  if (!dispositivo) {
    throw std::invalid_argument("MapaStore::put sin dispositivo");
  }
  const auto lock = bloquear();
  const Mac propio = dispositivo->get_mac();
  if (propio != mac) {
    // Its row would go under one identifier and its samples under another.
    throw std::runtime_error("El dispositivo " + propio.to_decimal_string() +
                             " no se puede guardar bajo el identificador " + mac.to_decimal_string());
  }
  exigir_decimal_por_pares(mac);
  if (!dispositivo->orden_alta) {
    dispositivo->orden_alta = siguiente_orden_alta(impl_->dispositivos);
  }
  impl_->dispositivos.asignar(mac.to_long(), dispositivo);
  en_transaccion(impl_->ruta_bd, [&](EscrituraBd& w) {
    w.escribir_dispositivo(*dispositivo);
    w.escribir_muestras(mac.to_long(), dispositivo->datos_tree);
  });
}

void MapaStore::guardar_dispositivo(const Dispositivo& dispositivo) {
  const auto lock = bloquear();
  en_transaccion(impl_->ruta_bd, [&](EscrituraBd& w) { w.escribir_dispositivo(dispositivo); });
}

void MapaStore::guardar_datos(const Dispositivo& dispositivo, std::span<const std::int64_t> posiciones) {
  std::vector<std::int64_t> distintas(posiciones.begin(), posiciones.end());
  std::sort(distintas.begin(), distintas.end());
  distintas.erase(std::unique(distintas.begin(), distintas.end()), distintas.end());
  const auto lock = bloquear();
  en_transaccion(impl_->ruta_bd, [&](EscrituraBd& w) {
    w.escribir_dispositivo(dispositivo);
    const auto mac = dispositivo.get_mac().to_long();
    for (const auto posicion : distintas) {
      if (const DatoT* dato = dispositivo.datos_tree.obtener(posicion)) {
        w.escribir_muestra(mac, posicion, *dato);
      }
    }
  });
}

void MapaStore::eliminar_datos(const Dispositivo& dispositivo) {
  const auto lock = bloquear();
  en_transaccion(impl_->ruta_bd, [&](EscrituraBd& w) {
    w.borrar_muestras(dispositivo.get_mac().to_long());
    w.escribir_dispositivo(dispositivo);
  });
}

void MapaStore::remove(const Mac& mac) {
  const auto lock = bloquear();
  if (!impl_->dispositivos.quitar(mac.to_long())) {
    return;
  }
  en_transaccion(impl_->ruta_bd, [&](EscrituraBd& w) { w.borrar_dispositivo(mac.to_long()); });
}

void MapaStore::reasignar_mac(const Mac& antigua, const Mac& nueva) {
  const auto lock = bloquear();
  auto dispositivo = impl_->dispositivos.buscar(antigua.to_long());
  if (!dispositivo) {
    return;
  }
  exigir_decimal_por_pares(nueva);
  if (nueva != antigua && impl_->dispositivos.contiene(nueva.to_long())) {
    throw std::runtime_error("No se puede reasignar el dispositivo " + antigua.to_decimal_string() +
                             " al identificador " + nueva.to_decimal_string() +
                             ": ese identificador ya pertenece a otro dispositivo");
  }
  impl_->dispositivos.quitar(antigua.to_long());
  dispositivo->configuracion.mac = nueva;
  impl_->dispositivos.asignar(nueva.to_long(), dispositivo);
  en_transaccion(impl_->ruta_bd, [&](EscrituraBd& w) {
    w.borrar_dispositivo(antigua.to_long());
    // No device holds the new identifier, so whatever the database still
    // keeps under it is stale and must not join the moved device.
    w.borrar_dispositivo(nueva.to_long());
    w.escribir_dispositivo(*dispositivo);
    w.escribir_muestras(nueva.to_long(), dispositivo->datos_tree);
  });
}

std::string MapaStore::siguiente_nombre_dispositivo() {
  const auto lock = bloquear();
  SQLite::Database bd = abrir_conexion(impl_->ruta_bd);
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  std::int64_t mayor = 0;
  {
    SQLite::Statement consulta(bd, "SELECT valor FROM metadatos WHERE clave = ?");
    consulta.bind(1, CLAVE_ULTIMO_NUMERO);
    if (consulta.executeStep()) {
      mayor = numero_guardado(consulta.getColumn(0).getString());
    }
  }
  for (const auto& entrada : impl_->dispositivos.entradas()) {
    if (const auto n = numero_nombre_por_defecto(entrada.dispositivo->configuracion.get_nombre())) {
      mayor = std::max(mayor, *n);
    }
  }
  const std::int64_t numero = mayor + 1;
  SQLite::Statement escritura(bd,
                              "INSERT INTO metadatos (clave, valor) VALUES (?, ?) "
                              "ON CONFLICT(clave) DO UPDATE SET valor = excluded.valor");
  escritura.bind(1, CLAVE_ULTIMO_NUMERO);
  escritura.bind(2, std::to_string(numero));
  escritura.exec();
  transaccion.commit();
  return "Tarnel " + std::to_string(numero);
}

void MapaStore::guardar() {
  const auto lock = bloquear();
  SQLite::Database bd = abrir_inicializando(impl_->ruta_bd);
  escribir_instantanea(bd, impl_->dispositivos);
}

std::filesystem::path MapaStore::exportar_json_desarrollo() {
  const auto lock = bloquear();
  if (impl_->no_importado && !impl_->no_importado->apartado) {
    throw std::runtime_error("No se escribe " + path_text(impl_->ruta_json) +
                             ": es el mapa que no se pudo importar y no se pudo renombrar");
  }
  exportar_mapa_json(impl_->ruta_json, impl_->dispositivos);
  return impl_->ruta_json;
}

}  // namespace tarnel
