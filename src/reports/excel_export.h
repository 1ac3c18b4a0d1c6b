#pragma once
// The yearly Excel workbooks of one device: one per calendar year after 2020,
// one sheet per month with the daily extremes, the listing and a chart, then
// the "Resumen" sheet of the year, its figures and excursions judged by the
// rules in force when each sample was recorded (`reglas`, the device's
// threshold history; without one, its thresholds now with `ajustes`), and
// below them `cabezas`, the audit record's heads when the export began. Each
// excursion listed carries the number and acknowledgement of its own among
// `numeradas`, the device's numbered excursions.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "alarms/AjustesAlarma.h"
#include "alarms/ExcursionNumerada.h"
#include "alarms/TramosUmbrales.h"
#include "model/Dispositivo.h"

namespace tarnel {

// Years up to this one are never exported.
inline constexpr int ULTIMO_ANIO_SIN_EXCEL = 2020;

// The written workbooks, ascending by year; empty when no year qualifies.
// `bloqueo` (the store's device lock) is held only while the samples are
// prepared and copied, never while a workbook is written. Earlier years'
// workbooks stay when a later one fails; throws std::runtime_error.
std::vector<std::filesystem::path> exportar_excel(Dispositivo& device,
                                                  std::optional<std::filesystem::path> folder = {},
                                                  bool incluir_errores_sensor = false,
                                                  bool marcar_correcciones = false,
                                                  std::recursive_mutex* bloqueo = nullptr,
                                                  std::span<const std::shared_ptr<Dispositivo>> registrados = {},
                                                  const AjustesAlarma& ajustes = {},
                                                  const std::vector<std::string>& cabezas = {},
                                                  const TramosUmbrales& reglas = {},
                                                  const std::vector<ExcursionNumerada>& numeradas = {});

}  // namespace tarnel
