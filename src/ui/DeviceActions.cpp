/*
 * Carries out the window's commands on the selected device: renaming, re-identifying, deleting,
 * alarm settings, excursions, Excel export and information. A command typically takes the device
 * from the window, asks the user, changes the store, notes the change in the audit trail and
 * refreshes the window; with no device selected, the commands that need one do nothing. Device
 * fields are read and changed under the store's lock, in short scopes that end before a dialog
 * opens or the store saves. The Excel export alone goes on in a worker, which reports back through
 * the thread-safe callbacks.
 */
#include "ui/DeviceActions.h"

#include <stdexcept>

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "foundations/Mac.h"
#include "foundations/readings.h"
#include "foundations/text.h"
#include "foundations/time_texts.h"
#include "audit/DetalleAuditoria.h"
#include "audit/resumen_fichero.h"
#include "audit/resumen_hex.h"
#include "ui/AlarmDialog.h"
#include "ui/ExcursionsDialog.h"
#include "ui/ReasonConfirmDialog.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The sample count arrives already formatted as text, from sample_count().
std::string texto_confirmar_borrado(const std::string& nombre, const std::string& muestras) {
  return "Se borrará la memoria del registrador «" + nombre +
         "» la próxima vez que pulses su botón, y el dispositivo saldrá de este equipo con sus " + muestras +
         " muestras. Se conservan los libros Excel y los CSV ya exportados.\n\n"
         "Pulsa Aceptar y después sincroniza físicamente el registrador.";
}

std::string texto_confirmar_eliminacion(const std::string& nombre, const std::string& muestras) {
  return "Se eliminará «" + nombre + "» de este equipo con sus " + muestras +
         " muestras. Al registrador no se le borra nada: su memoria las conserva y se vuelven a descargar si se "
         "vincula de nuevo. Se conservan los libros Excel y los CSV ya exportados.\n\n"
         "Se perderá la información local no exportada. ¿Continuar?";
}

// The code appears twice: once to be read and once inside the command the user has to type in the
// chat.
std::string texto_codigo_avisos(const std::string& codigo) {
  return "Código de avisos: " + codigo + " (escribe /avisos " + codigo +
         " en el chat del bot de Telegram para recibir las alertas)";
}

// The exporter's callbacks come from options_ because the parameter has been moved from by then,
// so options_ has to be initialised before exports_. The last callback keeps a pointer to this
// object and runs on the export's worker.
DeviceActions::DeviceActions(MainWindow& window, MapaStore& store, EstadoSincronizacion& sync, TelegramClient& telegram,
                             DeviceActionsOptions options)
    : window_(window),
      store_(store),
      sync_(sync),
      telegram_(telegram),
      options_(std::move(options)),
      exports_(store, {options_.log_threadsafe, options_.info_threadsafe, options_.error_threadsafe,
                       options_.workbooks_saved_threadsafe,
                       [this](const MapaStore::DispositivoPtr& device, const std::filesystem::path& file) {
                         note_export(device, file);
                       }}) {}

// Lets the window's callbacks be filled before the actions exist, since the actions need the
// window first. Each callback looks at the holder when it is called and does nothing while it is
// empty. It keeps a reference to the holder itself, which must therefore outlive the callbacks.
void DeviceActions::fill_callbacks(MainWindowCallbacks& callbacks, const std::unique_ptr<DeviceActions>& holder) {
  const auto to = [&holder](void (DeviceActions::*command)()) {
    return [&holder, command] {
      if (holder) {
        ((*holder).*command)();
      }
    };
  };
  callbacks.rename_device = to(&DeviceActions::rename_device);
  callbacks.mark_delete_flash = to(&DeviceActions::mark_delete_flash);
  callbacks.assign_mac = to(&DeviceActions::assign_mac);
  callbacks.delete_device = to(&DeviceActions::delete_device);
  callbacks.configure_alarms = to(&DeviceActions::configure_alarms);
  callbacks.generate_excel = to(&DeviceActions::generate_excel);
  callbacks.show_information = to(&DeviceActions::show_information);
  callbacks.show_excursions = to(&DeviceActions::show_excursions);
}

