// The Telegram setup dialog over a real client and a Bot API on loopback TLS:
// its texts, the masked token, the refusals, the test and the store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>

#include "ModalDriver.h"
#include "action_support.h"
#include "support/botapi/BotApiFalsa.h"
#include "notify/CodigoAlta.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "ui/TelegramWizard.h"
#include "ui/palette.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Types, clicks and presses keys in the setup dialog, then reads back its status line, the
// requests that reached the loopback Bot API and the state of the client. The fixture owns the
// server, the log, the list of opened links and the main window; a test makes a client first and
// the dialog from it, because the dialog works on the client by reference. The "datos" folder is
// the state that clients of one test share: what is written there before client() is the starting
// point, and a second client() shows what was really kept. The token takes another way, through
// the secret store given to the client.
const std::string TOKEN = "111111111:AAHsecretoDelBotA_0123456789";

// Inherits the temporary folder and make_window(); the base class is built before the members, so
// api can already take the folder's path in the constructor.
class TelegramWizardTest : public test::WindowTest {
 protected:
  TelegramWizardTest() : api(dir.path()) {
    std::filesystem::create_directories(dir / "datos");
    // Written before a client exists. The leading zero matters: the note checked in
    // StepsNoteAndButtons must show 042917 whole, without the line break that ends the file.
    std::ofstream(dir / "datos" / std::string(FICHERO_CODIGO_ALTA)) << "042917\n";
    window = make_window(false);
  }

  // A default argument is evaluated on each call, so every plain client() gets a new secret store
  // while the data folder stays the same. Files therefore carry over from one client to the next
  // within a test, a token in the store does not.
  std::unique_ptr<TelegramClient> client(
      std::shared_ptr<SecretStore> secretos = std::make_shared<test::MemorySecretStore>()) {
    TelegramClient::Opciones o;
    // Points the client at the loopback server instead of the public Bot API, together with the CA
    // file needed to verify its TLS certificate.
    o.base_api = api.base();
    o.ca_file = api.ca();
    o.carpeta_datos = dir / "datos";
    o.carpeta_recursos = dir / "datos";
    o.secretos = std::move(secretos);
    o.reloj = std::make_shared<test::ManualClock>();
    // The device list is empty, as the dialog needs no devices. The second callback writes to the
    // fixture's log, so a client must not outlive the fixture; the tests hold theirs in locals.
    return std::make_unique<TelegramClient>([] { return std::vector<std::shared_ptr<Dispositivo>>{}; },
                                            [this](const std::string& line) { log.add(line); }, o);
  }

  // Shows the dialog without a modal loop, so the test keeps control and can look at it between
  // steps. The caller keeps the client alive for as long as the dialog.
  std::unique_ptr<TelegramWizard> wizard(TelegramClient& telegram) {
    TelegramWizardOptions options;
    // Links are recorded in the order they are asked for, and no browser starts.
    options.open_url = [this](const QUrl& url) { opened.push_back(url.toString().toStdString()); };
    // Even with no delay the close waits for the event loop: a test can still read the success
    // text after the click and then call settle().
    options.close_delay_ms = 0;
    auto dialog = std::make_unique<TelegramWizard>(*window, telegram, options);
    dialog->show();
    return dialog;
  }

  static void fill(TelegramWizard& dialog, const QString& name, const QString& token) {
    dialog.name_field().setText(name);
    dialog.token_field().setText(token);
  }

  // Lets the close scheduled after a success run.
  static void settle(TelegramWizard& dialog) {
    // Stops as soon as the dialog is hidden, and after 100 rounds at the latest. When a dialog is
    // expected to stay open all the rounds run, which gives a wrongly scheduled close the chance
    // to show itself before the check.
    for (int i = 0; i < 100 && dialog.isVisible(); ++i) {
      QCoreApplication::processEvents();
    }
  }

