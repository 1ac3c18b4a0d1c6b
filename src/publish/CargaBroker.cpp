#include "publish/CargaBroker.h"

#include <exception>
#include <ostream>
#include <string>

#include "foundations/constants.h"
#include "foundations/folders.h"
#include "publish/AjustesMqtt.h"
#include "publish/PublicadorMqtt.h"
#include "storage/MapaStore.h"

namespace tarnel {

int cargar_en_broker(const std::filesystem::path& datos, std::ostream& salida, std::ostream& errores) {
  try {
    const auto ruta_ajustes = datos / FICHERO_AJUSTES_MQTT;
    if (!std::filesystem::exists(ruta_ajustes)) {
      errores << "Error: no hay ajustes MQTT en «" << path_text(ruta_ajustes) << "»\n";
      return 1;
    }
    const AjustesMqtt ajustes = FicheroAjustesMqtt(ruta_ajustes, default_secret_store()).leer(
        [&errores](const std::string& linea) { errores << "Aviso: " << linea << '\n'; });
    // Read as the exporter reads: a running Tarnel keeps the folder, and
    // nothing of this load (no database from a legacy map, no marks) is
    // written there. The marks of the instance's own broker say nothing of
    // this one: everything goes from position 0.
    MapaStore store(datos / std::string(FICHERO_BD));
    store.cargar_sin_escribir();
    OpcionesPublicador opciones;
    opciones.disponibilidad = false;
    opciones.sin_escribir = true;
    PublicadorMqtt publicador(store, ajustes, opciones);
    publicador.publicar_todo();
    salida << "Publicadas " << publicador.muestras_confirmadas() << " muestras en " << ajustes.servidor << ":"
           << ajustes.puerto << '\n';
    return 0;
  } catch (const std::exception& e) {
    errores << "Error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tarnel
