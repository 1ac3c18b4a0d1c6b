#include "storage/MapaStore.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "foundations/constants.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "storage/BdDanada.h"
#include "storage/ErrorAlmacen.h"
#include "storage/EscrituraBd.h"
#include "storage/MapaDispositivos.h"
#include "storage/conexion_bd.h"
#include "storage/SelloExportacion.h"
#include "storage/exportacion_json.h"
#include "storage/importacion_json.h"
#include "storage/instantanea.h"
#include "storage/lectura_bd.h"
#include "storage/metadatos_bd.h"
#include "storage/orden_alta.h"

namespace tarnel {

namespace {

constexpr const char* CLAVE_ULTIMO_NUMERO = "ultimo_numero_dispositivo";
constexpr const char* CLAVE_GENERACION = "generacion";
// Less free space than one connection's shared-memory file and a few pages.
constexpr std::uintmax_t ESPACIO_MINIMO_BD = std::uintmax_t{64} * 1024;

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

}  // namespace

struct MapaStore::Impl {
  std::filesystem::path ruta_bd;
  std::filesystem::path ruta_json;
  mutable std::recursive_mutex mutex;
  MapaDispositivos dispositivos;
  std::optional<MapaNoImportado> no_importado;
  std::optional<MapaImportado> importado;
  std::shared_ptr<SeguimientoMuestras> seguimiento;
  bool cargado = false;
  // The stored generation already differs from the one any export recorded, so
  // further changes need not advance it again.
  bool generacion_abierta = false;
  // Devices whose stored samples may differ from memory beyond their trees'
  // change marks: the close rewrites them whole.
  std::set<std::uint64_t> enteros;

  // Every change of the database's devices or samples moves the store to a new
  // generation, in the same transaction, so that an export recorded under the
  // old one is never taken for current, not even after a crash.
  bool avanzar_generacion(SQLite::Database& bd) const {
    if (generacion_abierta) {
      return false;
    }
    const std::int64_t actual = numero_guardado(leer_metadato(bd, CLAVE_GENERACION).value_or(""));
    escribir_metadato(bd, CLAVE_GENERACION, std::to_string(actual + 1));
    return true;
  }

  // One write operation: its own connection and one transaction, committed at
  // the end or rolled back as a whole when any statement fails.
  template <typename Cuerpo>
  void escribir(Cuerpo&& cuerpo) {
    vigilada([&] {
      SQLite::Database bd = abrir_conexion(ruta_bd);
      SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
      const auto seguida = empezar_seguimiento(bd);
      EscrituraBd escritura(bd, seguida.get());
      cuerpo(escritura);
      if (seguida) {
        seguida->terminar();
      }
      const bool nueva = avanzar_generacion(bd);
      transaccion.commit();
      if (seguida) {
        seguida->confirmada();
      }
      generacion_abierta = generacion_abierta || nueva;
    });
  }

  // Whether writes fail, and why: every write goes through here, and a
  // refusal of the database leaves as ErrorAlmacen.
  std::optional<std::string> fallo;
  std::vector<std::function<void(const std::optional<std::string>&)>> observadores_escritura;

  void anotar(std::optional<std::string> ahora) {
    if (ahora == fallo) {
      return;
    }
    fallo = std::move(ahora);
    for (const auto& observador : observadores_escritura) {
      observador(fallo);
    }
  }

  // The database's file system has (next to) no room left.
  bool sin_espacio() const {
    std::error_code ec;
    const auto espacio = std::filesystem::space(ruta_bd.parent_path().empty() ? "." : ruta_bd.parent_path(), ec);
    return !ec && espacio.available < ESPACIO_MINIMO_BD;
  }

  template <typename Operacion>
  void vigilada(Operacion&& operacion) {
    try {
      operacion();
    } catch (const SQLite::Exception& e) {
      ErrorAlmacen error = ErrorAlmacen::de_sqlite(e.getExtendedErrorCode(), e.what(), sin_espacio());
      anotar(error.motivo());
      throw error;
    } catch (const std::filesystem::filesystem_error& e) {
      ErrorAlmacen error = ErrorAlmacen::de_sistema(e.code(), e.what());
      anotar(error.motivo());
      throw error;
    }
    anotar(std::nullopt);
  }