  // Reads the state name that the label carries as a dynamic property, which is an empty string if
  // it was never set. The cast is there only because status() is not const; nothing is changed
  // through it.
  static std::string tone(const TelegramWizard& dialog) {
    return const_cast<TelegramWizard&>(dialog).status().property("estado").toString().toStdString();
  }

  // Members are destroyed in reverse order: the window goes first and the server last, while the
  // inherited folder still exists.
  test::BotApiFalsa api;
  test::Recorder log;
  std::vector<std::string> opened;
  std::unique_ptr<MainWindow> window;
};

// Searches all levels below root and takes labels only. The order of the result counts too, since
// ElementsAre compares the eight steps one after another.
std::vector<std::string> texts_named(const QWidget& root, const char* name) {
  std::vector<std::string> out;
  for (const QLabel* label : root.findChildren<QLabel*>(QLatin1String(name))) {
    out.push_back(label->text().toStdString());
  }
  return out;
}

TEST_F(TelegramWizardTest, StepsNoteAndButtons) {
  auto telegram = client();
  auto dialog = wizard(*telegram);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Configurar bot de Telegram"));
  EXPECT_THAT(texts_named(*dialog, "DialogHeading"), ElementsAre("Configurar bot de Telegram"));
  EXPECT_THAT(texts_named(*dialog, "WizardSubheading"),
              ElementsAre("Sigue estos pasos para recibir avisos y consultar tus registradores."));
  EXPECT_THAT(texts_named(*dialog, "WizardStep"),
              ElementsAre("1) Instala Telegram en tu móvil (Google Play o App Store).",
                          "2) Abre Telegram en el PC y vincúlalo con el código QR.",
                          "3) Abre el contacto @BotFather en Telegram.",
                          "4) En el chat de BotFather escribe /newbot y sigue sus instrucciones.",
                          "5) Escribe el nombre completo del bot, incluida la terminación _bot.",
                          "6) Copia y pega aquí el TOKEN que te proporciona BotFather.",
                          "7) Entra en el chat de tu bot y envía el comando /start.", "8) Pulsa «Probar y guardar»."));
  // The code in this text is the one the fixture's constructor wrote to the data folder, so the
  // note is filled in from the client's files.
  EXPECT_THAT(texts_named(*dialog, "WizardNote"),
              ElementsAre("Después, escribe /avisos 042917 en el chat del bot para activar las alertas automáticas."));
  EXPECT_TRUE(dialog->status().text().isEmpty());

  dialog->web_button().click();
  dialog->botfather_button().click();
  EXPECT_THAT(opened, ElementsAre("https://web.telegram.org/", "https://t.me/BotFather"));
}

TEST_F(TelegramWizardTest, OpensCentredOverTheWindowAtItsSize) {
  auto telegram = client();
  // Where the dialog, larger than the window, still fits the screen centred.
  window->move(100, 60);
  window->show();
  // The checks sit in a handler that runs while the dialog is open. If it never ran they would be
  // skipped in silence; this flag turns that into a failure.
  bool seen = false;
  test::ModalDriver modals;
  // Registered before the dialog opens, because configure_telegram() returns only once the dialog
  // has closed. The Escape at the end of the handler is what lets it return.
  modals.expect<TelegramWizard>([&](TelegramWizard& dialog) {
    seen = true;
    EXPECT_EQ(dialog.size(), QSize(TelegramWizard::WIDTH, TelegramWizard::HEIGHT));
    // Equal minimum and maximum sizes mean that the user cannot resize it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.parentWidget(), window.get());
    // (100 + (600 - 700) / 2, 60 + (480 - 540) / 2)
    EXPECT_EQ(dialog.pos(), QPoint(50, 30));
    QTest::keyClick(&dialog.name_field(), Qt::Key_Escape);
  });
  TelegramWizard::configure_telegram(*window, *telegram);
  EXPECT_TRUE(seen);
}

