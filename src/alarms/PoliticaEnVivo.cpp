/*
 * Decides, for one check-in, which alarms are due and how the device's alarm state changes; it
 * reads no clock and sends nothing. `decidir` notes the check-in's time, then hands the reading to
 * a short-lived `Decision`, which takes either the sensor path or the temperature path and then
 * looks at the battery. The temperature path first ends or extends the live excursion, then may
 * start one, then sends a due summary and only then considers an alarm. Each step edits the
 * caller's `EstadoAlarmas` in place and relies on what the earlier ones left there.
 */
#include "alarms/PoliticaEnVivo.h"

#include <algorithm>

#include "alarms/textos_alarma.h"
#include "foundations/readings.h"

namespace tarnel {

namespace {

class Decision {
 public:
  Decision(EstadoAlarmas& e, const ContextoEnVivo& c, std::int64_t ahora)
      : e_(e), c_(c), u_(c.umbrales), ahora_(ahora), repetir_s_(static_cast<std::int64_t>(c.ajustes.repetir_min) * 60) {}

  void sensor(std::int64_t codigo) {
    if (!e_.error_desde) {
      e_.error_desde = ahora_;
      e_.error_codigo = codigo;
      e_.error_avisado = false;
    }
    // With a delay of 10 minutes, a run that began at 1000 can alarm from a check-in at 1600 on.
    const bool tras_retardo = ahora_ - *e_.error_desde >= static_cast<std::int64_t>(c_.ajustes.retardo_min) * 60;
    if (tras_retardo && vence(e_.aviso_error) && !c_.error_reconocido) {
      avisar(TipoAviso::error_sensor, texto_error_sensor(c_.nombre, codigo));
      if (!e_.error_avisado) {
        // Only the first alarm of a run sets these, so repeats do not move the times that
        // downloaded runs are compared with.
        e_.error_cubierto_desde = e_.error_desde;
        e_.error_cubierto_aviso = ahora_;
        e_.error_avisado = true;
      }
      e_.aviso_error = ahora_;
    }
  }

  void temperatura(std::int64_t t) {
    if (e_.error_desde) {
      // A run that ended before its alarm gets no recovery message.
      if (e_.error_avisado) {
        avisar(TipoAviso::sensor_recuperado, texto_sensor_recuperado(c_.nombre, t));
      }
      e_.error_desde.reset();
      e_.error_codigo.reset();
      e_.error_avisado = false;
    }
    const bool fuera = t > u_.alta || t < u_.baja;
    const TipoExcursion lado = t > u_.alta ? TipoExcursion::alta : TipoExcursion::baja;  // when `fuera`
    if (e_.en_vivo) {
      Excursion& x = *e_.en_vivo;
      if (fuera && lado != x.tipo) {
        // Clears `en_vivo`, so the block below starts the excursion of the other side in this same
        // check-in.
        terminar(ahora_, false);  // to the other side: no all-clear
      } else if (dentro(x.tipo, t)) {
        if (!e_.buena_desde) {
          e_.buena_desde = ahora_;
        } else {
          // The end is the first good reading, not this one: good at 1300 and 1600 ends it at
          // 1300.
          terminar(*e_.buena_desde, true);
        }
      } else {
        // Between the threshold and the hysteresis, or beyond again, the wait for two good
        // readings starts over. With `alta` 80 and a hysteresis of 5, a reading of 78 is neither
        // beyond nor inside.
        e_.buena_desde.reset();
        if (fuera) {
          x.extremo = x.tipo == TipoExcursion::alta ? std::max(x.extremo, t) : std::min(x.extremo, t);
        }
      }
    }
    if (!e_.en_vivo && fuera) {
      e_.en_vivo = Excursion{lado, ahora_, std::nullopt, t, lado == TipoExcursion::alta ? u_.alta : u_.baja};
      e_.primer_aviso.reset();
      e_.plegada = false;
      e_.buena_desde.reset();
      LadoAlarmas& l = e_.lado(lado);
      l.vivo_desde = ahora_;
      l.vivo_hasta.reset();
      l.vivo_aviso.reset();
      l.vivo_normalizada = false;
    }
    for (const TipoExcursion tipo : {TipoExcursion::alta, TipoExcursion::baja}) {
      // Before the alarm: a summary that tells of the live excursion sets `ultimo_aviso` to now,
      // so with an interval above 0 `alarma` does not repeat it at once.
      resumen_si_toca(tipo);
    }
    if (e_.en_vivo && fuera && lado == e_.en_vivo->tipo &&
        ahora_ - e_.en_vivo->inicio >= static_cast<std::int64_t>(c_.ajustes.retardo_min) * 60) {
      alarma(t);
    }
  }

  void bateria() {
    if (c_.bateria_baja && (!e_.aviso_bateria || ahora_ - *e_.aviso_bateria >= PoliticaEnVivo::INTERVALO_BATERIA_S)) {
      avisar(TipoAviso::bateria, texto_bateria_baja(c_.nombre, c_.porcentaje));
      e_.aviso_bateria = ahora_;
    }
  }

  std::vector<Aviso> avisos;

 private:
  // Never sent on this side, or its interval is over.
  bool vence(const std::optional<std::int64_t>& ultimo) const {
    // An interval of 0 makes a message due at every check-in.
    return !ultimo || repetir_s_ == 0 || ahora_ - *ultimo >= repetir_s_;
  }

  bool dentro(TipoExcursion tipo, std::int64_t t) const {
    return tipo == TipoExcursion::alta ? t <= u_.alta - u_.histeresis : t >= u_.baja + u_.histeresis;
  }

  void avisar(TipoAviso tipo, std::string texto) { avisos.push_back({tipo, std::move(texto), ahora_, std::nullopt}); }

