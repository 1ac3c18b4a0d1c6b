// The history chart offscreen over a real store: what its figure holds for a
// record with a hole and a spike, the range buttons, zoom, pan and reset, the
// humidity axis, thresholds, title and legend, tooltips, the saved and the
// copied image, and where the window shows it (the "Gráfica" tab, "Ver
// gráfica", a dialog that fits a 1024×600 screen).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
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
constexpr std::int64_t kInterval = 300;
constexpr std::int64_t kDay = 86400;

// Each test fills the store directly, shows a chart over it and checks the figure the chart has
// built rather than its pixels, except where the image itself is the subject.
class HistoryChartTest : public test::WindowTest {
 protected:
  // Samples every five minutes from T - span up to T, 20 °C and 50 % unless `edit` says otherwise.
  void record(const MapaStore::DispositivoPtr& device, std::int64_t span,
              const std::function<void(std::int64_t, DatoT&)>& edit = {}) {
    const auto lock = store.bloquear();
    // Both ends are included: a day gives 86400 / 300 + 1 = 289 samples, the last one exactly at
    // T.
    const std::int64_t count = span / kInterval + 1;
    for (std::int64_t p = 0; p < count; ++p) {
      // 2560 / 128 = 20.0 °C, and 5000 is 50.00 % in hundredths.
      DatoT d = muestra(2560, T - span + p * kInterval, true, 5000);
      if (edit) {
        // Runs before the sample is stored and with the store's lock held, so it may change or
        // replace the sample.
        edit(p, d);
      }
      // Positions start at 0, so this is meant for a device whose record is still empty.
      device->datos_tree.agregar_dato(d, p);
    }
  }

  std::unique_ptr<HistoryChart> shown_chart(const Mac& mac) {
    auto chart = std::make_unique<HistoryChart>(store);
    // A fixed size, because the width decides how many pixel columns the record is reduced to.
    chart->resize(900, 500);
    chart->show();
    chart->show_device(mac);
    return chart;
  }

  static std::int64_t axis_span(const HistoryChart& chart) { return chart.figure().view.span(); }
  static std::int64_t axis_end(const HistoryChart& chart) { return chart.figure().view.to; }
  // Joins the runs into one list for checks on values. The breaks between runs are lost, so holes
  // have to be checked on the runs.
  static std::vector<ChartColumn> columns(const std::vector<ChartRun>& runs) {
    std::vector<ChartColumn> all;
    for (const ChartRun& run : runs) {
      all.insert(all.end(), run.begin(), run.end());
    }
    return all;
  }
};

TEST_F(HistoryChartTest, AHoleBreaksTheLineAndASpikeIsKept) {
  const auto device = add_device(1, "Cámara");
  // Thirty days; positions 2000 to 2999 never downloaded; one sample at 41.5 °C.
  record(device, 30 * kDay, [](std::int64_t p, DatoT& d) {
    // 41 * 128 + 64 = 5312 raw, or 41.5 °C. The sample keeps its own time, so only the value
    // stands out.
    if (p == 5000) {
      d = muestra(41 * 128 + 64, d.timestamp, true, 5000);
    }
  });
  {
    const auto lock = store.bloquear();
    // The hole is made by copying the record without those positions and moving the copy into the
    // device.
    DatosTree holed;
    device->datos_tree.tree().for_each([&holed](std::int64_t p, const DatoT& d) {
      if (p < 2000 || p >= 3000) {
        holed.agregar_dato(d, p);
      }
      // True lets the walk go on to the next sample.
      return true;
    });
    device->datos_tree = std::move(holed);
  }
  auto chart = shown_chart(device->get_mac());
  // The hole lies about a week and the spike about 17 days into the record, both outside the
  // single day the chart opens with.
  chart->set_range(ChartRange::todo);

  const auto& runs = chart->figure().series.temperature;
  ASSERT_EQ(runs.size(), 2U);
  // Position 1999 is the last sample before the hole and 3000 the first after it, so a run must
  // end by the one or begin at the other.
  const std::int64_t hole_from = T - 30 * kDay + 1999 * kInterval;
  const std::int64_t hole_to = T - 30 * kDay + 3000 * kInterval;
  for (const ChartRun& run : runs) {
    ASSERT_FALSE(run.empty());
    // Both extremes are tested because a column's highest and lowest sample may come in either
    // order.
    const bool before = run.back().high.time <= hole_from && run.back().low.time <= hole_from;
    const bool after = run.front().high.time >= hole_to && run.front().low.time >= hole_to;
    EXPECT_TRUE(before || after) << "a run spans the hole";
  }
  const auto all = columns(runs);
  const auto highest = std::max_element(all.begin(), all.end(),
                                        [](const ChartColumn& a, const ChartColumn& b) { return a.high.value < b.high.value; });
  // 7641 samples share fewer than a thousand columns, so the single high one survives only if each
  // column keeps its extremes. 41.5 is exact in binary, hence the exact comparison.
  EXPECT_DOUBLE_EQ(highest->high.value, 41.5);
  // One entry per pixel column of the plot.
  EXPECT_LE(all.size(), static_cast<std::size_t>(chart->plot_area().width() + 2));
}