TEST_F(TelegramWizardTest, TheTokenIsMaskedWithBullets) {
  auto telegram = client();
  auto dialog = wizard(*telegram);
  fill(*dialog, QStringLiteral("MiBot_bot"), QStringLiteral("12:AB"));
  EXPECT_EQ(dialog->token_field().echoMode(), QLineEdit::Password);
  // Password mode alone leaves the masking character to the widget style, so the bullet U+2022 is
  // checked as well: five characters typed, five bullets shown.
  EXPECT_EQ(dialog->token_field().displayText(), QString(5, QChar(0x2022)));
  EXPECT_EQ(dialog->name_field().displayText(), QStringLiteral("MiBot_bot"));
}

// The name and token are typed exactly as given, blanks included; the label becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct EmptyCase {
  std::string label;
  QString name;
  QString token;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EmptyCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.label; }

// The base is already a test fixture, so only the parameter interface is added. Each case gets its
// own server and folder, which keeps the list of requests free of other cases.
class EmptyFieldTest : public TelegramWizardTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyFieldTest, AsksForBothWithoutCallingTelegram) {
  auto telegram = client();
  auto dialog = wizard(*telegram);
  fill(*dialog, GetParam().name, GetParam().token);
  // Return saves, wherever the focus is.
  QTest::keyClick(&dialog->token_field(), Qt::Key_Return);
  EXPECT_EQ(dialog->status().text(), QStringLiteral("Rellena el nombre y el token."));
  EXPECT_EQ(tone(*dialog), "rojo");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_THAT(api.peticiones(), IsEmpty());
}

// A field counts as empty after cleaning: " @ " loses its blanks and its at sign and leaves no
// name, and three blanks leave no token.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyFieldTest,
                         ::testing::Values(EmptyCase{"no_name", "", "12:AB"}, EmptyCase{"only_at", " @ ", "12:AB"},
                                           EmptyCase{"blank_token", "MiBot_bot", "   "}),
                         [](const auto& info) { return info.param.label; });

// Return saves wherever the focus is, a link button included: it opens no page.
TEST_F(TelegramWizardTest, ReturnSavesFromEveryFieldAndLinkButton) {
  // No bot is stored, so both fields start empty and the refusal text is the sign that Return
  // reached the save step.
  auto telegram = client();
  auto dialog = wizard(*telegram);
  for (QWidget* focus : std::initializer_list<QWidget*>{&dialog->name_field(), &dialog->token_field(),
                                                         &dialog->web_button(), &dialog->botfather_button()}) {
    // Without this the text of the previous round would satisfy the check for the next widget.
    dialog->status().clear();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(dialog->status().text(), QStringLiteral("Rellena el nombre y el token.")) << focus->objectName().toStdString();
  }
  EXPECT_THAT(opened, IsEmpty());
  // A push button in a dialog is autoDefault unless told otherwise, and would then take Return for
  // itself while it has the focus.
  EXPECT_FALSE(dialog->web_button().autoDefault());
  EXPECT_FALSE(dialog->botfather_button().autoDefault());
}

TEST_F(TelegramWizardTest, AWorkingTokenIsStoredWithoutTheAtAndTheDialogCloses) {
  // The server knows this token under the same name that is typed below, so the test of the bot
  // succeeds.
  api.bot(TOKEN, "MiBot_bot");
  auto telegram = client();
  auto dialog = wizard(*telegram);
  fill(*dialog, QStringLiteral(" @MiBot_bot "), QString::fromStdString(" " + TOKEN + " "));
  dialog->save_button().click();
  // The outcome is there as soon as click() returns; only the close is left for the event loop.
  EXPECT_EQ(dialog->status().text(), QStringLiteral("Bot configurado: @MiBot_bot"));
  EXPECT_EQ(tone(*dialog), "verde");
  settle(*dialog);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(telegram->token(), (Token{"MiBot_bot", TOKEN}));
  // An assertion rather than an expectation, because front() on an empty list is undefined.
  ASSERT_FALSE(api.peticiones("getMe").empty());
  EXPECT_EQ(api.peticiones("getMe").front().token, TOKEN);

  // Opened again: the stored bot, its token masked.
  auto again = wizard(*telegram);
  // A new dialog on the same client fills its fields from what was stored: text() holds the real
  // token, displayText() only the bullets.
  EXPECT_EQ(again->name_field().text(), QStringLiteral("MiBot_bot"));
  EXPECT_EQ(again->token_field().text().toStdString(), TOKEN);
  EXPECT_EQ(again->token_field().displayText(), QString(static_cast<qsizetype>(TOKEN.size()), QChar(0x2022)));
}

