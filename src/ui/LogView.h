#pragma once
// The live log of debug mode: one entry per logged line, time-stamped, at
// most MAX_VISIBLE_LOG_LINES entries, cleared from its pop-up menu.
// Entries are counted while lines are trimmed: an entry with line breaks
// takes several lines and a trim may cut it in part.

#include <QMenu>
#include <QPlainTextEdit>
#include <QString>

namespace tarnel {

class LogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int MAX_VISIBLE_LOG_LINES = 2000;

  explicit LogView(QWidget* parent = nullptr);

  // Appends "[HH:MM:SS.mmm] text" and keeps the end in view.
  void log(const QString& text);
  // Empties the view and restarts the entry count.
  void _clear_debug_log();
  int visible_log_lines() const { return visible_log_lines_; }
  QMenu& context_menu() { return context_menu_; }

 private:
  void _show_log_context_menu(const QPoint& position);

  int visible_log_lines_ = 0;
  QMenu context_menu_{this};
};

}  // namespace tarnel