TEST_F(HistoryChartTest, RangeButtonsSetTheSpanWithTheNewestSampleAtTheRight) {
  const auto device = add_device(1, "Cámara");
  record(device, 60 * kDay);
  auto chart = shown_chart(device->get_mac());
  struct Case {
    ChartRange range;
    std::int64_t span;
  };
  for (const Case c : {Case{ChartRange::semana, 7 * kDay}, Case{ChartRange::mes, 30 * kDay},
                       Case{ChartRange::todo, 60 * kDay}, Case{ChartRange::dia, kDay}}) {
    chart->range_button(c.range).click();
    EXPECT_EQ(chart->range(), c.range);
    EXPECT_TRUE(chart->range_button(c.range).isChecked());
    EXPECT_EQ(axis_span(*chart), c.span) << chart_range_label(c.range);
    EXPECT_EQ(axis_end(*chart), T);
  }
  // After the loop the day is the range in force, so the other three buttons must have been
  // released.
  for (const ChartRange other : {ChartRange::semana, ChartRange::mes, ChartRange::todo}) {
    EXPECT_FALSE(chart->range_button(other).isChecked());
  }
}

TEST_F(HistoryChartTest, WheelZoomsDragPansAndDoubleClickResets) {
  const auto device = add_device(1, "Cámara");
  record(device, 10 * kDay);
  auto chart = shown_chart(device->get_mac());
  // A week of a ten-day record leaves earlier samples to pan to.
  chart->set_range(ChartRange::semana);
  ChartCanvas& canvas = chart->canvas();
  const QRectF plot = chart->plot_area();
  const QPointF middle = plot.center();
  // The time under the pointer before the zoom, to be compared with the one after it.
  const std::int64_t at = chart->time_at(middle.x());

  // 120 is one notch of a wheel, in eighths of a degree, turned away from the user.
  QWheelEvent wheel(middle, canvas.mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&canvas, &wheel);
  // One notch keeps 0.8 of the span: 604800 s become 483840. The two seconds allow for rounding to
  // whole ones.
  EXPECT_NEAR(static_cast<double>(axis_span(*chart)), 0.8 * 7 * kDay, 2.0);
  // The time under the pointer stays under it.
  EXPECT_NEAR(static_cast<double>(chart->time_at(middle.x())), static_cast<double>(at), 600.0);

  const std::int64_t before = axis_end(*chart);
  // Press, move and release form one drag, 100 pixels to the right.
  QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
  QTest::mouseMove(&canvas, middle.toPoint() + QPoint(100, 0));
  QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, middle.toPoint() + QPoint(100, 0));
  // Dragged right: earlier times come into view.
  EXPECT_LT(axis_end(*chart), before);

  QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
  // The reset returns to the range chosen last, the week, and undoes both the zoom and the pan.
  EXPECT_EQ(axis_span(*chart), 7 * kDay);
  EXPECT_EQ(axis_end(*chart), T);
}