  // The database, created when missing, with the record kept beside the
  // samples ready for the operation that follows.
  SQLite::Database abrir_preparada() const {
    SQLite::Database bd = abrir_inicializando(ruta_bd);
    if (seguimiento) {
      SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
      seguimiento->preparar(bd);
      transaccion.commit();
    }
    return bd;
  }

  std::unique_ptr<SeguimientoEscritura> empezar_seguimiento(SQLite::Database& bd) const {
    return seguimiento ? seguimiento->empezar(bd) : nullptr;
  }

  void escribir_completa(SQLite::Database& bd, const MapaDispositivos& mapa) {
    SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
    const auto seguida = empezar_seguimiento(bd);
    escribir_instantanea_completa(bd, mapa, seguida.get());
    if (seguida) {
      seguida->terminar();
    }
    const bool nueva = avanzar_generacion(bd);
    transaccion.commit();
    if (seguida) {
      seguida->confirmada();
    }
    generacion_abierta = generacion_abierta || nueva;
    olvidar_cambios(mapa);
    enteros.clear();
  }

  std::vector<ObservadorStore> observadores;

  void avisar(const CambioStore& cambio) const {
    for (const auto& observador : observadores) {
      observador(cambio);
    }
  }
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

void MapaStore::observar(ObservadorStore observador) { impl_->observadores.push_back(std::move(observador)); }

void MapaStore::seguir_muestras(std::shared_ptr<SeguimientoMuestras> seguimiento) {
  const auto lock = bloquear();
  impl_->seguimiento = std::move(seguimiento);
}

std::optional<std::string> MapaStore::fallo_escritura() const {
  const auto lock = bloquear();
  return impl_->fallo;
}

void MapaStore::observar_escritura(std::function<void(const std::optional<std::string>&)> observador) {
  impl_->observadores_escritura.push_back(std::move(observador));
}

const std::filesystem::path& MapaStore::ruta_bd() const { return impl_->ruta_bd; }
const std::filesystem::path& MapaStore::ruta_json() const { return impl_->ruta_json; }

void MapaStore::cargar() {
  try {
    cargar_de_bd();
  } catch (const SQLite::Exception& e) {
    const int codigo = e.getErrorCode() & 0xFF;
    if (codigo == SQLITE_CORRUPT || codigo == SQLITE_NOTADB) {
      throw BdDanada(impl_->ruta_bd, e.what(), impl_->ruta_json);
    }
    throw;
  }
}

void MapaStore::cargar_de_bd() {
  const auto lock = bloquear();
  SQLite::Database bd = impl_->abrir_preparada();
  const bool hay_dispositivos = bd.execAndGet("SELECT EXISTS (SELECT 1 FROM dispositivos)").getInt() != 0;
  impl_->generacion_abierta = false;
  impl_->importado.reset();
  impl_->enteros.clear();
  if (hay_dispositivos) {
    // Calculated times that the load's interpolation changes stay marked, so
    // that the close writes them as a full snapshot would.
    MapaDispositivos mapa = leer_mapa_bd(bd, impl_->ruta_bd);
    normalizar_orden_alta(mapa);
    impl_->dispositivos = std::move(mapa);
  } else {
    auto importacion = importar_mapa_json(impl_->ruta_json);
    if (importacion.error) {
      // The close-time export would replace it with an empty map.
      impl_->no_importado =
          apartar_mapa_no_importado(impl_->ruta_json, std::move(*importacion.error), timestamp_now());
    }
    if (importacion.mapa) {
      normalizar_orden_alta(*importacion.mapa);
      impl_->escribir_completa(bd, *importacion.mapa);
      if (!importacion.mapa->entradas().empty()) {
        MapaImportado importado{impl_->ruta_json, importacion.mapa->entradas().size(), 0};
        for (const auto& entrada : importacion.mapa->entradas()) {
          importado.muestras += entrada.dispositivo->datos_tree.size();
        }
        impl_->importado = std::move(importado);
      }
      impl_->dispositivos = std::move(*importacion.mapa);
    } else {
      impl_->dispositivos = MapaDispositivos{};
    }
  }
  impl_->cargado = true;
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

const std::optional<MapaStore::MapaImportado>& MapaStore::mapa_importado() const { return impl_->importado; }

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
  // A device put over another may leave the other's samples stored where the
  // new tree has none; until the write commits, none of its samples may be stored.
  const bool reemplaza = impl_->dispositivos.contiene(mac.to_long());
  impl_->dispositivos.asignar(mac.to_long(), dispositivo);
  impl_->enteros.insert(mac.to_long());
  impl_->escribir([&](EscrituraBd& w) {
    w.escribir_dispositivo(*dispositivo);
    w.escribir_muestras(mac.to_long(), dispositivo->datos_tree);
  });
  if (!reemplaza) {
    impl_->enteros.erase(mac.to_long());
  }
  dispositivo->datos_tree.olvidar_cambios();
  impl_->avisar({.tipo = CambioStore::Tipo::muestras, .mac = mac, .desde = {}, .anterior = {}});
}

void MapaStore::guardar_dispositivo(const Dispositivo& dispositivo) {
  const auto lock = bloquear();
  impl_->escribir([&](EscrituraBd& w) { w.escribir_dispositivo(dispositivo); });
  impl_->avisar({.tipo = CambioStore::Tipo::dispositivo, .mac = dispositivo.get_mac(), .desde = {}, .anterior = {}});
}

void MapaStore::guardar_datos(const Dispositivo& dispositivo, std::span<const std::int64_t> posiciones) {
  std::vector<std::int64_t> distintas(posiciones.begin(), posiciones.end());
  std::sort(distintas.begin(), distintas.end());
  distintas.erase(std::unique(distintas.begin(), distintas.end()), distintas.end());
  const auto lock = bloquear();
  const auto mac = dispositivo.get_mac().to_long();
  std::optional<std::int64_t> desde;
  impl_->escribir([&](EscrituraBd& w) {
    w.escribir_dispositivo(dispositivo);
    if (!distintas.empty()) {
      w.anunciar_muestras(mac, distintas.front(), distintas.back());
    }
    for (const auto posicion : distintas) {
      if (const DatoT* dato = dispositivo.datos_tree.obtener(posicion)) {
        w.escribir_muestra(mac, posicion, *dato);
        desde = desde.value_or(posicion);
      }
    }
    if (desde) {
      // Samples written below what a broker already acknowledged go out again.
      w.retroceder_publicada(mac, *desde);
    }
  });
  // The marks belong to the store's own object; a copy written here leaves them.
  if (const auto propio = impl_->dispositivos.buscar(mac); propio.get() == &dispositivo) {
    for (const auto posicion : distintas) {
      propio->datos_tree.olvidar_cambio(posicion);
    }
  }
  impl_->avisar({.tipo = desde ? CambioStore::Tipo::muestras : CambioStore::Tipo::dispositivo,
                 .mac = dispositivo.get_mac(),
                 .desde = desde,
                 .anterior = {}});
}

void MapaStore::eliminar_datos(const Dispositivo& dispositivo) {
  const auto lock = bloquear();
  impl_->escribir([&](EscrituraBd& w) {
    w.borrar_muestras(dispositivo.get_mac().to_long());
    // The logger starts its positions again.
    w.borrar_publicada(dispositivo.get_mac().to_long());
    w.escribir_dispositivo(dispositivo);
  });
  // Memory keeps the samples, and the close writes them back as a full snapshot does.
  impl_->enteros.insert(dispositivo.get_mac().to_long());
  impl_->avisar(
      {.tipo = CambioStore::Tipo::muestras_borradas, .mac = dispositivo.get_mac(), .desde = {}, .anterior = {}});
}

void MapaStore::remove(const Mac& mac) {
  const auto lock = bloquear();
  if (!impl_->dispositivos.quitar(mac.to_long())) {
    return;
  }
  impl_->escribir([&](EscrituraBd& w) { w.borrar_dispositivo(mac.to_long()); });
  impl_->avisar({.tipo = CambioStore::Tipo::eliminado, .mac = mac, .desde = {}, .anterior = {}});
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
  impl_->enteros.insert(nueva.to_long());
  impl_->escribir([&](EscrituraBd& w) {
    w.borrar_dispositivo(antigua.to_long());
    // No device holds the new identifier, so whatever the database still
    // keeps under it is stale and must not join the moved device.
    w.borrar_dispositivo(nueva.to_long());
    w.escribir_dispositivo(*dispositivo);
    w.escribir_muestras(nueva.to_long(), dispositivo->datos_tree);
  });
  impl_->enteros.erase(nueva.to_long());
  dispositivo->datos_tree.olvidar_cambios();
  impl_->avisar({.tipo = CambioStore::Tipo::reasignado, .mac = nueva, .desde = {}, .anterior = antigua});
}

std::string MapaStore::siguiente_nombre_dispositivo() {
  const auto lock = bloquear();
  std::int64_t numero = 0;
  impl_->vigilada([&] {
    SQLite::Database bd = abrir_conexion(impl_->ruta_bd);
    SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
    std::int64_t mayor = numero_guardado(leer_metadato(bd, CLAVE_ULTIMO_NUMERO).value_or(""));
    for (const auto& entrada : impl_->dispositivos.entradas()) {
      if (const auto n = numero_nombre_por_defecto(entrada.dispositivo->configuracion.get_nombre())) {
        mayor = std::max(mayor, *n);
      }
    }
    numero = mayor + 1;
    escribir_metadato(bd, CLAVE_ULTIMO_NUMERO, std::to_string(numero));
    transaccion.commit();
  });
  return "Tarnel " + std::to_string(numero);
}

void MapaStore::guardar() {
  const auto lock = bloquear();
  impl_->vigilada([&] {
    SQLite::Database bd = impl_->abrir_preparada();
    SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
    const PlanCierre plan = planificar_cierre(bd, impl_->dispositivos, impl_->enteros);
    bool nueva = false;
    std::unique_ptr<SeguimientoEscritura> seguida;
    if (!plan.vacio()) {
      seguida = impl_->empezar_seguimiento(bd);
      aplicar_cierre(bd, plan, seguida.get());
      if (seguida) {
        seguida->terminar();
      }
      nueva = impl_->avanzar_generacion(bd);
    }
    transaccion.commit();
    if (seguida) {
      seguida->confirmada();
    }
    impl_->generacion_abierta = impl_->generacion_abierta || nueva;
  });
  olvidar_cambios(impl_->dispositivos);
  impl_->enteros.clear();
}

void MapaStore::guardar_completo() {
  const auto lock = bloquear();
  impl_->vigilada([&] {
    SQLite::Database bd = impl_->abrir_preparada();
    impl_->escribir_completa(bd, impl_->dispositivos);
  });
}

std::filesystem::path MapaStore::exportar_json_desarrollo() {
  const auto lock = bloquear();
  if (impl_->no_importado && !impl_->no_importado->apartado) {
    throw std::runtime_error("No se escribe " + path_text(impl_->ruta_json) +
                             ": es el mapa que no se pudo importar y no se pudo renombrar");
  }
  // What the database says about the last export; without a readable
  // database the export is written and recorded nowhere.
  std::optional<SQLite::Database> bd;
  bool pendiente = true;
  std::int64_t generacion = 0;
  const std::string orden = huella_orden(impl_->dispositivos);
  if (impl_->cargado) {
    try {
      bd.emplace(abrir_conexion(impl_->ruta_bd));
      // Changes not yet in the database belong to no generation: such an
      // export is written and recorded as nobody's.
      pendiente = !planificar_cierre(*bd, impl_->dispositivos, impl_->enteros).vacio();
      generacion = numero_guardado(leer_metadato(*bd, CLAVE_GENERACION).value_or(""));
      if (!pendiente) {
        const auto escrito = SelloExportacion::leer(*bd);
        const auto actual = SelloExportacion::del_fichero(impl_->ruta_json, generacion, orden);
        if (escrito && actual && *escrito == *actual) {
          return impl_->ruta_json;
        }
      }
    } catch (const std::exception&) {
      bd.reset();
      pendiente = true;
    }
  }
  exportar_mapa_json(impl_->ruta_json, impl_->dispositivos);
  if (!bd) {
    return impl_->ruta_json;
  }
  try {
    SQLite::Transaction transaccion(*bd, SQLite::TransactionBehavior::IMMEDIATE);
    const auto escrito =
        pendiente ? std::nullopt : SelloExportacion::del_fichero(impl_->ruta_json, generacion, orden);
    if (escrito) {
      escrito->escribir(*bd);
    } else {
      SelloExportacion::borrar(*bd);
    }
    transaccion.commit();
    impl_->generacion_abierta = impl_->generacion_abierta && !escrito;
  } catch (const std::exception&) {
    // The file is written; a record left from before matches it by neither
    // size nor time, so the next close only writes it again.
  }
  return impl_->ruta_json;
}

}  // namespace tarnel
