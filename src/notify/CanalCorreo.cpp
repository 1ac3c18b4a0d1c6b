/*
 * Sends alarm mails on the caller's thread and calendar mails on a worker. An alarm comes in
 * through the functions canal() hands out, makes one SMTP attempt and returns its outcome, so its
 * retries lie with the caller. A summary or monthly report is queued by revisar_calendario(),
 * taken out by trabajar(), sent by intentar() and put back with a longer wait while recipients are
 * pending. Both paths copy the settings under mutex_ and talk to the server with it released. The
 * log function is sometimes called with mutex_ held, so it must not call back into the channel.
 */
#include "notify/CanalCorreo.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "foundations/time_texts.h"
#include "notify/textos_correo.h"

namespace tarnel {

namespace {

// How often, at most, the worker looks again at what waits for its back-off
// (a new message or the close is noticed within it).
constexpr double PASO_ESPERA_S = 1.0;

}  // namespace

CanalCorreo::CanalCorreo(OpcionesCanalCorreo opciones) : opciones_(std::move(opciones)) {
  if (!opciones_.secretos) {
    opciones_.secretos = default_secret_store();
  }
  if (!opciones_.reloj) {
    opciones_.reloj = system_clock();
  }
  if (!opciones_.log) {
    opciones_.log = [](const std::string&) {};
  }
  if (opciones_.ruta_estado.empty()) {
    opciones_.ruta_estado = opciones_.ruta_ajustes.parent_path() / FICHERO_ESTADO_CORREO;
  }
}

// Destroying a std::thread that is still joinable ends the process, so the worker has to be joined
// here.
CanalCorreo::~CanalCorreo() { parar(); }

// The new settings are built in a local and swapped in under the lock, so other threads see either
// the old set or the new one. A failed read and a switched-off file both leave no settings and
// empty the queue. A message being sent at that moment is not in the queue, so it is not counted
// here; trabajar() drops it when it finds no settings.
void CanalCorreo::leer_ajustes() {
  std::optional<AjustesCorreo> leidos;
  try {
    auto a = FicheroAjustesCorreo(opciones_.ruta_ajustes, opciones_.secretos).leer();
    if (a.activado) {
      leidos = std::move(a);
    }
  } catch (const std::exception& e) {
    opciones_.log(std::string("Correo desactivado | ") + e.what());
  }
  std::size_t descartados = 0;
  {
    const std::lock_guard lock(mutex_);
    ajustes_ = std::move(leidos);
    if (!ajustes_) {
      descartados = cola_.size();
      cola_.clear();
    }
  }
  if (descartados > 0) {
    opciones_.log("Correo desactivado | mensajes sin enviar=" + std::to_string(descartados));
  }
}

// Does nothing while a worker exists, so reiniciar() can call it on a running channel. The flag is
// cleared before the thread starts; otherwise a channel stopped earlier would get a worker that
// leaves its loop at once.
void CanalCorreo::arrancar_hilo() {
  if (hilo_.joinable()) {
    return;
  }
  parando_ = false;
  hilo_ = start_named_thread("TarnelCorreo", [this] { trabajar(); });
}

void CanalCorreo::parar_hilo() {
  if (!hilo_.joinable()) {
    return;
  }
  {
    // The flag is atomic, yet it is set under the mutex so that the change cannot fall between the
    // worker's check of its wait condition and the moment it sleeps, which would lose the
    // notification.
    const std::lock_guard lock(mutex_);
    parando_ = true;
  }
  despertar_.notify_all();
  hilo_.join();
}

void CanalCorreo::iniciar() {
  leer_ajustes();
  if (activo()) {
    arrancar_hilo();
  }
}

void CanalCorreo::reiniciar() {
  leer_ajustes();
  if (activo()) {
    arrancar_hilo();
    despertar_.notify_all();
  } else {
    parar_hilo();
  }
}

void CanalCorreo::parar() {
  // Joining comes first: the worker puts an unfinished message back in the queue before it ends,
  // so the count below includes it.
  parar_hilo();
  std::size_t perdidos = 0;
  {
    const std::lock_guard lock(mutex_);
    perdidos = cola_.size();
    cola_.clear();
  }
  if (perdidos > 0) {
    opciones_.log("Correo sin enviar al cerrar | mensajes=" + std::to_string(perdidos));
  }
}

bool CanalCorreo::activo() const {
  const std::lock_guard lock(mutex_);
  return ajustes_.has_value();
}

std::size_t CanalCorreo::pendientes() const {
  const std::lock_guard lock(mutex_);
  return cola_.size() + en_curso_;
}

CanalAvisos CanalCorreo::canal() {
  CanalAvisos canal;
  canal.nombre = "Correo";
  canal.destinos = [this](const Aviso& aviso) { return destinos(aviso); };
  canal.entregar = [this](const std::string& direccion, const Aviso& aviso, const CanalAvisos::Cancelado& cancelado) {
    return entregar(direccion, aviso, cancelado);
  };
  return canal;
}

void CanalCorreo::despertar() { despertar_.notify_all(); }

std::vector<std::string> CanalCorreo::destinos(const Aviso& aviso) const {
  const std::lock_guard lock(mutex_);
  // An acknowledgement is told to the chats and the broker, not by mail.
  if (!ajustes_ || aviso.tipo == TipoAviso::reconocimiento) {
    return {};
  }
  return aviso.escalado ? ajustes_->escalado : ajustes_->destinatarios;
}

// The time of the last warning is shared by the alarm and calendar paths, so a wrong password hit
// by both gives one line. The first call logs; after a line at 100 s, a call at 3699 s is silent
// and one at 3700 s logs again.
void CanalCorreo::avisar_contrasena(const std::string& motivo) {
  const double ahora = opciones_.reloj->monotonic();
  if (!ultimo_aviso_contrasena_ || ahora - *ultimo_aviso_contrasena_ >= AVISO_CONTRASENA_S) {
    ultimo_aviso_contrasena_ = ahora;
    opciones_.log("Correo no enviado | " + motivo + " | revise «Configurar correo»");
  }
}

// Sends to a single address, so the result holds it as delivered, refused or pending, and the
// branches at the end turn that into the return value. Settings are read afresh on each attempt,
// so a retry follows the latest ones.
Entrega CanalCorreo::entregar(const std::string& direccion, const Aviso& aviso,
                              const CanalAvisos::Cancelado& cancelado) {
  std::optional<AjustesCorreo> ajustes;
  {
    const std::lock_guard lock(mutex_);
    ajustes = ajustes_;
  }
  const std::string asunto = asunto_aviso(aviso.texto);
  if (!ajustes) {
    opciones_.log("Correo desactivado | no se envía a " + direccion + " | " + asunto);
    return Entrega::rechazado;
  }
  std::string estado;
  if (opciones_.estado && aviso.mac) {
    // A failure to get the state costs only that part of the body; the alarm still goes out.
    try {
      estado = opciones_.estado(*aviso.mac);
    } catch (const std::exception& e) {
      opciones_.log(std::string("Correo | estado del dispositivo no disponible | ") + e.what());
    }
  }
  // The header names the list the address belongs to, as one message to all of them would.
  const auto& lista = aviso.escalado ? ajustes->escalado : ajustes->destinatarios;
  MensajeCorreo m;
  m.remitente = ajustes->remitente;
  // The settings may have changed since the alarm was addressed; an address no longer on the list
  // gets a header naming itself alone.
  m.para = std::find(lista.begin(), lista.end(), direccion) != lista.end() ? lista
                                                                           : std::vector<std::string>{direccion};
  m.asunto = asunto;
  m.cuerpo = cuerpo_aviso(aviso.texto, estado);
  m.hora = aviso.hora;
  // Type, device, escalation and text make up the key, together with the alarm's own time rather
  // than the time of sending, so a retry passes the same values. The address is left out, so the
  // copies for several recipients share them too. The extra part keeps an escalated alarm apart
  // from the plain one with the same text.
  const std::string clave = std::string(nombre_tipo_aviso(aviso.tipo)) + "|" +
                            (aviso.mac ? aviso.mac->to_decimal_string() : std::string()) + "|" +
                            (aviso.escalado ? "escalado|" : "") + aviso.texto;
  m.id = id_mensaje(clave, aviso.hora, ajustes->remitente);

  const ClienteSmtp cliente(opciones_.espera_conexion_s, opciones_.espera_total_s);
  const auto resultado =
      cliente.enviar(*ajustes, m, {direccion}, [&] { return parando_ || (cancelado && cancelado()); });

  const std::lock_guard lock(mutex_);
  if (!resultado.entregados.empty()) {
    // Forgetting the reason means that a later failure is logged again, even if it is the same
    // one.
    ultimo_motivo_.erase(direccion);
    opciones_.log("Correo enviado | " + m.asunto + " | a=" + lista_direcciones(resultado.entregados));
    return Entrega::entregado;
  }
  if (!resultado.rechazados.empty()) {
    ultimo_motivo_.erase(direccion);
    for (const auto& [rechazada, respuesta] : resultado.rechazados) {
      opciones_.log("Correo rechazado | " + rechazada + " | " + respuesta + " | " + m.asunto);
    }
    return Entrega::rechazado;
  }
  if (resultado.autenticacion_rechazada) {
    avisar_contrasena(resultado.motivo);
  } else if (auto& anterior = ultimo_motivo_[direccion]; anterior != resultado.motivo && !parando_) {
    anterior = resultado.motivo;
    opciones_.log("Correo no enviado | " + resultado.motivo + " | se reintentará | " + m.asunto);
  }
  return Entrega::reintentar;
}

// Settings are checked again because they may have been switched off after the calendar took its
// copy. Both lists start equal; later the pending one shrinks with each delivery or refusal, while
// the header's list stays whole.
void CanalCorreo::encolar(Envio envio) {
  {
    const std::lock_guard lock(mutex_);
    if (!ajustes_) {
      return;
    }
    envio.para = ajustes_->destinatarios;
    envio.destinatarios = ajustes_->destinatarios;
    cola_.push_back(std::move(envio));
  }
  despertar_.notify_all();
}

// Runs only on the worker, which is why marcas_ needs no lock; the marks are read from disk once
// and kept in memory. Bodies and reports are produced with mutex_ free, as they may take long.
void CanalCorreo::revisar_calendario() {
  std::optional<AjustesCorreo> ajustes;
  {
    const std::lock_guard lock(mutex_);
    ajustes = ajustes_;
  }
  if (!ajustes || (ajustes->resumen_diario.empty() && !ajustes->informe_mensual)) {
    return;
  }
  const std::int64_t ahora = opciones_.reloj->wall_seconds();
  const auto local = local_time(ahora);
  if (!local) {
    return;
  }
  const FicheroMarcasCorreo fichero(opciones_.ruta_estado);
  if (!marcas_) {
    marcas_ = fichero.leer(opciones_.log);
  }
  const Debidos d = debidos(*ajustes, *marcas_, *local);
  if (!d.resumen && !d.informe) {
    return;
  }
  if (d.resumen) {
    // The mark moves before the body is made, so a summary that throws is logged and not attempted
    // again for that day. The monthly mark below works the same way.
    marcas_->ultimo_resumen = *d.resumen;
    if (opciones_.resumen) {
      Envio envio;
      envio.hora = ahora;
      envio.asunto = "[Tarnel] Resumen diario del " + format_local_time(ahora, "%d/%m/%Y").value_or(*d.resumen);
      envio.clave = "resumen|" + *d.resumen;
      try {
        envio.cuerpo = opciones_.resumen(ahora);
        encolar(std::move(envio));
      } catch (const std::exception& e) {
        opciones_.log(std::string("Resumen diario no enviado | ") + e.what());
      }
    }
  }
  if (d.informe) {
    marcas_->ultimo_informe = d.informe->texto();
    const std::string aaaa_mm = d.informe->texto();
    // Turns a text such as 2024-03 into 03/2024.
    const std::string mes = aaaa_mm.substr(5, 2) + "/" + aaaa_mm.substr(0, 4);
    if (!opciones_.informes) {
      opciones_.log("Informe mensual no enviado | " + d.informe->texto() + " | esta versión no genera informes PDF");
    } else {
      try {
        for (auto& informe : opciones_.informes->informes(d.informe->anio, d.informe->mes)) {
          Envio envio;
          envio.hora = ahora;
          envio.asunto = "[Tarnel] Informe mensual de " + informe.dispositivo + ": " + mes;
          envio.clave = "informe|" + d.informe->texto() + "|" + informe.dispositivo;
          envio.cuerpo = "Informe de " + informe.dispositivo + " del mes " + mes + ", en el fichero adjunto «" +
                         informe.pdf.nombre + "».";
          // The PDF is moved only after the body has used its name.
          envio.adjuntos.push_back(std::move(informe.pdf));
          encolar(std::move(envio));
        }
      } catch (const std::exception& e) {
        opciones_.log("Informe mensual no enviado | " + d.informe->texto() + " | " + e.what());
      }
    }
  }
  // If saving fails, the marks in memory still stop repeats in this run, but after a restart the
  // same messages may be found due again.
  try {
    fichero.escribir(*marcas_);
  } catch (const std::exception& e) {
    opciones_.log(std::string("Estado del correo no guardado | ") + e.what());
  }
}

// The lock is held on entering each turn and released around whatever is slow: the calendar, the
// pause and the transfer. One message is sent per turn, so the calendar is looked at between
// messages.
void CanalCorreo::trabajar() {
  std::unique_lock lock(mutex_);
  while (!parando_) {
    lock.unlock();
    revisar_calendario();
    ++revisiones_;
    lock.lock();
    if (cola_.empty()) {
      // The calendar is looked at again within the step; a message or the close wakes it at once.
      despertar_.wait_for(lock, std::chrono::duration<double>(PASO_ESPERA_S),
                          [this] { return parando_ || !cola_.empty(); });
      continue;
    }
    const double ahora = opciones_.reloj->monotonic();
    // Takes the first message in queue order whose wait is over, so one that is backing off does
    // not hold up those behind it.
    const auto debido =
        std::find_if(cola_.begin(), cola_.end(), [&](const Envio& e) { return e.siguiente_intento <= ahora; });
    if (debido == cola_.end() || !ajustes_) {
      // Sleeps until the nearest retry, capped at the step: 0.4 s if one is due in 0.4 s, 1 s if
      // the nearest is 20 s away. This pause is not cut short by a notification, so the cap also
      // bounds how long a close waits for it.
      double proximo = PASO_ESPERA_S;
      for (const Envio& e : cola_) {
        proximo = std::min(proximo, e.siguiente_intento - ahora);
      }
      lock.unlock();
      opciones_.reloj->sleep_for(proximo);
      lock.lock();
      continue;
    }
    // Kept as an index because erasing invalidates the iterator. Only this thread adds messages,
    // but the queue can be cleared while the lock is free, so the index is clamped to the size on
    // return.
    const auto posicion = debido - cola_.begin();
    Envio envio = std::move(*debido);
    cola_.erase(debido);
    const AjustesCorreo ajustes = *ajustes_;
    ++en_curso_;
    lock.unlock();
    intentar(envio, ajustes);
    lock.lock();
    --en_curso_;
    if (!envio.destinatarios.empty() && ajustes_) {
      // Back where it was: messages go in the order they came.
      cola_.insert(cola_.begin() + std::min<std::ptrdiff_t>(posicion, static_cast<std::ptrdiff_t>(cola_.size())),
                   std::move(envio));
    }
  }
}

// Makes one attempt for the recipients still pending and updates the message in place; an empty
// list afterwards tells trabajar() that it is finished. Only this thread holds the message
// meanwhile, so its fields need no lock.
void CanalCorreo::intentar(Envio& envio, const AjustesCorreo& ajustes) {
  MensajeCorreo m;
  m.remitente = ajustes.remitente;
  m.para = envio.para;
  m.asunto = envio.asunto;
  m.cuerpo = envio.cuerpo;
  m.adjuntos = envio.adjuntos;
  m.hora = envio.hora;
  m.id = id_mensaje(envio.clave, envio.hora, ajustes.remitente);

  const ClienteSmtp cliente(opciones_.espera_conexion_s, opciones_.espera_total_s);
  const auto resultado = cliente.enviar(ajustes, m, envio.destinatarios, [this] { return parando_.load(); });

  if (!resultado.entregados.empty()) {
    opciones_.log("Correo enviado | " + m.asunto + " | a=" + lista_direcciones(resultado.entregados));
  }
  for (const auto& [direccion, respuesta] : resultado.rechazados) {
    opciones_.log("Correo rechazado | " + direccion + " | " + respuesta + " | " + m.asunto);
  }
  envio.destinatarios = resultado.pendientes;
  if (resultado.pendientes.empty()) {
    return;
  }
  const double ahora = opciones_.reloj->monotonic();
  if (resultado.autenticacion_rechazada) {
    const std::lock_guard lock(mutex_);
    avisar_contrasena(resultado.motivo);
  } else if (resultado.motivo != envio.ultimo_motivo && !parando_) {
    opciones_.log("Correo no enviado | " + resultado.motivo + " | se reintentará | " + m.asunto);
  }
  envio.ultimo_motivo = resultado.motivo;
  // The current wait is used before it is doubled: retries come after 30, 60, 120, 240, 480 and
  // 960 s, then every 1800 s, since 1920 exceeds the maximum.
  envio.siguiente_intento = ahora + envio.espera;
  envio.espera = std::min(envio.espera * 2.0, REINTENTO_MAXIMO_S);
}

}  // namespace tarnel
