// "Excursiones": one device's excursions in a table, newest first, and
// "Reconocer…" with its required comment, driven through the real dialogs.
// The alarms' side is a small ledger here; tests/ui/test_device_actions.cpp
// opens it from the window with the real alarm service.

#include <gtest/gtest.h>

#include <QTableWidget>

#include "ModalDriver.h"
#include "support/muestras.h"
#include "ui/ExcursionsDialog.h"
#include "ui_support.h"

namespace tarnel {
namespace {

// 17/03/2025 14:00 in Madrid, the tests' time zone.
constexpr std::int64_t T0 = 1742216400;
constexpr std::int64_t H = 3600;

// One entry of the ledger, always for the same logger. The number also serves as its row id, and
// leaving out the last argument makes it unacknowledged.
ExcursionNumerada excursion(std::int64_t numero, ClaseExcursion clase, TramoExcursion tramo,
                            std::optional<Reconocimiento> reconocimiento = std::nullopt) {
  ExcursionNumerada e;
  e.numero = numero;
  e.mac = test::mac_n(1);
  e.clase = clase;
  e.registro = tramo;
  e.fila = numero;
  e.reconocimiento = std::move(reconocimiento);
  return e;
}

class ExcursionsDialogTest : public ::testing::Test {
 protected:
  ExcursionsDialogTest() {
    test::ensure_qt_application();
    // Kept oldest first, so the dialog has to turn the order round itself. The three cover a
    // closed and acknowledged high excursion (1216 / 128 = 9.5 °C), a low one still open (-64 /
    // 128 = -0.5 °C) and a sensor code, 32767 or 0x7FFF.
    excursiones = {
        excursion(11, ClaseExcursion::alta, {T0, T0 + 5400, 1216},
                  Reconocimiento{T0 + 600, "Luis Gil", "Puerta cerrada", OrigenReconocimiento::telegram, "77"}),
        excursion(12, ClaseExcursion::baja, {T0 + 3 * H, std::nullopt, -64}),
        excursion(13, ClaseExcursion::sensor, {T0 + 4 * H, T0 + 4 * H + 900, 32767}),
    };
  }

  ExcursionsOptions options() {
    ExcursionsOptions o;
    // Hands out a copy of the ledger as it stands at each call, so a change made by `acknowledge`
    // shows when the dialog asks again.
    o.excursions = [this] { return excursiones; };
    o.acknowledge = [this](std::int64_t numero, const std::string& comentario) {
      // Noted before the answer is looked at, so refused requests are counted too.
      pedidos.emplace_back(numero, comentario);
      // The ledger changes only on a favourable answer, as a refusal must leave the excursion
      // unacknowledged.
      if (respuesta.first) {
        for (ExcursionNumerada& e : excursiones) {
          if (e.numero == numero) {
            e.reconocimiento =
                Reconocimiento{T0 + 5 * H, "Ana Pérez", comentario, OrigenReconocimiento::ventana, "ana"};
          }
        }
      }
      return respuesta;
    };
    // 19:00 on the same day: the time given to acknowledgements and the end used for the duration
    // of an open excursion.
    o.now = [] { return T0 + 5 * H; };
    return o;
  }

  QWidget owner;
  std::vector<ExcursionNumerada> excursiones;
  std::vector<std::pair<std::int64_t, std::string>> pedidos;
  std::pair<bool, std::string> respuesta{true, "Excursión reconocida"};
  test::ModalDriver modals;
};

// The row's texts from left to right. It needs an item in each cell of the row.
std::vector<std::string> row_of(QTableWidget& table, int row) {
  std::vector<std::string> texts;
  for (int c = 0; c < table.columnCount(); ++c) {
    texts.push_back(table.item(row, c)->text().toStdString());
  }
  return texts;
}

TEST_F(ExcursionsDialogTest, EachExcursionIsARowNewestFirstWithItsState) {
  ExcursionsDialog dialog(owner, QStringLiteral("Nevera"), options());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Excursiones · Nevera"));
  QTableWidget& t = dialog.table();
  ASSERT_EQ(t.rowCount(), 3);
  std::vector<std::string> cabeceras;
  for (int c = 0; c < t.columnCount(); ++c) {
    cabeceras.push_back(t.horizontalHeaderItem(c)->text().toStdString());
  }
  EXPECT_EQ(cabeceras, (std::vector<std::string>{"Nº", "Inicio", "Fin", "Duración", "Extremo", "Estado"}));
  EXPECT_EQ(row_of(t, 0), (std::vector<std::string>{"13", "17/03/2025 18:00", "17/03/2025 18:15", "15 min",
                                                    "Error sensor 0x7FFF: Error genérico de sensor generado por un "
                                                    "firmware anterior",
                                                    "Sin reconocer"}));
  // Still open, so its duration runs to the dialog's clock: 17:00 to 19:00 is two hours. A low
  // excursion shows its minimum.
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"12", "17/03/2025 17:00", "en curso", "2 h 0 min", "mín -0.5ºC",
                                                    "Sin reconocer"}));
  EXPECT_EQ(row_of(t, 2),
            (std::vector<std::string>{"11", "17/03/2025 14:00", "17/03/2025 15:30", "1 h 30 min", "máx 9.5ºC",
                                      "Reconocida por Luis Gil el 17/03/2025 14:10: Puerta cerrada"}));
  // The newest one nobody answered for is ready for "Reconocer…"; an acknowledged one is not.
  EXPECT_EQ(t.currentRow(), 0);
  EXPECT_TRUE(dialog.acknowledge_button().isEnabled());
  t.selectRow(2);
  EXPECT_FALSE(dialog.acknowledge_button().isEnabled());
  // Called directly, past the disabled button, to prove that the method itself refuses an
  // acknowledged row: no dialog is expected and no request arrives.
  dialog.acknowledge_selected();
  EXPECT_TRUE(pedidos.empty());
}

