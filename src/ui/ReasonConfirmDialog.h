#pragma once
// A confirmation that also asks why: the question, a "Motivo" field and
// Aceptar / Cancelar. With the reason required (the audit view's setting
// `motivo_obligatorio`), Aceptar with an empty reason shows "Indica el
// motivo." in a box owned by the dialog, which stays open. The reason goes
// into the audit trail beside the action.

#include <string>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnel {

class ReasonConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  ReasonConfirmDialog(QWidget& owner, const QString& title, const QString& text, bool reason_required);

  // The reason as typed, without blanks at its ends.
  std::string reason() const;

  QLabel& text_label() { return text_; }
  QLineEdit& reason_field() { return reason_; }
  QPushButton& accept_button() { return accept_; }
  QPushButton& cancel_button() { return cancel_; }

 private:
  void accept_if_complete();

  const bool required_;
  QVBoxLayout layout_{this};
  QLabel text_;
  QLabel reason_label_;
  QLineEdit reason_;
  QHBoxLayout buttons_;
  QPushButton accept_;
  QPushButton cancel_;
};

// The refusal of an empty reason where one is required.
inline constexpr const char* TEXT_REASON_MISSING = "Indica el motivo.";

}  // namespace tarnel
