#pragma once
// "Configurar correo": the mail server that alarms, the daily summary and the
// monthly reports go through. "Enviar correo de prueba" sends one message to
// the recipients with what the fields say and shows "Correo enviado a
// {destinatarios}" or the reason in red; "Guardar" refuses what reading the
// file would refuse, then writes "correo.json" (the password into the secret
// store). A file that could not be read is reported here and only replaced by
// Guardar.
//
// The test message goes out on a worker thread of its own; its answer comes
// back to the dialog through the event loop. Closing the dialog abandons it.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "foundations/thread_names.h"
#include "notify/AjustesCorreo.h"
#include "ui/PasswordField.h"
#include "ui/SettingsButtons.h"
#include "ui/SettingsForm.h"

namespace tarnel {

class CorreoDialog : public QDialog {
  Q_OBJECT

 public:
  // Without `informe_pdf` (no module makes the PDF report yet) the monthly
  // report's box is shown disabled, keeping what the file says.
  CorreoDialog(QWidget& owner, FicheroAjustesCorreo fichero, LogFn log, bool informe_pdf = false,
               double espera_prueba_s = 30.0);
  ~CorreoDialog() override;
  CorreoDialog(const CorreoDialog&) = delete;
  CorreoDialog& operator=(const CorreoDialog&) = delete;

  // Opens the dialog modally over the window; true when the settings were saved.
  static bool configure_correo(QWidget& owner, FicheroAjustesCorreo fichero, LogFn log, bool informe_pdf);

  // The settings the fields describe (the stored password when the field is left empty).
  AjustesCorreo ajustes() const;
  // Starts the test message; the answer shows when it is back (enviando() false again).
  void enviar_prueba();
  // False (the reason shown in red) when the settings are refused or the file could not be written.
  bool guardar();
  bool enviando() const { return prueba_.joinable() && !prueba_terminada_->load(); }

  QCheckBox& activado() { return activado_; }
  QLineEdit& servidor() { return servidor_; }
  QSpinBox& puerto() { return puerto_; }
  QComboBox& seguridad() { return seguridad_; }
  QLineEdit& ca() { return ca_; }
  QLineEdit& usuario() { return usuario_; }
  QLineEdit& contrasena() { return contrasena_; }
  QLineEdit& remitente() { return remitente_; }
  QLineEdit& destinatarios() { return destinatarios_; }
  QLineEdit& escalado() { return escalado_; }
  QLineEdit& resumen_diario() { return resumen_diario_; }
  QCheckBox& informe_mensual() { return informe_mensual_; }
  QLabel& resultado() { return form_.result(); }
  QPushButton& prueba_button() { return buttons_.test(); }
  QPushButton& save_button() { return buttons_.save(); }
  bool resultado_es_error() const { return form_.result_is_error(); }
  // The refusal shown beside the field of `clave` (its key in the file); empty when none.
  QString refusal(const std::string& clave) const { return form_.refusal(clave); }

 private:
  void terminar_prueba();

  FicheroAjustesCorreo fichero_;
  LogFn log_;
  double espera_prueba_s_;
  std::thread prueba_;
  std::shared_ptr<std::atomic<bool>> cancelar_prueba_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> prueba_terminada_ = std::make_shared<std::atomic<bool>>(true);
  QVBoxLayout layout_{this};
  QLabel heading_;
  SettingsForm form_;
  QCheckBox activado_;
  QLineEdit servidor_;
  QSpinBox puerto_;
  QComboBox seguridad_;
  QLineEdit ca_;
  QLineEdit usuario_;
  PasswordField contrasena_;
  QLineEdit remitente_;
  QLineEdit destinatarios_;
  QLineEdit escalado_;
  QLineEdit resumen_diario_;
  QCheckBox informe_mensual_;
  SettingsButtons buttons_;
};

}  // namespace tarnel