TEST_F(HistoryChartTest, HumidityAxisOnlyForATemperatureAndHumidityLogger) {
  const auto both = add_device(1, "Cámara", TIPO_DISPOSITIVO_TEMP_HUM);
  const auto temperature = add_device(2, "Congelador", TIPO_DISPOSITIVO_TEMPERATURA);
  record(both, kDay);
  record(temperature, kDay);
  auto chart = shown_chart(both->get_mac());
  ASSERT_TRUE(chart->figure().with_humidity);
  EXPECT_EQ(chart->figure().humidity.low, 0.0);
  EXPECT_EQ(chart->figure().humidity.high, 100.0);
  EXPECT_EQ(chart->figure().series.humidity.size(), 1U);
  // The plot's width while the humidity axis takes its share, to be compared after the switch.
  const double with_axis = chart->plot_area().width();

  chart->show_device(temperature->get_mac());
  EXPECT_FALSE(chart->figure().with_humidity);
  EXPECT_TRUE(chart->figure().series.humidity.empty());
  EXPECT_EQ(chart->figure().series.temperature.size(), 1U);
  // The right axis gives its room back to the plot.
  EXPECT_GT(chart->plot_area().width(), with_axis);

  // Back again, since the axis must follow the device in both directions and not just disappear
  // once.
  chart->show_device(both->get_mac());
  EXPECT_TRUE(chart->figure().with_humidity);
}

