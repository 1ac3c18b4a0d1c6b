#pragma once
// "Configurar MQTT": the broker that every reading is published to. "Probar"
// connects once with what the fields say and shows "Conectado a
// {servidor}:{puerto}" or the error in red; "Guardar" writes "mqtt.json" (the
// password into the secret store), which takes effect at the next start. A
// file that could not be read is reported here and only replaced by Guardar.
//
// The connection test runs on the user-interface thread, bounded by its
// time-out, as the Telegram wizard's requests do.

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundations/thread_names.h"
#include "publish/AjustesMqtt.h"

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
  // False (the reason shown in red) when the file could not be written.
  bool guardar();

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
  QLabel& resultado() { return resultado_; }
  QPushButton& probar_button() { return probar_button_; }
  QPushButton& save_button() { return save_button_; }
  // True while the result shown is an error.
  bool resultado_es_error() const;

 private:
  void mostrar(const std::string& texto, bool error);

  FicheroAjustesMqtt fichero_;
  LogFn log_;
  int espera_prueba_ms_;
  std::string contrasena_guardada_;
  QVBoxLayout layout_{this};
  QLabel heading_;
  QFormLayout form_;
  QCheckBox activado_;
  QLineEdit servidor_;
  QSpinBox puerto_;
  QCheckBox tls_;
  QLineEdit ca_;
  QLineEdit usuario_;
  QLineEdit contrasena_;
  QLineEdit prefijo_;
  QLineEdit instancia_;
  QCheckBox home_assistant_;
  QLabel resultado_;
  QHBoxLayout buttons_;
  QPushButton probar_button_;
  QPushButton save_button_;
  QPushButton cancel_button_;
};

}  // namespace tarnel
