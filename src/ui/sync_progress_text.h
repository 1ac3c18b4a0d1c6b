#pragma once
// The sync progress display as a pure function: what the engine reports in,
// the text and the bar position out. The four states, in order of
// precedence: running, completed, interrupted, idle.

#include <cstdint>
#include <optional>
#include <string>

#include "foundations/text.h"
#include "sync/EstadoSincronizacion.h"

namespace tarnel {

struct SyncProgressSnapshot {
  ProgresoSincronizacion progreso;
  std::optional<ResumenSincronizacion> resumen;
  bool sesion_activa = false;
  bool modo_rapido = false;
  std::optional<double> estimacion;  // seconds still needed
};

struct SyncProgressView {
  std::string text;  // UTF-8
  std::int64_t bar_maximum = 1;
  std::int64_t bar_value = 0;
};

// Reads the flags and the progress queries of the engine once, for the card
// of `dispositivo`: the summary of a download is kept only on the card of the
// logger it describes.
SyncProgressSnapshot read_sync_progress(const EstadoSincronizacion& estado, const std::optional<Mac>& dispositivo);
SyncProgressView sync_progress_view(const SyncProgressSnapshot& snapshot);

}  // namespace tarnel
