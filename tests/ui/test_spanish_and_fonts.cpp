// Qt's own texts in Spanish and the faces the window asks for, on the real
// widgets with the fonts and translations this machine has installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "ui/QtTranslation.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::IsSupersetOf;

// A menu entry as the user reads it: no mnemonic marker, no shortcut.
std::vector<std::string> entries(const QMenu& menu) {
  std::vector<std::string> out;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) {
      out.push_back(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0).toStdString());
    }
  }
  return out;
}

std::string button_text(QMessageBox& box, QMessageBox::StandardButton which) {
  return box.button(which)->text().remove(QLatin1Char('&')).toStdString();
}

TEST(QtTranslation, BoxesAndFieldMenusSpeakSpanish) {
  {
    const QtTranslation spanish;
    ASSERT_TRUE(spanish.loaded()) << "qtbase_es.qm (qt6-translations-l10n) is missing";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Borrar memoria"), QStringLiteral("¿Continuar?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(button_text(box, QMessageBox::Ok), "Aceptar");
    EXPECT_EQ(button_text(box, QMessageBox::Cancel), "Cancelar");
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    EXPECT_THAT(entries(*menu), IsSupersetOf({"Deshacer", "Cortar", "Copiar", "Pegar"}));
  }
  // Gone with the object: Qt's own texts again.
  QMessageBox box(QMessageBox::Question, QStringLiteral("x"), QStringLiteral("x"), QMessageBox::Ok);
  EXPECT_EQ(button_text(box, QMessageBox::Ok), "OK");
}

TEST(QtTranslation, AFolderWithoutTheTranslationLeavesQtsTexts) {
  test::TempDir dir;
  const QtTranslation none(QString::fromStdString(dir.path().string()));
  EXPECT_FALSE(none.loaded());
}

class WindowFontsTest : public test::WindowTest {};

// The big values use the installed light face (Open Sans Light beside
// Liberation Sans here), not the regular face of the window's family.
TEST_F(WindowFontsTest, TheBigValuesUseARealLightFace) {
  add_device(1, "Sala");
  auto window = make_window(false);
  window->show();
  window->refresh_devices();
  const QLabel& value = window->metrics().temperature_panel().value();
  const QFontInfo info(value.font());
  EXPECT_EQ(info.weight(), QFont::Light) << info.family().toStdString() << " " << info.styleName().toStdString();
  EXPECT_EQ(info.pointSize(), 46);
}

}  // namespace
}  // namespace tarnel
