/*
 * Fills a modal form from the MQTT settings file and turns the fields back into settings to test
 * or save. The constructor lays out the rows, reads the file and only then connects the buttons.
 * Testing and saving both start from ajustes() and validar_ajustes(), so they work on the same
 * values and refuse the same ones; only guardar() writes. Failures of reading, testing and writing
 * arrive as exceptions and end as text in the form.
 */
#include "ui/MqttDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <exception>
#include <string>
#include <utility>

#include "foundations/folders.h"
#include "publish/ClienteMqtt.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }
// Blanks at the ends are dropped, so a field holding only spaces counts as empty.
std::string texto(const QLineEdit& campo) { return campo.text().trimmed().toStdString(); }

}  // namespace

MqttDialog::MqttDialog(QWidget& owner, FicheroAjustesMqtt fichero, LogFn log, int espera_prueba_ms)
    : QDialog(&owner),
      fichero_(std::move(fichero)),
      log_(log ? std::move(log) : LogFn([](const std::string&) {})),
      espera_prueba_ms_(espera_prueba_ms),
      heading_(QStringLiteral("Servidor MQTT")),
      form_(*this, style_names::MQTT_RESULT),
      activado_(QStringLiteral("Publicar las lecturas en el servidor")),
      tls_(QStringLiteral("Conexión segura (TLS)")),
      ca_button_(QStringLiteral("Elegir…")),
      home_assistant_(QStringLiteral("Descubrimiento de Home Assistant")),
      buttons_(QStringLiteral("Probar conexión"), style_names::DIALOG_BUTTON, false) {
  setObjectName(style_names::MQTT_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Configurar MQTT"));
  setModal(true);

  // Must come before setValue(): a spin box starts with the range 0 to 99, so a port such as 8883
  // would be cut to 99.
  puerto_.setRange(PUERTO_MINIMO, PUERTO_MAXIMO);
  for (QCheckBox* casilla : {&activado_, &tls_, &home_assistant_}) {
    casilla->setObjectName(style_names::DIALOG_FIELD);
  }
  ca_layout_.setContentsMargins(0, 0, 0, 0);
  ca_layout_.setSpacing(6);
  ca_layout_.addWidget(&ca_, 1);
  ca_layout_.addWidget(&ca_button_);
  ca_button_.setObjectName(style_names::DIALOG_BUTTON);
  // Buttons in a dialog are auto-default unless told otherwise, and Return could then open the
  // file picker.
  ca_button_.setAutoDefault(false);

  form_.layout().addRow(&activado_);
  form_.row("Servidor", servidor_, "servidor");
  form_.row("Puerto", puerto_, "puerto");
  form_.layout().addRow(&tls_);
  form_.row("Fichero CA (vacío: los del sistema)", ca_row_);
  ca_.setObjectName(style_names::DIALOG_FIELD);
  form_.row("Usuario", usuario_);
  form_.row("Contraseña", contrasena_);
  form_.row("Prefijo de los temas", prefijo_, "prefijo");
  form_.row("Instancia", instancia_, "instancia");
  form_.layout().addRow(&home_assistant_);
  form_.row("Prefijo de descubrimiento", discovery_prefijo_, "discovery_prefijo");
  form_.place_in(layout_, heading_);
  buttons_.place_in(layout_);

  AjustesMqtt leidos;
  // Lasts only if leer() throws: the assignment below then does not happen, and the fields show
  // the default settings with this name as the instance.
  leidos.instancia = nombre_equipo();
  try {
    leidos = fichero_.leer(log_);
  } catch (const std::exception& e) {
    form_.show_unreadable(e);
  }
  activado_.setChecked(leidos.activado);
  servidor_.setText(utf8(leidos.servidor));
  puerto_.setValue(leidos.puerto);
  tls_.setChecked(leidos.tls);
  ca_.setText(utf8(leidos.ca));
  usuario_.setText(utf8(leidos.usuario));
  // Handed over as the stored value, not as text, so the field stays empty and shows its
  // placeholder.
  contrasena_.set_stored(leidos.contrasena);
  prefijo_.setText(utf8(leidos.prefijo));
  instancia_.setText(utf8(leidos.instancia));
  home_assistant_.setChecked(leidos.home_assistant);
  discovery_prefijo_.setText(utf8(leidos.discovery_prefijo));

  connect(&ca_button_, &QPushButton::clicked, this, [this] { elegir_ca(); });
  buttons_.connect_to(*this, [this] { probar(); }, [this] { return guardar(); });
}

bool MqttDialog::configure_mqtt(QWidget& owner, FicheroAjustesMqtt fichero, LogFn log) {
  // Uses the default wait of 5000 ms for the connection test.
  MqttDialog dialog(owner, std::move(fichero), std::move(log));
  return dialog.exec() == QDialog::Accepted;
}

// The text fields are trimmed but the password is taken as typed, since blanks at its ends may
// belong to it.
AjustesMqtt MqttDialog::ajustes() const {
  AjustesMqtt a;
  a.activado = activado_.isChecked();
  a.servidor = texto(servidor_);
  a.puerto = puerto_.value();
  a.tls = tls_.isChecked();
  a.ca = texto(ca_);
  a.usuario = texto(usuario_);
  a.contrasena = contrasena_.value();
  a.prefijo = texto(prefijo_);
  a.instancia = texto(instancia_);
  a.home_assistant = home_assistant_.isChecked();
  a.discovery_prefijo = texto(discovery_prefijo_);
  return a;
}

std::vector<QWidget*> MqttDialog::fields() {
  return {&activado_, &servidor_, &puerto_, &tls_,      &ca_,            &usuario_,
          &contrasena_, &prefijo_, &instancia_, &home_assistant_, &discovery_prefijo_};
}

void MqttDialog::probar() {
  const AjustesMqtt a = ajustes();
  // False means a setting was refused. The result of an earlier test is then cleared, as it does
  // not speak for the values now in the fields.
  if (!form_.show_refusal(validar_ajustes(a))) {
    form_.result().clear();
    return;
  }
  try {
    // Returns the text to show on success; a failed connection comes as an exception and is shown
    // as an error.
    form_.show_result(probar_conexion(a, espera_prueba_ms_), false);
  } catch (const std::exception& e) {
    form_.show_result(e.what(), true);
  }
}

bool MqttDialog::guardar() {
  const AjustesMqtt a = ajustes();
  if (!form_.show_refusal(validar_ajustes(a))) {
    return false;
  }
  try {
    fichero_.escribir(a);
  } catch (const std::exception& e) {
    form_.show_result(e.what(), true);
    // The dialog's fields keep what was typed, so the user can try again after a failed write.
    return false;
  }
  // Reached only once the file is written; the log gets its path and none of the settings.
  log_("Ajustes MQTT guardados en " + path_text(fichero_.ruta()));
  return true;
}

void MqttDialog::elegir_ca() {
  // With "/etc/ssl/ca.pem" in the field the picker opens in "/etc/ssl" with that file selected;
  // with an empty field Qt chooses the folder.
  const QString actual = ca_.text().trimmed();
  QFileDialog picker(this, QStringLiteral("Fichero CA"),
                     actual.isEmpty() ? QString() : QFileInfo(actual).absolutePath(),
                     QStringLiteral("Certificados PEM (*.pem *.crt *.cer);;Todos los ficheros (*)"));
  picker.setFileMode(QFileDialog::ExistingFile);
  picker.setAcceptMode(QFileDialog::AcceptOpen);
  if (!actual.isEmpty()) {
    picker.selectFile(actual);
  }
  // Cancelling leaves the field as it was.
  if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty()) {
    ca_.setText(picker.selectedFiles().front());
  }
}

}  // namespace tarnel
