/*
 * Feeds a device's stored samples and its live check-ins through the alarm rules and turns the
 * result into messages. Stored blocks go through `muestras_guardadas` into rows of excursions and
 * code runs; `descarga_terminada` then decides which pending rows get a message and queues them,
 * and `enviar_pendientes` sends the queue. Check-ins go through `lectura_en_vivo`, which decides
 * with `PoliticaEnVivo` and sends directly. Both paths share the per-device `Seguimiento`, guarded
 * by `_mutex`. Where both locks are needed, `_mutex` is taken before the store lock, and messages
 * go out after both are released.
 */
#include "alarms/ServicioAlarmas.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <string>
#include <utility>

#include "alarms/Completitud.h"
#include "alarms/PoliticaEnVivo.h"
#include "alarms/minutos_fuera.h"
#include "alarms/textos_alarma.h"
#include "foundations/constants.h"
#include "foundations/readings.h"
#include "model/Dispositivo.h"
#include "storage/MapaStore.h"

namespace tarnel {

namespace {

constexpr std::int64_t SIN_FIN = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t SEGUNDOS_DIA = 86400;

bool se_solapan(std::int64_t desde_a, std::optional<std::int64_t> hasta_a, std::int64_t desde_b,
                std::optional<std::int64_t> hasta_b) {
  // Both ends belong to the span: 100 to 200 and 200 to 300 overlap, and an open span overlaps
  // whatever ends at or after its start.
  return desde_a <= hasta_b.value_or(SIN_FIN) && desde_b <= hasta_a.value_or(SIN_FIN);
}

// The end and the extreme are left out because they change while the excursion grows.
bool misma_excursion(const Excursion& a, const Excursion& b) { return a.tipo == b.tipo && a.inicio == b.inicio; }

// Reported, by a live alarm or a message of its own: it must never vanish.
bool fue_avisada(AvisoExcursion aviso) {
  // Rows marked otherwise (`pendiente`, `corta`, `anterior`) may be replaced or dropped when the
  // whole record is judged again.
  return aviso == AvisoExcursion::en_vivo || aviso == AvisoExcursion::historial ||
         aviso == AvisoExcursion::resumida || aviso == AvisoExcursion::historial_abierta;
}

// The span both cover, with the more extreme reading; open when either is.
Excursion unir(const Excursion& a, const Excursion& b) {
  Excursion u = a;
  u.inicio = std::min(a.inicio, b.inicio);
  // 100 to 200 joined with an open one from 150 gives an open one from 100.
  u.fin = a.fin && b.fin ? std::optional(std::max(*a.fin, *b.fin)) : std::nullopt;
  u.extremo = a.tipo == TipoExcursion::alta ? std::max(a.extremo, b.extremo) : std::min(a.extremo, b.extremo);
  u.umbral = a.umbral ? a.umbral : b.umbral;
  return u;
}

// The sample as the excursions and the runs of codes see it; none for what
// an export leaves out (the excursion detector skips the codes themselves).
std::optional<MuestraTemperatura> muestra_para_excursiones(const DatoT& dato, bool feasycom) {
  if (temperature_is_sensor_error(dato.temperatura)) {
    return muestra_temperatura(dato);
  }
  if (!dato.tiene_temperatura_exportable() || (feasycom && dato.temperatura == TEMPERATURA_RAW_FALLO_FEASYCOM)) {
    return std::nullopt;
  }
  return muestra_temperatura(dato);
}

}  // namespace

// A null clock or log is replaced by the system clock and by a function that does nothing.
// `_reconocimientos` and `_salto` are built from the members `_clock` and `_log`, so the class
// must declare those two first.
ServicioAlarmas::ServicioAlarmas(MapaStore& store, DifusorAvisos& avisos, std::shared_ptr<Clock> clock, LogFn log)
    : _store(store),
      _avisos(avisos),
      _clock(clock ? std::move(clock) : system_clock()),
      _log(log ? std::move(log) : LogFn([](const std::string&) {})),
      _almacen(store.ruta_bd()),
      _historial(store.ruta_bd()),
      _reconocimientos(store, avisos, _clock, _log),
      _salto(*_clock) {}

// Moves the remembered times by the jump of the wall clock: after a jump of 3600, an alarm sent at
// 1000 counts as sent at 4600, so its interval neither ends early nor runs longer. It has to come
// before the current time is compared with the state. States not loaded yet are left alone;
// `acotar` bounds them when they are read.
void ServicioAlarmas::seguir_reloj() {
  const auto salto = _salto.medir(*_clock);
  if (!salto) {
    return;
  }
  for (auto& [clave, s] : _seguimiento) {
    if (s.cargado) {
      s.estado.desplazar(*salto);
    }
  }
  _log("Alarmas: el reloj del sistema ha cambiado " + std::to_string(*salto) +
       " s; los retardos y las repeticiones siguen contando el tiempo transcurrido");
}

// The operation stops at the throw: what it had already changed in memory stays, and a result it
// was to fill keeps its earlier value. Only exceptions derived from std::exception are caught.
template <typename F>
void ServicioAlarmas::protegido(const char* operacion, F&& f) {
  // A database that cannot be written must not stop a download: the samples
  // are stored already, and the next block brings the excursions up to date.
  try {
    f();
  } catch (const std::exception& e) {
    _log(std::string("Alarmas: no se pudo ") + operacion + ": " + e.what());
  }
}

void ServicioAlarmas::asegurar_tablas() {
  if (!_tablas_creadas) {
    _almacen.crear_tablas();
    _historial.crear_tabla();
    _reconocimientos.crear_tablas();
    // Set after all three succeeded, so a failure makes the next call try them all again.
    _tablas_creadas = true;
  }
}

ServicioAlarmas::Seguimiento& ServicioAlarmas::seguimiento(const Mac& mac) {
  asegurar_tablas();
  Seguimiento& s = _seguimiento[mac.to_long()];
  if (!s.cargado) {
    s.ajustes = _almacen.ajustes(mac);
    s.estado = _almacen.estado(mac);
    // Kept before the clock was set back: from now, not from a time to come.
    s.estado.acotar(_clock->wall_seconds());
    // Set only after both reads, so a failed one is repeated at the next call instead of leaving
    // defaults in force.
    s.cargado = true;
    // Rows stored before numbers were given, or by a run that could not give
    // them; a database that cannot be read now keeps no alarm from being decided.
    protegido("numerar las excursiones guardadas", [&] {
      // These calls pass all the stored rows, with `true`; the block by block updates pass only
      // the changed ones, with `false`.
      _reconocimientos.numerar_excursiones(mac, _almacen.excursiones(mac), true);
      _reconocimientos.numerar_rachas(mac, _almacen.rachas(mac), true);
    });
  }
  return s;
}

// ---- excursions of the record -------------------------------------------------------

void ServicioAlarmas::muestras_guardadas(const Mac& mac, std::int64_t primera, std::int64_t cuantas) {
  if (cuantas <= 0) {
    return;
  }
  const std::lock_guard lock(_mutex);
  protegido("actualizar las excursiones", [&] {
    Seguimiento& s = seguimiento(mac);
    guardar_estado(mac, s);
    actualizar_excursiones(mac, s, primera, cuantas);
  });
}

// Adds the present limits and settings to the rules in memory, and to the list still to be
// written, when they differ from the last ones known. It runs before the samples are judged, so
// that `s.tramos` has a rule for them.
void ServicioAlarmas::registrar_reglas(const Mac& mac, Seguimiento& s, std::int64_t alta, std::int64_t baja) {
  if (!s.reglas_leidas) {
    s.tramos = _historial.tramos(mac);
    s.reglas_leidas = true;
  }
  // The first rules known hold from the start of the record; a change, from now.
  const UmbralesVigentes ahora{s.tramos.empty() ? 0 : _clock->wall_seconds(), alta, baja, s.ajustes};
  if (!s.tramos.empty() && s.tramos.todos().back().mismas_reglas(ahora)) {
    guardar_reglas(mac, s);
    return;
  }
  std::vector<UmbralesVigentes> todos = s.tramos.todos();
  todos.push_back(ahora);
  s.tramos = TramosUmbrales(std::move(todos));
  s.reglas_por_guardar.push_back(ahora);
  guardar_reglas(mac, s);
}

void ServicioAlarmas::guardar_reglas(const Mac& mac, Seguimiento& s) {
  try {
    while (!s.reglas_por_guardar.empty()) {
      _historial.registrar(mac, s.reglas_por_guardar.front());
      // Removed only after the write: a failure keeps it at the front, and the later ones wait
      // behind it, so they are stored in order.
      s.reglas_por_guardar.erase(s.reglas_por_guardar.begin());
    }
  } catch (const std::exception& e) {
    // Judged by them in memory all the same; written at the next chance.
    _log(std::string("Alarmas: no se pudo guardar el cambio de umbrales: ") + e.what());
  }
}

// Brings the rows up to date with the samples stored from position `primera` on. With the cursor
// at 499, a block of 20 from 500 is fed alone to a detector resumed from the open excursion; a
// block from 300, or a negative cursor, sends the whole record to `reconstruir`.
void ServicioAlarmas::actualizar_excursiones(const Mac& mac, Seguimiento& s, std::optional<std::int64_t> primera,
                                             std::int64_t cuantas) {
  std::vector<MuestraTemperatura> muestras;
  // The earliest time among the block's usable samples, none when it has no such sample. A rebuild
  // uses it to tell what the block brought from what was there before.
  std::optional<std::int64_t> hora_bloque;
  // A block past the last sample fed goes on from there; anything else (a
  // gap filled, the first look at a record) is judged over the whole record.
  const bool incremental = primera && s.cursor >= 0 && *primera > s.cursor;
  std::int64_t cursor = s.cursor;
  std::int64_t alta = 0;
  std::int64_t baja = 0;
  {
    const auto lock = _store.bloquear();
    const auto d = _store.obtener(mac);
    if (!d) {
      return;
    }
    alta = d->configuracion.umbral_alarma_temp_alta;
    baja = d->configuracion.umbral_alarma_temp_baja;
    const bool feasycom = d->configuracion.usa_bluetooth_feasycom();
    const auto reservada = d->datos_tree.posicion_primera_muestra_real();
    const auto tomar = [&](std::int64_t posicion, const DatoT& dato) {
      // The sample at this position is not judged, though the cursor still moves past it.
      if (posicion == reservada) {
        return;
      }
      if (const auto m = muestra_para_excursiones(dato, feasycom)) {
        muestras.push_back(*m);
        if (primera && posicion >= *primera && posicion < *primera + cuantas) {
          hora_bloque = std::min(hora_bloque.value_or(m->hora), m->hora);
        }
      }
    };
    if (incremental) {
      for (std::int64_t p = *primera; p < *primera + cuantas; ++p) {
        if (const DatoT* dato = d->datos_tree.obtener(p)) {
          tomar(p, *dato);
          cursor = p;
        }
      }
    } else {
      d->datos_tree.tree().for_each([&](std::int64_t p, const DatoT& dato) {
        tomar(p, dato);
        cursor = p;
        return true;
      });
    }
  }
  registrar_reglas(mac, s, alta, baja);
  if (!incremental) {
    reconstruir(mac, s, muestras, hora_bloque);
    // After the rebuild: if that throws, the cursor stays as it was, so a first look that failed
    // is done again over the whole record.
    s.cursor = cursor;
    return;
  }
  s.cursor = cursor;
  actualizar_rachas(mac, s, muestras);
  // Resuming from the open excursion lets one that spans several blocks stay a single row.
  DetectorExcursiones detector(s.tramos, s.abierta ? std::optional(s.abierta->excursion) : std::nullopt);
  const auto cerradas = detector.anadir(muestras);
  std::vector<ExcursionGuardada> cambios;
  for (const Excursion& e : cerradas) {
    if (s.abierta && misma_excursion(s.abierta->excursion, e)) {
      // The row known so far as open is closed under its own id and mark; a new one goes in with
      // id 0 and waits as `pendiente`.
      cambios.push_back({s.abierta->id, e, s.abierta->aviso});
      s.abierta.reset();
    } else {
      cambios.push_back({0, e, AvisoExcursion::pendiente});
    }
  }
  std::optional<ExcursionGuardada> abierta;
  if (const auto& nueva = detector.abierta()) {
    if (s.abierta && misma_excursion(s.abierta->excursion, *nueva)) {
      abierta = s.abierta;
      if (abierta->excursion != *nueva) {
        abierta->excursion = *nueva;
        cambios.push_back(*abierta);
      }
    } else {
      cambios.push_back({0, *nueva, AvisoExcursion::pendiente});
    }
  }
  _almacen.guardar_excursiones(mac, cambios);
  _reconocimientos.numerar_excursiones(mac, cambios, false);
  if (detector.abierta() && !abierta) {
    // The new open one was pushed last, so it is the back of the list. It is read after the store
    // has handled the list, because later steps look it up by id.
    abierta = cambios.back();
  }
  s.abierta = abierta;
}

// The same update for the runs of diagnostic codes. A run has no side, so its start alone
// identifies it, and an open run is written again with each block.
void ServicioAlarmas::actualizar_rachas(const Mac& mac, Seguimiento& s,
                                        const std::vector<MuestraTemperatura>& muestras) {
  DetectorErroresSensor detector(s.racha_abierta ? std::optional(s.racha_abierta->racha) : std::nullopt);
  std::vector<RachaGuardada> cambios;
  for (const RachaErrores& r : detector.anadir(muestras)) {
    if (s.racha_abierta && s.racha_abierta->racha.inicio == r.inicio) {
      cambios.push_back({s.racha_abierta->id, r, s.racha_abierta->aviso});
      s.racha_abierta.reset();
    } else {
      cambios.push_back({0, r, AvisoExcursion::pendiente});
    }
  }
  std::optional<RachaGuardada> abierta;
  if (const auto& nueva = detector.abierta()) {
    if (s.racha_abierta && s.racha_abierta->racha.inicio == nueva->inicio) {
      abierta = s.racha_abierta;
      abierta->racha = *nueva;
      cambios.push_back(*abierta);
    } else {
      cambios.push_back({0, *nueva, AvisoExcursion::pendiente});
    }
  }
  _almacen.guardar_rachas(mac, cambios);
  _reconocimientos.numerar_rachas(mac, cambios, false);
  if (detector.abierta() && !abierta) {
    abierta = cambios.back();
  }
  s.racha_abierta = abierta;
}

// Detects the runs of the whole record anew and gives each the id and mark of the stored row it
// matches: one with the same start, or a reported one it overlaps. The new span replaces the
// stored one, even for a reported row.
void ServicioAlarmas::reconstruir_rachas(const Mac& mac, Seguimiento& s,
                                         const std::vector<MuestraTemperatura>& muestras,
                                         std::optional<std::int64_t> hora_bloque) {
  const auto guardadas = _almacen.rachas(mac);
  std::vector<bool> usadas(guardadas.size(), false);
  std::vector<RachaGuardada> filas;
  for (const RachaErrores& r : detectar_errores_sensor(muestras)) {
    std::optional<std::size_t> previa;
    for (std::size_t i = 0; i < guardadas.size() && !previa; ++i) {
      const RachaErrores& g = guardadas[i].racha;
      if (!usadas[i] && (g.inicio == r.inicio || (fue_avisada(guardadas[i].aviso) &&
                                                  se_solapan(g.inicio, g.fin, r.inicio, r.fin)))) {
        previa = i;
      }
    }
    if (previa) {
      usadas[*previa] = true;
      filas.push_back({guardadas[*previa].id, r, guardadas[*previa].aviso});
      continue;
    }
    // With a block that begins at 5000, a run that ended at 4800 was there before and becomes
    // `anterior`; one that ended at 5200 or is still open becomes `pendiente` and can be told.
    const bool traida = hora_bloque && r.fin.value_or(SIN_FIN) >= *hora_bloque;
    filas.push_back({0, r, traida ? AvisoExcursion::pendiente : AvisoExcursion::anterior});
  }
  for (std::size_t i = 0; i < guardadas.size(); ++i) {
    if (!usadas[i] && fue_avisada(guardadas[i].aviso)) {
      filas.push_back(guardadas[i]);  // reported: it stays
    }
  }
  std::sort(filas.begin(), filas.end(),
            [](const RachaGuardada& a, const RachaGuardada& b) { return a.racha.inicio < b.racha.inicio; });
  // The two lists are compared position by position, which is why the rows are sorted first; an
  // unchanged set is not written.
  const bool igual = filas.size() == guardadas.size() &&
                     std::equal(filas.begin(), filas.end(), guardadas.begin(), [](const auto& a, const auto& b) {
                       return a.id == b.id && a.racha == b.racha && a.aviso == b.aviso;
                     });
  if (!igual) {
    _almacen.reemplazar_rachas(mac, filas);
  }
  _reconocimientos.numerar_rachas(mac, filas, true);
  s.racha_abierta.reset();
  if (!filas.empty() && filas.back().racha.abierta()) {
    s.racha_abierta = filas.back();
  }
}

// Judges the whole record anew and reconciles the result with the stored rows, so that the ids,
// the marks and the reported excursions survive.
void ServicioAlarmas::reconstruir(const Mac& mac, Seguimiento& s, const std::vector<MuestraTemperatura>& muestras,
                                  std::optional<std::int64_t> hora_bloque) {
  reconstruir_rachas(mac, s, muestras, hora_bloque);
  const auto guardadas = _almacen.excursiones(mac);
  std::vector<bool> usadas(guardadas.size(), false);
  std::vector<ExcursionGuardada> filas;
  for (const Excursion& e : s.tramos.empty() ? std::vector<Excursion>{} : detectar_excursiones(muestras, s.tramos)) {
    // The stored one it is: the same start, else a reported one it overlaps.
    std::optional<std::size_t> previa;
    // A pass of its own for equal starts, so that a reported row that merely overlaps cannot be
    // chosen before the exact one.
    for (std::size_t i = 0; i < guardadas.size() && !previa; ++i) {
      if (!usadas[i] && misma_excursion(guardadas[i].excursion, e)) {
        previa = i;
      }
    }
    // A reported excursion from 100 to 300 that is now found from 120 to 350 matches here, and is
    // kept as 100 to 350 under its old id.
    for (std::size_t i = 0; i < guardadas.size() && !previa; ++i) {
      const Excursion& g = guardadas[i].excursion;
      if (!usadas[i] && fue_avisada(guardadas[i].aviso) && g.tipo == e.tipo &&
          se_solapan(g.inicio, g.fin, e.inicio, e.fin)) {
        previa = i;
      }
    }
    if (previa) {
      usadas[*previa] = true;
      const ExcursionGuardada& g = guardadas[*previa];
      // What was reported is never made smaller: only added to.
      filas.push_back({g.id, fue_avisada(g.aviso) ? unir(g.excursion, e) : e, g.aviso});
      continue;
    }
    // It reaches into the samples just stored: the download brought it.
    const bool traida = hora_bloque && e.fin.value_or(SIN_FIN) >= *hora_bloque;
    filas.push_back({0, e, traida ? AvisoExcursion::pendiente : AvisoExcursion::anterior});
  }
  for (std::size_t i = 0; i < guardadas.size(); ++i) {
    if (!usadas[i] && fue_avisada(guardadas[i].aviso)) {
      filas.push_back(guardadas[i]);  // no longer found, but it was reported: it stays
    }
  }
  std::sort(filas.begin(), filas.end(), [](const ExcursionGuardada& a, const ExcursionGuardada& b) {
    return a.excursion.inicio != b.excursion.inicio ? a.excursion.inicio < b.excursion.inicio : a.id < b.id;
  });
  const bool igual = filas.size() == guardadas.size() &&
                     std::equal(filas.begin(), filas.end(), guardadas.begin(), [](const auto& a, const auto& b) {
                       return a.id == b.id && a.excursion == b.excursion && a.aviso == b.aviso;
                     });
  if (!igual) {
    _almacen.reemplazar_excursiones(mac, filas);
  }
  _reconocimientos.numerar_excursiones(mac, filas, true);
  s.abierta.reset();
  if (!filas.empty() && filas.back().excursion.abierta()) {
    s.abierta = filas.back();
  }
}

// With check-ins 600 s apart the margin is 660 s; until an interval is known, the assumed one is
// used.
std::int64_t ServicioAlarmas::margen_checkin(const Seguimiento& s) {
  // The time between two check-ins, and a minute for the radio's delays.
  return s.estado.intervalo_checkin.value_or(INTERVALO_CHECKIN_SUPUESTO_S) + 60;
}

// Settles the rows left as `pendiente`: each is marked as told live, counted in a summary or too
// short, or gets a message of its own, while an open one still too short stays pending. The
// messages only go into `_cola`; `enviar_pendientes` has to be called afterwards to send them.
void ServicioAlarmas::descarga_terminada(const Mac& mac) {
  const std::lock_guard lock(_mutex);
  seguir_reloj();
  protegido("preparar los avisos de la descarga", [&] {
    Seguimiento& s = seguimiento(mac);
    std::string nombre;
    std::int64_t alta = 0;
    std::int64_t baja = 0;
    {
      const auto store_lock = _store.bloquear();
      const auto d = _store.obtener(mac);
      if (!d) {
        return;
      }
      nombre = d->configuracion.get_nombre();
      alta = d->configuracion.umbral_alarma_temp_alta;
      baja = d->configuracion.umbral_alarma_temp_baja;
    }
    const std::int64_t ahora = _clock->wall_seconds();
    const std::int64_t margen = margen_checkin(s);
    const std::int64_t retardo_s = static_cast<std::int64_t>(s.ajustes.retardo_min) * 60;
    const std::int64_t repetir_s = static_cast<std::int64_t>(s.ajustes.repetir_min) * 60;
    // The limit it went beyond, as it stood then.
    const auto umbral = [&](const Excursion& x) { return x.umbral.value_or(x.tipo == TipoExcursion::alta ? alta : baja); };
    EstadoAlarmas e = s.estado;
    std::map<AvisoExcursion, std::vector<std::int64_t>> marcas;
    const auto marcar = [&](std::int64_t id, AvisoExcursion aviso) {
      marcas[aviso].push_back(id);
      // The open row is held in memory too, and the next block writes it back with its mark;
      // without this the old `pendiente` would return and the excursion could be told twice.
      if (s.abierta && s.abierta->id == id) {
        s.abierta->aviso = aviso;
      }
    };

    // The ends of excursions told while they were open, once each, unless a
    // live all-clear told it.
    for (const ExcursionGuardada& f : _almacen.excursiones(mac, AvisoExcursion::historial_abierta)) {
      const Excursion& x = f.excursion;
      if (x.abierta()) {
        continue;
      }
      const LadoAlarmas& l = e.lado(x.tipo);
      const bool normalizada_en_vivo =
          l.vivo_normalizada && l.vivo_desde && se_solapan(x.inicio, x.fin, *l.vivo_desde, l.vivo_hasta);
      if (!normalizada_en_vivo) {
        _cola.push_back({TipoAviso::fin_excursion, texto_fin_excursion(nombre, x, umbral(x)), ahora, mac, f.id});
        _reconocimientos.numerar_aviso(_cola.back(), clase_de(x.tipo), f.id);
        // The message counts for the repeat interval of its side, so a live alarm that falls due
        // soon after it is folded.
        e.lado(x.tipo).ultimo_aviso = ahora;
      }
      // Whichever message told the end, the row leaves `historial_abierta` and the next download
      // does not look at it again.
      marcar(f.id, AvisoExcursion::historial);
    }

    // Pointers into `pendientes`, which must not change while they are in use.
    std::vector<const ExcursionGuardada*> a_enviar;
    const auto pendientes = _almacen.excursiones(mac, AvisoExcursion::pendiente);
    for (const ExcursionGuardada& f : pendientes) {
      const Excursion& x = f.excursion;
      LadoAlarmas& l = e.lado(x.tipo);
      const bool con_la_viva = l.vivo_desde && se_solapan(x.inicio, x.fin, *l.vivo_desde, l.vivo_hasta);
      if (con_la_viva && l.vivo_aviso && *l.vivo_aviso - x.inicio <= margen) {
        marcar(f.id, AvisoExcursion::en_vivo);  // the live alarm told it from its start
      } else if (con_la_viva && !l.vivo_aviso) {
        marcar(f.id, AvisoExcursion::resumida);  // counted with the live one in its side's summary
      } else if (x.duracion_s(ahora) < retardo_s) {
        // Too short for the delay: kept; an open one may still grow long enough.
        if (!x.abierta()) {
          // With a delay of 10 minutes, a closed one of 400 s is settled as short; an open one of
          // 400 s stays `pendiente` for the next download.
          marcar(f.id, AvisoExcursion::corta);
        }
      } else if (!con_la_viva && repetir_s > 0 && l.ultimo_aviso && ahora - *l.ultimo_aviso < repetir_s) {
        // Within the repeat interval of its side: it waits for the summary.
        ++l.plegadas;
        // These are the counters the check-ins use, so `PoliticaEnVivo` sends these excursions
        // together with the live ones once the interval is over.
        l.extremo_plegadas = l.extremo_plegadas ? (x.tipo == TipoExcursion::alta ? std::max(*l.extremo_plegadas, x.extremo)
                                                                                 : std::min(*l.extremo_plegadas, x.extremo))
                                                : x.extremo;
        l.segundos_plegadas += x.duracion_s(ahora);
        marcar(f.id, AvisoExcursion::resumida);
      } else {
        // Not told, or told late by the live alarm: its own message says where it began.
        a_enviar.push_back(&f);
      }
    }
    std::size_t resumidas = 0;
    for (const ExcursionGuardada* f : a_enviar) {
      // The ended ones marked `historial` above also use up the limit. Once one is folded, all the
      // later ones are: with room for three, five excursions give three messages and one that
      // counts 2.
      if (resumidas == 0 && marcas[AvisoExcursion::historial].size() + marcas[AvisoExcursion::historial_abierta].size() <
                                EXCURSIONES_POR_DESCARGA) {
        _cola.push_back(
            {TipoAviso::excursion, texto_excursion(nombre, f->excursion, umbral(f->excursion), ahora), ahora, mac, f->id});
        _reconocimientos.numerar_aviso(_cola.back(), clase_de(f->excursion.tipo), f->id);
        marcar(f->id, f->excursion.abierta() ? AvisoExcursion::historial_abierta : AvisoExcursion::historial);
      } else {
        ++resumidas;
        marcar(f->id, AvisoExcursion::resumida);
      }
      e.lado(f->excursion.tipo).ultimo_aviso = ahora;
    }
    if (resumidas > 0) {
      _cola.push_back({TipoAviso::excursion, texto_mas_excursiones(nombre, resumidas), ahora, mac});
    }

    // The runs of diagnostic codes, as the excursions.
    std::map<AvisoExcursion, std::vector<std::int64_t>> marcas_rachas;
    for (const RachaGuardada& f : _almacen.rachas(mac)) {
      if (f.aviso != AvisoExcursion::pendiente) {
        continue;
      }
      const RachaErrores& r = f.racha;
      // The end of the live run is not kept, so it is taken as open. With a margin of 660 s and a
      // delay of 600 s, a run that began up to 1260 s before the live alarm counts as told by it.
      const bool cubierta = e.error_cubierto_aviso && e.error_cubierto_desde &&
                            se_solapan(r.inicio, r.fin, *e.error_cubierto_desde, std::nullopt) &&
                            *e.error_cubierto_aviso - r.inicio <= margen + retardo_s;
      AvisoExcursion aviso = AvisoExcursion::historial;
      if (cubierta) {
        aviso = AvisoExcursion::en_vivo;
      } else if (r.fin.value_or(ahora) - r.inicio < retardo_s) {
        if (r.abierta()) {
          continue;
        }
        aviso = AvisoExcursion::corta;
      } else {
        _cola.push_back({TipoAviso::error_sensor,
                         texto_error_sensor_registrado(nombre, r.codigo, r.inicio, r.fin, ahora), ahora, mac});
        _reconocimientos.numerar_aviso(_cola.back(), ClaseExcursion::sensor, f.id);
      }
      marcas_rachas[aviso].push_back(f.id);
      if (s.racha_abierta && s.racha_abierta->id == f.id) {
        s.racha_abierta->aviso = aviso;
      }
    }

    for (const auto& [aviso, ids] : marcas) {
      _almacen.marcar(ids, aviso);
    }
    for (const auto& [aviso, ids] : marcas_rachas) {
      _almacen.marcar_rachas(ids, aviso);
    }
    if (e != s.estado) {
      s.estado = e;
      s.estado_por_guardar = true;
    }
    guardar_estado(mac, s);
  });
}

void ServicioAlarmas::enviar_pendientes() {
  std::vector<Aviso> cola;
  {
    const std::lock_guard lock(_mutex);
    // The swap takes the queue whole, so two callers cannot send the same message, and a slow send
    // does not hold up the check-ins.
    cola.swap(_cola);
  }
  for (const Aviso& aviso : cola) {
    _avisos.enviar(aviso);
  }
}

// ---- live alarms -----------------------------------------------------------------------

void ServicioAlarmas::lectura_en_vivo(const Mac& mac, std::int64_t temperatura_raw) {
  std::vector<Aviso> avisos;
  {
    const std::lock_guard lock(_mutex);
    seguir_reloj();
    protegido("decidir las alarmas", [&] { avisos = decidir_en_vivo(mac, seguimiento(mac), temperatura_raw); });
  }
  // Decided is sent, whatever the store did meanwhile; the outbox takes it
  // with no lock of ours held.
  for (const Aviso& aviso : avisos) {
    _avisos.enviar(aviso);
  }
}

// Gathers what the policy needs, decides on a copy of the state, then keeps the copy and returns
// the messages for the caller to send. The caller holds `_mutex`. A device no longer in the store
// gives no messages and leaves the state alone.
std::vector<Aviso> ServicioAlarmas::decidir_en_vivo(const Mac& mac, Seguimiento& s, std::int64_t t) {
  ContextoEnVivo c;
  {
    const auto lock = _store.bloquear();
    const auto d = _store.obtener(mac);
    if (!d) {
      return {};
    }
    c.nombre = d->configuracion.get_nombre();
    c.umbrales = UmbralesExcursion::de(d->configuracion, s.ajustes);
    c.bateria_baja = d->es_bateria_baja();
    c.porcentaje = d->configuracion.get_porcentaje_bateria();
  }
  c.ajustes = s.ajustes;
  // The limits are noted here as well, so a change made between two downloads holds from the next
  // check-in and not only from the next download.
  registrar_reglas(mac, s, c.umbrales.alta, c.umbrales.baja);
  // The policy calls this only when an all-clear is due, so the rows are not read for it at every
  // check-in. It captures `mac` by reference and must not be kept beyond this call.
  c.del_registro = [this, &mac](const Excursion& en_vivo) -> std::optional<Excursion> {
    // The earliest of the record's excursions on that side that it overlaps.
    std::optional<Excursion> r;
    for (const ExcursionGuardada& g : _almacen.excursiones(mac)) {
      const Excursion& x = g.excursion;
      if (x.tipo == en_vivo.tipo && se_solapan(x.inicio, x.fin, en_vivo.inicio, en_vivo.fin) &&
          (!r || x.inicio < r->inicio)) {
        r = x;
      }
    }
    return r;
  };
  const std::int64_t ahora = _clock->wall_seconds();
  // An excursion or run someone answered for alarms no more: the one the
  // check-ins see after this one, which may begin now and be one the record
  // brought and someone acknowledged already.
  const auto reconocidas = [&](const EstadoAlarmas& x) {
    return std::pair{_reconocimientos.reconocida_en_vivo(
                         mac, x, x.en_vivo ? clase_de(x.en_vivo->tipo) : ClaseExcursion::alta),
                     _reconocimientos.reconocida_en_vivo(mac, x, ClaseExcursion::sensor)};
  };
  std::tie(c.en_vivo_reconocida, c.error_reconocido) = reconocidas(s.estado);
  EstadoAlarmas e = s.estado;
  std::vector<Aviso> avisos = PoliticaEnVivo::decidir(e, c, ahora, t);
  // This reading may have started or ended an excursion, and with it the acknowledgement that
  // applies. One that opens an excursion already answered for is first decided as unacknowledged;
  // the check on `e` then finds the answer, and the decision is made again.
  if (const auto despues = reconocidas(e); despues != std::pair{c.en_vivo_reconocida, c.error_reconocido}) {
    std::tie(c.en_vivo_reconocida, c.error_reconocido) = despues;
    // Back to the untouched state: the first decision has already moved `e` on, and its changes
    // would be applied twice.
    e = s.estado;
    avisos = PoliticaEnVivo::decidir(e, c, ahora, t);
  }
  for (Aviso& a : avisos) {
    a.mac = mac;
  }
  _reconocimientos.numerar_en_vivo(mac, s.estado, e, avisos);
  if (e != s.estado) {
    // What was decided holds whatever the store does: the alarms go out, and
    // the state is written again at the next chance.
    s.estado = e;
    s.estado_por_guardar = true;
  }
  guardar_estado(mac, s);
  return avisos;
}

// A failed write is logged and not passed on: `estado_por_guardar` stays set, so the next call
// writes the state as it is by then.
void ServicioAlarmas::guardar_estado(const Mac& mac, Seguimiento& s) {
  if (!s.estado_por_guardar) {
    return;
  }
  try {
    _almacen.guardar_estado(mac, s.estado);
    s.estado_por_guardar = false;
    // `fallo_guardado` has the first failure and the recovery logged once each, instead of a line
    // for every check-in in between.
    if (std::exchange(s.fallo_guardado, false)) {
      _log("Alarmas: estado de las alarmas de " + mac.to_string() + " guardado de nuevo");
    }
  } catch (const std::exception& error) {
    if (!std::exchange(s.fallo_guardado, true)) {
      _log(std::string("Alarmas: no se pudo guardar el estado de las alarmas: ") + error.what() +
           "; se guardará cuando la base de datos lo admita");
    }
  }
}

// ---- settings and queries --------------------------------------------------------------

AjustesAlarma ServicioAlarmas::ajustes(const Mac& mac) {
  const std::lock_guard lock(_mutex);
  AjustesAlarma a;
  protegido("leer los ajustes de alarma", [&] { a = seguimiento(mac).ajustes; });
  return a;
}

void ServicioAlarmas::guardar_ajustes(const Mac& mac, const AjustesAlarma& ajustes) {
  if (!ajustes.es_valido()) {
    throw std::invalid_argument("Ajustes de alarma fuera de rango");
  }
  const std::lock_guard lock(_mutex);
  // Not under `protegido`: whoever changes the settings gets the error.
  Seguimiento& s = seguimiento(mac);
  _almacen.guardar_ajustes(mac, ajustes);
  // After the write, so a failed one leaves the old settings in force.
  s.ajustes = ajustes;
  // They hold from now on, with the thresholds as they stand: the samples
  // already recorded keep the rules they were recorded under.
  std::optional<std::pair<std::int64_t, std::int64_t>> umbrales;
  {
    const auto store_lock = _store.bloquear();
    if (const auto d = _store.obtener(mac)) {
      umbrales = {d->configuracion.umbral_alarma_temp_alta, d->configuracion.umbral_alarma_temp_baja};
    }
  }
  if (umbrales) {
    registrar_reglas(mac, s, umbrales->first, umbrales->second);
  }
}

std::vector<Excursion> ServicioAlarmas::excursiones(const Mac& mac) {
  const std::lock_guard lock(_mutex);
  std::vector<Excursion> todas;
  protegido("leer las excursiones", [&] {
    asegurar_tablas();
    for (const ExcursionGuardada& f : _almacen.excursiones(mac)) {
      todas.push_back(f.excursion);
    }
  });
  return todas;
}

std::optional<Excursion> ServicioAlarmas::excursion_abierta(const Mac& mac) {
  const auto todas = excursiones(mac);
  if (!todas.empty() && todas.back().abierta()) {
    return todas.back();
  }
  return std::nullopt;
}

std::vector<std::string> ServicioAlarmas::lineas_estado(const Mac& mac) {
  const std::int64_t ahora = _clock->wall_seconds();
  // The rules over time as the service knows them (read when needed).
  TramosUmbrales reglas;
  {
    const std::lock_guard lock(_mutex);
    protegido("leer el historial de umbrales", [&] {
      Seguimiento& s = seguimiento(mac);
      if (!s.reglas_leidas) {
        s.tramos = _historial.tramos(mac);
        s.reglas_leidas = true;
      }
      reglas = s.tramos;
    });
  }
  Completitud c;
  std::int64_t alta = 0;
  std::int64_t baja = 0;
  MinutosFuera dia;
  MinutosFuera mes;
  {
    const auto lock = _store.bloquear();
    const auto d = _store.obtener(mac);
    if (!d) {
      return {};
    }
    c = completitud(*d);
    alta = d->configuracion.umbral_alarma_temp_alta;
    baja = d->configuracion.umbral_alarma_temp_baja;
    if (reglas.empty()) {
      // With no history, the present limits are taken as in force from 0.
      reglas = TramosUmbrales({{0, alta, baja, {}}});
    }
    dia = minutos_fuera(*d, reglas, ahora - SEGUNDOS_DIA, ahora);
    mes = minutos_fuera(*d, reglas, ahora - 30 * SEGUNDOS_DIA, ahora);
  }
  std::vector<std::string> lineas = {c.texto(), texto_minutos_fuera("24 h", dia), texto_minutos_fuera("30 días", mes)};
  // Only after the store lock is released: `excursion_abierta` takes `_mutex`, which elsewhere is
  // taken before the store lock, and the opposite order could deadlock.
  if (const auto e = excursion_abierta(mac)) {
    lineas.push_back(
        texto_excursion_en_curso(*e, e->umbral.value_or(e->tipo == TipoExcursion::alta ? alta : baja),
                                 _clock->wall_seconds()));
  }
  return lineas;
}

std::vector<ExcursionNumerada> ServicioAlarmas::excursiones_numeradas(const Mac& mac) {
  {
    const std::lock_guard lock(_mutex);
    // The result is not needed: loading the device gives numbers to stored rows that have none,
    // before they are listed.
    protegido("numerar las excursiones", [&] { seguimiento(mac); });
  }
  return _reconocimientos.excursiones(mac);
}

void ServicioAlarmas::olvidar(const Mac& mac) {
  const std::lock_guard lock(_mutex);
  protegido("olvidar las excursiones", [&] {
    asegurar_tablas();
    _almacen.olvidar(mac);
    _reconocimientos.olvidar(mac);
    // Comes last, so a deletion that throws leaves the tracking data in place. Once it is gone,
    // the next use reads the device from the database anew.
    _seguimiento.erase(mac.to_long());
  });
}

}  // namespace tarnel