TEST_F(ExcursionsDialogTest, AnEmptyCommentIsRefusedAndAGivenOneAcknowledges) {
  ExcursionsDialog dialog(owner, QStringLiteral("Nevera"), options());
  // Newest first, row 1 is number 12, the one still open.
  dialog.table().selectRow(1);
  // Must be set before the click below, because the modal dialog keeps control until it closes and
  // the steps have to run inside it.
  modals.expect<AcknowledgeDialog>([&](AcknowledgeDialog& ack) {
    EXPECT_EQ(ack.windowTitle(), QStringLiteral("Reconocer excursión nº 12"));
    // Only blanks and a line break: this counts as empty, so the dialog stays open and no request
    // is sent.
    ack.comment_field().setPlainText(QStringLiteral("   \n  "));
    ack.acknowledge_button().click();
    EXPECT_TRUE(ack.isVisible());
    EXPECT_FALSE(ack.status().isHidden());
    EXPECT_EQ(ack.status().text(),
              QStringLiteral("Escribe qué se ha hecho con la excursión: sin comentario no se reconoce."));
    EXPECT_TRUE(pedidos.empty());
    // The blanks at both ends and the line break are trimmed before the comment is handed over.
    ack.comment_field().setPlainText(QStringLiteral("  Producto movido a la cámara 2\n"));
    ack.acknowledge_button().click();
  });
  dialog.acknowledge_button().click();
  // Zero shows that the dialog did open and its steps ran; otherwise the checks inside them would
  // be skipped unnoticed.
  EXPECT_EQ(modals.pending(), 0U);
  ASSERT_EQ(pedidos.size(), 1U);
  EXPECT_EQ(pedidos[0], (std::pair<std::int64_t, std::string>{12, "Producto movido a la cámara 2"}));
  // The list shows it at once, still selected.
  EXPECT_EQ(dialog.table().item(1, ExcursionsDialog::kState)->text(),
            QStringLiteral("Reconocida por Ana Pérez el 17/03/2025 19:00: Producto movido a la cámara 2"));
  EXPECT_EQ(dialog.table().currentRow(), 1);
  EXPECT_FALSE(dialog.acknowledge_button().isEnabled());
}

TEST_F(ExcursionsDialogTest, WhatTheAlarmsRefuseIsShownAndTheCommentStays) {
  // Stands for someone else having answered in the meantime: the ledger here still shows number 13
  // as unacknowledged, so the button is enabled and the refusal comes from the callback.
  respuesta = {false, "La excursión nº 13 ya está reconocida por Luis Gil el 17/03/2025 18:20: Sonda cambiada"};
  ExcursionsDialog dialog(owner, QStringLiteral("Nevera"), options());
  modals.expect<AcknowledgeDialog>([&](AcknowledgeDialog& ack) {
    ack.comment_field().setPlainText(QStringLiteral("Revisado"));
    ack.acknowledge_button().click();
    EXPECT_TRUE(ack.isVisible());
    EXPECT_EQ(ack.status().text().toStdString(), respuesta.second);
    EXPECT_EQ(ack.comment_field().toPlainText(), QStringLiteral("Revisado"));
    // The refusal leaves the dialog open, so it has to be cancelled for the outer click to return.
    ack.cancel_button().click();
  });
  dialog.acknowledge_button().click();
  EXPECT_EQ(pedidos.size(), 1U);
}

TEST_F(ExcursionsDialogTest, ADeviceWithoutExcursionsSaysSo) {
  // Emptied before the dialog is built, since it reads the ledger when it opens.
  excursiones.clear();
  ExcursionsDialog dialog(owner, QStringLiteral("Nevera"), options());
  EXPECT_EQ(dialog.table().rowCount(), 0);
  EXPECT_EQ(dialog.status().text(), QStringLiteral("Este dispositivo no tiene excursiones."));
  EXPECT_FALSE(dialog.acknowledge_button().isEnabled());
}

}  // namespace
}  // namespace tarnel
