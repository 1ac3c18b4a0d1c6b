#include "reports/cli/ExportadorCli.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "alarms/AlmacenAlarmas.h"
#include "alarms/AlmacenReconocimientos.h"
#include "alarms/HistorialUmbrales.h"
#include "audit/DetalleAuditoria.h"
#include "audit/RegistroAuditoria.h"
#include "audit/Sellador.h"
#include "audit/VerificacionRegistro.h"
#include "audit/resumen_fichero.h"
#include "audit/resumen_hex.h"
#include "foundations/cli_espanol.h"
#include "foundations/constants.h"
#include "foundations/folders.h"
#include "notify/ClaveSellado.h"
#include "reports/csv_export.h"
#include "reports/excel_export.h"
#include "storage/MapaStore.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

struct Opciones {
  std::string datos;
  std::string dispositivo;
  std::string formato = "excel";
  std::string carpeta;
  bool depuracion = false;
  bool mqtt = false;
  std::string guardar_contrasena;
  bool verificar = false;
  std::string cabeza;
  std::string desde;
  std::string hasta;
  std::string firmar;
  std::string significado;
  std::string firmante;
  std::string motivo;
  std::string verificar_informe;
};

// The device's stored alarm settings; the defaults for a folder that holds only a map.
AjustesAlarma ajustes_de(const std::filesystem::path& bd, const Mac& mac) {
  return std::filesystem::exists(bd) ? AlmacenAlarmas(bd).ajustes(mac) : AjustesAlarma{};
}

// The device's threshold history; none for a folder that holds only a map.
TramosUmbrales reglas_de(const std::filesystem::path& bd, const Mac& mac) {
  return std::filesystem::exists(bd) ? HistorialUmbrales(bd).tramos(mac) : TramosUmbrales{};
}

// The device's numbered excursions and who acknowledged them; none for a folder that holds only a map.
std::vector<ExcursionNumerada> numeradas_de(const std::filesystem::path& bd, const Mac& mac) {
  return std::filesystem::exists(bd) ? AlmacenReconocimientos(bd).excursiones(mac) : std::vector<ExcursionNumerada>{};
}

// The devices named by decimal identifier or exact name, or all of them.
std::vector<MapaStore::DispositivoPtr> elegir(const MapaStore& store, const std::string& busqueda) {
  // Held until the return, so the device list and the names are read under the store's lock.
  const auto lock = store.bloquear();
  std::vector<MapaStore::DispositivoPtr> out;
  for (auto& device : store.values()) {
    if (busqueda.empty() || device->get_mac().to_decimal_string() == busqueda ||
        device->configuracion.get_nombre() == busqueda) {
      out.push_back(device);
      // A search stops at its first match: of two devices sharing a name, only the first listed is
      // exported.
      if (!busqueda.empty()) {
        break;
      }
    }
  }
  return out;
}

// Notes each file an export writes in the folder's audit trail (path and
// SHA-256), as the window notes its own; the trail's tables are made when an
// earlier version left none. The rest of the database is never touched.
class NotasExportacion {
 public:
  explicit NotasExportacion(const std::filesystem::path& bd) : registro_(bd) {}

  void anotar(const Mac& mac, const std::string& formato, const std::filesystem::path& fichero) {
    if (!tablas_) {
      registro_.crear_tablas();
      tablas_ = true;
    }
    registro_.anotar(accion_auditoria::EXPORTACION, mac,
                     DetalleAuditoria()
                         .con("formato", formato == "csv" ? "csv" : "xlsx")
                         .con("ruta", path_text(fichero))
                         .con("sha256", a_hex(sha256_fichero(fichero)))
                         .con("programa", "tarnel-exportar")
                         .json());
  }

 private:
  RegistroAuditoria registro_;
  bool tablas_ = false;
};

}  // namespace

