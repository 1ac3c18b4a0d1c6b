#pragma once
// "Configurar bot de Telegram": the steps to create a bot with BotFather, the
// bot's name and token (masked), and "Probar y guardar", which tests the pair
// against Telegram and stores it through the client. Below the steps, the
// subscribed chats, each with its mark for escalation (excursions nobody
// acknowledged), kept as soon as it is changed. The test runs on the
// user-interface thread, bounded by the client's request time-out.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "foundations/thread_names.h"
#include "notify/TelegramClient.h"
#include "ui/MainWindow.h"

namespace tarnel {

inline constexpr char URL_TELEGRAM_WEB[] = "https://web.telegram.org/";
inline constexpr char URL_BOTFATHER[] = "https://t.me/BotFather";

struct TelegramWizardOptions {
  // Opens an address in the web browser. Default: QDesktopServices::openUrl.
  std::function<void(const QUrl&)> open_url;
  // How long "Bot configurado" stays up before the dialog closes.
  int close_delay_ms = 700;
  LogFn log;
};

class TelegramWizard : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 700;
  static constexpr int HEIGHT = 540;

  // Built hidden, prefilled from the client's current bot.
  TelegramWizard(QWidget& owner, TelegramClient& client, TelegramWizardOptions options = {});

  // configure_telegram: builds the dialog over the window and runs it.
  static void configure_telegram(MainWindow& window, TelegramClient& client, TelegramWizardOptions options = {});

  void save();

  QLineEdit& name_field() { return name_; }
  QLineEdit& token_field() { return token_; }
  QLabel& status() { return status_; }
  QPushButton& save_button() { return save_button_; }
  QPushButton& cancel_button() { return cancel_button_; }
  QPushButton& web_button() { return web_button_; }
  QPushButton& botfather_button() { return botfather_button_; }
  QScrollArea& steps_area() { return scroll_; }
  // One checkable item per subscribed chat: checked, it is an escalation contact.
  QListWidget& escalation_list() { return chats_; }
  const QLabel& escalation_label() const { return chats_label_; }

 private:
  enum class Tone { Red, Green, Muted };
  void set_status(const QString& text, Tone tone);
  void fill_chats();
  void escalation_changed(QListWidgetItem& item);
  std::string note_text() const;
  // A step across both columns, or one with its control in column 1.
  void add_wide_step(int row, const QString& text);
  void add_step(int row, const QString& text, QWidget& control, bool right_aligned);
  QLabel& keep(std::unique_ptr<QLabel> label);
  // A grid cell that keeps margins of its own around `widget`.
  QHBoxLayout& padded(QWidget& widget, int left, int top, int right, int bottom, Qt::Alignment alignment = {});

  TelegramClient& client_;
  const TelegramWizardOptions options_;
  QVBoxLayout layout_{this};
  QLabel heading_;
  QLabel subheading_;
  // The steps scroll where the screen is too short for them; the buttons stay in sight.
  QScrollArea scroll_;
  QFrame card_;  // shown by scroll_; declared after it, so that it goes first
  QGridLayout grid_{&card_};
  QPushButton web_button_;
  QPushButton botfather_button_;
  QLineEdit name_;
  QLineEdit token_;
  QLabel chats_label_;
  QListWidget chats_;
  QLabel status_;
  QHBoxLayout buttons_;
  QPushButton save_button_;
  QPushButton cancel_button_;
  // The step texts and their cells; they go before the card that shows them.
  std::vector<std::unique_ptr<QLabel>> labels_;
  std::vector<std::unique_ptr<QHBoxLayout>> cells_;
};

}  // namespace tarnel
