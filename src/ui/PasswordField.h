#pragma once
// The password of a settings dialog, whose stored value is never shown: left
// empty it keeps what is stored ("(sin cambios)" says so), typed into it
// replaces it.

#include <string>

#include <QLineEdit>

namespace tarnel {

class PasswordField : public QLineEdit {
 public:
  PasswordField();

  void set_stored(std::string stored);
  // What is typed, or the stored password while nothing is.
  std::string value() const;

 private:
  std::string stored_;
};

}  // namespace tarnel
