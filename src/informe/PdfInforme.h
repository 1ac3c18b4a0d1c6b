#pragma once
// Draws a report's content as an A4 portrait PDF with Qt Gui's QPdfWriter and
// QPainter: the logo and heading on the first page, then the content's blocks
// in order, sections kept with what follows them and long tables carried over
// with their heading row, the signatures last, and on every page a footer
// naming the report and "Página {n} de {m}". Text is laid out in the
// application's font family with sizes in pixels of a 96 dpi page (so that
// what is measured is what is drawn on any screen), and the fonts go into the
// file. Needs a QGuiApplication; any one thread at a time.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <span>

#include "chart/ChartPainter.h"
#include "informe/ContenidoInforme.h"

namespace tarnel {

class PdfInforme {
 public:
  // Page units per inch: the layout's pixels.
  static constexpr int RESOLUCION = 96;

  struct Resultado {
    QByteArray pdf;
    int paginas = 0;
  };

  // `creador`: the PDF's creator field ("Tarnel 2.3.1").
  static Resultado escribir(const ContenidoInforme& contenido, std::span<const FirmaInforme> firmas,
                            const QString& creador);

  // Where the chart goes on a page and the fonts it is drawn with: the content
  // reduces its series to the plot width these give.
  static QRectF area_grafica();
  static ChartFonts fuentes_grafica();
};

}  // namespace tarnel
