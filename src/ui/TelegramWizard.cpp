/*
 * Runs a modal dialog that walks the user through creating a bot, then tests and stores its name
 * and token through the client. The constructor builds the whole page, fills the chat list and
 * only then connects signals and prefills the fields. From there two paths lead to the client:
 * save sends name and token and closes the dialog on success, while a changed check mark is stored
 * at once by escalation_changed. Both report through set_status and catch the client's exceptions,
 * which must not leave a Qt slot.
 */
#include "ui/TelegramWizard.h"

#include <algorithm>
#include <exception>

#include <QDesktopServices>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include "ui/WrappedLabel.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// Wrap widths of the steps across the card and of the closing note.
constexpr int kStepWrap = 610;
constexpr int kNoteWrap = 640;

}  // namespace

TelegramWizard::TelegramWizard(QWidget& owner, TelegramClient& client, TelegramWizardOptions options)
    : QDialog(&owner),
      client_(client),
      options_(std::move(options)),
      heading_(QStringLiteral("Configurar bot de Telegram")),
      subheading_(QStringLiteral("Sigue estos pasos para recibir avisos y consultar tus registradores.")),
      web_button_(QStringLiteral("Abrir Telegram Web")),
      botfather_button_(QStringLiteral("Abrir @BotFather")),
      save_button_(QStringLiteral("Probar y guardar")),
      cancel_button_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::TELEGRAM_WIZARD);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Configurar bot de Telegram"));
  setModal(true);

  layout_.setContentsMargins(24, 18, 24, 16);
  layout_.setSpacing(0);
  heading_.setObjectName(style_names::DIALOG_HEADING);
  layout_.addWidget(&heading_);
  layout_.addSpacing(4);
  subheading_.setObjectName(style_names::WIZARD_SUBHEADING);
  layout_.addWidget(&subheading_);
  layout_.addSpacing(12);

  card_.setObjectName(style_names::WIZARD_CARD);
  grid_.setContentsMargins(0, 0, 0, 0);
  grid_.setSpacing(0);
  // Column 1 takes the spare width, so the name and token fields grow while the step texts keep
  // their natural width.
  grid_.setColumnStretch(1, 1);
  web_button_.setObjectName(style_names::WIZARD_LINK_BUTTON);
  botfather_button_.setObjectName(style_names::WIZARD_LINK_BUTTON);
  name_.setObjectName(style_names::WIZARD_FIELD);
  token_.setObjectName(style_names::WIZARD_TOKEN_FIELD);
  token_.setEchoMode(QLineEdit::Password);
  add_wide_step(0, QStringLiteral("1) Instala Telegram en tu móvil (Google Play o App Store)."));
  add_step(1, QStringLiteral("2) Abre Telegram en el PC y vincúlalo con el código QR."), web_button_, true);
  add_step(2, QStringLiteral("3) Abre el contacto @BotFather en Telegram."), botfather_button_, true);
  add_wide_step(3, QStringLiteral("4) En el chat de BotFather escribe /newbot y sigue sus instrucciones."));
  add_step(4, QStringLiteral("5) Escribe el nombre completo del bot, incluida la terminación _bot."), name_, false);
  add_step(5, QStringLiteral("6) Copia y pega aquí el TOKEN que te proporciona BotFather."), token_, false);
  add_wide_step(6, QStringLiteral("7) Entra en el chat de tu bot y envía el comando /start."));
  add_wide_step(7, QStringLiteral("8) Pulsa «Probar y guardar»."));
  QLabel& note = keep(std::make_unique<WrappedLabel>(utf8(note_text()), kNoteWrap, &card_));
  note.setObjectName(style_names::WIZARD_NOTE);
  note.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Rows 0 to 7 hold the steps; the note, the chat caption and the chat list follow in rows 8 to
  // 10, each across both columns. A new step means renumbering the rows after it.
  grid_.addLayout(&padded(note, 14, 6, 14, 12), 8, 0, 1, 2);
  chats_label_.setObjectName(style_names::DIALOG_HELP);
  chats_label_.setWordWrap(true);
  grid_.addLayout(&padded(chats_label_, 14, 5, 14, 5), 9, 0, 1, 2);
  chats_.setObjectName(style_names::WIZARD_FIELD);
  grid_.addLayout(&padded(chats_, 14, 0, 14, 12), 10, 0, 1, 2);
  // Row 11 is empty and takes the spare height, so the rows above stay packed at the top.
  grid_.setRowStretch(11, 1);
  fill_chats();
  scroll_.setObjectName(style_names::WIZARD_SCROLL);
  scroll_.setFrameShape(QFrame::NoFrame);
  scroll_.setWidgetResizable(true);
  scroll_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_.setWidget(&card_);
  // The only stretch in this column: the scroll area absorbs the free height, and the status line
  // and buttons keep theirs.
  layout_.addWidget(&scroll_, 1);

  layout_.addSpacing(8);
  status_.setObjectName(style_names::WIZARD_STATUS);
  status_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout_.addWidget(&status_);

  buttons_.setContentsMargins(0, 8, 0, 0);
  buttons_.setSpacing(8);
  buttons_.addStretch(1);
  save_button_.setObjectName(style_names::WIZARD_SAVE_BUTTON);
  cancel_button_.setObjectName(style_names::WIZARD_CANCEL_BUTTON);
  for (QPushButton* button : {&save_button_, &cancel_button_}) {
    button->setFlat(true);
    buttons_.addWidget(button);
  }
  // A focused auto-default button would take Return for itself.
  for (QPushButton* button : {&web_button_, &botfather_button_, &save_button_, &cancel_button_}) {
    button->setAutoDefault(false);
  }
  // Return saves from anywhere in the dialog; Escape closes it (QDialog).
  save_button_.setDefault(true);
  layout_.addLayout(&buttons_);

  const auto open = [this](const char* address) {
    const QUrl url(QString::fromLatin1(address));
    if (options_.open_url) {
      options_.open_url(url);
    } else {
      QDesktopServices::openUrl(url);
    }
  };
  // The lambda is copied into both connections, so it may outlive the constructor; it holds only
  // this, and the dialog is the context that ends the connections.
  connect(&web_button_, &QPushButton::clicked, this, [open] { open(URL_TELEGRAM_WEB); });
  connect(&botfather_button_, &QPushButton::clicked, this, [open] { open(URL_BOTFATHER); });
  connect(&save_button_, &QPushButton::clicked, this, [this] { save(); });
  connect(&cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after fill_chats, so only later changes of a mark are stored.
  connect(&chats_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (item != nullptr) {
      escalation_changed(*item);
    }
  });

  // With no bot configured yet, both fields stay empty and save refuses them until they are filled
  // in.
  if (const auto bot = client_.token()) {
    name_.setText(utf8(bot->name));
    token_.setText(utf8(bot->token));
  }
  name_.setFocus();
}

