#pragma once
// "Configurar MQTT": the broker that every reading is published to. "Probar
// conexión" connects once with what the fields say and shows "Conectado a
// {servidor}:{puerto}" or the error in red; "Guardar" writes "mqtt.json" (the
// password into the secret store), and the caller applies it at once. A
// setting that reading would refuse is shown beside its field and nothing is
// saved. A file that could not be read is reported here and only replaced by
// Guardar.
//
// The connection test runs on the user-interface thread, bounded by its
// time-out, as the Telegram wizard's requests do.

#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundations/thread_names.h"
#include "publish/AjustesMqtt.h"
#include "ui/PasswordField.h"
#include "ui/SettingsButtons.h"
#include "ui/SettingsForm.h"

namespace tarnel {

class MqttDialog : public QDialog {
  Q_OBJECT

 public:
  MqttDialog(QWidget& owner, FicheroAjustesMqtt fichero, LogFn log, int espera_prueba_ms = 5000);

  // Opens the dialog modally over the window; true when the settings were saved.
  static bool configure_mqtt(QWidget& owner, FicheroAjustesMqtt fichero, LogFn log);

  // The settings the fields describe (the stored password when the field is left empty).
  AjustesMqtt ajustes() const;
  void probar();
  // False when a setting was refused (the reason beside its field) or the
  // file could not be written (the reason in red below).
  bool guardar();
  // The CA file picker; the chosen file goes into the field.
  void elegir_ca();

  QCheckBox& activado() { return activado_; }
  QLineEdit& servidor() { return servidor_; }
  QSpinBox& puerto() { return puerto_; }
  QCheckBox& tls() { return tls_; }
  QLineEdit& ca() { return ca_; }
  QLineEdit& usuario() { return usuario_; }
  QLineEdit& contrasena() { return contrasena_; }
  QLineEdit& prefijo() { return prefijo_; }
  QLineEdit& instancia() { return instancia_; }
  QCheckBox& home_assistant() { return home_assistant_; }
  QLineEdit& discovery_prefijo() { return discovery_prefijo_; }
  QPushButton& ca_button() { return ca_button_; }
  // What is shown beside the field of that key ("servidor", "prefijo"...); empty when nothing.
  QString refusal(const std::string& clave) const { return form_.refusal(clave); }
  // Every field the user types or ticks into.
  std::vector<QWidget*> fields();
  QLabel& resultado() { return form_.result(); }
  QPushButton& probar_button() { return buttons_.test(); }
  QPushButton& save_button() { return buttons_.save(); }
  // True while the result shown is an error.
  bool resultado_es_error() const { return form_.result_is_error(); }

 private:

  FicheroAjustesMqtt fichero_;
  LogFn log_;
  int espera_prueba_ms_;
  QVBoxLayout layout_{this};
  QLabel heading_;
  SettingsForm form_;
  QCheckBox activado_;
  QLineEdit servidor_;
  QSpinBox puerto_;
  QCheckBox tls_;
  // Before the two widgets it holds, so that they go first.
  QWidget ca_row_;
  QHBoxLayout ca_layout_{&ca_row_};
  QLineEdit ca_;
  QPushButton ca_button_;
  QLineEdit usuario_;
  PasswordField contrasena_;
  QLineEdit prefijo_;
  QLineEdit instancia_;
  QCheckBox home_assistant_;
  QLineEdit discovery_prefijo_;
  SettingsButtons buttons_;
};

}  // namespace tarnel
