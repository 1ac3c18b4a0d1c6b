#pragma once
// Qt's own texts (standard buttons, field menus, dialogs) in Spanish, as the
// program's own texts are. The system's language is taken when it is a form
// of Spanish, Spanish of Spain otherwise. Installed for the object's life.

#include <QString>
#include <QTranslator>

namespace tarnel {

class QtTranslation {
 public:
  // Needs the application object. `folder`: where "qtbase_es.qm" lies;
  // default, Qt's translations folder.
  explicit QtTranslation(const QString& folder = {});
  ~QtTranslation();
  QtTranslation(const QtTranslation&) = delete;
  QtTranslation& operator=(const QtTranslation&) = delete;

  // False when no translation was found (Qt's texts then stay English).
  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

}  // namespace tarnel
