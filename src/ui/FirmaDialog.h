#pragma once
// "Firmar informe…": signs a report that Tarnel wrote, unchanged. It says what
// the file is ("Informe sin cambios desde …", or that it is unknown or
// changed, and then nothing can be signed), and asks for the signer's name,
// the signing password (twice for a signer's first one, which it sets), the
// meaning and the reason. "Firmar" signs on a worker thread of its own and
// shows "Informe firmado guardado en {ruta}", or the refusal in red (a wrong
// password with the attempts left, a lock with its end).

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "foundations/thread_names.h"

namespace tarnel {

class ServicioInformes;

class FirmaDialog : public QDialog {
  Q_OBJECT

 public:
  // `firmante`: the name the field starts with (the account's).
  FirmaDialog(QWidget& owner, const ServicioInformes& informes, std::filesystem::path fichero,
              const std::string& firmante, LogFn log = {});
  ~FirmaDialog() override;
  FirmaDialog(const FirmaDialog&) = delete;
  FirmaDialog& operator=(const FirmaDialog&) = delete;

  // Starts the signature; the result shows when it is done (working() false again).
  void sign();
  bool working() const { return worker_.joinable() && !done_->load(); }
  // The signed file written, if any.
  const std::optional<std::filesystem::path>& written() const { return written_; }
  // The name is of a signer without a password yet: it is asked twice.
  bool new_signer() const { return new_signer_; }

  QLabel& file_state() { return file_state_; }
  QLineEdit& name() { return name_; }
  QLineEdit& password() { return password_; }
  QLineEdit& repeat() { return repeat_; }
  QComboBox& meaning() { return meaning_; }
  QLineEdit& reason() { return reason_; }
  QLabel& result() { return result_; }
  QPushButton& sign_button() { return sign_button_; }
  QPushButton& cancel_button() { return cancel_button_; }
  bool result_is_error() const;

 private:
  void show_result(const QString& text, bool error);
  void check_signer();
  void finish_worker();

  const ServicioInformes& informes_;
  const std::filesystem::path fichero_;
  const LogFn log_;
  bool known_file_ = false;
  bool new_signer_ = false;
  QVBoxLayout layout_{this};
  QLabel heading_;
  QLabel file_state_;
  QFormLayout form_;
  QLineEdit name_;
  QLineEdit password_;
  QLabel repeat_label_;
  QLineEdit repeat_;
  QComboBox meaning_;
  QLineEdit reason_;
  QLabel result_;
  QHBoxLayout buttons_;
  QPushButton sign_button_;
  QPushButton cancel_button_;
  std::optional<std::filesystem::path> written_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(true);
  std::thread worker_;
};

}  // namespace tarnel