TEST_F(HistoryChartTest, ThresholdsExcursionsAndDiagnosticMarks) {
  const auto device = add_device(1, "Cámara");
  {
    const auto lock = store.bloquear();
    // Raw limits in 1/128 °C, set before the chart is shown so that its first figure has them.
    device->configuracion.umbral_alarma_temp_alta = 1024;  // 8 °C
    device->configuracion.umbral_alarma_temp_baja = 256;  // 2 °C
  }
  record(device, kDay, [](std::int64_t p, DatoT& d) {
    // Ten samples at 9.0 °C, above the limit of 8.0, with 5.0 °C before and after: one excursion
    // with a beginning and an end. Position 200 holds a sensor code. Both lie within the 289
    // samples of the day shown.
    if (p >= 100 && p < 110) {
      d.temperatura = 9 * 128;
    } else if (p == 200) {
      d.temperatura = 32757;
    } else {
      d.temperatura = 5 * 128;
    }
  });
  auto chart = shown_chart(device->get_mac());
  const ChartFigure& figure = chart->figure();
  EXPECT_EQ(figure.alta, 8.0);
  EXPECT_EQ(figure.baja, 2.0);
  EXPECT_EQ(figure.alta_label, "Tª alta 8.0 °C");
  EXPECT_EQ(figure.baja_label, "Tª baja 2.0 °C");
  // 2 and 8 °C on lines of the axis.
  EXPECT_EQ(figure.temperature.ticks, (std::vector<double>{0, 2, 4, 6, 8, 10}));

  // One high excursion shaded, none low.
  ASSERT_EQ(figure.series.excursions.size(), 1U);
  EXPECT_TRUE(figure.series.excursions.front().high);

  // The diagnostic code is a mark, not a temperature.
  ASSERT_EQ(figure.series.diagnostics.size(), 1U);
  for (const ChartColumn& c : columns(figure.series.temperature)) {
    // The highest true value is 9.0 °C. Drawn as a temperature, the code 32757 would be 255.9 °C
    // and fail here.
    EXPECT_LT(c.high.value, 10.0);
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
  // 100 s before T the nearest sample is the one at T. 2900 / 128 = 22.65625 is cut, not rounded,
  // to 22.65.
  EXPECT_EQ(chart->tooltip_text(T - 100, 600).toStdString(), "17/03/2025 14:00:00\n22.65ºC\n45.67%");
  // 200 s before T the sample at T - 300 is nearer, 100 s against 200, so the text tells of 13:55.
  EXPECT_EQ(chart->tooltip_text(T - 200, 600).toStdString(), "17/03/2025 13:55:00\n20.0ºC\n50.0%");
  // No sample lies within 600 s of a day after T, so there is no tooltip.
  EXPECT_TRUE(chart->tooltip_text(T + kDay, 600).isEmpty());

  const auto temperature = add_device(2, "Congelador", TIPO_DISPOSITIVO_TEMPERATURA);
  record(temperature, 3600);
  chart->show_device(temperature->get_mac());
  // A logger of temperature alone gets no humidity line, although its stored samples carry a
  // value.
  EXPECT_EQ(chart->tooltip_text(T, 600).toStdString(), "17/03/2025 14:00:00\n20.0ºC");
}

TEST_F(HistoryChartTest, FollowsNewSamplesAndAnEmptyDevice) {
  const auto device = add_device(1, "Cámara");
  auto chart = shown_chart(device->get_mac());
  // Shown while the device has no samples: the figure is empty and its title is the name alone,
  // without a period.
  EXPECT_TRUE(chart->figure().series.temperature.empty());
  EXPECT_FALSE(chart->figure().has_samples());
  EXPECT_EQ(chart->figure().title, "Cámara");

  record(device, 3 * kDay);
  chart->refresh();
  // Taken after the refresh that first saw the record, so later rebuilds show as a difference.
  const std::int64_t rebuilds = chart->reducer().rebuilds();
  EXPECT_TRUE(chart->figure().has_samples());
  for (int i = 1; i <= 3; ++i) {
    {
      const auto lock = store.bloquear();
      // Positions run without gaps from 0, so the size of the record is the next free one.
      const auto next = static_cast<std::int64_t>(device->datos_tree.size());
      device->datos_tree.agregar_dato(muestra(3000, T + i * kInterval, true, 5000), next);
    }
    chart->refresh();
    // The view moves with the record: its right end is the newest sample after each refresh.
    EXPECT_EQ(axis_end(*chart), T + i * kInterval);
    EXPECT_EQ(columns(chart->figure().series.temperature).back().high.time, T + i * kInterval);
  }
  // New samples at the end are added to the reduction already made. A full rebuild on each refresh
  // would raise this count.
  EXPECT_EQ(chart->reducer().rebuilds(), rebuilds);
}

TEST_F(HistoryChartTest, TitleAndLegendSayWhatIsShownAndWhen) {
  const auto device = add_device(1, "Cámara 1");
  // A record that stopped three months before the test runs: the view ends at its newest sample.
  record(device, 10 * kDay);
  auto chart = shown_chart(device->get_mac());
  // The range at opening is one day, counted back from the newest sample.
  EXPECT_EQ(chart->figure().title, "Cámara 1 · 16/03/2025 14:00 \u2013 17/03/2025 14:00");
  chart->set_range(ChartRange::semana);
  EXPECT_EQ(chart->figure().title, "Cámara 1 · 10/03/2025 14:00 \u2013 17/03/2025 14:00");
  std::vector<std::string> legend;
  for (const LegendEntry& e : chart->figure().legend) {
    legend.push_back(e.text);
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"Temperatura", "Humedad", "Tª alta", "Tª baja", "Excursión"}));
  // A rename reaches the title at the next refresh.
  {
    const auto lock = store.bloquear();
    device->configuracion.set_nombre("Cámara 2");
  }
  chart->refresh();
  // Nine bytes, not characters: "Cámara 2" has eight characters and its "á" takes two bytes in
  // UTF-8.
  EXPECT_EQ(chart->figure().title.substr(0, 9), "Cámara 2");
}

