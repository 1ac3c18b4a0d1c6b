// The history chart offscreen over a real store: what its series hold for a
// record with a hole and a spike, the range buttons, zoom, pan and reset, the
// humidity axis, thresholds, tooltips, the saved image, and where the window
// shows it (the "Gráfica" tab, "Ver gráfica").

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include "ModalDriver.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "support/ScopedEnv.h"
#include "support/muestras.h"
#include "ui/chart/ChartDialog.h"
#include "ui/chart/HistoryChart.h"
#include "ui/palette.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using test::mac_n;
using test::muestra;

constexpr std::int64_t T = 1742216400;  // 17/03/2025 14:00:00 local
// Seconds between two samples, so a day takes 86400 / 300 = 288 steps and, with both ends, 289
// samples.
constexpr std::int64_t kInterval = 300;
constexpr std::int64_t kDay = 86400;

class HistoryChartTest : public test::WindowTest {
 protected:
  // Samples every five minutes from T - span up to T, 20 °C and 50 % unless `edit` says otherwise.
  void record(const MapaStore::DispositivoPtr& device, std::int64_t span,
              const std::function<void(std::int64_t, DatoT&)>& edit = {}) {
    // The chart reads the same tree, so changes to it are made under the store's lock.
    const auto lock = store.bloquear();
    // The + 1 counts both ends. The spans used here are multiples of the interval, so the last
    // position falls exactly on T.
    const std::int64_t count = span / kInterval + 1;
    for (std::int64_t p = 0; p < count; ++p) {
      // The raw values are 2560 / 128 = 20 °C and 5000 / 100 = 50 %. edit may change or replace
      // the sample, but its position p stays the same.
      DatoT d = muestra(2560, T - span + p * kInterval, true, 5000);
      if (edit) {
        edit(p, d);
      }
      device->datos_tree.agregar_dato(d, p);
    }
  }

  std::unique_ptr<HistoryChart> shown_chart(const Mac& mac) {
    auto chart = std::make_unique<HistoryChart>(store);
    // Sized before it is shown so that the plot has a known width; the limit on points and the
    // mouse positions in the tests depend on it.
    chart->resize(900, 500);
    chart->show();
    chart->show_device(mac);
    return chart;
  }

  static std::int64_t axis_span(const HistoryChart& chart) {
    return chart.time_axis().min().secsTo(chart.time_axis().max());
  }
  // Joins the runs in their order, so the last point is the newest one and a check can cover the
  // whole curve regardless of holes.
  static std::vector<QPointF> points(const std::vector<const QLineSeries*>& runs) {
    std::vector<QPointF> all;
    for (const QLineSeries* run : runs) {
      const auto list = run->points();
      all.insert(all.end(), list.begin(), list.end());
    }
    return all;
  }
};

