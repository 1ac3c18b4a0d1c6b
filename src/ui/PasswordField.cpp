/*
 * Masks what is typed and keeps the stored password apart from the widget's text.
 */
#include "ui/PasswordField.h"

#include <utility>

namespace tarnel {

PasswordField::PasswordField() { setEchoMode(QLineEdit::Password); }

void PasswordField::set_stored(std::string stored) {
  stored_ = std::move(stored);
  setPlaceholderText(stored_.empty() ? QString() : QStringLiteral("(sin cambios)"));
}

// The text is not trimmed, so a single blank already replaces the stored password.
std::string PasswordField::value() const { return text().isEmpty() ? stored_ : text().toStdString(); }

}  // namespace tarnel