// No value means cancelled; an accepted empty field comes back as an empty string, so callers can
// tell the two apart.
std::optional<QString> DeviceActions::prompt(const QString& title, const QString& label, const QString& initial) {
  QInputDialog dialog(&window_);
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setTextValue(initial);
  dialog.setOkButtonText(QStringLiteral("Aceptar"));
  dialog.setCancelButtonText(QStringLiteral("Cancelar"));
  const QSize size = dialog.sizeHint();
  window_._center_dialog(dialog, size.width(), size.height());
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return dialog.textValue();
}

bool DeviceActions::confirm(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, &window_);
  // Shows the message literally; Qt would otherwise guess from the content whether it is rich
  // text.
  box.setTextFormat(Qt::PlainText);
  // The text asks the user to press "Aceptar".
  box.button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
  // What erases starts on "Cancelar": a Return pressed out of habit keeps everything.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

// Takes the store's lock for the size only, so the figure is that of this moment and may be out of
// date while a dialog shows it.
std::string DeviceActions::sample_count(const Dispositivo& device) const {
  const auto lock = store_.bloquear();
  return group_thousands(static_cast<std::int64_t>(device.datos_tree.size()));
}

// The answer and the reason come back as one value: no value means the user did not accept, and
// the caller must then change nothing.
std::optional<std::string> DeviceActions::confirm_with_reason(const QString& title, const QString& text) {
  ReasonConfirmDialog dialog(window_, title, text, reason_required());
  const QSize size = dialog.sizeHint();
  window_._center_dialog(dialog, size.width(), size.height());
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return dialog.reason();
}

// Read each time a dialog is about to open, so a change of the setting applies from the next one.
// Without an audit trail no reason is required, and a setting that cannot be read counts the same
// after a line in the log.
bool DeviceActions::reason_required() const {
  try {
    return options_.auditoria && options_.auditoria->motivo_obligatorio();
  } catch (const std::exception& e) {
    log(std::string("No se pudo leer el ajuste motivo_obligatorio: ") + e.what());
    return false;
  }
}

// Called once the change itself has been made. A failure is therefore logged and shown here and
// does not reach the caller, which would report the whole action as failed. It opens a message
// box, so it belongs on the window's thread; the export's worker uses note_export() instead.
void DeviceActions::note(std::string_view action, const std::optional<Mac>& device, const std::string& detail,
                         const std::string& reason) {
  if (!options_.auditoria) {
    return;
  }
  try {
    options_.auditoria->anotar(action, device, detail, reason);
  } catch (const std::exception& e) {
    const std::string text = "No se pudo anotar en el registro de auditoría: " + std::string(e.what());
    log(text);
    QMessageBox::critical(&window_, QStringLiteral("Registro de auditoría"), utf8(text));
  }
}

void DeviceActions::note_export(const MapaStore::DispositivoPtr& device, const std::filesystem::path& file) const {
  if (!options_.auditoria) {
    return;
  }
  // On the export's worker: a failure goes to the log and an error box through the queue.
  try {
    // The hash is taken from the file on disk, so this must run after the workbook has been
    // written. A file that cannot be read ends in the same handler as a trail that cannot be
    // written.
    options_.auditoria->anotar(accion_auditoria::EXPORTACION, device->get_mac(),
                               DetalleAuditoria()
                                   .con("formato", "xlsx")
                                   .con("ruta", path_text(file))
                                   .con("sha256", a_hex(sha256_fichero(file)))
                                   .json());
  } catch (const std::exception& e) {
    const std::string text = "No se pudo anotar en el registro de auditoría el Excel " + path_text(file) + ": " + e.what();
    log(text);
    if (options_.error_threadsafe) {
      options_.error_threadsafe(text);
    }
  }
}