void TelegramWizard::configure_telegram(MainWindow& window, TelegramClient& client, TelegramWizardOptions options) {
  TelegramWizard wizard(window, client, std::move(options));
  // At most what the screen's free area holds; the steps scroll when it holds less.
  window._center_dialog(wizard, WIDTH, HEIGHT);
  // Fixed only after centring, which settles the size; the user cannot resize the dialog
  // afterwards.
  wizard.setFixedSize(wizard.size());
  // Blocks until the dialog is accepted or rejected. The wizard lives on this stack frame, so
  // window and client need only outlast the call.
  wizard.exec();
}

std::string TelegramWizard::note_text() const {
  // Called while the constructor runs, so a failure to read the code must not escape: it would
  // keep the whole dialog from opening.
  try {
    return "Después, escribe /avisos " + client_.codigo_alta() +
           " en el chat del bot para activar las alertas automáticas.";
  } catch (const std::exception& e) {
    // Without the code the note still says what to send.
    if (options_.log) {
      options_.log(std::string("No se pudo leer el código de avisos: ") + e.what());
    }
    return "Después, escribe /avisos en el chat del bot para activar las alertas automáticas.";
  }
}

QLabel& TelegramWizard::keep(std::unique_ptr<QLabel> label) {
  // The vector owns the label through a pointer, so the returned reference stays valid when later
  // additions make the vector reallocate.
  labels_.push_back(std::move(label));
  return *labels_.back();
}

QHBoxLayout& TelegramWizard::padded(QWidget& widget, int left, int top, int right, int bottom,
                                    Qt::Alignment alignment) {
  cells_.push_back(std::make_unique<QHBoxLayout>());
  QHBoxLayout& cell = *cells_.back();
  cell.setContentsMargins(left, top, right, bottom);
  // The default empty alignment lets the widget fill its cell; a given one, such as AlignRight for
  // the link buttons, keeps it at its own size on that side.
  cell.addWidget(&widget, 0, alignment);
  return cell;
}

void TelegramWizard::add_wide_step(int row, const QString& text) {
  QLabel& label = keep(std::make_unique<WrappedLabel>(text, kStepWrap, &card_));
  label.setObjectName(style_names::WIZARD_STEP);
  label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The last two numbers are the spans: one row, two columns.
  grid_.addLayout(&padded(label, 14, 5, 14, 5, Qt::AlignLeft), row, 0, 1, 2);
}

void TelegramWizard::add_step(int row, const QString& text, QWidget& control, bool right_aligned) {
  QLabel& label = keep(std::make_unique<QLabel>(text, &card_));
  label.setObjectName(style_names::WIZARD_STEP);
  label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid_.addLayout(&padded(label, 14, 5, 8, 5), row, 0);
  if (right_aligned) {
    grid_.addLayout(&padded(control, 8, 4, 14, 4, Qt::AlignRight), row, 1);
  } else {
    grid_.addLayout(&padded(control, 8, 5, 14, 5), row, 1);
  }
}