TEST_F(HistoryChartTest, SavesAPngWithTitleAndLegendUnderTheNameOfThePeriod) {
  // The default folder is derived from HOME, so the image lands in the test's own directory. The
  // variable stays set until the test ends.
  const test::ScopedEnv home("HOME", path_text(dir.path()));
  const auto device = add_device(1, "Cámara 1");
  record(device, 3 * kDay);
  auto chart = shown_chart(device->get_mac());
  // The name takes the period on view, not that of the record: three days of samples, yet the week
  // from 10 to 17 March.
  chart->set_range(ChartRange::semana);
  const std::filesystem::path expected =
      dir.path() / "Documents" / "Tarnel" / path_from_text("Cámara 1 - 2025-03-10 a 2025-03-17.png");
  EXPECT_EQ(chart->default_image_path(), expected);

  ASSERT_EQ(chart->context_menu().actions().size(), 2);
  EXPECT_EQ(chart->context_menu().actions().front()->text(), QStringLiteral("Guardar imagen…"));
  test::ModalDriver modals;
  // Set before the action is triggered, because the file dialog keeps control until it is
  // accepted.
  modals.expect<QFileDialog>([&expected](QFileDialog& dialog) {
    EXPECT_EQ(dialog.selectedFiles().value(0).toStdString(), path_text(expected));
    // accept() is protected in QFileDialog and public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();
  });
  chart->context_menu().actions().front()->trigger();
  EXPECT_EQ(modals.pending(), 0U);

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(path_text(expected)), "PNG"));
  // The image is in device pixels, so on a scaled screen it is larger than the canvas by that
  // ratio.
  EXPECT_EQ(image.size(), chart->canvas().size() * chart->canvas().devicePixelRatio());
  // What the canvas shows, pixel for pixel: title, legend, thresholds and all.
  EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), chart->canvas().grab().toImage().convertToFormat(QImage::Format_RGB32));
  // The title's row holds text, the legend's row the temperature swatch.
  const ChartPainter::Layout layout = ChartPainter().layout(QRectF(chart->canvas().rect()), chart->figure());
  bool dark = false;
  // Looks along the middle of the title's row for one dark pixel, which an empty light background
  // would not have.
  for (int x = 0; x < 200 && !dark; ++x) {
    dark = image.pixelColor(static_cast<int>(layout.title.left()) + x, static_cast<int>(layout.title.center().y())).lightness() < 100;
  }
  EXPECT_TRUE(dark);
  // Nothing but the image is left in the folder (the temporary file was renamed).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(expected.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(HistoryChartTest, CopiesThePictureToTheClipboard) {
  const auto device = add_device(1, "Cámara 1");
  record(device, kDay);
  auto chart = shown_chart(device->get_mac());
  // Emptied first, so that an image left by an earlier test cannot pass for this one.
  QGuiApplication::clipboard()->clear();
  ASSERT_EQ(chart->context_menu().actions().value(1)->text(), QStringLiteral("Copiar imagen"));
  chart->context_menu().actions().value(1)->trigger();
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  // Both are brought to one pixel format, so only the picture is compared and not how it is
  // stored.
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), chart->image().convertToFormat(QImage::Format_RGB32));
}