void DeviceActions::note_alarm_changes(const Mac& mac, const AlarmThresholds& old_thresholds,
                                       const AjustesAlarma& old_settings, const AlarmThresholds& thresholds,
                                       const AjustesAlarma& settings, const std::string& reason) {
  // Thresholds and settings are separate entries, so one save adds none, one or two. If only the
  // high threshold moved, there is one entry with the old and new values of both thresholds, and
  // none for the settings.
  if (old_thresholds.alta != thresholds.alta || old_thresholds.baja != thresholds.baja) {
    note(accion_auditoria::UMBRALES, mac,
         DetalleAuditoria()
             .cambio("umbral_alta_c", temperature_to_precise_float(old_thresholds.alta),
                     temperature_to_precise_float(thresholds.alta))
             .cambio("umbral_baja_c", temperature_to_precise_float(old_thresholds.baja),
                     temperature_to_precise_float(thresholds.baja))
             .json(),
         reason);
  }
  // Compares the settings as a whole; a difference in any of them writes the old and new values of
  // the four listed here.
  if (!(old_settings == settings)) {
    note(accion_auditoria::AJUSTES_ALARMA, mac,
         DetalleAuditoria()
             .cambio("retardo_min", old_settings.retardo_min, settings.retardo_min)
             .cambio("repetir_min", old_settings.repetir_min, settings.repetir_min)
             .cambio("histeresis_c", old_settings.histeresis_c, settings.histeresis_c)
             .cambio("escalar_min", old_settings.escalar_min, settings.escalar_min)
             .json(),
         reason);
  }
}

void DeviceActions::log(const std::string& text) const {
  if (options_.log_threadsafe) {
    options_.log_threadsafe(text);
  }
}

// The log line gets the title as a prefix; the box carries it as its window title.
void DeviceActions::report_failure(const QString& title, const std::exception& error) {
  log(title.toStdString() + ": " + error.what());
  QMessageBox::critical(&window_, title, utf8(error.what()));
}

// Returns a copy made under the lock, so callers can use the name in dialogs after the lock is
// released.
std::string DeviceActions::device_name(const Dispositivo& device) const {
  const auto lock = store_.bloquear();
  return device.configuracion.get_nombre();
}

void DeviceActions::rename_device() {
  const auto device = window_.selected_device();
  if (!device) {
    return;
  }
  const QString title = QStringLiteral("Nombre");
  const auto text = prompt(title, QStringLiteral("Nombre del dispositivo:"), utf8(device_name(*device)));
  if (!text) {
    return;
  }
  // Taken as typed, blanks around a name included; a name of blanks alone
  // would show as nothing, so it counts as none.
  const std::string nombre = text->trimmed().isEmpty() ? std::string("Sin nombre") : text->toStdString();
  // Read again after the prompt, because events go on being handled while it is open and the name
  // may have changed. The trail then notes the name that is really being replaced.
  const std::string anterior = device_name(*device);
  try {
    {
      const auto lock = store_.bloquear();
      device->configuracion.set_nombre(nombre);
    }
    store_.guardar_dispositivo(*device);
    // Accepting the same name still saves the device but adds nothing to the trail.
    if (nombre != anterior) {
      note(accion_auditoria::NOMBRE, device->get_mac(), DetalleAuditoria().cambio("nombre", anterior, nombre).json());
    }
  } catch (const std::exception& e) {
    report_failure(title, e);
  }
  window_.refresh_devices();
}

// Erases nothing by itself: it sets a flag on the device and saves it. The entry in the trail,
// with the user's reason, comes after the save, so a save that throws leaves none.
void DeviceActions::mark_delete_flash() {
  const auto device = window_.selected_device();
  if (!device) {
    return;
  }
  const QString title = QStringLiteral("Borrar memoria");
  const auto reason = confirm_with_reason(title, utf8(texto_confirmar_borrado(device_name(*device), sample_count(*device))));
  if (!reason) {
    return;
  }
  try {
    {
      const auto lock = store_.bloquear();
      device->hay_que_borrar_flash = true;
    }
    store_.guardar_dispositivo(*device);
    note(accion_auditoria::BORRAR_MEMORIA, device->get_mac(),
         DetalleAuditoria().con("nombre", device_name(*device)).cambio("hay_que_borrar_flash", false, true).json(),
         *reason);
  } catch (const std::exception& e) {
    report_failure(title, e);
  }
  window_.refresh_devices();
}