TEST_F(HistoryChartTest, AHoleBreaksTheLineAndASpikeIsKept) {
  const auto device = add_device(1, "Cámara");
  // Thirty days; positions 2000 to 2999 never downloaded; one sample at 41.5 °C.
  record(device, 30 * kDay, [](std::int64_t p, DatoT& d) {
    // 41 * 128 + 64 = 5312 raw, which is 41.5 °C. It is a single sample among thousands at 20 °C,
    // just what a careless reduction would drop.
    if (p == 5000) {
      d = muestra(41 * 128 + 64, d.timestamp, true, 5000);
    }
  });
  {
    const auto lock = store.bloquear();
    // The hole is made by copying all samples but 1000 into a new tree and putting that in place
    // of the old one. Returning true keeps for_each going to the end.
    DatosTree holed;
    device->datos_tree.tree().for_each([&holed](std::int64_t p, const DatoT& d) {
      if (p < 2000 || p >= 3000) {
        holed.agregar_dato(d, p);
      }
      return true;
    });
    device->datos_tree = std::move(holed);
  }
  auto chart = shown_chart(device->get_mac());
  chart->set_range(ChartRange::todo);

  const auto runs = chart->temperature_runs();
  ASSERT_EQ(runs.size(), 2U);
  // Position 1999 is the last sample before the hole and 3000 the first after it. The series use
  // milliseconds on the x axis, hence the factor 1000.
  const qreal hole_from = static_cast<qreal>(T - 30 * kDay + 1999 * kInterval) * 1000;
  const qreal hole_to = static_cast<qreal>(T - 30 * kDay + 3000 * kInterval) * 1000;
  for (const QLineSeries* run : runs) {
    const auto list = run->points();
    ASSERT_FALSE(list.isEmpty());
    // Each run has to end before the hole or start after it; a run doing neither would draw a line
    // across time with no data.
    const bool before = list.back().x() <= hole_from;
    const bool after = list.front().x() >= hole_to;
    EXPECT_TRUE(before || after) << "a run spans the hole";
  }
  const auto all = points(runs);
  // The 7641 samples left are more than the plot can hold at two points per column, so they are
  // reduced; the exact 41.5 shows that the peak is kept and not averaged away.
  const auto highest = std::max_element(all.begin(), all.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
  EXPECT_DOUBLE_EQ(highest->y(), 41.5);
  // At most two points per pixel column of the plot.
  EXPECT_LE(all.size(), 2 * static_cast<std::size_t>(chart->chart().plotArea().width() + 2));
}

TEST_F(HistoryChartTest, RangeButtonsSetTheSpanWithTheNewestSampleAtTheRight) {
  const auto device = add_device(1, "Cámara");
  record(device, 60 * kDay);
  auto chart = shown_chart(device->get_mac());
  struct Case {
    ChartRange range;
    std::int64_t span;
  };
  // The day comes last so that the check after the loop finds its button down and the other three
  // released.
  for (const Case c : {Case{ChartRange::semana, 7 * kDay}, Case{ChartRange::mes, 30 * kDay},
                       Case{ChartRange::todo, 60 * kDay}, Case{ChartRange::dia, kDay}}) {
    chart->range_button(c.range).click();
    EXPECT_EQ(chart->range(), c.range);
    EXPECT_TRUE(chart->range_button(c.range).isChecked());
    EXPECT_EQ(axis_span(*chart), c.span) << chart_range_label(c.range);
    // The right edge stays on the newest sample whichever span is chosen; only the left edge
    // moves.
    EXPECT_EQ(chart->time_axis().max().toSecsSinceEpoch(), T);
  }
  for (const ChartRange other : {ChartRange::semana, ChartRange::mes, ChartRange::todo}) {
    EXPECT_FALSE(chart->range_button(other).isChecked());
  }
}

TEST_F(HistoryChartTest, WheelZoomsDragPansAndDoubleClickResets) {
  const auto device = add_device(1, "Cámara");
  record(device, 10 * kDay);
  auto chart = shown_chart(device->get_mac());
  chart->set_range(ChartRange::semana);
  ChartCanvas& canvas = chart->canvas();
  const QRectF plot = chart->chart().plotArea();
  const QPointF middle = plot.center();
  // The time under the pointer before zooming, compared below with the time at the same pixel
  // afterwards.
  const std::int64_t at = chart->time_at(middle.x());

  // An angle delta of 120 is one notch of an ordinary wheel, here away from the user, which zooms
  // in.
  QWheelEvent wheel(middle, canvas.mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent to the viewport, since that is the widget of the canvas that receives mouse and wheel
  // events.
  QApplication::sendEvent(canvas.viewport(), &wheel);
  // One notch keeps 0.8 of the span: 604800 s become 483840 s. Two seconds are allowed for
  // rounding.
  EXPECT_NEAR(static_cast<double>(axis_span(*chart)), 0.8 * 7 * kDay, 2.0);
  // The time under the pointer stays under it.
  EXPECT_NEAR(static_cast<double>(chart->time_at(middle.x())), static_cast<double>(at), 600.0);

  const std::int64_t before = chart->time_axis().max().toSecsSinceEpoch();
  QTest::mousePress(canvas.viewport(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
  QTest::mouseMove(canvas.viewport(), middle.toPoint() + QPoint(100, 0));
  QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, Qt::NoModifier, middle.toPoint() + QPoint(100, 0));
  // Dragged right: earlier times come into view.
  EXPECT_LT(chart->time_axis().max().toSecsSinceEpoch(), before);

  QTest::mouseDClick(canvas.viewport(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
  // The reset returns to the chosen range, a week, with the newest sample at the right again,
  // undoing both the zoom and the drag.
  EXPECT_EQ(axis_span(*chart), 7 * kDay);
  EXPECT_EQ(chart->time_axis().max().toSecsSinceEpoch(), T);
}

TEST_F(HistoryChartTest, HumidityAxisOnlyForATemperatureAndHumidityLogger) {
  const auto both = add_device(1, "Cámara", TIPO_DISPOSITIVO_TEMP_HUM);
  const auto temperature = add_device(2, "Congelador", TIPO_DISPOSITIVO_TEMPERATURA);
  record(both, kDay);
  record(temperature, kDay);
  auto chart = shown_chart(both->get_mac());
  ASSERT_NE(chart->humidity_axis(), nullptr);
  EXPECT_EQ(chart->humidity_axis()->min(), 0.0);
  EXPECT_EQ(chart->humidity_axis()->max(), 100.0);
  EXPECT_TRUE(chart->humidity_axis()->alignment() == Qt::AlignRight);
  EXPECT_EQ(chart->humidity_runs().size(), 1U);

  // The same chart changes device, so the axis and the humidity series of the previous one must be
  // removed, not just left empty.
  chart->show_device(temperature->get_mac());
  EXPECT_EQ(chart->humidity_axis(), nullptr);
  EXPECT_TRUE(chart->humidity_runs().empty());
  EXPECT_EQ(chart->temperature_runs().size(), 1U);

  // Going back shows that the axis can be created again after it was removed.
  chart->show_device(both->get_mac());
  EXPECT_NE(chart->humidity_axis(), nullptr);
}

TEST_F(HistoryChartTest, ThresholdsExcursionsAndDiagnosticMarks) {
  const auto device = add_device(1, "Cámara");
  {
    const auto lock = store.bloquear();
    device->configuracion.umbral_alarma_temp_alta = 1024;  // 8 °C
    device->configuracion.umbral_alarma_temp_baja = 256;  // 2 °C
  }
  record(device, kDay, [](std::int64_t p, DatoT& d) {
    // Ten samples at 9 °C pass the high threshold of 8 °C and make one excursion. Position 200
    // holds a diagnostic code, and the rest stay at 5 °C, between the thresholds.
    if (p >= 100 && p < 110) {
      d.temperatura = 9 * 128;
    } else if (p == 200) {
      d.temperatura = 32757;
    } else {
      d.temperatura = 5 * 128;
    }
  });
  auto chart = shown_chart(device->get_mac());
  const auto high = chart->high_threshold_line().points();
  // Two points, one for each end of a level line; asserted because both are indexed next.
  ASSERT_EQ(high.size(), 2);
  EXPECT_EQ(high[0].y(), 8.0);
  EXPECT_EQ(high[1].y(), 8.0);
  EXPECT_EQ(chart->high_threshold_line().pen().style(), Qt::DashLine);
  EXPECT_EQ(chart->high_threshold_line().pen().color(), palette::to_qcolor(palette::RED));
  EXPECT_EQ(chart->low_threshold_line().points().front().y(), 2.0);
  EXPECT_EQ(chart->low_threshold_line().pen().color(), palette::to_qcolor(palette::BLUE));

  // One high excursion shaded (four corners), none low.
  EXPECT_EQ(chart->high_excursions().upperSeries()->count(), 4);
  EXPECT_EQ(chart->low_excursions().upperSeries()->count(), 0);

  // The diagnostic code is a mark at the bottom of the axis, not a temperature.
  ASSERT_EQ(chart->diagnostic_marks().count(), 1);
  EXPECT_EQ(chart->diagnostic_marks().at(0).y(), chart->temperature_axis().min());
  // Read as a temperature, 32757 would be about 255.9 °C; with real samples of at most 9 °C, a
  // limit of 10 catches it if it slips into the curve.
  for (const QPointF& p : points(chart->temperature_runs())) {
    EXPECT_LT(p.y(), 10.0);
  }
}

TEST_F(HistoryChartTest, TooltipShowsTheNearestSampleInThePanelsTexts) {
  const auto device = add_device(1, "Cámara");
  record(device, kDay, [](std::int64_t p, DatoT& d) {
    if (d.timestamp == T) {
      d = muestra(2900, T, true, 4567);
    }
    (void)p;
  });
  auto chart = shown_chart(device->get_mac());
  // T - 100 is 100 s from the sample at T and 200 s from the one before, so T is shown. 2900 / 128
  // = 22.656 appears as 22.65, cut and not rounded.
  EXPECT_EQ(chart->tooltip_text(T - 100, 600).toStdString(), "17/03/2025 14:00:00\n22.65ºC\n45.67%");
  // Now the sample at T - 300 is nearer, 100 s against 200 s. The second argument is how far a
  // sample may be: a day past T nothing lies within 600 s and the text is empty.
  EXPECT_EQ(chart->tooltip_text(T - 200, 600).toStdString(), "17/03/2025 13:55:00\n20.0ºC\n50.0%");
  EXPECT_TRUE(chart->tooltip_text(T + kDay, 600).isEmpty());

  const auto temperature = add_device(2, "Congelador", TIPO_DISPOSITIVO_TEMPERATURA);
  record(temperature, 3600);
  chart->show_device(temperature->get_mac());
  // The samples of this device carry a humidity value too, but its type does not measure it, so
  // the line is left out.
  EXPECT_EQ(chart->tooltip_text(T, 600).toStdString(), "17/03/2025 14:00:00\n20.0ºC");
}

TEST_F(HistoryChartTest, FollowsNewSamplesAndAnEmptyDevice) {
  const auto device = add_device(1, "Cámara");
  auto chart = shown_chart(device->get_mac());
  EXPECT_TRUE(chart->temperature_runs().empty());
  EXPECT_EQ(chart->chart().title(), QStringLiteral("Sin muestras"));

  record(device, 3 * kDay);
  chart->refresh();
  // Counted after the first full load, so that the final comparison covers only the three samples
  // added one at a time.
  const std::int64_t rebuilds = chart->reducer().rebuilds();
  EXPECT_EQ(chart->chart().title(), QString());
  for (int i = 1; i <= 3; ++i) {
    {
      const auto lock = store.bloquear();
      // The positions run from 0 without holes, so the size of the tree is the next free one.
      const auto next = static_cast<std::int64_t>(device->datos_tree.size());
      device->datos_tree.agregar_dato(muestra(3000, T + i * kInterval, true, 5000), next);
    }
    chart->refresh();
    EXPECT_EQ(chart->time_axis().max().toSecsSinceEpoch(), T + i * kInterval);
    EXPECT_EQ(points(chart->temperature_runs()).back().x(), static_cast<qreal>(T + i * kInterval) * 1000);
  }
  // New samples at the end are added to what the reducer already holds; a full rebuild on each
  // refresh would raise this count.
  EXPECT_EQ(chart->reducer().rebuilds(), rebuilds);
}

TEST_F(HistoryChartTest, SavesAPngOfWhatIsShownUnderTheDefaultName) {
  // Moves the home folder into the temporary one, so the default path, and the image saved there,
  // stay out of the user's own documents.
  const test::ScopedEnv home("HOME", path_text(dir.path()));
  const auto device = add_device(1, "Cámara 1");
  record(device, kDay);
  auto chart = shown_chart(device->get_mac());
  const std::string today = format_local_time(timestamp_now(), "%Y-%m-%d").value();
  const std::filesystem::path expected = dir.path() / "Documents" / "Tarnel" / path_from_text("Cámara 1 - " + today + ".png");
  EXPECT_EQ(chart->default_image_path(), expected);

  ASSERT_EQ(chart->context_menu().actions().size(), 1);
  EXPECT_EQ(chart->context_menu().actions().front()->text(), QStringLiteral("Guardar imagen…"));
  test::ModalDriver modals;
  modals.expect<QFileDialog>([&expected](QFileDialog& dialog) {
    EXPECT_EQ(dialog.selectedFiles().value(0).toStdString(), path_text(expected));
    // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
    // base class; being virtual, it still runs the file dialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
  chart->context_menu().actions().front()->trigger();
  // The handler has been used, so the menu entry really did open the file dialog.
  EXPECT_EQ(modals.pending(), 0U);

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(path_text(expected)), "PNG"));
  // The image is in device pixels, so on a screen with a ratio of 2 it is twice the canvas size in
  // each direction.
  EXPECT_EQ(image.size(), chart->canvas().size() * chart->canvas().devicePixelRatio());
  // Nothing but the image is left in the folder (the temporary file was renamed).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(expected.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(HistoryChartTest, AnImageThatCannotBeWrittenFailsWithoutAFile) {
  const auto device = add_device(1, "Cámara");
  record(device, kDay);
  auto chart = shown_chart(device->get_mac());
  // The folder "falta" is never created, so the image cannot be written there.
  const auto target = dir.path() / "falta" / "imagen.png";
  EXPECT_THROW(chart->save_image(target), std::exception);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HistoryChartTest, TheWindowShowsItInTheNotebookAndInADialog) {
  const auto first = add_device(1, "Cámara");
  const auto second = add_device(2, "Congelador", TIPO_DISPOSITIVO_TEMPERATURA);
  record(first, kDay);
  record(second, kDay);
  auto window = make_window(true);
  window->show();
  window->refresh_devices();
  DiagnosticsNotebook& notebook = *window->diagnostics();
  // Tab 2 is the chart, which must show the selected device once its tab is opened.
  notebook.setCurrentIndex(2);
  EXPECT_EQ(notebook.chart().device()->to_long(), mac_n(1).to_long());
  EXPECT_NE(notebook.chart().humidity_axis(), nullptr);
  // The chart in the notebook follows the selection; this device has no humidity, so the axis has
  // to go as well.
  window->select_device(mac_n(2));
  EXPECT_EQ(notebook.chart().device()->to_long(), mac_n(2).to_long());
  EXPECT_EQ(notebook.chart().humidity_axis(), nullptr);

  // "Ver gráfica" from the more menu: a dialog over the window that leaves it usable.
  const auto entries = window->actions().more_menu().actions();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [](const QAction* a) { return a->text() == QStringLiteral("Ver gráfica"); });
  ASSERT_NE(entry, entries.end());
  (*entry)->trigger();
  ChartDialog* dialog = window->chart_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Not being modal, the dialog lets trigger() return at once and needs no handler.
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->size(), QSize(ChartDialog::WIDTH, ChartDialog::HEIGHT));
  EXPECT_EQ(dialog->parentWidget(), window.get());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Gráfica · Congelador"));
  EXPECT_EQ(dialog->chart().device()->to_long(), mac_n(2).to_long());

  // It follows new samples of its device on the window's refresh.
  {
    const auto lock = store.bloquear();
    second->datos_tree.agregar_dato(muestra(3000, T + kInterval, true), static_cast<std::int64_t>(second->datos_tree.size()));
  }
  // The window's refresh is enough to bring the sample into the dialog; the test does not refresh
  // the chart itself.
  window->refresh_devices();
  EXPECT_EQ(dialog->chart().time_axis().max().toSecsSinceEpoch(), T + kInterval);
}

}  // namespace
}  // namespace tarnel