TEST_F(TelegramWizardTest, ARefusedTokenKeepsTheDialogAndThePreviousBot) {
  // The token itself is accepted by the server but belongs to another bot. The name that comes
  // back differs from the typed one, and that is refused with the same text as a lost connection.
  api.bot(TOKEN, "OtroBot_bot");
  auto telegram = client();
  auto dialog = wizard(*telegram);
  fill(*dialog, QStringLiteral("MiBot_bot"), QString::fromStdString(TOKEN));
  dialog->save_button().click();
  EXPECT_EQ(dialog->status().text(), QStringLiteral("El token no es válido para @MiBot_bot o no hay conexión."));
  EXPECT_EQ(tone(*dialog), "rojo");
  settle(*dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->name_field().text(), QStringLiteral("MiBot_bot"));
  EXPECT_FALSE(telegram->token());

  // Escape after a failed test changes nothing either.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(telegram->token());
  EXPECT_FALSE(std::filesystem::exists(dir / "datos" / "tokenLocal.txt"));
}

TEST_F(TelegramWizardTest, AStoreThatCannotKeepTheTokenIsShownInRed) {
  // Name and token match here, so the refusal can come only from the secret store.
  api.bot(TOKEN, "MiBot_bot");
  auto telegram = client(std::make_shared<test::MissingSecretStore>());
  auto dialog = wizard(*telegram);
  fill(*dialog, QStringLiteral("MiBot_bot"), QString::fromStdString(TOKEN));
  dialog->save_button().click();
  EXPECT_EQ(dialog->status().text(),
            QStringLiteral("No se pudo guardar el token de Telegram de forma segura: no hay Secret Service"));
  EXPECT_EQ(tone(*dialog), "rojo");
  // tone() reads just a property; this checks the colour that the label ends up with.
  EXPECT_EQ(dialog->status().palette().color(QPalette::WindowText), palette::to_qcolor(palette::RED));
  settle(*dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(telegram->token());
}

// On a 1024 x 600 screen the dialog gets less than its height: the steps
// scroll, the fields and buttons of the bottom stay whole inside it.
TEST_F(TelegramWizardTest, AShortScreenScrollsTheStepsAndKeepsTheButtons) {
  auto telegram = client();
  auto dialog = wizard(*telegram);
  // Fixing the height at 420 imitates the short screen without needing one.
  dialog->setFixedSize(TelegramWizard::WIDTH, 420);
  QCoreApplication::processEvents();
  // Forces the pending layout, so that the positions measured below belong to the new size.
  dialog->layout()->activate();
  const QRect inside = dialog->rect();
  for (QWidget* w : {static_cast<QWidget*>(&dialog->save_button()), static_cast<QWidget*>(&dialog->cancel_button()),
                     static_cast<QWidget*>(&dialog->status())}) {
    // A widget's own position is relative to its parent, which need not be the dialog, so its
    // corner is mapped to the dialog's coordinates first.
    EXPECT_TRUE(inside.contains(QRect(w->mapTo(dialog.get(), QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
  }
  EXPECT_GT(dialog->steps_area().verticalScrollBar()->maximum(), 0);
  // At its full height nothing needs to scroll.
  dialog->setFixedSize(TelegramWizard::WIDTH, TelegramWizard::HEIGHT);
  QCoreApplication::processEvents();
  dialog->layout()->activate();
  EXPECT_EQ(dialog->steps_area().verticalScrollBar()->maximum(), 0);
}

// ---- escalation contacts ------------------------------------------------------

std::vector<std::pair<std::string, bool>> marks(QListWidget& list) {
  // Only a full check counts as marked; a partial one would read as false.
  std::vector<std::pair<std::string, bool>> out;
  for (int i = 0; i < list.count(); ++i) {
    out.emplace_back(list.item(i)->text().toStdString(), list.item(i)->checkState() == Qt::Checked);
  }
  return out;
}

TEST_F(TelegramWizardTest, TheSubscribedChatsCarryTheirEscalationMarkWhichIsKeptAtOnce) {
  // Chats 55 and -77 are subscribed, -77 and 12 are marked. The list shows the subscribed ones in
  // their order, so 12 gets no row, and it is gone from the marks after the first change.
  std::ofstream(dir / "datos" / "listaRegistrados_python.json") << "[55, -77]";
  std::ofstream(dir / "datos" / "listaEscalado.json") << "[-77, 12]";  // 12 left with /baja
  auto telegram = client();
  auto dialog = wizard(*telegram);
  EXPECT_EQ(dialog->escalation_label().text().toStdString(),
            "Chats dados de alta: marca los que reciben también las excursiones que nadie reconoce a tiempo "
            "(escalado).");
  QListWidget& list = dialog->escalation_list();
  // isHidden() looks at the widget's own flag, whether or not its parents are on screen.
  EXPECT_FALSE(list.isHidden());
  EXPECT_EQ(marks(list), (std::vector<std::pair<std::string, bool>>{{"Chat 55", false}, {"Chat -77", true}}));

  // Changing an item from code emits the same signal as a user's click, so the mark is saved
  // before this call returns.
  list.item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(telegram->escalado(), (std::vector<std::int64_t>{55, -77}));
  EXPECT_EQ(dialog->status().text(), QStringLiteral("El chat 55 recibirá las excursiones sin reconocer."));
  list.item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(telegram->escalado(), std::vector<std::int64_t>{55});
  // Kept in the file as soon as it changed: a new client reads it.
  EXPECT_EQ(client()->escalado(), std::vector<std::int64_t>{55});
  // Cancelling the dialog undoes nothing of it.
  dialog->cancel_button().click();
  EXPECT_EQ(client()->escalado(), std::vector<std::int64_t>{55});
}

TEST_F(TelegramWizardTest, WithoutSubscribedChatsThereIsNothingToMark) {
  auto telegram = client();
  auto dialog = wizard(*telegram);
  EXPECT_TRUE(dialog->escalation_list().isHidden());
  EXPECT_EQ(dialog->escalation_label().text().toStdString(),
            "Aún no hay chats dados de alta. Cuando escriban /avisos aparecerán aquí para marcar los que reciben las "
            "excursiones sin reconocer (escalado).");
}

TEST_F(TelegramWizardTest, AMarkThatCannotBeKeptGoesBackAndSaysWhy) {
  std::ofstream(dir / "datos" / "listaRegistrados_python.json") << "[55]";
  std::filesystem::create_directories(dir / "datos" / "listaEscalado.json" / "ocupado");  // not a file: cannot be replaced
  auto telegram = client();
  auto dialog = wizard(*telegram);
  QListWidget& list = dialog->escalation_list();
  // The save is tried and fails within this call, and the mark is taken back before it returns.
  list.item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
  // The first 41 characters are the fixed part with its final blank; the reason that follows is
  // left open.
  EXPECT_EQ(dialog->status().text().left(41), QStringLiteral("No se pudo guardar la lista de escalado: "));
  EXPECT_EQ(tone(*dialog), "rojo");
  EXPECT_TRUE(telegram->escalado().empty());
}

}  // namespace
}  // namespace tarnel
