#pragma once
// When to alarm. The engine tells it of each check-in, each stored block of
// samples and each finished download; it keeps every device's excursions up
// to date in the database and sends what is due through the alarm fan-out:
// the live temperature alarm after the device's delay and then at most once
// per repeat interval, one all-clear when the check-ins are back in range, low
// battery at most once a day, and at the end of a download the excursions it
// brought that no live alarm covered. The times it goes by are wall-clock
// Unix seconds kept in the database, so a restart repeats nothing.
//
// Threads: any. One mutex of its own guards the per-device tracking and the
// queue; under it the service takes the store lock for short reads of a device
// (so lock order: `_sync_lock` → this → store) and writes the alarm tables in
// short transactions. Nothing is ever sent under it: `lectura_en_vivo` sends on
// the caller's thread after letting go, and the download messages wait in a
// queue for `enviar_pendientes`, which the engine calls with no lock held.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "alarms/AjustesAlarma.h"
#include "alarms/AlmacenAlarmas.h"
#include "alarms/DetectorExcursiones.h"
#include "alarms/Excursion.h"
#include "alarms/HistorialUmbrales.h"
#include "alarms/ServicioReconocimientos.h"
#include "foundations/Clock.h"
#include "foundations/Mac.h"
#include "foundations/thread_names.h"
#include "notify/DifusorAvisos.h"

namespace tarnel {

class MapaStore;

class ServicioAlarmas {
 public:
  // Messages of one download beyond this are summed up in one line.
  static constexpr std::size_t EXCURSIONES_POR_DESCARGA = 5;
  // The time between check-ins until two of them have been seen.
  static constexpr std::int64_t INTERVALO_CHECKIN_SUPUESTO_S = 900;

  ServicioAlarmas(MapaStore& store, DifusorAvisos& avisos, std::shared_ptr<Clock> clock, LogFn log = {});

  // A check-in of a stored logger: its live temperature (raw) and the battery
  // reading already stored in its configuration. Sends what is due.
  void lectura_en_vivo(const Mac& mac, std::int64_t temperatura_raw);
  // Samples at positions primera … primera + cuantas − 1 were stored.
  void muestras_guardadas(const Mac& mac, std::int64_t primera, std::int64_t cuantas);
  // The download of `mac` ended: the excursions it brought and no live alarm
  // covered are queued for `enviar_pendientes`.
  void descarga_terminada(const Mac& mac);
  // Sends the queued download messages; call with no lock held.
  void enviar_pendientes();

  AjustesAlarma ajustes(const Mac& mac);
  // Throws std::invalid_argument for settings out of range. They hold, with
  // the device's thresholds as they stand, from now on (`historial_umbrales`):
  // the samples already recorded keep the rules they were recorded under.
  void guardar_ajustes(const Mac& mac, const AjustesAlarma& ajustes);

  // The device's excursions, oldest first, as the tables hold them.
  std::vector<Excursion> excursiones(const Mac& mac);
  std::optional<Excursion> excursion_abierta(const Mac& mac);
  // The record's lines of "Información" and "/estado": its completeness, and
  // its open excursion when there is one. None for a device not stored.
  std::vector<std::string> lineas_estado(const Mac& mac);
  // A logger whose flash was erased starts a new record.
  void olvidar(const Mac& mac);

  // The device's numbered excursions, by start, for the window: those of a
  // record no alarm looked at yet in this run are numbered first.
  std::vector<ExcursionNumerada> excursiones_numeradas(const Mac& mac);

  const AlmacenAlarmas& almacen() const { return _almacen; }
  // Numbers, acknowledgements and escalation of the excursions found here.
  ServicioReconocimientos& reconocimientos() { return _reconocimientos; }

 private:
  struct Seguimiento {
    bool cargado = false;
    AjustesAlarma ajustes;
    EstadoAlarmas estado;
    // The rules over time (from `historial_umbrales`), and the changes not stored yet.
    bool reglas_leidas = false;
    TramosUmbrales tramos;
    std::vector<UmbralesVigentes> reglas_por_guardar;
    // Detection over the record: last position fed (-1: none yet), open excursion.
    std::int64_t cursor = -1;
    std::optional<ExcursionGuardada> abierta;
    std::optional<RachaGuardada> racha_abierta;
    // The live state changed and is not stored yet (the database refused it).
    bool estado_por_guardar = false;
    bool fallo_guardado = false;
  };
  struct LecturaDispositivo;

  Seguimiento& seguimiento(const Mac& mac);
  void asegurar_tablas();
  // Feeds the new samples, or the whole record when they are not past the
  // last one fed or the thresholds changed.
  void actualizar_excursiones(const Mac& mac, Seguimiento& s, std::optional<std::int64_t> primera,
                              std::int64_t cuantas);
  // Judges the whole record again; what was reported is kept, and may grow.
  void reconstruir(const Mac& mac, Seguimiento& s, const std::vector<MuestraTemperatura>& muestras,
                   std::optional<std::int64_t> hora_bloque);
  // Notes the device's rules as they stand (the first ones from the start of
  // the record, a change from now), with the limits copied under the store lock.
  void registrar_reglas(const Mac& mac, Seguimiento& s, std::int64_t alta, std::int64_t baja);
  // The runs of diagnostic codes: fed the new samples, or found again over the whole record.
  void actualizar_rachas(const Mac& mac, Seguimiento& s, const std::vector<MuestraTemperatura>& muestras);
  void reconstruir_rachas(const Mac& mac, Seguimiento& s, const std::vector<MuestraTemperatura>& muestras,
                          std::optional<std::int64_t> hora_bloque);
  void guardar_reglas(const Mac& mac, Seguimiento& s);
  std::vector<Aviso> decidir_en_vivo(const Mac& mac, Seguimiento& s, std::int64_t temperatura_raw);
  // Stores the live state when it changed; a failure is logged once and tried again at the next call.
  void guardar_estado(const Mac& mac, Seguimiento& s);
  // How late after an excursion's start a live alarm still counts as telling it.
  static std::int64_t margen_checkin(const Seguimiento& s);
  template <typename F>
  void protegido(const char* operacion, F&& f);
  // The wall clock was set back or forward: every device's live state moves
  // with it, so that delays and repeat intervals keep counting (needs _mutex).
  void seguir_reloj();

  MapaStore& _store;
  DifusorAvisos& _avisos;
  std::shared_ptr<Clock> _clock;
  LogFn _log;
  AlmacenAlarmas _almacen;
  HistorialUmbrales _historial;
  ServicioReconocimientos _reconocimientos;

  std::mutex _mutex;
  SaltoReloj _salto;
  bool _tablas_creadas = false;
  std::map<std::uint64_t, Seguimiento> _seguimiento;
  std::vector<Aviso> _cola;
};

}  // namespace tarnel
