#include "ui/UiFonts.h"

#include <QFontDatabase>

namespace tarnel {

namespace {

constexpr char16_t kChromeMinimize = u'\uE921';
constexpr char16_t kEnDash = u'\u2013';

// Families to look at for a light face besides the window's own.
constexpr const char* kLightFamilies[] = {"Open Sans", "Noto Sans"};

QStringList families_with_a_light_face(const QStringList& families) {
  QStringList light;
  for (const QString& family : families) {
    for (const QString& style : QFontDatabase::styles(family)) {
      if (QFontDatabase::weight(family, style) == QFont::Light && !QFontDatabase::italic(family, style)) {
        light.push_back(family);
        break;
      }
    }
  }
  return light;
}

}  // namespace

UiFonts::UiFonts()
    : UiFonts(QFontDatabase::families(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
              families_with_a_light_face(QFontDatabase::families())) {}

UiFonts::UiFonts(const QStringList& families, const QString& default_family, const QString& fixed_family,
                 const QStringList& light_families) {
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
  // A light weight asked of a family without one comes out regular or, worse,
  // in another family's thin face: only a face that exists is asked for.
  const auto has_light = [&light_families](const QString& family) {
    return light_families.contains(family, Qt::CaseInsensitive);
  };
  light_ = regular_;
  if (has(QStringLiteral("Segoe UI Light"))) {
    light_ = {QStringLiteral("Segoe UI Light"), QFont::Normal};
  } else if (has_light(base)) {
    light_ = {base, QFont::Light};
  } else {
    for (const auto* candidate : kLightFamilies) {
      if (has_light(QString::fromLatin1(candidate))) {
        light_ = {QString::fromLatin1(candidate), QFont::Light};
        break;
      }
    }
  }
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

QFont UiFonts::application_font(const QFont& base) const {
  QFont f = base;
  f.setFamily(regular_.family);
  f.setWeight(regular_.weight);
  return f;
}

}  // namespace tarnel
