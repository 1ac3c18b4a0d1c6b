#pragma once
// "Más" > "Excursiones · {nombre}": the selected device's excursions, newest
// first (nº, start, end or "en curso", duration, extreme, and "Sin reconocer"
// or who acknowledged it, when and what was done), and "Reconocer…", which
// asks for the comment in a dialog of its own that refuses an empty one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "alarms/ExcursionNumerada.h"

namespace tarnel {

struct ExcursionsOptions {
  // The device's excursions, oldest first.
  std::function<std::vector<ExcursionNumerada>()> excursions;
  // Acknowledges one with the comment: whether it was, and the text saying so or why not.
  std::function<std::pair<bool, std::string>(std::int64_t numero, const std::string& comentario)> acknowledge;
  // The end of an open excursion's duration. Default: the system clock.
  std::function<std::int64_t()> now;
};

// The comment of one acknowledgement: required, blanks at its ends dropped.
class AcknowledgeDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 460;
  static constexpr int HEIGHT = 300;

  // `describe`: the excursion as its alarm told it. `acknowledge` gives the
  // outcome; the dialog closes when it is done and shows why not otherwise.
  AcknowledgeDialog(QWidget& owner, std::int64_t numero, const QString& describe,
                    std::function<std::pair<bool, std::string>(const std::string&)> on_acknowledge);

  QPlainTextEdit& comment_field() { return comment_; }
  QLabel& status() { return status_; }
  QPushButton& acknowledge_button() { return acknowledge_button_; }
  QPushButton& cancel_button() { return cancel_button_; }

 private:
  void acknowledge();

  std::function<std::pair<bool, std::string>(const std::string&)> acknowledge_;
  QVBoxLayout layout_{this};
  QLabel description_;
  QLabel comment_label_;
  QPlainTextEdit comment_;
  QLabel status_;
  QHBoxLayout buttons_;
  QPushButton acknowledge_button_;
  QPushButton cancel_button_;
};

class ExcursionsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 860;
  static constexpr int HEIGHT = 460;
  enum Column { kNumber, kStart, kEnd, kDuration, kExtreme, kState, kColumns };

  ExcursionsDialog(QWidget& owner, const QString& device_name, ExcursionsOptions options);

  // Reads the excursions again, keeping the selected one selected.
  void reload();
  // "Reconocer…" on the selected excursion.
  void acknowledge_selected();

  QTableWidget& table() { return table_; }
  QLabel& status() { return status_; }
  QPushButton& acknowledge_button() { return acknowledge_button_; }
  QPushButton& close_button() { return close_button_; }
  // The excursion of a table row.
  const ExcursionNumerada& excursion_at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

 private:
  void selection_changed();
  std::optional<int> selected_row() const;

  ExcursionsOptions options_;
  std::vector<ExcursionNumerada> rows_;
  QVBoxLayout layout_{this};
  QTableWidget table_;
  QLabel status_;
  QHBoxLayout buttons_;
  QPushButton acknowledge_button_;
  QPushButton close_button_;
};

// The texts of one excursion's row, in the columns' order.
std::vector<std::string> excursion_row_texts(const ExcursionNumerada& excursion, std::int64_t now);

}  // namespace tarnel
