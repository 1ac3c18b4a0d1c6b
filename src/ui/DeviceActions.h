#pragma once
// The user's commands on devices and the information box: the actions row
// and the more menu of the main window. Each device command takes the
// selected device and does nothing without one. They change the stored
// device and set the flags the engine honours at the logger's next check-in;
// nothing is sent from here. Everything runs on the user-interface thread
// except the export workers (ExcelExportRunner). Every box and prompt is a
// modal dialog owned by the window.

#include <QString>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alarms/ServicioAlarmas.h"
#include "audit/RegistroAuditoria.h"
#include "foundations/folders.h"
#include "foundations/thread_names.h"
#include "notify/TelegramClient.h"
#include "storage/MapaStore.h"
#include "sync/EstadoSincronizacion.h"
#include "ui/ExcelExportRunner.h"
#include "ui/MainWindow.h"
#include "ui/UiFonts.h"
#include "ui/alarm_thresholds.h"

namespace tarnel {

// "Borrar memoria" and "Eliminar dispositivo" say what goes and what stays.
std::string texto_confirmar_borrado(const std::string& nombre, const std::string& muestras);
std::string texto_confirmar_eliminacion(const std::string& nombre, const std::string& muestras);
// "Información": the subscription code and what it is for, in one line.
std::string texto_codigo_avisos(const std::string& codigo);

struct DeviceActionsOptions {
  bool debug_mode = false;
  std::string modo = "usuario";
  std::string version;
  // Thread-safe: the log line, and the "info" and "error" boxes of the queue.
  LogFn log_threadsafe;
  std::function<void(std::string)> info_threadsafe;
  std::function<void(std::string)> error_threadsafe;
  // The export folder, asked for on the user-interface thread at each press.
  std::function<std::filesystem::path()> export_folder = documents_tarnel_dir;
  // Thread-safe: the workbooks an export wrote (the window shows where, without a box).
  std::function<void(std::vector<std::filesystem::path>)> workbooks_saved_threadsafe;
  // The engine's alarm policy: each device's settings, and its record's lines
  // in "Información". Without it the dialog shows and saves the defaults only.
  ServicioAlarmas* alarmas = nullptr;
  // Seals the audit record and gives the lines a workbook prints of it;
  // nothing when it cannot seal now. On the user-interface thread.
  std::function<std::vector<std::string>()> seal;
  // Where each command is noted (who, what, the old and new values, why).
  // Without it nothing is noted and no reason is asked for.
  std::shared_ptr<const RegistroAuditoria> auditoria;
  // The lines "Información" shows about the record's last check (any thread may have made it).
  std::function<std::vector<std::string>()> estado_registro;
  // The line "Información" shows about the check of the database file.
  std::function<std::string()> estado_base_datos;
  // The broker's lines of a device in "Información" (none while MQTT is off).
  std::function<std::vector<std::string>(const Mac&)> lineas_mqtt;
};

class DeviceActions {
 public:
  DeviceActions(MainWindow& window, MapaStore& store, EstadoSincronizacion& sync, TelegramClient& telegram,
                DeviceActionsOptions options);

  void rename_device();
  void mark_delete_flash();
  void assign_mac();
  void delete_device();
  void configure_alarms();
  void generate_excel();
  void show_information();
  // "Excursiones" of the selected device; acknowledged in the name of the account's full name.
  void show_excursions();

  // Points the entries of `callbacks` that this class answers at the object
  // `holder` holds when they run (the window is built before the actions).
  static void fill_callbacks(MainWindowCallbacks& callbacks, const std::unique_ptr<DeviceActions>& holder);

  ExcelExportRunner& exports() { return exports_; }

 private:
  // The prompt's text, or nothing when it was cancelled.
  std::optional<QString> prompt(const QString& title, const QString& label, const QString& initial);
  bool confirm(const QString& title, const QString& text);
  // A confirmation that also asks for the reason; nothing when cancelled.
  std::optional<std::string> confirm_with_reason(const QString& title, const QString& text);
  bool reason_required() const;
  // Notes a command that was carried out; a failure to note it is logged and shown.
  void note(std::string_view action, const std::optional<Mac>& device, const std::string& detail,
            const std::string& reason = {});
  // A written workbook's entry (its path and SHA-256); any thread.
  void note_export(const MapaStore::DispositivoPtr& device, const std::filesystem::path& file) const;
  // The thresholds' and the settings' entries, each when something of it changed.
  void note_alarm_changes(const Mac& mac, const AlarmThresholds& old_thresholds, const AjustesAlarma& old_settings,
                          const AlarmThresholds& thresholds, const AjustesAlarma& settings, const std::string& reason);
  // A store failure inside a command: an error box instead of an exception
  // leaving the event loop.
  void report_failure(const QString& title, const std::exception& error);
  std::string device_name(const Dispositivo& device) const;
  // How many samples this PC holds of the device, as the window writes counts.
  std::string sample_count(const Dispositivo& device) const;
  void log(const std::string& text) const;

  MainWindow& window_;
  MapaStore& store_;
  EstadoSincronizacion& sync_;
  TelegramClient& telegram_;
  const DeviceActionsOptions options_;
  const UiFonts fonts_;
  ExcelExportRunner exports_;
};

}  // namespace tarnel
