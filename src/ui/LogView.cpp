/*
 * Appends stamped entries to a plain text box and trims the oldest once the limit is passed. log
 * and _clear_debug_log keep visible_log_lines_ in step with the text, and the right-click menu
 * leads to the latter.
 */
#include "ui/LogView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "foundations/time_texts.h"
#include "ui/style_names.h"

namespace tarnel {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(style_names::LOG_VIEW);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  context_menu_.setObjectName(style_names::LOG_CONTEXT_MENU);
  connect(context_menu_.addAction(QStringLiteral("Limpiar log")), &QAction::triggered, this,
          &LogView::_clear_debug_log);
  // The menu replaces the text box's own one.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &LogView::_show_log_context_menu);
}

void LogView::log(const QString& text) {
  appendPlainText(QLatin1Char('[') + QString::fromStdString(now_log()) + QStringLiteral("] ") + text);
  ++visible_log_lines_;
  const int excess = visible_log_lines_ - MAX_VISIBLE_LOG_LINES;
  if (excess > 0) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // Selects from the start of the first line to the start of line excess + 1, line breaks
    // included. At a count of 2001 the excess is 1, and one whole line goes.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
    visible_log_lines_ -= excess;
  }
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::_clear_debug_log() {
  clear();
  visible_log_lines_ = 0;
}

// The position arrives in viewport coordinates, while popup needs screen ones. popup returns at
// once and does not block logging.
void LogView::_show_log_context_menu(const QPoint& position) { context_menu_.popup(viewport()->mapToGlobal(position)); }

}  // namespace tarnel
