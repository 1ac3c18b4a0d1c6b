/*
 * Turns the three report commands (generate, sign, verify) into functions that print to the
 * streams they are given and return an exit code. Each call builds its own ServicioInformes from
 * the request's data folder, so no state passes from one command to the next except the shared,
 * read-only environment. Paths written and verification verdicts go to `salida`; warnings,
 * refusals and errors go to `errores`, so a script can read the first alone. Qt is prepared before
 * generating or signing, and not for verifying.
 */
#include "informe/cli/InformesCli.h"

#include <ostream>
#include <stdexcept>

#include "audit/Sellador.h"
#include "foundations/constants.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "informe/ServicioInformes.h"
#include "notify/ClaveSellado.h"
#include "reports/DatosExportacion.h"

namespace tarnel {

namespace {

// With no database in the data folder, the key is not read and `sellar` and `verificacion` stay
// empty, leaving the service to its defaults.
ServicioInformes servicio_de(const PedidoInforme& pedido, const EntornoInformesCli& entorno) {
  OpcionesInformes o;
  o.ruta_bd = pedido.datos / std::string(FICHERO_BD);
  o.version = TARNEL_VERSION_TEXTO;
  // The sealing function below holds this same object, so seals and notes go through one trail.
  o.auditoria = std::make_shared<RegistroAuditoria>(o.ruta_bd);
  if (std::filesystem::exists(o.ruta_bd)) {
    // Only read: a key is never made here. Without it nothing is sealed (an
    // unsigned seal after the key's would break the record) and the heads are
    // the newest seal's.
    const auto clave =
        ClaveSellado(pedido.datos, entorno.secretos ? entorno.secretos : default_secret_store()).leer();
    OpcionesVerificacion verificacion;
    if (clave.clave) {
      verificacion.clave = *clave.clave;
      // Captures copies of the key and of the shared trail pointer, because the service calls this
      // after the local variables here are gone.
      o.sellar = [registro = o.auditoria, bytes = *clave.clave] {
        return Sellador(registro, Sellador::Firma::con_clave, bytes).sellar();
      };
    } else {
      // Verification then carries the reason there is no key, with a general text when the read
      // gave none.
      verificacion.sin_clave = clave.error.value_or("no hay clave de sellado");
    }
    o.verificacion = [verificacion] { return verificacion; };
  }
  return ServicioInformes(std::move(o));
}

// Returns 2 for a period that cannot be read, 1 when at least one device failed, 0 otherwise. With
// three devices, one written, one without samples and one throwing, it prints one path and two
// messages and returns 1.
int generar(const EntornoInformesCli& entorno, MapaStore& store, const std::vector<MapaStore::DispositivoPtr>& dispositivos,
            const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores) {
  PeriodoInforme periodo;
  try {
    periodo = PeriodoInforme::de_textos(pedido.desde, pedido.hasta, timestamp_now());
  } catch (const std::invalid_argument& e) {
    errores << "Error: " << e.what() << '\n';
    return 2;
  }
  // Comes after the period check, so a mistyped date ends the command before Qt is started or the
  // folder prepared.
  entorno.preparar_qt();
  const std::filesystem::path carpeta = preparar_carpeta_exportacion(pedido.carpeta);
  const ServicioInformes servicio = servicio_de(pedido, entorno);
  if (!std::filesystem::exists(pedido.datos / std::string(FICHERO_BD))) {
    errores << "Aviso: la carpeta de datos no tiene base de datos; los informes no quedan anotados en el registro de "
               "auditoría y no se pueden firmar\n";
  }
  int resultado = 0;
  for (const auto& device : dispositivos) {
    std::string nombre;
    Mac mac;
    {
      // The name and address are copied in a scope of their own, so that the lock is released
      // before the report is drawn and written.
      const auto lock = store.bloquear();
      nombre = device->configuracion.get_nombre();
      mac = device->get_mac();
    }
    try {
      const std::string fichero = servicio.nombre_fichero(store, mac, periodo);
      const auto escrito = servicio.generar(store, mac, periodo, carpeta / path_from_text(fichero));
      if (!escrito) {
        errores << "«" << nombre << "»: No hay muestras entre el " << periodo.desde().texto() << " y el "
                << periodo.hasta().texto() << ".\n";
        // A device without samples is reported but is no failure: `resultado` keeps its value.
        continue;
      }
      salida << path_text(escrito->ruta) << '\n';
    } catch (const std::exception& e) {
      // One device's failure does not keep the others from their reports.
      errores << "Error: «" << nombre << "»: " << e.what() << '\n';
      resultado = 1;
    }
  }
  salida.flush();
  return resultado;
}

// Needs an existing database, since only a report known to the trail can be signed. Returns 0 once
// the signed file is written, 1 otherwise.
int firmar(const EntornoInformesCli& entorno, const PedidoInforme& pedido, std::ostream& salida,
           std::ostream& errores) {
  if (!std::filesystem::exists(pedido.datos / std::string(FICHERO_BD))) {
    errores << "Error: no hay base de datos de Tarnel en «" << path_text(pedido.datos) << "»\n";
    return 1;
  }
  const ServicioInformes servicio = servicio_de(pedido, entorno);
  std::string firmante = pedido.firmante;
  if (firmante.empty()) {
    const AutorAuditoria autor = autor_del_sistema();
    // Without a signer in the request, the system account signs: its full name, or its user name
    // when that is empty.
    firmante = autor.nombre_completo.empty() ? autor.usuario : autor.nombre_completo;
  }
  // Must be asked before signing: firmar() sets a first password, after which the signer would
  // count as known and the notice below would never appear.
  const bool nueva = !servicio.firmante_conocido(firmante);
  const auto contrasena = entorno.contrasena(nueva);
  if (!contrasena || contrasena->empty()) {
    errores << "Error: falta la contraseña de firma (se lee de la entrada estándar)\n";
    return 1;
  }
  entorno.preparar_qt();
  try {
    // No destination is given, so the file goes beside the original under the service's default
    // name.
    const auto escrito = servicio.firmar({pedido.fichero, std::nullopt, firmante, *contrasena, pedido.significado,
                                          pedido.motivo});
    if (nueva) {
      errores << "Contraseña de firma establecida para " << firmante << '\n';
    }
    salida << path_text(escrito.ruta) << '\n';
    salida.flush();
    return 0;
  } catch (const std::exception& e) {
    errores << "Error: " << e.what() << '\n';
    return 1;
  }
}

// Returns 0 only for a report the trail knows unchanged. An unknown file is a verdict, printed on
// `salida`, while a file that cannot be read is an error on `errores`; both return 1.
int verificar(const EntornoInformesCli& entorno, const PedidoInforme& pedido, std::ostream& salida,
              std::ostream& errores) {
  try {
    const auto texto = servicio_de(pedido, entorno).comprobar(pedido.fichero);
    salida << (texto ? *texto : std::string(TEXTO_INFORME_DESCONOCIDO)) << '\n';
    salida.flush();
    return texto ? 0 : 1;
  } catch (const std::exception& e) {
    errores << "Error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

OperacionesInforme operaciones_informe_cli(EntornoInformesCli entorno) {
  // The three functions share one constant environment, which lives as long as any copy of them
  // does.
  auto e = std::make_shared<const EntornoInformesCli>(std::move(entorno));
  OperacionesInforme o;
  o.generar = [e](MapaStore& store, const std::vector<MapaStore::DispositivoPtr>& dispositivos,
                  const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores) {
    return generar(*e, store, dispositivos, pedido, salida, errores);
  };
  o.firmar = [e](const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores) {
    return firmar(*e, pedido, salida, errores);
  };
  o.verificar = [e](const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores) {
    return verificar(*e, pedido, salida, errores);
  };
  return o;
}

}  // namespace tarnel