int ExportadorCli::ejecutar(int argc, char** argv) {
  CLI::App app("Exporta los datos de los registradores de Tarnel a Excel, CSV o informes PDF.", "tarnel-exportar");
  cli::preparar_en_espanol(app);
  Opciones o;
  app.add_option("--datos", o.datos, "Carpeta de datos de Tarnel (por defecto la del usuario)")->type_name("CARPETA");
  app.add_option("--dispositivo", o.dispositivo, "Identificador decimal o nombre exacto (por defecto todos)")
      ->type_name("MAC_O_NOMBRE");
  app.add_option("--formato", o.formato, "excel, csv o pdf (el informe de un periodo)")
      ->type_name("excel|csv|pdf")
      ->check(cli::uno_de({"excel", "csv", "pdf"}));
  app.add_option("--desde", o.desde, "Con --formato pdf: primer día del informe (por defecto el mes anterior entero)")
      ->type_name("AAAA-MM-DD");
  app.add_option("--hasta", o.hasta, "Con --formato pdf: último día del informe")->type_name("AAAA-MM-DD");
  app.add_option("--firmar", o.firmar,
                 "Firma un informe PDF con la contraseña de firma leída de la entrada estándar y escribe el firmado")
      ->type_name("FICHERO.pdf");
  app.add_option("--significado", o.significado, "Con --firmar: Revisado, Aprobado o Verificado")
      ->type_name("SIGNIFICADO")
      ->check(cli::uno_de({"Revisado", "Aprobado", "Verificado"}));
  app.add_option("--firmante", o.firmante, "Con --firmar: nombre de quien firma (por defecto el de la cuenta)")
      ->type_name("NOMBRE");
  app.add_option("--motivo", o.motivo, "Con --firmar: motivo de la firma")->type_name("MOTIVO");
  app.add_option("--verificar-informe", o.verificar_informe,
                 "Dice si un informe PDF es uno que Tarnel generó o firmó, sin cambios, y termina")
      ->type_name("FICHERO.pdf");
  app.add_option("--carpeta", o.carpeta, "Carpeta de destino (por defecto Documentos/Tarnel)")->type_name("CARPETA");
  app.add_flag("--depuracion", o.depuracion, "Errores de sensor y muestras reconstruidas marcadas en el Excel");
  app.add_flag("--mqtt", o.mqtt, "Publica todo el historial en el servidor MQTT de mqtt.json y termina al confirmarse");
  app.add_option("--guardar-contrasena", o.guardar_contrasena,
                 "Guarda la contraseña leída de la entrada estándar en el almacén de secretos (mqtt.json o correo.json)")
      ->type_name("mqtt|correo")
      ->check(cli::uno_de({"mqtt", "correo"}));
  app.add_flag("--verificar", o.verificar,
               "Comprueba el registro de auditoría, la cadena de cada dispositivo y sus sellos, y termina");
  app.add_option("--cabeza", o.cabeza,
                 "Con --verificar: una cabeza anotada, impresa o publicada (12 o 64 cifras hexadecimales) que debe "
                 "estar en la cadena")
      ->type_name("HEX")
      ->check(CLI::Validator(
          [](std::string& valor) -> std::string {
            return es_hex(valor) && (valor.size() == 12 || valor.size() == 64)
                       ? std::string()
                       : "«" + valor + "» (se esperan 12 o 64 cifras hexadecimales)";
          },
          std::string()));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    salida_ << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    errores_ << cli::mensaje_error(e, app) << '\n' << cli::pista_ayuda() << '\n';
    return 2;
  }

  if (!o.cabeza.empty() && !o.verificar) {
    errores_ << "--cabeza solo sirve con --verificar\n" << cli::pista_ayuda() << '\n';
    return 2;
  }
  if ((!o.desde.empty() || !o.hasta.empty()) && o.formato != "pdf") {
    errores_ << "--desde y --hasta solo sirven con --formato pdf\n" << cli::pista_ayuda() << '\n';
    return 2;
  }
  if (o.firmar.empty() && (!o.significado.empty() || !o.firmante.empty() || !o.motivo.empty())) {
    errores_ << "--significado, --firmante y --motivo solo sirven con --firmar\n" << cli::pista_ayuda() << '\n';
    return 2;
  }
  if (!o.firmar.empty() && o.significado.empty()) {
    errores_ << "--firmar necesita --significado (Revisado, Aprobado o Verificado)\n" << cli::pista_ayuda() << '\n';
    return 2;
  }

  try {
    // A command run once: it may wait for a lock as long as the store's rules allow.
    const EsperaBloqueo espera(ESPERA_BLOQUEO_BD_S, nullptr);
    const std::filesystem::path datos = o.datos.empty() ? appdata_tarnel_dir() : path_from_text(o.datos);
    if (o.verificar) {
      return verificar(datos, o.cabeza);
    }
    const bool informe = o.formato == "pdf" || !o.firmar.empty() || !o.verificar_informe.empty();
    const bool disponible = o.formato == "pdf"    ? static_cast<bool>(informes_.generar)
                            : !o.firmar.empty() ? static_cast<bool>(informes_.firmar)
                                                : static_cast<bool>(informes_.verificar);
    if (informe && !disponible) {
      errores_ << "Error: esta versión no genera informes PDF\n";
      return 1;
    }
    PedidoInforme pedido;
    pedido.datos = datos;
    if (!o.carpeta.empty()) {
      pedido.carpeta = path_from_text(o.carpeta);
    }
    pedido.desde = o.desde;
    pedido.hasta = o.hasta;
    pedido.firmante = o.firmante;
    pedido.significado = o.significado;
    pedido.motivo = o.motivo;
    if (!o.verificar_informe.empty()) {
      pedido.fichero = path_from_text(o.verificar_informe);
      return informes_.verificar(pedido, salida_, errores_);
    }
    if (!o.firmar.empty()) {
      pedido.fichero = path_from_text(o.firmar);
      return informes_.firmar(pedido, salida_, errores_);
    }
    if (!o.guardar_contrasena.empty()) {
      if (!guardar_contrasena_) {
        errores_ << "Error: esta versión no guarda contraseñas\n";
        return 1;
      }
      return guardar_contrasena_(o.guardar_contrasena, datos, salida_, errores_);
    }
    const auto bd = datos / std::string(FICHERO_BD);
    // Loading an empty folder would create a database there: a mistyped folder is an error instead.
    if (!std::filesystem::exists(bd) && !std::filesystem::exists(datos / std::string(FICHERO_MAPA))) {
      errores_ << "Error: no hay datos de Tarnel en «" << path_text(datos) << "»\n";
      return 1;
    }
    if (o.mqtt) {
      if (!carga_broker_) {
        errores_ << "Error: esta versión no publica en MQTT\n";
        return 1;
      }
      return carga_broker_(datos, salida_, errores_);
    }
    // Reading only: the program that owns the folder may be running, and an
    // export must never be what changes the user's data (it only appends to
    // the audit trail, whose writes are ordered by the database's own lock).
    int resultado = 0;
    std::vector<std::pair<Mac, std::filesystem::path>> escritos;
    {
      MapaStore store(bd);
      store.cargar_sin_escribir();
      const auto dispositivos = elegir(store, o.dispositivo);
      if (!o.dispositivo.empty() && dispositivos.empty()) {
        errores_ << "Error: no hay ningun dispositivo «" << o.dispositivo << "»\n";
        return 1;
      }
      const std::optional<std::filesystem::path> carpeta =
          o.carpeta.empty() ? std::nullopt : std::optional(path_from_text(o.carpeta));
      if (o.formato == "pdf") {
        return informes_.generar(store, dispositivos, pedido, salida_, errores_);
      }
      std::recursive_mutex* bloqueo = store.bloquear().mutex();
      const auto registrados = store.values();
      // The heads of the record's newest seal, as the program last left them:
      // this exporter only reads, so it makes no seal of its own.
      std::vector<std::string> cabezas;
      if (std::filesystem::exists(bd)) {
        if (const auto sello = ultimas_cabezas(bd)) {
          cabezas = lineas_impresas(*sello);
        }
      }

      for (const auto& device : dispositivos) {
        try {
          const auto rutas = o.formato == "csv" ? exportar_csv(*device, carpeta, bloqueo, registrados)
                                                : exportar_excel(*device, carpeta, o.depuracion, o.depuracion, bloqueo,
                                                                 registrados, ajustes_de(bd, device->get_mac()),
                                                                 cabezas, reglas_de(bd, device->get_mac()),
                                                                 numeradas_de(bd, device->get_mac()));
          if (rutas.empty()) {
            std::string nombre;
            {
              const auto lock = store.bloquear();
              nombre = device->configuracion.get_nombre();
            }
            errores_ << "«" << nombre << "»: No hay datos para generar el Excel.\n";
          }
          for (const auto& ruta : rutas) {
            salida_ << path_text(ruta) << '\n';
            escritos.emplace_back(device->get_mac(), ruta);
          }
        } catch (const std::exception& e) {
          // One device's failure does not keep the others from being exported.
          errores_ << "Error: " << e.what() << '\n';
          resultado = 1;
        }
      }
    }
    // Noted once the store's reading connection is closed, so that the last
    // connection folds the entries into the database file itself (a copy of
    // tarnel.db alone holds them). A folder that holds only a legacy map has
    // no trail to note them in.
    if (!escritos.empty() && std::filesystem::exists(bd)) {
      NotasExportacion notas(bd);
      for (const auto& [mac, ruta] : escritos) {
        try {
          notas.anotar(mac, o.formato, ruta);
        } catch (const std::exception& e) {
          // The file stays; that it went unrecorded is an error all the same.
          errores_ << "Error: no se pudo anotar en el registro de auditoría " << path_text(ruta) << ": " << e.what()
                   << '\n';
          resultado = 1;
        }
      }
    }
    salida_.flush();
    return resultado;
  } catch (const std::exception& e) {
    errores_ << "Error: " << e.what() << '\n';
    return 1;
  }
}

int ExportadorCli::verificar(const std::filesystem::path& datos, const std::string& cabeza) {
  const auto bd = datos / std::string(FICHERO_BD);
  if (!std::filesystem::exists(bd)) {
    errores_ << "Error: no hay base de datos de Tarnel en «" << path_text(datos) << "»\n";
    return 1;
  }
  OpcionesVerificacion opciones;
  // Only read: a key is never made here.
  const auto clave = ClaveSellado(datos, secretos_ ? secretos_ : default_secret_store()).leer();
  if (clave.clave) {
    opciones.clave = *clave.clave;
  } else {
    opciones.sin_clave = clave.error.value_or("no hay clave de sellado");
  }
  if (!cabeza.empty()) {
    opciones.cabeza = cabeza;
  }
  const auto resultado = verificar_registro(bd, opciones);
  for (const auto& linea : resultado->lineas()) {
    salida_ << linea << '\n';
  }
  salida_.flush();
  return resultado->integro() ? 0 : 1;
}

}  // namespace tarnel
