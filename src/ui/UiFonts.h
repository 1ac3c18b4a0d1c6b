#pragma once
// The window's font families, resolved once against what the system has. The
// Segoe families are the design; where one is missing the first installed
// of Selawik, Noto Sans, Liberation Sans and Arial (metrics close to Segoe
// UI), else the application's default sans family, stands in at the same
// size, with the weight that the missing family carried in its name. The
// light face of the big values needs a real light face: the window's family
// when it has one, else Open Sans or Noto Sans Light, else the regular face.

#include <QFont>
#include <QString>
#include <QStringList>

namespace tarnel {

struct FontFace {
  QString family;
  QFont::Weight weight = QFont::Normal;
};

class UiFonts {
 public:
  // Resolves against the font database of the running application.
  UiFonts();
  // Resolves against the given families; default_family and fixed_family are
  // the application's general and fixed-pitch families; light_families are
  // those of `families` that have a light (300) face.
  UiFonts(const QStringList& families, const QString& default_family, const QString& fixed_family,
          const QStringList& light_families = {});

  const FontFace& regular() const { return regular_; }
  const FontFace& semibold() const { return semibold_; }
  const FontFace& light() const { return light_; }
  const FontFace& mono() const { return mono_; }
  // The family of the minimise glyph and the glyph itself: an icon-font glyph
  // when an icon font is installed, else a plain dash in the regular family.
  const FontFace& icon() const { return icon_; }
  const QString& minimize_glyph() const { return minimize_glyph_; }
  bool has_icon_font() const { return has_icon_font_; }

  static QFont font(const FontFace& face, int point_size);
  // `base` in the window's regular family: the application's font, so that
  // boxes, dialogs and field menus match the window.
  QFont application_font(const QFont& base) const;

 private:
  FontFace regular_;
  FontFace semibold_;
  FontFace light_;
  FontFace mono_;
  FontFace icon_;
  QString minimize_glyph_;
  bool has_icon_font_ = false;
};

}  // namespace tarnel