  // The first call for an excursion either alarms it or folds it into the summary; later ones
  // repeat an excursion already told and leave a folded one to `resumen_si_toca`.
  void alarma(std::int64_t t) {
    if (c_.en_vivo_reconocida) {
      return;  // someone answers for it already
    }
    LadoAlarmas& l = e_.lado(e_.en_vivo->tipo);
    if (!e_.primer_aviso && !e_.plegada) {
      if (vence(l.ultimo_aviso)) {
        avisar(TipoAviso::temperatura, texto_alarma_temperatura(c_.nombre, t));
        e_.primer_aviso = ahora_;
        l.vivo_aviso = ahora_;
        l.ultimo_aviso = ahora_;
      } else {
        // Within the repeat interval of this side: counted for its summary.
        e_.plegada = true;
        ++l.plegadas;
        l.extremo_plegadas = mas_extremo(l.extremo_plegadas, e_.en_vivo->extremo, e_.en_vivo->tipo);
      }
      return;
    }
    if (e_.primer_aviso && vence(l.ultimo_aviso)) {
      avisar(TipoAviso::temperatura, texto_alarma_temperatura(c_.nombre, t));
      l.ultimo_aviso = ahora_;
    }
  }

  static std::int64_t mas_extremo(std::optional<std::int64_t> a, std::int64_t b, TipoExcursion tipo) {
    if (!a) {
      return b;
    }
    return tipo == TipoExcursion::alta ? std::max(*a, b) : std::min(*a, b);
  }

  void resumen_si_toca(TipoExcursion tipo) {
    LadoAlarmas& l = e_.lado(tipo);
    const bool la_viva = e_.en_vivo && e_.en_vivo->tipo == tipo && e_.plegada;
    if (l.plegadas == 0 || !vence(l.ultimo_aviso)) {
      return;
    }
    std::int64_t segundos = l.segundos_plegadas;
    std::int64_t extremo = l.extremo_plegadas.value_or(0);
    if (la_viva) {
      // Still under way: counted up to now, and told from now on as an alarmed one.
      segundos += ahora_ - e_.en_vivo->inicio;
      extremo = mas_extremo(extremo, e_.en_vivo->extremo, tipo);
    }
    const std::int64_t umbral = tipo == TipoExcursion::alta ? u_.alta : u_.baja;
    avisar(TipoAviso::excursiones_plegadas,
           texto_excursiones_plegadas(c_.nombre, tipo, l.plegadas, umbral, ahora_ - l.ultimo_aviso.value_or(ahora_),
                                      extremo, segundos));
    l.ultimo_aviso = ahora_;
    l.plegadas = 0;
    l.extremo_plegadas.reset();
    l.segundos_plegadas = 0;
    if (la_viva) {
      // From here on `terminar` adds no seconds of it to the next summary, and its end can get an
      // all-clear.
      e_.plegada = false;
      e_.primer_aviso = ahora_;
      l.vivo_aviso = ahora_;
    }
  }

  // The live excursion ended at `fin` (its first check-in back inside).
  void terminar(std::int64_t fin, bool normal) {
    Excursion x = *e_.en_vivo;
    x.fin = fin;
    LadoAlarmas& l = e_.lado(x.tipo);
    l.vivo_hasta = fin;
    if (e_.plegada) {
      l.segundos_plegadas += fin - x.inicio;
    }
    // A folded excursion that no message has told of yet has no `primer_aviso`, so its end sends
    // nothing.
    if (normal && e_.primer_aviso && vence(l.ultima_normalizada)) {
      Excursion entera = x;
      if (c_.del_registro) {
        if (const auto r = c_.del_registro(x)) {
          // A live start at 1000 within a recorded excursion from 400 is told as beginning at 400.
          entera.inicio = std::min(entera.inicio, r->inicio);
          entera.extremo = mas_extremo(entera.extremo, r->extremo, x.tipo);
        }
      }
      avisar(TipoAviso::normalizada, texto_normalizada(c_.nombre, ultima_t_, entera, fin));
      l.ultima_normalizada = ahora_;
      l.vivo_normalizada = true;
    }
    e_.en_vivo.reset();
    e_.primer_aviso.reset();
    e_.plegada = false;
    e_.buena_desde.reset();
  }

 public:
  // The reading of this check-in, set by `decidir` before `temperatura` runs; `terminar` puts it
  // in the all-clear.
  std::int64_t ultima_t_ = 0;

 private:
  EstadoAlarmas& e_;
  const ContextoEnVivo& c_;
  const UmbralesExcursion& u_;
  const std::int64_t ahora_;
  const std::int64_t repetir_s_;
};

}  // namespace

std::vector<Aviso> PoliticaEnVivo::decidir(EstadoAlarmas& estado, const ContextoEnVivo& contexto, std::int64_t ahora,
                                           std::int64_t temperatura_raw) {
  // Longer than an hour is the program or the receiver away, not the logger's interval.
  if (estado.ultimo_checkin && ahora > *estado.ultimo_checkin && ahora - *estado.ultimo_checkin <= 3600) {
    // Check-ins at 1000 and 1300 give 300; a next one at 9000 leaves 300 in place.
    estado.intervalo_checkin = ahora - *estado.ultimo_checkin;
  }
  estado.ultimo_checkin = ahora;
  Decision d(estado, contexto, ahora);
  d.ultima_t_ = temperatura_raw;
  if (temperature_is_sensor_error(temperatura_raw)) {
    d.sensor(temperatura_raw);
  } else {
    d.temperatura(temperatura_raw);
  }
  d.bateria();
  return std::move(d.avisos);
}

}  // namespace tarnel
