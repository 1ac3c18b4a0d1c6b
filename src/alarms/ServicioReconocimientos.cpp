/*
 * Turns changes of the live alarm state and stored record rows into numbered excursions, and uses
 * that number as the key for what follows: the first message, the acknowledgement and the
 * escalation. The numbering methods set the number on each alarm and pass it to anotar_avisos,
 * which notes the first message in the database and its place in _primeros. comprobar_escalado
 * later rebuilds _primeros from what the database says is still to escalate. Most database steps
 * run through protegido, so a failure becomes a log line and the caller goes on with an empty
 * result.
 */
#include "alarms/ServicioReconocimientos.h"

#include <exception>
#include <utility>

#include "alarms/textos_reconocimiento.h"
#include "audit/DetalleAuditoria.h"
#include "model/Dispositivo.h"
#include "notify/textos_telegram.h"
#include "storage/MapaStore.h"

namespace tarnel {

namespace {

TramoExcursion tramo_de(const Excursion& x) { return {x.inicio, x.fin, x.extremo}; }

// The kind an escalation goes out as: that of the alarms its excursion gave.
TipoAviso tipo_escalado(ClaseExcursion clase) {
  // High and low excursions both go out as temperatura; only the sensor class has a kind of its
  // own.
  return clase == ClaseExcursion::sensor ? TipoAviso::error_sensor : TipoAviso::temperatura;
}

}  // namespace

// A null clock becomes the system clock and an empty log function a no-op, so the methods below
// call both without checking. The three stores open the same database path.
ServicioReconocimientos::ServicioReconocimientos(MapaStore& store, DifusorAvisos& avisos, std::shared_ptr<Clock> reloj,
                                                 LogFn log)
    : _store(store),
      _avisos(avisos),
      _reloj(reloj ? std::move(reloj) : system_clock()),
      _log(log ? std::move(log) : LogFn([](const std::string&) {})),
      _almacen(store.ruta_bd()),
      _alarmas(store.ruta_bd()),
      _historial(store.ruta_bd()) {}

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the process, so it is joined before any member goes.
ServicioReconocimientos::~ServicioReconocimientos() { parar(); }

// The pointer is replaced without a lock while reconocer and the escalation pass read it from
// their own threads, so it has to be set before iniciar and before acknowledgements can arrive.
void ServicioReconocimientos::auditar_en(std::shared_ptr<const RegistroAuditoria> registro) {
  _auditoria = std::move(registro);
}

// `que` is both the phrase in the log line and the key in _fallos, so steps that share a phrase
// share one failure state. The step runs with _fallos_mutex free. The same error twice in a row
// gives one line; a different error text, or the same one after a success, is logged again. Only
// exceptions derived from std::exception are turned into false.
template <typename F>
bool ServicioReconocimientos::protegido(const char* que, F&& paso) const {
  try {
    paso();
    const std::lock_guard lock(_fallos_mutex);
    _fallos.erase(que);
    return true;
  } catch (const std::exception& e) {
    // One line per kind of failure while it lasts, not one per check-in.
    std::string linea = std::string("Reconocimientos: no se pudo ") + que + ": " + e.what();
    {
      // The scope ends before _log is called, so the log callback never runs under this lock.
      const std::lock_guard lock(_fallos_mutex);
      auto& anterior = _fallos[que];
      if (anterior == linea) {
        return false;
      }
      anterior = linea;
    }
    _log(linea);
    return false;
  }
}

void ServicioReconocimientos::crear_tablas() const { _almacen.crear_tablas(); }

ServicioReconocimientos::Dispositivo ServicioReconocimientos::dispositivo(const Mac& mac) const {
  // Name and thresholds are copied into the returned value while the store lock is held, so the
  // caller keeps nothing that points into the store.
  const auto lock = _store.bloquear();
  if (const auto d = _store.obtener(mac)) {
    return {d->configuracion.get_nombre(), d->configuracion.umbral_alarma_temp_alta,
            d->configuracion.umbral_alarma_temp_baja};
  }
  return {mac.to_decimal_string(), 0, 0};
}

// ---- numbering -----------------------------------------------------------------------------

std::optional<std::int64_t> ServicioReconocimientos::numerar_vivo(const Mac& mac, ClaseExcursion clase,
                                                                  const TramoExcursion& tramo,
                                                                  std::optional<std::int64_t> umbral) const {
  // Stays empty when the database refuses, and the caller passes that on as an alarm without a
  // number.
  std::optional<std::int64_t> numero;
  protegido("numerar la excursión en curso",
            [&] { numero = _almacen.numerar_en_vivo(mac, clase, tramo, umbral); });
  return numero;
}

void ServicioReconocimientos::numerar_en_vivo(const Mac& mac, const EstadoAlarmas& antes, const EstadoAlarmas& despues,
                                              std::vector<Aviso>& avisos) const {
  // The check-ins' excursion after this one, and the one before it when this one ended it.
  std::optional<std::int64_t> excursion_despues;
  // Up to four numbers are worked out: the excursion and the sensor run, each as they stand after
  // this check-in and as they stood before it. The loop at the end picks one of them by the kind
  // of alarm.
  std::optional<std::int64_t> excursion_antes;
  if (const auto& x = despues.en_vivo) {
    // Unchanged since the last check-in: only its number is looked up.
    if (antes.en_vivo == despues.en_vivo) {
      protegido("leer el número de la excursión en curso",
                [&] { excursion_despues = _almacen.numero_en_vivo(mac, clase_de(x->tipo), x->inicio); });
    }
    // Reached when the excursion is new or changed, and also when the look-up above found nothing
    // or failed.
    if (!excursion_despues) {
      excursion_despues = numerar_vivo(mac, clase_de(x->tipo), tramo_de(*x), x->umbral);
    }
  }
  if (const auto& x = antes.en_vivo) {
    // Same kind and same start mean the same excursion, even if its extreme has moved, so the
    // number just obtained serves for both.
    if (despues.en_vivo && despues.en_vivo->tipo == x->tipo && despues.en_vivo->inicio == x->inicio) {
      excursion_antes = excursion_despues;
    } else {
      TramoExcursion terminada = tramo_de(*x);
      // The end is the side's vivo_hasta if it is set, else the last check-in, else the
      // excursion's own start, so a finished excursion is always stored with an end.
      terminada.fin = despues.lado(x->tipo).vivo_hasta.value_or(despues.ultimo_checkin.value_or(x->inicio));
      excursion_antes = numerar_vivo(mac, clase_de(x->tipo), terminada, x->umbral);
    }
  }
  // The check-ins' run of sensor codes likewise; it ends at the first valid reading.
  std::optional<std::int64_t> racha_despues;
  std::optional<std::int64_t> racha_antes;
  if (despues.error_desde) {
    const TramoExcursion racha{*despues.error_desde, std::nullopt, despues.error_codigo.value_or(0)};
    if (antes.error_desde == despues.error_desde) {
      protegido("leer el número del error de sensor",
                [&] { racha_despues = _almacen.numero_en_vivo(mac, ClaseExcursion::sensor, racha.inicio); });
    }
    if (!racha_despues) {
      racha_despues = numerar_vivo(mac, ClaseExcursion::sensor, racha, std::nullopt);
    }
  }
  if (antes.error_desde) {
    if (antes.error_desde == despues.error_desde) {
      racha_antes = racha_despues;
    } else {
      // Having ended, the run is numbered once more with an end: the last check-in, or its own
      // start if there is none.
      const TramoExcursion racha{*antes.error_desde, despues.ultimo_checkin.value_or(*antes.error_desde),
                                 antes.error_codigo.value_or(0)};
      racha_antes = numerar_vivo(mac, ClaseExcursion::sensor, racha, std::nullopt);
    }
  }
  // Alarms that something is wrong take the number of what is in progress now; those that it is
  // over take the number of what was in progress before. Other kinds keep the number they came
  // with.
  for (Aviso& a : avisos) {
    switch (a.tipo) {
      case TipoAviso::temperatura:
        a.numero = excursion_despues;
        break;
      case TipoAviso::normalizada:
        a.numero = excursion_antes;
        break;
      case TipoAviso::error_sensor:
        a.numero = racha_despues;
        break;
      case TipoAviso::sensor_recuperado:
        a.numero = racha_antes;
        break;
      default:
        break;
    }
  }
  // Has to follow the loop, since anotar_avisos skips any alarm without a number.
  anotar_avisos(avisos);
}

bool ServicioReconocimientos::reconocida_en_vivo(const Mac& mac, const EstadoAlarmas& estado,
                                                 ClaseExcursion clase) const {
  // Built just as numerar_en_vivo builds it for numbering. With nothing of this class in progress
  // it stays empty and the answer is no.
  std::optional<TramoExcursion> tramo;
  if (clase == ClaseExcursion::sensor) {
    if (estado.error_desde) {
      tramo = TramoExcursion{*estado.error_desde, std::nullopt, estado.error_codigo.value_or(0)};
    }
  } else if (estado.en_vivo && clase_de(estado.en_vivo->tipo) == clase) {
    tramo = tramo_de(*estado.en_vivo);
  }
  if (!tramo) {
    return false;
  }
  // A failed read or an excursion not found counts as not acknowledged.
  bool reconocida = false;
  protegido("leer si la excursión en curso está reconocida", [&] {
    const auto e = _almacen.de_la_viva(mac, clase, *tramo);
    reconocida = e && e->reconocida();
  });
  return reconocida;
}

void ServicioReconocimientos::numerar_excursiones(const Mac& mac, std::span<const ExcursionGuardada> filas,
                                                  bool todas) const {
  // Each call to numerar_registro takes one class, so the rows are split in two. Each class has
  // its own protegido, so a failure with the high ones does not keep the low ones from being
  // numbered. Rows with id 0 are left out, and the call is made even if no row remains.
  for (const ClaseExcursion clase : {ClaseExcursion::alta, ClaseExcursion::baja}) {
    std::vector<FilaNumerable> de_clase;
    for (const ExcursionGuardada& f : filas) {
      if (f.id != 0 && clase_de(f.excursion.tipo) == clase) {
        de_clase.push_back({f.id, tramo_de(f.excursion), f.excursion.umbral});
      }
    }
    protegido("numerar las excursiones", [&] { _almacen.numerar_registro(mac, clase, de_clase, todas); });
  }
}

void ServicioReconocimientos::numerar_rachas(const Mac& mac, std::span<const RachaGuardada> filas, bool todas) const {
  // As numerar_excursiones, but with a single class and no threshold to pass.
  std::vector<FilaNumerable> rachas;
  for (const RachaGuardada& f : filas) {
    if (f.id != 0) {
      rachas.push_back({f.id, {f.racha.inicio, f.racha.fin, f.racha.codigo}, std::nullopt});
    }
  }
  protegido("numerar los errores de sensor",
            [&] { _almacen.numerar_registro(mac, ClaseExcursion::sensor, rachas, todas); });
}

void ServicioReconocimientos::numerar_aviso(Aviso& aviso, ClaseExcursion clase, std::int64_t fila) const {
  if (!aviso.mac) {
    return;
  }
  // If the read fails, the message keeps whatever number it had.
  protegido("leer el número de la excursión", [&] { aviso.numero = _almacen.numero_de_fila(*aviso.mac, clase, fila); });
  anotar_avisos({&aviso, 1});
}

void ServicioReconocimientos::anotar_avisos(std::span<const Aviso> avisos) const {
  for (const Aviso& a : avisos) {
    // The place in _primeros is set only once the database has noted the message. try_emplace
    // leaves an existing entry alone: after messages at 1000 and 1060 about one number, with no
    // pass in between, the entry still holds 1000.
    if (a.numero &&
        protegido("anotar el primer aviso de la excursión", [&] { _almacen.anotar_aviso(*a.numero, a.hora, a.texto); })) {
      // The minutes count from here on the monotonic clock. A message that was
      // not the first leaves a wrong place only until the next pass, which
      // checks it against the stored time.
      const std::lock_guard lock(_primeros_mutex);
      _primeros.try_emplace(*a.numero, PrimerAviso{a.hora, monotono_de(*_reloj, a.hora)});
    }
  }
}

void ServicioReconocimientos::olvidar(const Mac& mac) const {
  protegido("soltar las excursiones numeradas", [&] { _almacen.olvidar(mac); });
}

// ---- acknowledging -------------------------------------------------------------------------

std::optional<std::string> ServicioReconocimientos::impedimento(std::int64_t numero) const {
  // Empty after a failed read as well as for an unknown number; the result of protegido tells the
  // two apart, so a database error is not reported as an excursion that does not exist.
  std::optional<ExcursionNumerada> e;
  if (!protegido("leer la excursión", [&] { e = _almacen.excursion(numero); })) {
    return "No se puede leer la excursión nº " + std::to_string(numero) + " ahora; inténtalo más tarde.";
  }
  if (!e) {
    return texto_excursion_desconocida(numero);
  }
  if (e->reconocimiento) {
    return texto_ya_reconocida(numero, *e->reconocimiento);
  }
  return std::nullopt;
}

void ServicioReconocimientos::anotar_en(SQLite::Database& bd, const AutorAuditoria& autor, std::string_view accion,
                                        const Mac& mac, const std::string& detalle, const std::string& motivo) const {
  if (_auditoria) {
    // A temporary trail on the same database path carries the author of this entry, leaving the
    // shared one as it is. Writing through `bd` puts the entry in the caller's transaction.
    RegistroAuditoria(_auditoria->ruta_bd(), autor, _reloj).anotar_en(bd, accion, mac, detalle, motivo);
  }
}

ServicioReconocimientos::Resultado ServicioReconocimientos::reconocer(std::int64_t numero, Reconocimiento r,
                                                                      std::optional<std::int64_t> chat_origen) {
  // Replaces whatever time the caller gave; the bot passes 0.
  r.hora = _reloj->wall_seconds();
  if (auto por_que = impedimento(numero)) {
    return {false, std::move(*por_que)};
  }
  const auto e = _almacen.excursion(numero);
  if (!e) {
    return {false, texto_excursion_desconocida(numero)};
  }
  // Who answered is the entry's author: the Telegram user on this computer, or the account.
  AutorAuditoria autor = _auditoria ? _auditoria->autor() : AutorAuditoria{};
  DetalleAuditoria detalle;
  detalle.con("excursion", numero).con("origen", nombre_origen_reconocimiento(r.origen));
  // A Telegram answer replaces both author fields, so user id 42 is entered as "telegram:42". Any
  // other origin keeps the trail's own author and adds the given name to the detail only.
  if (r.origen == OrigenReconocimiento::telegram) {
    autor.usuario = "telegram:" + r.usuario;
    autor.nombre_completo = r.nombre;
    detalle.con("usuario_telegram", r.usuario).con("nombre", r.nombre);
    if (chat_origen) {
      detalle.con("chat", *chat_origen);
    }
  } else {
    detalle.con("nombre", r.nombre);
  }
  // Two results are kept apart: `escrito` is false when the database failed, `hecho` is false when
  // it worked but this acknowledgement was not the one stored.
  bool hecho = false;
  const bool escrito = protegido("guardar el reconocimiento", [&] {
    hecho = _almacen.reconocer(numero, r, [&](SQLite::Database& bd) {
      anotar_en(bd, autor, accion_auditoria::RECONOCIMIENTO, e->mac, detalle.json(), r.comentario);
    });
  });
  if (!escrito) {
    return {false, "No se pudo guardar el reconocimiento de la excursión nº " + std::to_string(numero) +
                       "; inténtalo más tarde."};
  }
  if (!hecho) {  // another one came first
    // Asking again gives the text that names the acknowledgement already stored.
    return {false, impedimento(numero).value_or(texto_excursion_desconocida(numero))};
  }
  const std::string texto = texto_reconocida(numero, r.nombre, r.comentario);
  _log(texto + " | origen=" + std::string(nombre_origen_reconocimiento(r.origen)) +
       " | dispositivo=" + e->mac.to_decimal_string());
  // Sent only after the acknowledgement is stored. It does not pass through anotar_avisos, so it
  // cannot count as an excursion's first message.
  _avisos.enviar({TipoAviso::reconocimiento, texto, r.hora, e->mac, std::nullopt, false, numero, chat_origen});
  return {true, texto};
}

// The functions capture `this`, so the service must outlive the returned object. Confirmations and
// refusals both reach the chat as plain text.
ReconocimientosBot ServicioReconocimientos::bot() {
  ReconocimientosBot b;
  b.impedimento = [this](std::int64_t numero) { return impedimento(numero); };
  b.reconocer = [this](std::int64_t numero, const RemitenteTelegram& quien, const std::string& comentario) {
    return reconocer(numero, {0, quien.nombre, comentario, OrigenReconocimiento::telegram, std::to_string(quien.id)},
                     quien.chat)
        .texto;
  };
  b.pendientes = [this] { return textos_pendientes(); };
  return b;
}

std::vector<std::string> ServicioReconocimientos::textos_pendientes() const {
  std::vector<ExcursionNumerada> pendientes;
  if (!protegido("leer las excursiones sin reconocer", [&] { pendientes = _almacen.pendientes(); })) {
    return {"No se pueden leer las excursiones ahora; inténtalo más tarde."};
  }
  // No pending excursions gives an empty list, not a message; a failed read gives one message
  // saying so.
  if (pendientes.empty()) {
    return {};
  }
  const std::int64_t ahora = _reloj->wall_seconds();
  std::string texto = "Excursiones sin reconocer:";
  std::size_t escritas = 0;
  for (const ExcursionNumerada& e : pendientes) {
    // With 23 pending, 20 are written and the last line reads "… y 3 más".
    if (escritas == PENDIENTES_POR_MENSAJE) {
      texto += "\n… y " + std::to_string(pendientes.size() - escritas) + " más";
      break;
    }
    const Dispositivo d = dispositivo(e.mac);
    // Low excursions are given the low threshold; the other classes, sensor included, the high
    // one.
    texto += "\nnº " + std::to_string(e.numero) + " · " +
             texto_excursion_numerada(e, d.nombre, e.clase == ClaseExcursion::baja ? d.baja : d.alta, ahora);
    ++escritas;
  }
  return {texto};
}

std::vector<ExcursionNumerada> ServicioReconocimientos::excursiones(const Mac& mac) const {
  std::vector<ExcursionNumerada> todas;
  protegido("leer las excursiones", [&] { todas = _almacen.excursiones(mac); });
  return todas;
}

// ---- escalation ----------------------------------------------------------------------------

void ServicioReconocimientos::comprobar_escalado() {
  const std::lock_guard lock(_escalado_mutex);
  std::vector<ExcursionNumerada> candidatas;
  std::map<std::int64_t, PrimerAviso> primeros;
  {
    // Held across the read, so that a first message noted meanwhile keeps its place.
    const std::lock_guard colocados(_primeros_mutex);
    if (!protegido("leer las excursiones por escalar", [&] { candidatas = _almacen.por_escalar(); })) {
      return;
    }
    for (const ExcursionNumerada& e : candidatas) {
      const auto visto = _primeros.find(e.numero);
      // A known place is reused only if its time matches the stored first message; otherwise it is
      // worked out again from the stored time.
      primeros[e.numero] = visto != _primeros.end() && visto->second.hora == *e.primer_aviso
                               ? visto->second
                               : PrimerAviso{*e.primer_aviso, monotono_de(*_reloj, *e.primer_aviso)};
    }
    // Replacing the whole map drops the numbers no longer waiting for escalation. It is a copy
    // because `primeros` is still read below, after the lock is released.
    _primeros = primeros;
  }
  const std::int64_t ahora = _reloj->wall_seconds();
  const double monotono = _reloj->monotonic();
  // Keeps each device's current setting for the pass, so several excursions of one device read it
  // once. A failed read leaves 0, which skips that device until the next pass.
  std::map<std::uint64_t, int> escalar_ahora;
  for (const ExcursionNumerada& e : candidatas) {
    const std::uint64_t clave = e.mac.to_long();
    if (!escalar_ahora.contains(clave)) {
      int minutos = 0;
      protegido("leer los ajustes de alarma", [&] { minutos = _alarmas.ajustes(e.mac).escalar_min; });
      escalar_ahora[clave] = minutos;
    }
    if (escalar_ahora[clave] == 0) {
      continue;  // turned off: nothing more goes out
    }
    // As it stood at the first message: turning escalation on sends nothing about what was told before.
    int minutos = 0;
    protegido("leer los ajustes en vigor", [&] {
      if (const auto vigentes = _historial.vigentes_en(e.mac, *e.primer_aviso)) {
        minutos = vigentes->ajustes.escalar_min;
      }
    });
    // With 30 minutes in force, a first message at monotonic 3190 and now 5000 give 1810 s, past
    // the 1800 needed, and the message says 30 minutes. At 1799 s it would wait for a later pass.
    const auto segundos = static_cast<std::int64_t>(monotono - primeros[e.numero].monotono);
    if (minutos == 0 || segundos < static_cast<std::int64_t>(minutos) * 60) {
      continue;
    }
    const std::int64_t transcurridos = segundos / 60;
    const Aviso aviso{tipo_escalado(e.clase), texto_escalado(transcurridos, e.texto_aviso), ahora, e.mac,
                      std::nullopt, true, e.numero};
    const std::string detalle = DetalleAuditoria()
                                    .con("excursion", e.numero)
                                    .con("primer_aviso", *e.primer_aviso)
                                    .con("minutos", transcurridos)
                                    .json();
    // The note and its audit entry come before the sending, so a stop between the two loses the
    // message rather than sending it twice.
    bool anotado = false;
    protegido("anotar el escalado", [&] {
      anotado = _almacen.anotar_escalado(e.numero, ahora, [&](SQLite::Database& bd) {
        anotar_en(bd, _auditoria ? _auditoria->autor() : AutorAuditoria{}, accion_auditoria::ESCALADO, e.mac,
                  detalle, "");
      });
    });
    // Sent once: what could not be noted is tried again at the next pass.
    if (anotado) {
      _log("Excursión nº " + std::to_string(e.numero) + " sin reconocer desde hace " + std::to_string(transcurridos) +
           " min: se avisa a los contactos de escalado");
      _avisos.enviar(aviso);
    }
  }
}

void ServicioReconocimientos::iniciar() {
  const std::lock_guard lock(_hilo_mutex);
  if (_en_marcha) {
    return;
  }
  // A thread that called parar itself has ended without being joined, and assigning over a
  // joinable std::thread would end the process.
  if (_hilo.joinable()) {
    _hilo.join();
  }
  // Set before the thread starts, because bucle tests it first and would otherwise return at once.
  _en_marcha = true;
  _hilo = start_named_thread("TarnelEscalado", [this] { bucle(); });
}

void ServicioReconocimientos::parar() {
  const std::lock_guard lock(_hilo_mutex);
  _en_marcha = false;
  // A thread cannot join itself, so a call from the escalation thread only clears the flag.
  if (_hilo.joinable() && _hilo.get_id() != std::this_thread::get_id()) {
    _hilo.join();
  }
}

void ServicioReconocimientos::bucle() {
  while (_en_marcha) {
    comprobar_escalado();
    // The wait is cut into one-second sleeps so that parar is noticed between them instead of
    // after the full 30 s.
    for (int i = 0; i < SEGUNDOS_ENTRE_ESCALADOS && _en_marcha; ++i) {
      _reloj->sleep_for(1.0);
    }
  }
}

}  // namespace tarnel
