/*
 * Lays out audit rows as a paginated A4 landscape table and puts the result in place of the
 * destination file. A small layout class keeps a vertical cursor in device dots: the title block
 * goes first, each row moves the cursor down, and a row that does not fit closes the page with its
 * footer and opens another under a repeated heading. The last page gets its footer from a separate
 * closing call, which must come after the last row and before the painter ends.
 */
#include "ui/AuditPdf.h"

#include <array>
#include <stdexcept>

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// Matched by index alone with WIDTHS and with the order cells() returns, so a column is moved in
// all three or in none.
constexpr std::array<const char*, 6> HEADINGS = {"Fecha", "Usuario", "Acción", "Dispositivo", "Detalle", "Motivo"};
// Shares of the printable width, in the columns' order.
constexpr std::array<double, 6> WIDTHS = {0.12, 0.16, 0.10, 0.15, 0.33, 0.14};

std::array<QString, 6> cells(const FilaVistaAuditoria& row) {
  return {utf8(row.fecha),       utf8(row.usuario), utf8(row.accion),
          utf8(row.dispositivo), utf8(row.detalle), utf8(row.motivo)};
}

class Pages {
 public:
  Pages(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter) {
    // The painter must already be active: its viewport is the area inside the margins, in dots. An
    // A4 landscape page less 12 mm a side leaves 273 x 186 mm, about 3224 x 2197 dots at 300 dpi.
    const QRect area = painter_.viewport();
    width_ = area.width();
    height_ = area.height();
    body_font_.setPointSizeF(8);
    bold_font_ = body_font_;
    bold_font_.setBold(true);
    title_font_.setPointSizeF(14);
    title_font_.setBold(true);
    gap_ = QFontMetrics(body_font_, &writer_).height() / 3;
  }

  void title(const QString& text, const std::vector<std::string>& lines) {
    painter_.setFont(title_font_);
    y_ += paragraph(text, width_) + gap_;
    painter_.setFont(body_font_);
    for (const auto& line : lines) {
      y_ += paragraph(utf8(line), width_);
    }
    y_ += 2 * gap_;
    heading_row();
  }

  // The row is as tall as its tallest wrapped cell, so all cells are measured before any is drawn.
  void row(const std::array<QString, 6>& texts, bool bold = false) {
    painter_.setFont(bold ? bold_font_ : body_font_);
    int tallest = 0;
    for (std::size_t c = 0; c < texts.size(); ++c) {
      tallest = std::max(tallest, measure(texts[c], column_width(c)));
    }
    // Headings skip the page check: next_page() draws one through this same method and could
    // recurse. That heading also leaves the bold font set, so the body font is put back before the
    // cells are drawn.
    if (y_ + tallest > bottom() && !bold) {
      next_page();
      painter_.setFont(body_font_);
    }
    int x = 0;
    for (std::size_t c = 0; c < texts.size(); ++c) {
      painter_.drawText(QRect(x, y_, column_width(c) - gap_, tallest), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                        texts[c]);
      x += column_width(c);
    }
    y_ += tallest + gap_;
    painter_.drawLine(0, y_ - gap_ / 2, width_, y_ - gap_ / 2);
  }

  void finish() { footer(); }

 private:
  int column_width(std::size_t c) const { return static_cast<int>(WIDTHS[c] * width_); }
  int bottom() const { return height_ - 2 * QFontMetrics(body_font_, &writer_).height(); }
  // Wraps at the width row() draws with, column gap taken off; another width would give a height
  // that does not match the drawn text.
  int measure(const QString& text, int width) const {
    return painter_.boundingRect(QRect(0, 0, width - gap_, 1 << 20), Qt::TextWordWrap, text).height();
  }
  int paragraph(const QString& text, int width) {
    constexpr int flags = Qt::TextWordWrap | Qt::AlignLeft;
    const QRect r = painter_.boundingRect(QRect(0, y_, width, 1 << 20), flags, text);
    painter_.drawText(r, flags, text);
    return r.height();
  }
  void heading_row() {
    std::array<QString, 6> texts;
    for (std::size_t c = 0; c < texts.size(); ++c) {
      texts[c] = QString::fromUtf8(HEADINGS[c]);
    }
    row(texts, true);
  }
  void footer() {
    painter_.setFont(body_font_);
    painter_.drawText(QRect(0, bottom(), width_, height_ - bottom()), Qt::AlignRight | Qt::AlignBottom,
                      QStringLiteral("Página %1").arg(page_));
  }
  void next_page() {
    footer();
    writer_.newPage();
    ++page_;
    y_ = 0;
    heading_row();
  }

  QPdfWriter& writer_;
  QPainter& painter_;
  int width_ = 0;
  int height_ = 0;
  int y_ = 0;
  int gap_ = 0;
  int page_ = 1;
  QFont body_font_;
  QFont bold_font_;
  QFont title_font_;
};

}  // namespace

void write_audit_pdf(const std::filesystem::path& destination, const std::vector<std::string>& header_lines,
                     const std::vector<FilaVistaAuditoria>& rows) {
  FicheroTemporal temporary(destination);
  {
    QPdfWriter writer(QString::fromStdString(path_text(temporary.ruta())));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Registro de auditoría"));
    writer.setCreator(QStringLiteral("Tarnel"));
    QPainter painter;
    if (!painter.begin(&writer)) {
      throw std::runtime_error("No se pudo escribir «" + path_text(destination) + "»");
    }
    Pages pages(writer, painter);
    pages.title(QStringLiteral("Registro de auditoría"), header_lines);
    for (const auto& row : rows) {
      pages.row(cells(row));
    }
    pages.finish();
    if (!painter.end()) {
      throw std::runtime_error("No se pudo escribir «" + path_text(destination) + "»");
    }
  }
  // Reached only once the painter has ended without error and the inner scope has destroyed
  // painter and writer, so nothing still writes to the temporary file.
  temporary.confirmar();
}

}  // namespace tarnel
