/*
 * Keeps one `PublicadorMqtt` running as the settings ask, behind a store observer and an alarm
 * channel that are registered a single time. Both forward through a shared `Destino`, which
 * `iniciar` fills with the functions of the new publisher and `parar` empties. `iniciar` fills it
 * before the publisher's thread starts and `parar` empties it before that thread is stopped. The
 * texts for the window are built from the running publisher's state and the store.
 */
#include "publish/PublicacionMqtt.h"

#include <exception>
#include <string>
#include <utility>

#include "foundations/constants.h"
#include "publish/AjustesMqtt.h"
#include "publish/RegistroPublicadas.h"

namespace tarnel {

PublicacionMqtt::PublicacionMqtt(MapaStore& store, DifusorAvisos& avisos, LogFn log, std::shared_ptr<Clock> reloj)
    : store_(store),
      log_(log ? std::move(log) : LogFn([](const std::string&) {})),
      reloj_(std::move(reloj)),
      ruta_ajustes_(store.ruta_bd().parent_path() / FICHERO_AJUSTES_MQTT) {
  // Holds the shared `Destino` and not `this`, so a call after this object is gone finds an empty
  // target. The observer runs with the mutex held: once `parar` has emptied it, no call is still
  // inside.
  store_.observar([d = destino_](const CambioStore& cambio) {
    const std::lock_guard lock(d->mutex);
    if (d->observador) {
      d->observador(cambio);
    }
  });
  // The running publisher's channel, looked up at each call and used with no
  // lock of ours held: an attempt waits for the broker's acknowledgement.
  CanalAvisos canal;
  canal.nombre = "MQTT";
  canal.destinos = [d = destino_](const Aviso& aviso) {
    decltype(d->canal.destinos) destinos;
    {
      const std::lock_guard lock(d->mutex);
      destinos = d->canal.destinos;
    }
    return destinos ? destinos(aviso) : std::vector<std::string>{};
  };
  canal.entregar = [d = destino_](const std::string& destino, const Aviso& aviso,
                                  const CanalAvisos::Cancelado& cancelado) {
    decltype(d->canal.entregar) entregar;
    {
      const std::lock_guard lock(d->mutex);
      entregar = d->canal.entregar;
    }
    // MQTT off or being replaced: the alarm waits for the next publisher.
    return entregar ? entregar(destino, aviso, cancelado) : Entrega::reintentar;
  };
  avisos.anadir_canal(std::move(canal));
}

PublicacionMqtt::~PublicacionMqtt() { parar(); }

void PublicacionMqtt::iniciar() {
  // A second call while a publisher runs changes nothing; new settings take effect through
  // `reiniciar`.
  if (publicador_) {
    return;
  }
  AjustesMqtt ajustes;
  try {
    ajustes = FicheroAjustesMqtt(ruta_ajustes_, default_secret_store()).leer(log_);
  } catch (const std::exception& e) {
    log_("MQTT desactivado | " + std::string(e.what()));
    return;
  }
  if (!ajustes.activado) {
    return;
  }
  servidor_ = ajustes.servidor;
  auto publicador =
      std::make_unique<PublicadorMqtt>(store_, std::move(ajustes), OpcionesPublicador{.reloj = reloj_, .log = log_});
  {
    const std::lock_guard lock(destino_->mutex);
    destino_->observador = publicador->observador();
    destino_->canal = publicador->canal_avisos();
  }
  // The new publisher starts with an empty mailbox, so the chain kept here is handed over again.
  if (!cadena_.empty()) {
    publicador->publicar_cadena(cadena_);
  }
  publicador->start();
  publicador_ = std::move(publicador);
}

void PublicacionMqtt::publicar_cadena(std::string carga) {
  cadena_ = std::move(carga);
  if (publicador_) {
    publicador_->publicar_cadena(cadena_);
  }
}

void PublicacionMqtt::reiniciar() {
  parar();
  iniciar();
}

void PublicacionMqtt::parar() {
  {
    // Emptied first, so that no new change or alarm reaches the publisher while it stops. A
    // delivery already waiting holds its own copy of the function and ends when `stop` raises the
    // flag.
    const std::lock_guard lock(destino_->mutex);
    destino_->observador = {};
    destino_->canal = {};
  }
  if (publicador_) {
    publicador_->stop();
    publicador_.reset();
  }
}

std::optional<std::string> PublicacionMqtt::texto_estado() const {
  if (!publicador_) {
    return std::nullopt;
  }
  if (publicador_->conectado()) {
    return "MQTT: conectado a " + servidor_;
  }
  const std::string motivo = publicador_->motivo_sin_conexion();
  return "MQTT: sin conexión (" + (motivo.empty() ? std::string("conectando…") : motivo) + ")";
}

std::vector<std::string> PublicacionMqtt::lineas_informacion(const Mac& mac) const {
  if (!publicador_) {
    return {};
  }
  std::int64_t posiciones = 0;
  {
    const auto lock = store_.bloquear();
    const auto d = store_.obtener(mac);
    if (!d) {
      return {};
    }
    // Going backwards and stopping at the first entry gives the highest position: a last sample at
    // 99 makes 100 positions.
    d->datos_tree.tree().for_each_reverse([&posiciones](std::int64_t posicion, const DatoT&) {
      posiciones = posicion + 1;
      return false;
    });
  }
  // The running publisher's own count, else what an earlier run stored.
  auto confirmada = publicador_->confirmada_hasta(mac);
  if (!confirmada) {
    try {
      confirmada = RegistroPublicadas::consultar(store_, mac);
    } catch (const std::exception&) {
      confirmada.reset();  // a database that cannot be read: nothing counted yet
    }
  }
  // Positions count from 0, so a mark of 41 means 42 samples published, and no mark at all gives
  // 0.
  const std::int64_t publicadas = confirmada.value_or(-1) + 1;
  return {"MQTT: publicado hasta la muestra " + std::to_string(publicadas) + " de " + std::to_string(posiciones)};
}

}  // namespace tarnel