void DeviceActions::assign_mac() {
  const auto device = window_.selected_device();
  if (!device) {
    return;
  }
  const QString title = QStringLiteral("Asignar MAC");
  const auto text = prompt(title, QStringLiteral("MAC decimal de 12 dígitos:"), utf8(today_mac_string()));
  // Cancelling and accepting a blank field both leave the device as it is.
  if (!text || text->trimmed().isEmpty()) {
    return;
  }
  Mac nueva;
  try {
    nueva = Mac::from_decimal_string(text->toStdString());
  } catch (const std::invalid_argument&) {
    return;  // an unreadable identifier changes nothing
  }
  const Mac antigua = device->get_mac();
  try {
    // Both identifiers are forgotten, the one being left and the one being taken, before the store
    // moves the device. If any of the three calls throws, the failure is shown and neither the
    // note nor the new selection takes place.
    sync_.olvidar_paginas_recientes(antigua);
    sync_.olvidar_paginas_recientes(nueva);
    store_.reasignar_mac(antigua, nueva);
  } catch (const std::exception& e) {
    // An identifier another device holds, or one that would read back as another.
    report_failure(title, e);
    return;
  }
  // Typing the identifier the device already has adds no entry, but the device is still selected
  // again below.
  if (nueva != antigua) {
    note(accion_auditoria::REIDENTIFICACION, nueva,
         DetalleAuditoria()
             .con("nombre", device_name(*device))
             .cambio("identificador", antigua.to_decimal_string(), nueva.to_decimal_string())
             .json());
  }
  window_.select_device(nueva);
}

void DeviceActions::delete_device() {
  const auto device = window_.selected_device();
  if (!device) {
    return;
  }
  const QString title = QStringLiteral("Eliminar dispositivo");
  const auto reason =
      confirm_with_reason(title, utf8(texto_confirmar_eliminacion(device_name(*device), sample_count(*device))));
  if (!reason) {
    return;
  }
  // Identifier, sample count and name are taken before the removal, for the entry written after
  // it. The count is read again instead of reusing the one in the question, since samples may have
  // arrived while the dialog was open; it is also a plain number here, not formatted text.
  const Mac mac = device->get_mac();
  std::size_t samples = 0;
  {
    const auto lock = store_.bloquear();
    samples = device->datos_tree.size();
  }
  const std::string name = device_name(*device);
  try {
    sync_.olvidar_paginas_recientes(mac);
    store_.remove(mac);
    note(accion_auditoria::ELIMINACION, mac, DetalleAuditoria().con("nombre", name).con("muestras", samples).json(),
         *reason);
  } catch (const std::exception& e) {
    report_failure(title, e);
  }
  // Done after a failure too: the window is redrawn from what the store now holds, whether or not
  // the device went.
  window_.clear_selection();
  window_.refresh_devices();
  window_.refresh_readings();
}

void DeviceActions::configure_alarms() {
  const auto device = window_.selected_device();
  if (!device) {
    return;
  }
  // These copies fill the dialog and later serve as the old values in the trail, since by then the
  // device already carries the new ones.
  std::int64_t alta = 0;
  std::int64_t baja = 0;
  {
    const auto lock = store_.bloquear();
    alta = device->configuracion.umbral_alarma_temp_alta;
    baja = device->configuracion.umbral_alarma_temp_baja;
  }
  const Mac mac = device->get_mac();
  // Read and written with no store lock held: the policy takes it itself.
  const AjustesAlarma ajustes = options_.alarmas ? options_.alarmas->ajustes(mac) : AjustesAlarma{};
  // The callback holds the local device pointer by reference. That holds up because the dialog is
  // local too and exec() blocks, so the callback cannot run after this function has returned. The
  // order inside matters: change in memory, save, alarm settings, then the note, so an exception
  // in an earlier step leaves no entry for a change that was not completed.
  AlarmDialog dialog(window_, fonts_, utf8(device_name(*device)), alta, baja, ajustes,
                     [this, &device, mac, alta, baja, ajustes](const AlarmThresholds& umbrales,
                                                              const AjustesAlarma& nuevos, const std::string& motivo) {
                       {
                         const auto lock = store_.bloquear();
                         device->configuracion.umbral_alarma_temp_alta = umbrales.alta;
                         device->configuracion.umbral_alarma_temp_baja = umbrales.baja;
                         device->configuracion.set_hay_modificacion(true);
                       }
                       store_.guardar_dispositivo(*device);
                       // After the thresholds: the settings' history notes both, from now.
                       if (options_.alarmas) {
                         options_.alarmas->guardar_ajustes(mac, nuevos);
                       }
                       note_alarm_changes(mac, {alta, baja}, ajustes, umbrales, nuevos, motivo);
                       window_._refresh_device_panel();
                     },
                     reason_required());
  window_._center_dialog(dialog, AlarmDialog::WIDTH, AlarmDialog::HEIGHT);
  dialog.setFixedSize(AlarmDialog::WIDTH, AlarmDialog::HEIGHT);
  dialog.exec();
}

