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
    MapaStore store(datos / std::string(FICHERO_BD));
    store.cargar();
    OpcionesPublicador opciones;
    opciones.disponibilidad = false;
    PublicadorMqtt publicador(store, ajustes, opciones);
    store.observar(publicador.observador());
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
