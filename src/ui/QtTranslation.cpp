/*
 * Installs the translator only when its file was loaded, and takes it out under the same flag, so
 * the application holds no pointer to it after the object is gone.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace tarnel {

QtTranslation::QtTranslation(const QString& folder) {
  const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  const QLocale system = QLocale::system();
  const QLocale spanish = system.language() == QLocale::Spanish ? system : QLocale(QLocale::Spanish, QLocale::Spain);
  // "qtbase_es_MX.qm", else "qtbase_es.qm".
  loaded_ = translator_.load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"), where);
  if (loaded_) {
    QCoreApplication::installTranslator(&translator_);
  }
}

QtTranslation::~QtTranslation() {
  if (loaded_) {
    QCoreApplication::removeTranslator(&translator_);
  }
}

}  // namespace tarnel
