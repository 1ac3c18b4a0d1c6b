/*
 * Publishes the store's samples, device states and alarms to an MQTT broker from one thread. Other
 * threads leave their work in a mailbox under a mutex, and `bucle` repeats `ronda`: empty the
 * mailbox, send what is pending, serve the network, store the marks. Samples go out in QoS 1
 * batches, and a device's tracking entry holds the next position to send, the last one
 * acknowledged and the mark as stored. After a loss, sending resumes behind the acknowledged
 * position, so a sample may go out twice. `publicar_todo` runs the same rounds on the caller's
 * thread until nothing is left.
 */
#include "publish/PublicadorMqtt.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <random>
#include <utility>

#include "foundations/readings.h"
#include "foundations/time_texts.h"

namespace tarnel {

namespace {

// Means that no sample already read was rewritten. Being the largest value, it gives way to any
// real position in a std::min.
constexpr std::int64_t SIN_RETROCESO = std::numeric_limits<std::int64_t>::max();
// Used twice: the longest wait for the network in a round that sent nothing, and the step at which
// a waiting alarm sender looks again at its limit and its cancellation.
constexpr int ESPERA_RED_MS = 50;
constexpr int ESPERA_CIERRE_MS = 2000;
constexpr double INTERVALO_MARCAS_S = 0.25;
// Batches acknowledged and not stored that make a write of the marks due.
constexpr int LOTES_POR_ESCRITURA = 2;
// A connection that held this long was a good one: the next pause starts again from the shortest.
constexpr double CONEXION_FIRME_S = 10.0;
// A one-off load gives up after this many connections in a row lost soon after being made.
constexpr int MAX_PERDIDAS_CARGA = 16;

// The number at the start of a reading text ("23.45ºC", "51.2%").
std::optional<double> numero_de_texto(const std::string& texto) {
  double valor = 0.0;
  // from_chars does not depend on the locale and stops at the first character that is not part of
  // the number: "23.45ºC" gives 23.45. An empty text, or one that does not start with a number,
  // gives nothing.
  const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (ec != std::errc{} || fin == texto.data()) {
    return std::nullopt;
  }
  return valor;
}

std::string id_cliente(const AjustesMqtt& ajustes, bool disponibilidad) {
  if (disponibilidad) {
    // The same id on each connection: a broker closes the older of two connections with one id,
    // which is how two installations sharing an instance come to notice each other.
    return "tarnel-" + ajustes.instancia;
  }
  // A one-off load may run beside the instance's own Tarnel: its own session.
  std::random_device azar;
  return "tarnel-" + ajustes.instancia + "-carga-" + std::to_string(azar() % 1000000U);
}

}  // namespace

// `temas_` and `origen_` are built from the member `ajustes_`, since the parameter has been moved
// from by then. Members are initialised in the order the class declares them, so `ajustes_` and
// `opciones_` have to stay declared before those that use them.
PublicadorMqtt::PublicadorMqtt(MapaStore& store, AjustesMqtt ajustes, OpcionesPublicador opciones)
    : store_(store),
      ajustes_(std::move(ajustes)),
      opciones_(std::move(opciones)),
      temas_{ajustes_.prefijo, ajustes_.instancia, ajustes_.discovery_prefijo},
      registro_(store, opciones_.sin_escribir),
      mqtt5_(opciones_.mqtt5),
      origen_{ajustes_.instancia, TARNEL_VERSION_TEXTO} {
  if (!opciones_.reloj) {
    opciones_.reloj = system_clock();
  }
  if (!opciones_.log) {
    opciones_.log = [](const std::string&) {};
  }
  // With a limit of 0 batches in flight the loop in `trabajar` would never send a sample, so both
  // limits are at least 1.
  opciones_.muestras_por_mensaje = std::max<std::size_t>(1, opciones_.muestras_por_mensaje);
  opciones_.lotes_en_vuelo = std::max<std::size_t>(1, opciones_.lotes_en_vuelo);
}

PublicadorMqtt::~PublicadorMqtt() { stop(); }

ObservadorStore PublicadorMqtt::observador() {
  // The function holds the shared mailbox and not the publisher, so it can still be called once
  // the publisher is gone.
  return [c = compartido_](const CambioStore& cambio) { al_cambiar(*c, cambio); };
}

// Replaces a chain not yet collected: if two arrive between rounds, the newer one goes out.
void PublicadorMqtt::publicar_cadena(std::string carga) {
  {
    const std::lock_guard lock(compartido_->mutex);
    compartido_->buzon.cadena = std::move(carga);
  }
  compartido_->despertar.notify_all();
}

// Hands an alarm from the sender's thread to the publisher's and waits for the outcome. The
// envelope is shared by both and its state changes under the mailbox mutex: esperando, then
// en_vuelo once sent, then confirmado or rechazado by the broker's answer, or fallido when the
// connection is lost.
CanalAvisos PublicadorMqtt::canal_avisos() {
  CanalAvisos canal;
  canal.nombre = "MQTT";
  // An escalation goes to the people marked for it; the broker had the alarm itself.
  canal.destinos = [temas = temas_](const Aviso& aviso) {
    return aviso.escalado ? std::vector<std::string>{} : std::vector<std::string>{temas.alarmas(aviso.mac)};
  };
  canal.entregar = [c = compartido_, reloj = opciones_.reloj](const std::string& tema, const Aviso& aviso,
                                                             const CanalAvisos::Cancelado& cancelado) {
    auto envio = std::make_shared<AvisoMqtt>();
    envio->tema = tema;
    envio->carga = carga_alarma(aviso);
    const double limite = reloj->monotonic() + ESPERA_CONFIRMACION_S;
    std::unique_lock lock(c->mutex);
    // Once stopping, no round would collect the alarm, so the sender is told to try again at once
    // and does not wait for the limit.
    if (c->parar) {
      return Entrega::reintentar;
    }
    c->buzon.avisos.push_back(envio);
    c->despertar.notify_one();
    for (;;) {
      // The broker's answer is looked at before the limit and the cancellation, so one that came
      // at the last moment still counts.
      if (envio->estado == AvisoMqtt::Estado::confirmado) {
        return Entrega::entregado;
      }
      if (envio->estado == AvisoMqtt::Estado::rechazado) {
        return Entrega::rechazado;  // the broker's own rules: sending it again would change nothing
      }
      if (envio->estado == AvisoMqtt::Estado::fallido || c->parar || (cancelado && cancelado()) ||
          reloj->monotonic() >= limite) {
        // Tells the publisher that nobody waits any more: `trabajar` skips the alarm if it is
        // still queued, and a late acknowledgement leaves this state alone.
        envio->estado = AvisoMqtt::Estado::abandonado;
        return Entrega::reintentar;
      }
      // The wait is cut into short steps because neither the cancellation nor the clock notifies
      // this condition variable.
      c->confirmacion.wait_for(lock, std::chrono::milliseconds(ESPERA_RED_MS));
    }
  };
  return canal;
}

// Runs on the thread that changed the store and only notes what to do. Keys are kept in sets and
// maps, so ten changes to a device between two rounds cost one entry.
void PublicadorMqtt::al_cambiar(Compartido& c, const CambioStore& cambio) {
  const Mac& clave = cambio.mac;
  auto& b = c.buzon;
  {
    const std::lock_guard lock(c.mutex);
    switch (cambio.tipo) {
      case CambioStore::Tipo::dispositivo:
        b.estados.insert(clave);
        break;
      case CambioStore::Tipo::muestras: {
        b.estados.insert(clave);
        std::int64_t desde = cambio.desde.value_or(SIN_RETROCESO);
        // A change at or after the position read so far needs no step back, as the normal reading
        // will come to it. With samples read up to 99 (`leido_hasta` 100), a change from 100 on is
        // plain new data, while one from 40 means sending again from 40.
        if (const auto leido = c.leido_hasta.find(clave); leido != c.leido_hasta.end() && desde >= leido->second) {
          desde = SIN_RETROCESO;
        }
        auto [it, nuevo] = b.muestras.emplace(clave, SIN_RETROCESO);
        // Several changes to one device keep the lowest position: 80 and then 40 leaves 40.
        it->second = std::min(it->second, desde);
        break;
      }
      case CambioStore::Tipo::muestras_borradas:
        c.leido_hasta.erase(clave);
        b.reiniciados.insert(clave);
        b.estados.insert(clave);
        break;
      case CambioStore::Tipo::eliminado:
        // Work noted earlier for the device is dropped along with it. A later change to the same
        // address adds new entries, and `recoger_buzon` handles the retirement before them.
        c.leido_hasta.erase(clave);
        b.estados.erase(clave);
        b.muestras.erase(clave);
        b.reiniciados.erase(clave);
        b.retirados.push_back(cambio.mac);
        break;
      case CambioStore::Tipo::reasignado:
        // The old address is treated as a deleted device and the new one as a device starting
        // over, whose mark is read from the store again.
        if (cambio.anterior) {
          const Mac& antigua = *cambio.anterior;
          c.leido_hasta.erase(antigua);
          b.estados.erase(antigua);
          b.muestras.erase(antigua);
          b.reiniciados.erase(antigua);
          b.retirados.push_back(*cambio.anterior);
        }
        c.leido_hasta.erase(clave);
        b.reiniciados.insert(clave);
        b.estados.insert(clave);
        break;
    }
  }
  c.despertar.notify_one();
}

// Ends the wait of the senders whose alarms were queued or in flight when the connection went;
// they wake and report that the alarm should be tried again. An alarm in flight that is already
// answered or abandoned keeps its state. Those still in the mailbox are left for a later round.
void PublicadorMqtt::fallar_avisos() {
  {
    const std::lock_guard lock(compartido_->mutex);
    for (const auto& envio : avisos_) {
      envio->estado = AvisoMqtt::Estado::fallido;
    }
    for (const auto& [mid, envio] : avisos_en_vuelo_) {
      if (envio->estado == AvisoMqtt::Estado::en_vuelo) {
        envio->estado = AvisoMqtt::Estado::fallido;
      }
    }
  }
  avisos_.clear();
  avisos_en_vuelo_.clear();
  compartido_->confirmacion.notify_all();
}

bool PublicadorMqtt::parando() const {
  const std::lock_guard lock(compartido_->mutex);
  return compartido_->parar;
}

std::string PublicadorMqtt::motivo_sin_conexion() const {
  const std::lock_guard lock(estado_mutex_);
  return motivo_;
}

void PublicadorMqtt::anotar_motivo(const std::string& motivo) {
  const std::lock_guard lock(estado_mutex_);
  motivo_ = motivo;
}

// `seguimiento_` belongs to the publisher's thread and has no lock, so other threads read this
// separate map under `estado_mutex_`. It has nothing for a device until its mark has been read.
std::optional<std::int64_t> PublicadorMqtt::confirmada_hasta(const Mac& mac) const {
  const std::lock_guard lock(estado_mutex_);
  const auto it = confirmadas_por_dispositivo_.find(mac);
  return it != confirmadas_por_dispositivo_.end() ? std::optional(it->second) : std::nullopt;
}

void PublicadorMqtt::anotar_confirmada(const Mac& mac, std::int64_t posicion) {
  const std::lock_guard lock(estado_mutex_);
  confirmadas_por_dispositivo_[mac] = posicion;
}

void PublicadorMqtt::start() {
  if (hilo_.joinable()) {
    return;
  }
  hilo_ = start_named_thread("TarnelMqtt", [this] { bucle(); });
}

// Raises the flag and waits for the thread, which stores the marks and closes the connection
// before it ends. The flag is not lowered again, so a stopped publisher stays stopped. A second
// call finds no thread to join and does no harm.
void PublicadorMqtt::stop() {
  {
    const std::lock_guard lock(compartido_->mutex);
    compartido_->parar = true;
  }
  compartido_->despertar.notify_all();
  if (hilo_.joinable()) {
    hilo_.join();
  }
}

// Sleeps in slices of at most 50 ms, so that a stop is noticed during a pause of up to 30 s. Time
// comes from the injected clock.
void PublicadorMqtt::esperar_s(double segundos) {
  const double fin = opciones_.reloj->monotonic() + segundos;
  for (double ahora = opciones_.reloj->monotonic(); ahora < fin; ahora = opciones_.reloj->monotonic()) {
    if (parando()) {
      return;
    }
    opciones_.reloj->sleep_for(std::min(0.05, fin - ahora));
  }
}

// The thread's whole life: connect when there is no connection, then rounds until told to stop,
// then the close. Exceptions from connecting and from a round are caught here; each leads to a
// pause that grows with repeated failures, and then to another attempt.
void PublicadorMqtt::bucle() {
  while (!parando()) {
    if (!cliente_ || !cliente_->conectado()) {
      try {
        conectar();
      } catch (const std::exception& e) {
        cliente_.reset();
        if (parando()) {
          break;
        }
        const auto* error = dynamic_cast<const ErrorMqtt*>(&e);
        // Requiring `mqtt5_` allows one step down: a refusal of 3.1.1 as well goes on to the log
        // and the pause below.
        if (error != nullptr && error->version_no_admitida() && mqtt5_) {
          // Asked again at once in the older protocol, which the broker may speak.
          mqtt5_ = false;
          opciones_.log("MQTT | " + ajustes_.servidor + " no admite MQTT 5: se usa MQTT 3.1.1");
          continue;
        }
        // The same failure on each attempt is logged once, while the short reason for the window
        // is set each time.
        if (ultimo_error_ != e.what()) {
          ultimo_error_ = e.what();
          opciones_.log("MQTT | " + ultimo_error_);
        }
        anotar_motivo(error != nullptr ? error->motivo() : std::string(e.what()));
        esperar_s(espera_.siguiente());
        continue;
      }
    }
    try {
      ronda();
    } catch (const std::exception& e) {
      const auto* error = dynamic_cast<const ErrorMqtt*>(&e);
      perder_conexion(e.what(), error != nullptr ? error->motivo() : std::string(e.what()));
      if (!parando()) {
        esperar_s(espera_.siguiente());
      }
    }
  }
  try {
    // Has its own try, so that a database error does not keep "offline" and the clean close from
    // going out.
    guardar_marcas(true);
  } catch (const std::exception& e) {
    opciones_.log("MQTT | " + std::string(e.what()));
  }
  if (cliente_ && cliente_->conectado()) {
    try {
      if (opciones_.disponibilidad) {
        // A clean close makes the broker discard the last will, so "offline" has to be published
        // here. `desconectar` then gives it up to 2 s to leave.
        cliente_->publicar(temas_.disponible(), "offline", 1, true, sesion_);
      }
      cliente_->desconectar(ESPERA_CIERRE_MS);
      opciones_.log("MQTT desconectado de " + cliente_->destino());
    } catch (const std::exception& e) {
      opciones_.log("MQTT | " + std::string(e.what()));
    }
  }
  cliente_.reset();
  conectado_ = false;
  fallar_avisos();
}

// One turn of work. `atender` calls `al_confirmar`, `al_rechazar` and `al_recibir` on this same
// thread, so the tracking data needs no lock. Any failure leaves as an exception, and the caller
// then drops the connection.
void PublicadorMqtt::ronda() {
  recoger_buzon();
  const bool envio = trabajar();
  // After sending there is no wait, so that the next round can go on with the backlog at once; an
  // idle round waits up to 50 ms for the socket.
  if (!cliente_->atender(envio ? 0 : ESPERA_RED_MS)) {
    throw ErrorMqtt("Se perdió la conexión con " + cliente_->destino(), cliente_->motivo_perdida());
  }
  // `al_rechazar` only leaves the reason, because it runs inside a libmosquitto callback and an
  // exception must not pass through C code. It is thrown here, and the batch goes again as after a
  // loss.
  if (lote_rechazado_) {
    const std::string motivo = *lote_rechazado_;
    lote_rechazado_.reset();
    throw ErrorMqtt("El servidor MQTT " + cliente_->destino() + " rechazó un lote de muestras", motivo);
  }
  guardar_marcas(false);
}

// Builds a new client for each attempt. The last will is given before connecting because it
// travels in the CONNECT packet, and the broker publishes "offline" itself if this connection
// breaks.
void PublicadorMqtt::conectar() {
  if (opciones_.disponibilidad && sesion_.empty()) {
    sesion_ = registro_.sesion();
  }
  RetornosCliente retornos;
  retornos.confirmado = [this](int mid) { al_confirmar(mid); };
  retornos.rechazado = [this](int mid, const std::string& motivo) { al_rechazar(mid, motivo); };
  retornos.recibido = [this](const std::string& tema, std::string_view carga, const std::optional<std::string>& s) {
    al_recibir(tema, carga, s);
  };
  cliente_ = std::make_unique<ClienteMqtt>(ajustes_, id_cliente(ajustes_, opciones_.disponibilidad),
                                           std::move(retornos), mqtt5_);
  std::optional<UltimaVoluntad> voluntad;
  if (opciones_.disponibilidad) {
    voluntad = UltimaVoluntad{temas_.disponible(), "offline", sesion_};
  }
  cliente_->conectar(voluntad, opciones_.espera_conexion_ms, [this] { return parando(); });
  al_conectar();
}

// Treats the broker as if it knew nothing: every device in the store gets its state and samples
// marked pending, whether or not it changed while there was no connection.
void PublicadorMqtt::al_conectar() {
  conectado_desde_ = opciones_.reloj->monotonic();
  conectado_ = true;
  anotar_motivo("");
  opciones_.log("MQTT conectado a " + cliente_->destino());
  temas_configuracion_.clear();
  // The broker may have lost what it retained.
  cadena_pendiente_ = !cadena_.empty();
  if (opciones_.disponibilidad) {
    // What is retained there says who else claims this instance; asked before
    // "online" replaces it.
    cliente_->suscribir(temas_.disponible());
    // Published directly and not through `publicar_otro`, as it has to carry the session property
    // that `al_recibir` compares.
    otros_en_vuelo_.insert(cliente_->publicar(temas_.disponible(), "online", 1, true, sesion_));
    registro_.recordar_retenido(temas_.disponible());
    vaciar_retenidos_sobrantes();
    if (ajustes_.home_assistant) {
      publicar_otro(temas_.configuracion_equipo(), carga_configuracion_equipo(temas_, origen_), true);
    }
  }
  // The addresses are copied under the store lock, which is then released before the tracking
  // entries are touched.
  std::vector<Mac> claves;
  {
    const auto lock = store_.bloquear();
    for (const auto& d : store_.values()) {
      claves.push_back(d->get_mac());
    }
  }
  for (const auto& clave : claves) {
    auto& s = seguimiento_[clave];
    s.estado_pendiente = true;
    s.muestras_pendientes = true;
    // Discovery configs are sent again: the broker may have lost its retained ones.
    s.configuracion_ha.clear();
  }
}

void PublicadorMqtt::al_recibir(const std::string& tema, std::string_view carga,
                                const std::optional<std::string>& sesion) {
  // A subscribed config topic also brings back what this instance publishes there, recognised by
  // its own availability topic. Another instance's config is logged once per device.
  if (const auto configuracion = temas_configuracion_.find(tema); configuracion != temas_configuracion_.end()) {
    const auto disponibilidad = disponibilidad_de_configuracion(carga);
    const Mac mac = configuracion->second;
    if (disponibilidad && *disponibilidad != temas_.disponible() && otra_instancia_avisada_.insert(mac).second) {
      opciones_.log("MQTT | El registrador " + mac.to_decimal_string() + " lo publica también la instancia " +
                    TemasMqtt::instancia_de(*disponibilidad) + "; Home Assistant lo recibe ahora de la instancia " +
                    ajustes_.instancia);
    }
    return;
  }
  // Without a session property there is no telling who sent the message, so it is ignored, as are
  // this installation's own messages coming back.
  if (tema != temas_.disponible() || !sesion || *sesion == sesion_ || otra_instalacion_avisada_) {
    return;
  }
  // Another installation's "online", or its last will right after the broker
  // dropped one of us for the other: both use this instance's client id.
  if (carga == "online" || perdida_breve_) {
    otra_instalacion_avisada_ = true;
    opciones_.log("Otra instalación usa la instancia " + ajustes_.instancia + " en " + ajustes_.servidor +
                  ": cambia la instancia en Configurar MQTT");
  }
}

// Cleans up after a lost connection or a refused batch and returns whether the connection had held
// for 10 s. The caller does the pausing. Nothing acknowledged is forgotten; everything in flight
// is.
bool PublicadorMqtt::perder_conexion(const std::string& motivo, const std::string& motivo_corto) {
  const bool firme = opciones_.reloj->monotonic() - conectado_desde_ >= CONEXION_FIRME_S;
  const bool tomada = cliente_ && cliente_->motivo_desconexion() == 0x8E;
  if (tomada && !otra_instalacion_avisada_) {
    otra_instalacion_avisada_ = true;
    opciones_.log("Otra instalación usa la instancia " + ajustes_.instancia + " en " + ajustes_.servidor +
                  ": cambia la instancia en Configurar MQTT");
  }
  // After a connection that held, the pause starts again at its shortest and the same error is
  // logged anew.
  if (firme) {
    espera_.reiniciar();
    ultimo_error_.clear();
  } else if (!tomada) {
    // A quick loss may mean that the broker drops a batch for its size. One caused by another
    // client taking over says nothing about size, so the limit then stays. This has to come before
    // the loop below, which clears the batches it looks at.
    reducir_lote_rechazado();
  }
  perdida_breve_ = !firme;
  // The same loss again and again (a broker that keeps dropping the connection) is logged once.
  if (ultimo_error_ != motivo) {
    ultimo_error_ = motivo;
    opciones_.log("MQTT | " + motivo);
  }
  anotar_motivo(motivo_corto);
  cliente_.reset();
  conectado_ = false;
  // Message ids belong to the client just dropped. Left here, they could match an id of the next
  // connection and acknowledge the wrong batch.
  lote_de_mid_.clear();
  otros_en_vuelo_.clear();
  lote_rechazado_.reset();
  fallar_avisos();
  for (auto& [clave, s] : seguimiento_) {
    // What was in flight goes again from the last acknowledged position.
    s.en_vuelo.clear();
    s.cursor = s.confirmada + 1;
    s.estado_pendiente = true;
    s.muestras_pendientes = true;
  }
  return firme;
}

// Halves the batch size of one device: the one whose unacknowledged batch was sent first, by
// `orden` across all devices. A batch of 500 samples gives a limit of 250, then 125 after another
// quick loss. A single sample cannot be cut, so nothing changes then.
void PublicadorMqtt::reducir_lote_rechazado() {
  Seguimiento* dispositivo = nullptr;
  const Lote* primero = nullptr;
  for (auto& [clave, s] : seguimiento_) {
    for (const auto& lote : s.en_vuelo) {
      if (!lote.confirmado && (primero == nullptr || lote.orden < primero->orden)) {
        primero = &lote;
        dispositivo = &s;
      }
    }
  }
  if (primero == nullptr || primero->muestras <= 1) {
    return;
  }
  dispositivo->limite = std::max<std::size_t>(1, primero->muestras / 2);
  // Keeps the smallest size suspected so far, against which `al_confirmar` checks whether a
  // smaller batch got through.
  dispositivo->rechazado_bytes = std::min(dispositivo->rechazado_bytes.value_or(primero->bytes), primero->bytes);
}

// Forgets the device's batches in flight and goes back behind the last acknowledged position: with
// 199 acknowledged, the next batch starts at 200. An acknowledgement that still arrives finds no
// batch for its id and is ignored.
void PublicadorMqtt::soltar_en_vuelo(Seguimiento& s) {
  for (const auto& lote : s.en_vuelo) {
    lote_de_mid_.erase(lote.mid);
  }
  s.en_vuelo.clear();
  s.cursor = s.confirmada + 1;
}

// Takes the whole mailbox with a swap, so the lock is held for a moment and the store's threads
// are not kept waiting. Retired and restarted devices come before new samples and states, so that
// a device deleted and added again within one round ends with a fresh entry.
void PublicadorMqtt::recoger_buzon() {
  Buzon buzon;
  {
    const std::lock_guard lock(compartido_->mutex);
    std::swap(buzon, compartido_->buzon);
  }
  if (buzon.cadena) {
    cadena_ = std::move(*buzon.cadena);
    cadena_pendiente_ = true;
  }
  for (const auto& mac : buzon.retirados) {
    if (const auto it = seguimiento_.find(mac); it != seguimiento_.end()) {
      soltar_en_vuelo(it->second);
      seguimiento_.erase(it);
    }
    if (opciones_.disponibilidad) {
      registro_.olvidar_intervalo_checkin(mac);
    }
    retiros_.push_back(mac);
  }
  for (const auto& clave : buzon.reiniciados) {
    if (const auto it = seguimiento_.find(clave); it != seguimiento_.end()) {
      soltar_en_vuelo(it->second);
      seguimiento_.erase(it);
    }
    seguimiento_[clave];
  }
  for (const auto& [clave, desde] : buzon.muestras) {
    auto& s = seguimiento_[clave];
    s.muestras_pendientes = true;
    // Goes back to resend rewritten samples. With mark 99, acknowledged 149 and cursor 200, a
    // rewrite from 120 leaves the mark at 99 and resumes at 120; one from 50 puts both at 49 and
    // resumes at 50. If the mark was not read yet, `publicar_lote` will read it as it then stands.
    if (desde != SIN_RETROCESO && s.marca_leida && desde < s.cursor) {
      // The store lowered the stored mark the same way when it wrote these.
      if (s.marca >= desde) {
        s.marca = desde - 1;
      }
      s.confirmada = std::min(s.confirmada, desde - 1);
      anotar_confirmada(clave, s.confirmada);
      soltar_en_vuelo(s);
    }
  }
  for (const auto& clave : buzon.estados) {
    seguimiento_[clave].estado_pendiente = true;
  }
  for (auto& aviso : buzon.avisos) {
    avisos_.push_back(std::move(aviso));
  }
}

// Sends what is pending in order of urgency: the chain, retirements, alarms, states and last the
// sample batches. The batches alone are limited by the number in flight. Returns whether anything
// was sent, which decides how long `ronda` waits.
bool PublicadorMqtt::trabajar() {
  bool envio = false;
  if (cadena_pendiente_ && opciones_.disponibilidad) {
    publicar_otro(temas_.cadena(), cadena_, true);
    cadena_pendiente_ = false;
    envio = true;
  }
  while (!retiros_.empty()) {
    const Mac mac = retiros_.front();
    // An empty retained message makes the broker delete the one it holds on that topic, so the
    // retired device disappears for later subscribers too.
    publicar_otro(temas_.estado(mac), "", true);
    for (const char* sensor : SENSORES_HOME_ASSISTANT) {
      publicar_otro(temas_.configuracion_ha(mac, sensor), "", true);
    }
    retiros_.pop_front();
    envio = true;
  }
  while (!avisos_.empty()) {
    const auto aviso = avisos_.front();
    avisos_.pop_front();
    {
      const std::lock_guard lock(compartido_->mutex);
      if (aviso->estado != AvisoMqtt::Estado::esperando) {
        continue;  // its sender gave up waiting
      }
      aviso->estado = AvisoMqtt::Estado::en_vuelo;
    }
    const int mid = cliente_->publicar(aviso->tema, aviso->carga, 1, false);
    otros_en_vuelo_.insert(mid);
    // Message ids are 16 bits wide and come round again, so a leftover entry under the same id is
    // replaced.
    avisos_en_vuelo_.insert_or_assign(mid, aviso);
    envio = true;
  }
  // Estado first: a check-in never waits behind a backlog.
  for (auto& [clave, s] : seguimiento_) {
    if (s.estado_pendiente) {
      s.estado_pendiente = false;
      // The call stands on the left of the `||`: on the right it would be skipped as soon as
      // something had been sent.
      envio = publicar_estado(clave, s) || envio;
    }
  }
  // Batches in turns across devices, so that one long backlog does not hold
  // the others' new samples.
  for (bool alguno = true; alguno && lotes_en_vuelo() < opciones_.lotes_en_vuelo;) {
    alguno = false;
    for (auto& [clave, s] : seguimiento_) {
      if (lotes_en_vuelo() >= opciones_.lotes_en_vuelo) {
        break;
      }
      // One batch per device and turn. With room for four, a long backlog on A and one batch on B,
      // the order is A, B, A, A.
      if (s.muestras_pendientes) {
        if (publicar_lote(clave, s)) {
          alguno = true;
          envio = true;
        } else {
          // The device has nothing further to read. The flag comes back with a new change in the
          // store or a new connection.
          s.muestras_pendientes = false;
        }
      }
    }
  }
  return envio;
}

void PublicadorMqtt::publicar_otro(const std::string& tema, const std::string& carga, bool retenido) {
  // The id is remembered until the broker answers, so that `ocupado` can tell when a one-off load
  // has finished.
  otros_en_vuelo_.insert(cliente_->publicar(tema, carga, 1, retenido));
  // A one-off load leaves what it published on another broker alone.
  if (retenido && opciones_.disponibilidad) {
    if (carga.empty()) {
      registro_.olvidar_retenido(tema);
    } else {
      registro_.recordar_retenido(tema);
    }
  }
}

// Empties topics that an earlier run left retained and that no longer match the store or the
// settings, such as those of a device removed while no publisher ran, or the Home Assistant
// configs after that option was turned off. The registry of retained topics is what makes them
// known.
void PublicadorMqtt::vaciar_retenidos_sobrantes() {
  std::set<std::string> esperados{temas_.disponible(), temas_.cadena()};
  {
    const auto lock = store_.bloquear();
    for (const auto& d : store_.values()) {
      esperados.insert(temas_.estado(d->get_mac()));
      if (ajustes_.home_assistant) {
        for (const char* sensor : SENSORES_HOME_ASSISTANT) {
          // A device without humidity expects no such config, so one left from before is emptied.
          if (std::string_view(sensor) != "humedad" || d->configuracion.es_dispositivo_temp_hum()) {
            esperados.insert(temas_.configuracion_ha(d->get_mac(), sensor));
          }
        }
      }
    }
  }
  if (ajustes_.home_assistant) {
    esperados.insert(temas_.configuracion_equipo());
  }
  for (const auto& tema : registro_.retenidos()) {
    if (!esperados.contains(tema)) {
      publicar_otro(tema, "", true);
    }
  }
}

// Keeps the check-in interval on which the expiry in the Home Assistant configs is based. The
// stored value is read once per tracking entry, and a missing, zero or negative reading leaves it
// as it is.
void PublicadorMqtt::anotar_intervalo(const Mac& mac, Seguimiento& s, std::optional<std::int64_t> visto) {
  if (!s.intervalo_leido) {
    s.intervalo_checkin = registro_.intervalo_checkin(mac);
    s.intervalo_leido = true;
  }
  if (!visto || *visto <= 0 || s.intervalo_checkin == visto) {
    return;
  }
  // Kept while the check-ins come about as often, so that the configs do not
  // change with every second of jitter.
  if (s.intervalo_checkin) {
    const std::int64_t actual = *s.intervalo_checkin;
    // A difference of up to a quarter is ignored. From 600, a reading of 700 is kept out (100 * 4
    // <= 600), while 800 replaces it (200 * 4 > 600).
    if ((*visto > actual ? *visto - actual : actual - *visto) * 4 <= actual) {
      return;
    }
  }
  s.intervalo_checkin = visto;
  if (opciones_.disponibilidad) {
    registro_.guardar_intervalo_checkin(mac, *visto);
  }
}

// Copies what it needs under the store lock, then builds and publishes after releasing it. Returns
// false when the device is no longer in the store.
bool PublicadorMqtt::publicar_estado(const Mac& mac, Seguimiento& s) {
  EstadoPublicable e;
  std::optional<std::int64_t> intervalo_visto;
  {
    const auto lock = store_.bloquear();
    const auto d = store_.obtener(mac);
    if (!d) {
      return false;
    }
    const auto& c = d->configuracion;
    e.mac = mac;
    e.nombre = c.get_nombre();
    e.temp_hum = c.es_dispositivo_temp_hum();
    e.temperatura = numero_de_texto(d->ultima_temp);
    e.humedad = numero_de_texto(d->ultima_humedad);
    e.bateria = c.get_porcentaje_bateria();
    e.umbral_alta = temperature_to_precise_float(c.umbral_alarma_temp_alta);
    e.umbral_baja = temperature_to_precise_float(c.umbral_alarma_temp_baja);
    if (!d->ultima_sincro.empty()) {
      e.ultima_sincro = parse_local_time(d->ultima_sincro, "%d/%m/%Y %H:%M");
    }
    const std::int64_t fin = c.puntero_flash_ext_dato;
    // Complete when no position before `fin` is missing: with `fin` at 100, a first gap at 40
    // means incomplete and one at 100 means complete.
    e.historial_completo = d->datos_tree.primera_posicion_faltante_hasta(fin) >= fin;
    intervalo_visto = d->intervalo_checkin;
  }
  anotar_intervalo(mac, s, intervalo_visto);
  e.expira_s = expiracion_ha(s.intervalo_checkin);
  publicar_otro(temas_.estado(mac), carga_estado(e, origen_), true);
  if (ajustes_.home_assistant) {
    std::string configuracion;
    for (const char* sensor : SENSORES_HOME_ASSISTANT) {
      configuracion += carga_configuracion_ha(e, sensor, temas_, origen_);
    }
    // The configs of all sensors, joined, are compared with those last sent, so an ordinary
    // check-in publishes the state alone. `al_conectar` clears the copy and so forces a resend.
    if (configuracion != s.configuracion_ha) {
      const std::string tema_temperatura = temas_.configuracion_ha(mac, "temperatura");
      // One subscription per device and connection. A one-off load does not subscribe, so it gives
      // no warning about other instances.
      if (opciones_.disponibilidad && !temas_configuracion_.contains(tema_temperatura)) {
        // Subscribed before the config goes out: the broker hands over what
        // another instance left there before it takes this one.
        cliente_->suscribir(tema_temperatura);
        temas_configuracion_.emplace(tema_temperatura, mac);
      }
      for (const char* sensor : SENSORES_HOME_ASSISTANT) {
        const auto carga = carga_configuracion_ha(e, sensor, temas_, origen_);
        // An empty text means no config for this sensor; publishing it retained would be a
        // deletion.
        if (!carga.empty()) {
          publicar_otro(temas_.configuracion_ha(mac, sensor), carga, true);
        }
      }
      s.configuracion_ha = std::move(configuracion);
    }
  }
  return true;
}

// Sends at most one batch of the device, from its cursor on. False means that there was nothing to
// send or that the device has no mark or is gone from the store.
bool PublicadorMqtt::publicar_lote(const Mac& mac, Seguimiento& s) {
  if (!s.marca_leida) {
    std::optional<std::int64_t> marca;
    {
      const auto lock = store_.bloquear();
      marca = registro_.leer(mac);
      if (marca) {
        // Every write so far is in the mark just read or in the reads to come:
        // none of their notices is a rewrite of what went out.
        const std::lock_guard guard(compartido_->mutex);
        compartido_->leido_hasta[mac] = *marca + 1;
        if (const auto it = compartido_->buzon.muestras.find(mac); it != compartido_->buzon.muestras.end()) {
          it->second = SIN_RETROCESO;
        }
      }
    }
    if (!marca) {
      return false;
    }
    // A stored mark of 41 puts the cursor at 42, with everything up to 41 counted as acknowledged
    // by an earlier run.
    s.marca = s.confirmada = *marca;
    s.cursor = *marca + 1;
    s.marca_leida = true;
    anotar_confirmada(mac, s.confirmada);
  }
  // A limit of 0 means that the device has none of its own; otherwise the smaller of the two
  // applies.
  const std::size_t limite = s.limite > 0 ? std::min(s.limite, opciones_.muestras_por_mensaje)
                                          : opciones_.muestras_por_mensaje;
  std::vector<std::pair<std::int64_t, DatoT>> muestras;
  muestras.reserve(limite);
  {
    const auto lock = store_.bloquear();
    const auto d = store_.obtener(mac);
    if (!d) {
      return false;
    }
    d->datos_tree.tree().for_each_from(s.cursor, [&](std::int64_t posicion, const DatoT& dato) {
      muestras.emplace_back(posicion, dato);
      return muestras.size() < limite;
    });
    // Set before the store lock is released, so that a rewrite straight after this read is seen as
    // one and takes the cursor back. Both places here lock the store first and the mailbox second;
    // the reverse order could deadlock.
    const std::lock_guard guard(compartido_->mutex);
    compartido_->leido_hasta[mac] = muestras.empty() ? s.cursor : muestras.back().first + 1;
  }
  if (muestras.empty()) {
    return false;
  }
  const std::string tema = temas_.muestras(mac);
  std::string carga = carga_muestras(mac, origen_, muestras);
  if (const auto maximo = cliente_->maximo_paquete()) {
    // The broker said how large a message it takes: the batch is cut to fit
    // from the start, and the device's next batches start at that size.
    while (cliente_->tamano_publicacion(tema, carga.size(), false) > *maximo && muestras.size() > 1) {
      // 200 samples become 100, then 50, until the packet fits. A single sample is sent whatever
      // its size. The samples cut off are read again by the next batch, since the cursor follows
      // the last one kept.
      muestras.resize(muestras.size() / 2);
      carga = carga_muestras(mac, origen_, muestras);
      s.limite = muestras.size();
    }
  }
  const int mid = cliente_->publicar(tema, carga, 1, false);
  // `orden` is a running number over all devices, with which `reducir_lote_rechazado` finds the
  // batch sent first.
  s.en_vuelo.push_back({mid, muestras.back().first, muestras.size(),
                        cliente_->tamano_publicacion(tema, carga.size(), false), envios_++});
  lote_de_mid_.insert_or_assign(mid, mac);
  // Taken from the last position and not from the count, as positions may have gaps: 10, 11 and 15
  // put the cursor at 16.
  s.cursor = muestras.back().first + 1;
  return true;
}

// Handles the broker's refusal of a message by what it carried: an alarm's sender is told, a
// sample batch is left for `ronda` to raise as an error, and anything else is logged.
void PublicadorMqtt::al_rechazar(int mid, const std::string& motivo) {
  otros_en_vuelo_.erase(mid);
  if (const auto aviso = avisos_en_vuelo_.find(mid); aviso != avisos_en_vuelo_.end()) {
    {
      const std::lock_guard lock(compartido_->mutex);
      // A sender that stopped waiting has marked the alarm abandoned, and that state stays.
      if (aviso->second->estado == AvisoMqtt::Estado::en_vuelo) {
        aviso->second->estado = AvisoMqtt::Estado::rechazado;
      }
    }
    avisos_en_vuelo_.erase(aviso);
    compartido_->confirmacion.notify_all();
  }
  if (lote_de_mid_.contains(mid)) {
    // Not delivered: the batch goes again, after the pause of a lost connection.
    lote_rechazado_ = motivo;
    // The batch stays listed as in flight, because `perder_conexion` needs it to choose a smaller
    // size.
    return;
  }
  // A retained or alarm message the broker does not take (its access rules):
  // said once, and the samples go on.
  if (temas_rechazados_.insert(motivo).second) {
    // The set holds reasons, so a reason is logged once however many messages are refused for it.
    opciones_.log("MQTT | " + ajustes_.servidor + " rechaza un mensaje: " + motivo);
  }
}

// Matches an acknowledgement to an alarm or a batch. An id found in neither belongs to a state, a
// config or a batch already dropped, and needs nothing more.
void PublicadorMqtt::al_confirmar(int mid) {
  otros_en_vuelo_.erase(mid);
  if (const auto aviso = avisos_en_vuelo_.find(mid); aviso != avisos_en_vuelo_.end()) {
    {
      const std::lock_guard lock(compartido_->mutex);
      if (aviso->second->estado == AvisoMqtt::Estado::en_vuelo) {
        aviso->second->estado = AvisoMqtt::Estado::confirmado;
      }
    }
    avisos_en_vuelo_.erase(aviso);
    compartido_->confirmacion.notify_all();
    return;
  }
  const auto it = lote_de_mid_.find(mid);
  if (it == lote_de_mid_.end()) {
    return;
  }
  const Mac clave = it->second;
  lote_de_mid_.erase(it);
  const auto s_it = seguimiento_.find(clave);
  if (s_it == seguimiento_.end()) {
    return;
  }
  auto& s = s_it->second;
  for (auto& lote : s.en_vuelo) {
    if (lote.mid == mid) {
      lote.confirmado = true;
      // A smaller batch getting through after a refusal suggests that size was the cause. It is
      // logged once, and clearing the value keeps later batches quiet.
      if (s.rechazado_bytes && lote.bytes < *s.rechazado_bytes) {
        opciones_.log("El servidor MQTT rechaza mensajes de " + std::to_string(*s.rechazado_bytes) +
                      " bytes; se envían lotes de " + std::to_string(s.limite) + " muestras");
        s.rechazado_bytes.reset();
      }
    }
  }
  // The mark moves only over a run of acknowledged batches from the oldest.
  while (!s.en_vuelo.empty() && s.en_vuelo.front().confirmado) {
    // With batches ending at 99, 199 and 299 in flight, an acknowledgement of the second moves
    // nothing; when the first follows, the position goes straight to 199.
    s.confirmada = s.en_vuelo.front().ultima;
    confirmadas_ += static_cast<std::int64_t>(s.en_vuelo.front().muestras);
    s.en_vuelo.pop_front();
    ++s.sin_guardar;
    marcas_por_guardar_.insert(clave);
    anotar_confirmada(clave, s.confirmada);
  }
}

// Writes the acknowledged positions to the store, for several devices in one call. `ya` skips the
// wait and is used when closing.
void PublicadorMqtt::guardar_marcas(bool ya) {
  // A write every quarter second at most during a backlog keeps the store
  // lock free for the engine, unless a device has two acknowledged batches
  // not yet stored: a kill then repeats at most the batches in flight and two
  // per device.
  if (marcas_por_guardar_.empty()) {
    return;
  }
  const double ahora = opciones_.reloj->monotonic();
  const bool muchas = std::any_of(marcas_por_guardar_.begin(), marcas_por_guardar_.end(), [this](const Mac& mac) {
    const auto it = seguimiento_.find(mac);
    return it != seguimiento_.end() && it->second.sin_guardar >= LOTES_POR_ESCRITURA;
  });
  // With nothing in flight there is nothing to wait for.
  if (!ya && !muchas && !lote_de_mid_.empty() && ahora < proxima_escritura_marcas_) {
    return;
  }
  proxima_escritura_marcas_ = ahora + INTERVALO_MARCAS_S;
  std::vector<RegistroPublicadas::Avance> avances;
  for (const auto& clave : marcas_por_guardar_) {
    const auto it = seguimiento_.find(clave);
    if (it != seguimiento_.end() && it->second.confirmada != it->second.marca) {
      // The old mark goes along with the new one, so that the registry can tell when the stored
      // value has changed in between and leave it alone.
      avances.push_back({clave, it->second.marca, it->second.confirmada});
    }
  }
  marcas_por_guardar_.clear();
  const auto hechos = registro_.avanzar(avances);
  for (std::size_t i = 0; i < avances.size(); ++i) {
    const auto it = seguimiento_.find(avances[i].mac);
    if (it == seguimiento_.end()) {
      continue;
    }
    auto& s = it->second;
    s.sin_guardar = 0;
    // Results stand in the same order as the requests. The mark held here follows the stored one
    // only after a successful write, as the next request has to name the stored value.
    if (hechos[i]) {
      s.marca = avances[i].nueva;
      continue;
    }
    // Moved meanwhile by the store: start again from what it holds.
    soltar_en_vuelo(s);
    const auto marca = registro_.leer(avances[i].mac);
    // The store has no mark for the device any more, so it is no longer tracked.
    if (!marca) {
      seguimiento_.erase(it);
      continue;
    }
    s.marca = s.confirmada = *marca;
    s.cursor = *marca + 1;
    s.muestras_pendientes = true;
  }
}

std::size_t PublicadorMqtt::lotes_en_vuelo() const { return lote_de_mid_.size(); }

// True while anything is unsent, unanswered or unsaved. It looks at this thread's queues first,
// then at the mailbox under its lock, then at the devices. `muestras_pendientes` falls when a read
// finds nothing, so a load ends only after the store has been read to its end.
bool PublicadorMqtt::ocupado() const {
  if (!retiros_.empty() || !avisos_.empty() || !otros_en_vuelo_.empty() || !lote_de_mid_.empty() ||
      !marcas_por_guardar_.empty()) {
    return true;
  }
  {
    const std::lock_guard lock(compartido_->mutex);
    const Buzon& b = compartido_->buzon;
    if (!b.estados.empty() || !b.muestras.empty() || !b.retirados.empty() || !b.reiniciados.empty() ||
        !b.avisos.empty()) {
      return true;
    }
  }
  return std::any_of(seguimiento_.begin(), seguimiento_.end(), [](const auto& par) {
    return par.second.estado_pendiente || par.second.muestras_pendientes || !par.second.en_vuelo.empty();
  });
}

// Publishes everything once and returns when nothing is pending. Unlike `bucle`, it lets a failure
// to connect reach the caller, at the start and after a loss alike.
void PublicadorMqtt::publicar_todo() {
  const auto conectar_como_sea = [this] {
    try {
      conectar();
    } catch (const ErrorMqtt& e) {
      // One step down to MQTT 3.1.1, as in `bucle`; a refusal of that version too goes to the
      // caller.
      if (!e.version_no_admitida() || !mqtt5_) {
        throw;
      }
      mqtt5_ = false;
      conectar();
    }
  };
  conectar_como_sea();
  int perdidas = 0;
  for (;;) {
    try {
      ronda();
    } catch (const ErrorMqtt& e) {
      // A broker that drops large messages: smaller batches, after the pause.
      perdidas = perder_conexion(e.what(), e.motivo()) ? 0 : perdidas + 1;
      // Only quick losses in a row count, as a connection that held sets the number back to 0.
      // Quick losses may each halve a batch, and 500 samples are down to 1 after 8 of them, well
      // within the limit.
      if (perdidas >= MAX_PERDIDAS_CARGA) {
        throw;
      }
      esperar_s(espera_.siguiente());
      conectar_como_sea();
      continue;
    }
    if (!ocupado()) {
      break;
    }
    if (lote_de_mid_.empty() && otros_en_vuelo_.empty()) {
      guardar_marcas(true);
    }
  }
  cliente_->desconectar(ESPERA_CIERRE_MS);
  cliente_.reset();
  conectado_ = false;
}

}  // namespace tarnel
