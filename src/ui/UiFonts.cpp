#include "ui/UiFonts.h"

#include <QFontDatabase>

namespace tarnel {

namespace {

constexpr char16_t kChromeMinimize = u'\uE921';
constexpr char16_t kEnDash = u'\u2013';

}  // namespace

UiFonts::UiFonts()
    : UiFonts(QFontDatabase::families(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family()) {}

UiFonts::UiFonts(const QStringList& families, const QString& default_family, const QString& fixed_family) {
  const auto has = [&families](const QString& family) { return families.contains(family, Qt::CaseInsensitive); };

  // Without Segoe UI, a family of similar width: wider ones (DejaVu Sans, a
  // common default) clip texts such as "-20.0 °C" in the threshold boxes.
  QString base = default_family;
  for (const auto* candidate : {"Segoe UI", "Selawik", "Noto Sans", "Liberation Sans", "Arial"}) {
    if (has(QString::fromLatin1(candidate))) {
      base = QString::fromLatin1(candidate);
      break;
    }
  }
  regular_ = {base, QFont::Normal};
  semibold_ = has(QStringLiteral("Segoe UI Semibold")) ? FontFace{QStringLiteral("Segoe UI Semibold"), QFont::Normal}
                                                       : FontFace{base, QFont::DemiBold};
  light_ = has(QStringLiteral("Segoe UI Light")) ? FontFace{QStringLiteral("Segoe UI Light"), QFont::Normal}
                                                 : FontFace{base, QFont::Light};
  mono_ = {has(QStringLiteral("Consolas")) ? QStringLiteral("Consolas") : fixed_family, QFont::Normal};

  // Windows 10 carries the same glyph in its older icon font.
  for (const auto* candidate : {"Segoe Fluent Icons", "Segoe MDL2 Assets"}) {
    if (has(QString::fromLatin1(candidate))) {
      icon_ = {QString::fromLatin1(candidate), QFont::Normal};
      minimize_glyph_ = QString(QChar(kChromeMinimize));
      has_icon_font_ = true;
      return;
    }
  }
  icon_ = regular_;
  minimize_glyph_ = QString(QChar(kEnDash));
}

QFont UiFonts::font(const FontFace& face, int point_size) {
  QFont f(face.family);
  f.setPointSize(point_size);
  f.setWeight(face.weight);
  return f;
}

}  // namespace tarnel
