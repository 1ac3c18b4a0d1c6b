/*
 * Turns a report's content into the bytes of a PDF in two phases. First Redactor measures each
 * block, wraps it as a Pieza (a height and a drawing closure) and hands it to Maqueta, which
 * settles its page and vertical position. Then escribir replays the pieces page by page on a
 * QPdfWriter and adds the footers, whose page total is known because the layout is finished by
 * then. Text must be drawn with the fonts and widths it was measured with, or it would no longer
 * fit its place.
 */
#include "informe/PdfInforme.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "foundations/folders.h"
#include "foundations/palette.h"
#include "foundations/time_texts.h"

namespace tarnel {

namespace {

// At 96 units to the inch a millimetre is 96 / 25.4, about 3.78 units: the A4 page measures about
// 794 by 1123 and the content is 658 wide.
constexpr double MM = PdfInforme::RESOLUCION / 25.4;
constexpr double ANCHO_PAGINA = 210 * MM;
constexpr double ALTO_PAGINA = 297 * MM;
constexpr double MARGEN_IZQUIERDO = 18 * MM;
constexpr double MARGEN_SUPERIOR = 16 * MM;
constexpr double ANCHO_CONTENIDO = ANCHO_PAGINA - 2 * MARGEN_IZQUIERDO;
// The content ends above the footer's band.
constexpr double FIN_CONTENIDO = ALTO_PAGINA - 22 * MM;
// The footer's text is centred on this height, 8 units to each side, with a rule 10 units above
// it. FIN_CONTENIDO lies 10 mm higher, about 38 units, so the content does not touch either.
constexpr double LINEA_PIE = ALTO_PAGINA - 12 * MM;
// Well under the 259 mm between the top margin and FIN_CONTENIDO, so a chart, which is not split,
// fits on an empty page.
constexpr double ALTO_GRAFICA = 92 * MM;
constexpr double ALTO_LOGO = 15 * MM;
// Padding inside table cells, and the space between blocks.
constexpr double RELLENO = 4;
constexpr double ESPACIO = 8;
// A heading needs this much room below it, or it goes to the next page with what it heads.
constexpr double RESERVA_SECCION = 70;

// The length goes along with the pointer, as a string_view need not end in a null character.
QColor color(std::string_view nombre) { return {QString::fromLatin1(nombre.data(), static_cast<int>(nombre.size()))}; }

QString qt(const std::string& texto) { return QString::fromStdString(texto); }

QFont fuente(int pixeles, QFont::Weight peso = QFont::Normal) {
  QFont f(QGuiApplication::font().family());
  f.setPixelSize(pixeles);
  f.setWeight(peso);
  // No ligatures: a search of the file, or its text copied, finds "fi" as two letters.
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

// Each instance reads the application's font family when it is built, so it cannot be a constant
// at namespace scope, which would be set up before the application exists.
struct Fuentes {
  QFont titulo = fuente(22, QFont::DemiBold);
  QFont dispositivo = fuente(16);
  QFont seccion = fuente(15, QFont::DemiBold);
  QFont texto = fuente(12);
  QFont etiqueta = fuente(12, QFont::DemiBold);
  QFont tabla = fuente(11);
  QFont tabla_cabecera = fuente(11, QFont::DemiBold);
  QFont pie = fuente(10);
};

// Height of a text wrapped to a width. An empty text still counts as one line, so that a row with
// an empty value keeps its height. The rectangle's 1e6 lets the text grow downwards freely, and
// the width is kept at 1 or more in case the padding uses up a narrow column.
double alto_texto(const QFont& f, double ancho, const QString& texto) {
  if (texto.isEmpty()) {
    return QFontMetricsF(f).height();
  }
  return QFontMetricsF(f).boundingRect(QRectF(0, 0, std::max(1.0, ancho), 1e6), Qt::TextWordWrap, texto).height();
}

// One thing drawn on a page: its height, and how to draw it with its top-left corner at a point.
struct Pieza {
  // Maqueta places the next piece by this number alone, so it has to cover what `dibujar` paints.
  double alto = 0;
  std::function<void(QPainter&, QPointF)> dibujar;
};

// Pieces placed down pages, a new page begun when the next one does not fit.
class Maqueta {
 public:
  // Starts with one empty page, so that paginas_.back() exists for the first piece.
  Maqueta() { paginas_.emplace_back(); }

  // Negative after a piece taller than a whole page, which sends the next one to a new page.
  double libre() const { return FIN_CONTENIDO - y_; }
  // Comparing doubles exactly works here: y_ is set to this very constant at the top of a page and
  // changes as soon as height or space is added.
  bool al_principio() const { return y_ == MARGEN_SUPERIOR; }
  void nueva_pagina() {
    paginas_.emplace_back();
    y_ = MARGEN_SUPERIOR;
  }
  // `espacio` above it (none at the top of a page); `reserva`: room it needs below itself.
  void poner(Pieza pieza, double espacio = 0, double reserva = 0) {
    const double antes = al_principio() ? 0 : espacio;
    // At the top of a page a piece is placed even when it is too tall: a new page would offer no
    // more room and leave this one blank.
    if (!al_principio() && antes + pieza.alto + reserva > libre()) {
      nueva_pagina();
    }
    // Asked again because a new page may just have begun, and there the space above is dropped.
    y_ += al_principio() ? 0 : antes;
    paginas_.back().push_back({y_, std::move(pieza)});
    y_ += paginas_.back().back().second.alto;
  }
  // Stops at the end of the content, so space is not carried over to the next page; the next piece
  // with any height then begins that page at its top.
  void espaciar(double espacio) { y_ = std::min(FIN_CONTENIDO, y_ + espacio); }

  const std::vector<std::vector<std::pair<double, Pieza>>>& paginas() const { return paginas_; }

 private:
  // One list for each page, of pieces in drawing order with the height on the page where each one
  // starts.
  std::vector<std::vector<std::pair<double, Pieza>>> paginas_;
  double y_ = MARGEN_SUPERIOR;
};

// Lays out one report and serves once, since maquetar moves the pages out. It refers to the
// content and the signatures without copying them, so both must outlive it.
class Redactor {
 public:
  Redactor(const ContenidoInforme& contenido, std::span<const FirmaInforme> firmas)
      : contenido_(contenido), firmas_(firmas) {}

  Maqueta maquetar() {
    cabecera();
    const auto& bloques = contenido_.bloques;
    for (std::size_t i = 0; i < bloques.size(); ++i) {
      // A heading goes with what follows it: a chart is placed whole.
      const bool antes_de_grafica = i + 1 < bloques.size() && bloques[i + 1].tipo == BloqueInforme::Tipo::grafica;
      if (bloques[i].tipo == BloqueInforme::Tipo::seccion) {
        // Asks for the chart's 348 units and the 8 above it, about 356, where other sections ask
        // for 70.
        seccion(bloques[i].texto, antes_de_grafica ? ALTO_GRAFICA + ESPACIO : RESERVA_SECCION);
      } else {
        bloque(bloques[i]);
      }
    }
    // The signatures come apart from the content's blocks but go through the same block code. An
    // unsigned report keeps the section and says so.
    bloque(BloqueInforme::seccion("Firmas"));
    if (firmas_.empty()) {
      bloque(BloqueInforme::parrafo("Sin firmas."));
    } else {
      std::vector<std::vector<std::string>> filas;
      for (const FirmaInforme& f : firmas_) {
        filas.push_back({f.nombre, timestamp_to_string(f.hora), f.significado, f.motivo});
      }
      // The numbers are shares of the width, not units: they add up to 10.8, so the name's 3
      // become about 183 of the 658 units.
      bloque(BloqueInforme::tabla({"Nombre", "Fecha y hora", "Significado", "Motivo"}, {3, 2.2, 1.6, 4},
                                  std::move(filas)));
    }
    // Moved because maqueta_ is a member: a plain return would copy all the pages with their
    // closures.
    return std::move(maqueta_);
  }

 private:
  // The logo has a fixed height of 15 mm and keeps its proportions, so one twice as wide as it is
  // high takes 30 mm. The title and the device's name wrap in what is left after a gap of 12
  // units. When the image cannot be loaded, its width and the gap are zero and the text gets the
  // full width.
  void cabecera() {
    const QString titulo = qt(contenido_.titulo);
    const QString nombre = qt(contenido_.dispositivo);
    const QImage logo(qt(path_text(resource_path("tarnel-logo.png"))));
    const double ancho_logo =
        logo.isNull() ? 0 : ALTO_LOGO * static_cast<double>(logo.width()) / std::max(1, logo.height());
    const double ancho_texto = ANCHO_CONTENIDO - ancho_logo - (logo.isNull() ? 0 : 12);
    const double alto_titulo = alto_texto(f_.titulo, ancho_texto, titulo);
    const double alto_nombre = alto_texto(f_.dispositivo, ancho_texto, nombre);
    const double alto = std::max(ALTO_LOGO, alto_titulo + 2 + alto_nombre);
    // A local copy for the closure: naming f_ inside it would capture `this`, and the Redactor, a
    // temporary in escribir, is gone by the time the pieces are drawn. The other methods copy
    // their fonts for the same reason.
    const Fuentes f = f_;
    maqueta_.poner({alto, [=](QPainter& p, QPointF o) {
                      p.setPen(color(palette::TEXT));
                      p.setFont(f.titulo);
                      p.drawText(QRectF(o.x(), o.y(), ancho_texto, alto_titulo), Qt::TextWordWrap, titulo);
                      p.setFont(f.dispositivo);
                      p.setPen(color(palette::MUTED));
                      p.drawText(QRectF(o.x(), o.y() + alto_titulo + 2, ancho_texto, alto_nombre), Qt::TextWordWrap,
                                 nombre);
                      if (!logo.isNull()) {
                        p.drawImage(QRectF(o.x() + ANCHO_CONTENIDO - ancho_logo, o.y(), ancho_logo, ALTO_LOGO), logo);
                      }
                    }});
    maqueta_.espaciar(ESPACIO);
    campos(contenido_.cabecera);
  }

  // A section that comes through here gets the usual reserve. maquetar deals with the content's
  // own sections itself, because only there can the block that follows be seen.
  void bloque(const BloqueInforme& b) {
    switch (b.tipo) {
      case BloqueInforme::Tipo::seccion:
        seccion(b.texto, RESERVA_SECCION);
        break;
      case BloqueInforme::Tipo::campos:
        campos(b.campos);
        break;
      case BloqueInforme::Tipo::tabla:
        tabla(b);
        break;
      case BloqueInforme::Tipo::parrafo:
        parrafo(b.texto);
        break;
      case BloqueInforme::Tipo::grafica:
        // A block of this type must carry its chart, as it is dereferenced here.
        grafica(*b.grafica);
        break;
    }
  }

  void seccion(const std::string& texto, double reserva) {
    const QString t = qt(texto);
    // The 5 extra units hold the rule, drawn 3 below the text and 2 above the piece's end.
    const double alto = alto_texto(f_.seccion, ANCHO_CONTENIDO, t) + 5;
    const QFont fuente = f_.seccion;
    maqueta_.poner({alto,
                    [=](QPainter& p, QPointF o) {
                      p.setFont(fuente);
                      p.setPen(color(palette::ACCENT_DARK));
                      p.drawText(QRectF(o.x(), o.y(), ANCHO_CONTENIDO, alto - 5), Qt::TextWordWrap, t);
                      p.setPen(QPen(color(palette::BORDER), 1.0));
                      p.drawLine(QPointF(o.x(), o.y() + alto - 2), QPointF(o.x() + ANCHO_CONTENIDO, o.y() + alto - 2));
                    }},
                   2 * ESPACIO + 6, reserva);
    maqueta_.espaciar(ESPACIO / 2);
  }

  void parrafo(const std::string& texto) {
    const QString t = qt(texto);
    const double alto = alto_texto(f_.texto, ANCHO_CONTENIDO, t);
    const QFont fuente = f_.texto;
    maqueta_.poner({alto,
                    [=](QPainter& p, QPointF o) {
                      p.setFont(fuente);
                      p.setPen(color(palette::TEXT));
                      p.drawText(QRectF(o.x(), o.y(), ANCHO_CONTENIDO, alto), Qt::TextWordWrap, t);
                    }},
                   ESPACIO / 2);
  }

  // Each pair is a piece of its own, so a long list can go on to the next page between two pairs
  // but not inside one. Label and value wrap side by side in 40 and 60 percent of the width, and
  // the taller one sets the height, with 3 units to separate it from the next pair.
  void campos(const CamposInforme& lista) {
    const double ancho_etiqueta = ANCHO_CONTENIDO * 0.40;
    const double ancho_valor = ANCHO_CONTENIDO - ancho_etiqueta;
    for (const auto& [etiqueta, valor] : lista) {
      const QString e = qt(etiqueta);
      const QString v = qt(valor);
      const double alto =
          std::max(alto_texto(f_.etiqueta, ancho_etiqueta - RELLENO, e), alto_texto(f_.texto, ancho_valor, v)) + 3;
      const Fuentes f = f_;
      maqueta_.poner({alto, [=](QPainter& p, QPointF o) {
                        p.setFont(f.etiqueta);
                        p.setPen(color(palette::MUTED));
                        p.drawText(QRectF(o.x(), o.y(), ancho_etiqueta - RELLENO, alto), Qt::TextWordWrap, e);
                        p.setFont(f.texto);
                        p.setPen(color(palette::TEXT));
                        p.drawText(QRectF(o.x() + ancho_etiqueta, o.y(), ancho_valor, alto), Qt::TextWordWrap, v);
                      }});
    }
  }

  // One row of a table: each cell wrapped in its column.
  Pieza fila(const std::vector<std::string>& celdas, const std::vector<double>& columnas, bool cabecera,
             bool sombreada) const {
    const QFont fuente = cabecera ? f_.tabla_cabecera : f_.tabla;
    std::vector<QString> textos;
    double alto = 0;
    // The columns lead, not the cells: a missing cell comes out blank and a surplus one is
    // dropped, so that an uneven row keeps to the grid.
    for (std::size_t i = 0; i < columnas.size(); ++i) {
      textos.push_back(i < celdas.size() ? qt(celdas[i]) : QString());
      alto = std::max(alto, alto_texto(fuente, columnas[i] - 2 * RELLENO, textos.back()));
    }
    alto += 2 * RELLENO;
    return {alto, [=](QPainter& p, QPointF o) {
              if (cabecera || sombreada) {
                p.fillRect(QRectF(o.x(), o.y(), ANCHO_CONTENIDO, alto),
                           color(cabecera ? palette::HEADING_BG : palette::SOFT));
              }
              p.setFont(fuente);
              p.setPen(color(palette::TEXT));
              double x = o.x();
              for (std::size_t i = 0; i < columnas.size(); ++i) {
                p.drawText(QRectF(x + RELLENO, o.y() + RELLENO, columnas[i] - 2 * RELLENO, alto - 2 * RELLENO),
                           Qt::TextWordWrap, textos[i]);
                x += columnas[i];
              }
              p.setPen(QPen(color(palette::BORDER), 0.75));
              p.drawLine(QPointF(o.x(), o.y() + alto), QPointF(o.x() + ANCHO_CONTENIDO, o.y() + alto));
            }};
  }

  // Scales the columns' shares to the content's width: shares of 1 and 3 give about 164 and 493
  // units. When they do not add up to more than zero, the columns are equally wide.
  void tabla(const BloqueInforme& b) {
    const double total = std::accumulate(b.anchos.begin(), b.anchos.end(), 0.0);
    std::vector<double> columnas;
    for (const double a : b.anchos) {
      columnas.push_back(total > 0 ? ANCHO_CONTENIDO * a / total : ANCHO_CONTENIDO / static_cast<double>(b.anchos.size()));
    }
    const Pieza cabecera = fila(b.cabecera, columnas, true, false);
    // The first row is built here just for its height, which the heading row reserves so as not to
    // be left alone at the foot of a page.
    const double primera = b.filas.empty() ? 0 : fila(b.filas.front(), columnas, false, false).alto;
    maqueta_.poner(cabecera, ESPACIO / 2, primera);
    for (std::size_t i = 0; i < b.filas.size(); ++i) {
      // Every second row is shaded, counted over the whole table, so the pattern does not start
      // again on a new page.
      Pieza f = fila(b.filas[i], columnas, false, i % 2 == 1);
      // Tested before poner does it, because poner would begin the new page without the heading
      // row.
      if (f.alto > maqueta_.libre()) {
        // Carried over: the next page starts with the heading row again.
        maqueta_.nueva_pagina();
        // Passed as a copy, since a longer table needs it again on later pages.
        maqueta_.poner(cabecera);
      }
      maqueta_.poner(std::move(f));
    }
  }

  void grafica(const GraficaInforme& g) {
    const QRectF area = PdfInforme::area_grafica();
    const ChartFonts fuentes = PdfInforme::fuentes_grafica();
    const ChartPainter pintor(fuentes);
    const double ancho_trazado = pintor.plot_width(area, g.sujeto.with_humidity);
    // The figure is worked out once, at layout time, with time lines chosen for the width of the
    // plot. The closure holds it by shared pointer, so copying the closure does not copy the
    // figure.
    auto figura = std::make_shared<ChartFigure>(make_chart_figure(
        g.sujeto, g.vista, g.serie, g.segundos_columna, ChartPainter::time_lines(ancho_trazado)));
    maqueta_.poner({area.height(),
                    [=](QPainter& p, QPointF o) {
                      pintor.paint(p, area.translated(o), *figura);
                      p.setPen(QPen(color(palette::BORDER), 1.0));
                      p.setBrush(Qt::NoBrush);
                      p.drawRect(area.translated(o));
                    }},
                   ESPACIO);
  }

  const ContenidoInforme& contenido_;
  std::span<const FirmaInforme> firmas_;
  const Fuentes f_;
  Maqueta maqueta_;
};

}  // namespace

// Set at the origin: grafica moves it to the point the layout gives the piece.
QRectF PdfInforme::area_grafica() { return {0, 0, ANCHO_CONTENIDO, ALTO_GRAFICA}; }

ChartFonts PdfInforme::fuentes_grafica() {
  ChartFonts f;
  f.text = fuente(11);
  f.title = fuente(13, QFont::DemiBold);
  return f;
}

// The layout is complete before the PDF is opened. Throws std::runtime_error when drawing cannot
// begin or end, or when no bytes come out.
PdfInforme::Resultado PdfInforme::escribir(const ContenidoInforme& contenido, std::span<const FirmaInforme> firmas,
                                           const QString& creador) {
  const Maqueta maqueta = Redactor(contenido, firmas).maquetar();
  const auto& paginas = maqueta.paginas();
  QByteArray bytes;
  {
    // This scope ends before the bytes are used: painter, writer and buffer are destroyed in that
    // order, so nothing is still to be written when the result is read.
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&salida);
    pdf.setResolution(RESOLUCION);
    // No margins here, because the layout's coordinates count from the corner of the paper and
    // already include them.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setTitle(qt(contenido.titulo + " · " + contenido.dispositivo + " · " + contenido.desde + " a " +
                    contenido.hasta));
    pdf.setCreator(creador);
    QPainter p;
    if (!p.begin(&pdf)) {
      throw std::runtime_error("No se pudo empezar a dibujar el PDF del informe");
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const Fuentes f;
    const QString pie = qt(contenido.titulo + " · " + contenido.dispositivo + " · " + contenido.desde + " a " +
                           contenido.hasta);
    const int total = static_cast<int>(paginas.size());
    for (int n = 0; n < total; ++n) {
      // Beginning to paint has opened the first page already; asking for it here too would leave a
      // blank one in front.
      if (n > 0) {
        pdf.newPage();
      }
      for (const auto& [y, pieza] : paginas[static_cast<std::size_t>(n)]) {
        // Pieces set pen, font and brush as they like; saving and restoring keeps that from
        // reaching the next piece or the footer.
        p.save();
        pieza.dibujar(p, QPointF(MARGEN_IZQUIERDO, y));
        p.restore();
      }
      p.setFont(f.pie);
      p.setPen(color(palette::MUTED));
      const QRectF banda(MARGEN_IZQUIERDO, LINEA_PIE - 8, ANCHO_CONTENIDO, 16);
      const QString numero = QStringLiteral("Página %1 de %2").arg(n + 1).arg(total);
      // The page number is measured first and the report's name gets the rest, less 12 units. A
      // name too long loses its middle, which keeps both the title at its start and the dates at
      // its end.
      const double ancho_numero = QFontMetricsF(f.pie).horizontalAdvance(numero) + 12;
      p.drawText(banda.adjusted(0, 0, -ancho_numero, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(f.pie).elidedText(pie, Qt::ElideMiddle, banda.width() - ancho_numero));
      p.drawText(banda, Qt::AlignRight | Qt::AlignVCenter, numero);
      p.setPen(QPen(color(palette::BORDER), 0.75));
      p.drawLine(QPointF(MARGEN_IZQUIERDO, LINEA_PIE - 10), QPointF(MARGEN_IZQUIERDO + ANCHO_CONTENIDO, LINEA_PIE - 10));
    }
    // Ended by hand because the destructor could not report a failure.
    if (!p.end()) {
      throw std::runtime_error("No se pudo terminar el PDF del informe");
    }
  }
  if (bytes.isEmpty()) {
    throw std::runtime_error("El PDF del informe quedó vacío");
  }
  return {bytes, static_cast<int>(paginas.size())};
}

}  // namespace tarnel
