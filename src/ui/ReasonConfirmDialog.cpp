/*
 * Asks for confirmation together with a reason and closes as accepted only through
 * accept_if_complete(). The caller runs the dialog and, once it is accepted, takes the text from
 * reason().
 */
#include "ui/ReasonConfirmDialog.h"

#include <QMessageBox>

#include "ui/style_names.h"

namespace tarnel {

ReasonConfirmDialog::ReasonConfirmDialog(QWidget& owner, const QString& title, const QString& text,
                                         bool reason_required)
    : QDialog(&owner),
      required_(reason_required),
      text_(text),
      reason_label_(reason_required ? QStringLiteral("Motivo (obligatorio)") : QStringLiteral("Motivo")),
      accept_(QStringLiteral("Aceptar")),
      cancel_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::ALARM_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(title);
  setModal(true);
  layout_.setContentsMargins(26, 22, 26, 20);
  layout_.setSpacing(8);
  text_.setWordWrap(true);
  layout_.addWidget(&text_);
  layout_.addSpacing(6);
  reason_label_.setObjectName(style_names::DIALOG_FIELD_LABEL);
  layout_.addWidget(&reason_label_);
  reason_.setObjectName(style_names::DIALOG_FIELD);
  reason_.setMinimumWidth(320);
  layout_.addWidget(&reason_);
  buttons_.setContentsMargins(0, 14, 0, 0);
  buttons_.setSpacing(8);
  // The stretch takes the spare width and pushes both buttons to the right, Aceptar before
  // Cancelar.
  buttons_.addStretch(1);
  accept_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  cancel_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  for (QPushButton* button : {&accept_, &cancel_}) {
    button->setFlat(true);
    buttons_.addWidget(button);
  }
  // What it confirms erases: a Return pressed out of habit keeps everything.
  cancel_.setDefault(true);
  layout_.addLayout(&buttons_);
  // Not connected straight to accept(), which would let an empty reason through when one is
  // required.
  connect(&accept_, &QPushButton::clicked, this, [this] { accept_if_complete(); });
  connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The user can type the reason at once, without clicking into the field.
  reason_.setFocus();
}

std::string ReasonConfirmDialog::reason() const { return reason_.text().trimmed().toStdString(); }

void ReasonConfirmDialog::accept_if_complete() {
  // reason() is trimmed, so "   " is refused like an empty field. When no reason is required, an
  // empty one is accepted.
  if (required_ && reason().empty()) {
    // Blocks until the box is closed; the focus then goes back to the field.
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(TEXT_REASON_MISSING));
    reason_.setFocus();
    return;
  }
  accept();
}

}  // namespace tarnel