void DeviceActions::show_excursions() {
  const auto device = window_.selected_device();
  // Without the alarm service there are no excursions to list, so the command ends without a
  // message.
  if (!device || !options_.alarmas) {
    return;
  }
  const Mac mac = device->get_mac();
  ServicioAlarmas& alarmas = *options_.alarmas;
  // The one who runs the program answers: the trail's author, as every other action of the window.
  const AutorAuditoria autor = options_.auditoria ? options_.auditoria->autor() : autor_del_sistema();
  ExcursionsOptions opciones;
  // Asks the service on each call, so a refreshed list shows acknowledgements made meanwhile. The
  // service is held by reference and must outlive the dialog; identifier and author are copies.
  opciones.excursions = [&alarmas, mac] { return alarmas.excursiones_numeradas(mac); };
  opciones.acknowledge = [&alarmas, autor](std::int64_t numero, const std::string& comentario) {
    // The full name is what gets shown, with the user name in its place when it is empty; the user
    // name is also stored on its own.
    const Reconocimiento r{0, autor.nombre_completo.empty() ? autor.usuario : autor.nombre_completo, comentario,
                           OrigenReconocimiento::ventana, autor.usuario};
    const auto resultado = alarmas.reconocimientos().reconocer(numero, r);
    return std::pair{resultado.reconocida, resultado.texto};
  };
  ExcursionsDialog dialog(window_, utf8(device_name(*device)), std::move(opciones));
  window_._center_dialog(dialog, ExcursionsDialog::WIDTH, ExcursionsDialog::HEIGHT);
  dialog.exec();
}

void DeviceActions::generate_excel() {
  const auto device = window_.selected_device();
  if (!device) {
    return;
  }
  try {
    std::vector<std::string> heads;
    // Sealing has its own handler so that a failure there does not stop the export: it is logged,
    // and the workbook is made with no heads.
    if (options_.seal) {
      try {
        heads = options_.seal();
      } catch (const std::exception& e) {
        log(std::string("No se pudo sellar el registro de auditoría antes del Excel: ") + e.what());
      }
    }
    // False means an export of this device is still running; the user is told and no second one
    // starts.
    if (!exports_.start(device, options_.export_folder(), options_.debug_mode, std::move(heads))) {
      QMessageBox::information(&window_, QStringLiteral("TARNEL"),
                               utf8("Ya se está generando el Excel de " + device_name(*device) + "."));
    }
  } catch (const std::exception& e) {
    // No export folder, or no thread for the worker.
    log(std::string("Error generando Excel: ") + e.what());
    QMessageBox::critical(&window_, QStringLiteral("TARNEL"), utf8(std::string("Error generando Excel:\n") + e.what()));
  }
}

// Gathers the text piece by piece and also works with no device selected, in which case the
// device's lines are left out. Optional sources that were not set are skipped, and a code that
// cannot be read is shown as not available, so the box still opens.
void DeviceActions::show_information() {
  std::string codigo;
  try {
    codigo = telegram_.codigo_alta();
  } catch (const std::exception& e) {
    log(std::string("No se pudo leer el código de avisos: ") + e.what());
    codigo = "no disponible";
  }
  std::string texto = "Versión " + options_.version + "\nModo: " + options_.modo + "\n" + texto_codigo_avisos(codigo);
  if (options_.estado_registro) {
    for (const std::string& linea : options_.estado_registro()) {
      texto += "\nRegistro: " + linea;
    }
  }
  if (options_.estado_base_datos) {
    texto += "\nBase de datos: " + options_.estado_base_datos();
  }
  if (const auto device = window_.selected_device()) {
    texto += "\nDispositivo: " + device_name(*device);
    if (options_.alarmas) {
      for (const std::string& linea : options_.alarmas->lineas_estado(device->get_mac())) {
        texto += "\n" + linea;
      }
    }
  }
  // Separate from the block above, so the MQTT lines appear for a selected device even when there
  // is no alarm service.
  if (const auto device = window_.selected_device(); device && options_.lineas_mqtt) {
    for (const std::string& linea : options_.lineas_mqtt(device->get_mac())) {
      texto += "\n" + linea;
    }
  }
  QMessageBox::information(&window_, QStringLiteral("TARNEL"), utf8(texto));
}

}  // namespace tarnel