void TelegramWizard::fill_chats() {
  // Holds back itemChanged while the list is rebuilt, so that filling it cannot be mistaken for a
  // user's mark and written to the client.
  const QSignalBlocker quiet(chats_);
  chats_.clear();
  const auto registrados = client_.registrados();
  const auto escalado = client_.escalado();
  for (const std::int64_t chat : registrados) {
    const auto nombre = client_.nombre_chat(chat);
    // A chat 123 named Ana reads "Ana · 123"; without a known name it reads "Chat 123".
    auto item = std::make_unique<QListWidgetItem>(
        nombre ? utf8(*nombre + " · " + std::to_string(chat)) : QStringLiteral("Chat %1").arg(chat));
    // Without the selectable and editable flags, an entry can be ticked but neither highlighted
    // nor renamed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(std::find(escalado.begin(), escalado.end(), chat) != escalado.end() ? Qt::Checked
                                                                                           : Qt::Unchecked);
    // The id travels with the item as a 64-bit value, and escalation_changed reads it back from
    // the same role. The visible text is never parsed.
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(chat));
    // The list takes ownership here; until then the unique_ptr frees the item if something throws.
    chats_.addItem(item.release());
  }
  chats_label_.setText(registrados.empty()
                           ? QStringLiteral("Aún no hay chats dados de alta. Cuando escriban /avisos aparecerán aquí "
                                            "para marcar los que reciben las excursiones sin reconocer (escalado).")
                           : QStringLiteral("Chats dados de alta: marca los que reciben también las excursiones que "
                                            "nadie reconoce a tiempo (escalado)."));
  chats_.setVisible(!registrados.empty());
  // Allows 24 pixels a row plus 6, for at most four rows: two chats give 54, four or more give
  // 102, and the rest scroll.
  chats_.setFixedHeight(std::min<int>(static_cast<int>(registrados.size()), 4) * 24 + 6);
}

void TelegramWizard::escalation_changed(QListWidgetItem& item) {
  // The item already carries its new state when the signal arrives, so the check state read here
  // is the one to store.
  const std::int64_t chat = item.data(Qt::UserRole).toLongLong();
  const bool escalar = item.checkState() == Qt::Checked;
  try {
    client_.marcar_escalado(chat, escalar);
    set_status(escalar ? QStringLiteral("El chat %1 recibirá las excursiones sin reconocer.").arg(chat)
                       : QStringLiteral("El chat %1 ya no recibirá las excursiones sin reconocer.").arg(chat),
               Tone::Muted);
  } catch (const std::exception& e) {
    // The mark goes back to what the file keeps.
    const QSignalBlocker quiet(chats_);
    // The signals must be blocked for this: otherwise setCheckState would emit itemChanged,
    // re-enter this method and ask the client to store the opposite mark.
    item.setCheckState(escalar ? Qt::Unchecked : Qt::Checked);
    set_status(QStringLiteral("No se pudo guardar la lista de escalado: ") + utf8(e.what()), Tone::Red);
  }
}

void TelegramWizard::set_status(const QString& text, Tone tone) {
  const char* value = tone == Tone::Red     ? style_names::STATUS_RED
                      : tone == Tone::Green ? style_names::STATUS_GREEN
                                            : style_names::STATUS_MUTED;
  status_.setText(text);
  status_.setProperty(style_names::STATUS_PROPERTY, QLatin1String(value));
  // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the label
  // keeps its old colour until it is unpolished and polished again. The property must be set
  // first.
  status_.style()->unpolish(&status_);
  status_.style()->polish(&status_);
}

void TelegramWizard::save() {
  // Drops the outer blanks and every "@", so " @mi_bot " becomes "mi_bot". The messages below put
  // a single "@" back in front.
  const std::string name = name_.text().trimmed().remove(QLatin1Char('@')).toStdString();
  const std::string token = token_.text().trimmed().toStdString();
  // Checked after trimming, so a field holding only blanks counts as empty and no request is made.
  if (name.empty() || token.empty()) {
    set_status(QStringLiteral("Rellena el nombre y el token."), Tone::Red);
    return;
  }
  set_status(QStringLiteral("Probando la conexión con Telegram..."), Tone::Muted);
  // The test blocks this thread: the text must be on the screen before it.
  repaint();
  bool applied = false;
  try {
    // Three outcomes: true means the bot is in use, false that the test did not pass, and an
    // exception that a passed test could not be stored. Only the first one closes the dialog;
    // after the others the fields keep their text for another try.
    applied = client_.aplicar_token_local(Token{name, token});
  } catch (const std::exception& e) {
    // Tested, but not stored (no Secret Service, a file error): the client keeps its bot.
    set_status(utf8(e.what()), Tone::Red);
    return;
  }
  if (!applied) {
    set_status(utf8("El token no es válido para @" + name + " o no hay conexión."), Tone::Red);
    return;
  }
  set_status(utf8("Bot configurado: @" + name), Tone::Green);
  // Stays disabled while the success message is up, so neither a click nor Return starts a second
  // test before the dialog closes.
  save_button_.setEnabled(false);
  // The dialog is the timer's context: if it is cancelled and destroyed during the delay, the
  // pending accept is dropped with it.
  QTimer::singleShot(options_.close_delay_ms, this, &QDialog::accept);
}

}  // namespace tarnel