TEST_F(HistoryChartTest, AnImageThatCannotBeWrittenFailsWithoutAFile) {
  const auto device = add_device(1, "Cámara");
  record(device, kDay);
  auto chart = shown_chart(device->get_mac());
  // The folder "falta" is never created, so the file cannot be opened for writing.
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
  // Page 2 is the chart's.
  notebook.setCurrentIndex(2);
  // Nothing was selected by hand, so the first device is the one shown.
  EXPECT_EQ(notebook.chart().device()->to_long(), mac_n(1).to_long());
  EXPECT_TRUE(notebook.chart().figure().with_humidity);
  // The drawing, not the buttons, takes the page.
  EXPECT_GE(notebook.chart().canvas().height(), notebook.height() / 2);
  window->select_device(mac_n(2));
  EXPECT_EQ(notebook.chart().device()->to_long(), mac_n(2).to_long());
  EXPECT_FALSE(notebook.chart().figure().with_humidity);

  // "Ver gráfica" from the more menu: a dialog beside the window that leaves it usable.
  const auto entries = window->actions().more_menu().actions();
  // Looked up by its text, so the test does not depend on the entry's place in the menu.
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [](const QAction* a) { return a->text() == QStringLiteral("Ver gráfica"); });
  ASSERT_NE(entry, entries.end());
  (*entry)->trigger();
  ChartDialog* dialog = window->chart_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Not modal, so the trigger above returns at once and no driver is needed to close the dialog.
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->parentWidget(), window.get());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Gráfica · Congelador"));
  EXPECT_EQ(dialog->chart().device()->to_long(), mac_n(2).to_long());
  // Within the screen's free area, whatever its size.
  EXPECT_TRUE(window->screen()->availableGeometry().contains(dialog->frameGeometry()));
  EXPECT_LE(dialog->width(), ChartDialog::WIDTH);

  // It follows new samples of its device on the window's refresh.
  {
    const auto lock = store.bloquear();
    // Added at the next free position, after the newest sample.
    second->datos_tree.agregar_dato(muestra(3000, T + kInterval, true), static_cast<std::int64_t>(second->datos_tree.size()));
  }
  // The test never touches the dialog's chart: the window's refresh has to reach it.
  window->refresh_devices();
  EXPECT_EQ(axis_end(dialog->chart()), T + kInterval);
}

// The dialog opens offset from the main window, so that it stays in sight,
// and always inside the screen's free area with its frame.
TEST(ChartDialogPlacement, OffsetFromTheWindowAndInsideTheFreeArea) {
  // Left, top, right and bottom, the title bar being the 30. The expected rectangles leave the
  // frame out, so it has to be added before they are compared with the free area.
  const QMargins frame(1, 30, 1, 1);
  struct Case {
    std::string name;
    QRect owner;
    QRect available;
    QRect expected;
  };
  // The frame's corner goes 48 pixels right of and below the owner's: 660 + 48 + 1 = 709 and 300 +
  // 48 + 30 = 378. Where that would cross the free area, the dialog is pushed back: at the right
  // edge x is 1920 - 900 - 1 = 1019. Where 900 by 560 does not fit, it shrinks: 560 - 30 - 1 = 529
  // high on the netbook, and 800 - 2 = 798 wide on the smallest screen.
  const std::vector<Case> cases = {
      {"full_hd", QRect(660, 300, 600, 480), QRect(0, 0, 1920, 1040), QRect(709, 378, 900, 560)},
      {"netbook_1024x600_with_a_taskbar", QRect(200, 40, 600, 480), QRect(0, 0, 1024, 560), QRect(123, 30, 900, 529)},
      {"window_at_the_right_edge", QRect(1300, 500, 600, 480), QRect(0, 0, 1920, 1040), QRect(1019, 479, 900, 560)},
      {"monitor_left_of_the_main_one", QRect(-1500, 200, 600, 480), QRect(-1920, 0, 1920, 1080),
       QRect(-1451, 278, 900, 560)},
      {"smaller_than_the_dialog", QRect(0, 0, 600, 400), QRect(0, 0, 800, 480), QRect(1, 30, 798, 449)},
  };
  for (const Case& c : cases) {
    const QRect placed = ChartDialog::placement(c.owner, c.available, frame);
    EXPECT_EQ(placed, c.expected) << c.name;
    // Checks the rule apart from the numbers, so a wrong expectation in the table is caught too.
    EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame))) << c.name;
  }
}

}  // namespace
}  // namespace tarnel
