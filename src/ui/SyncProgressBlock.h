#pragma once
// The card's sync progress line: a caption over a determinate bar.

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/sync_progress_text.h"

namespace tarnel {

class SyncProgressBlock : public QWidget {
  Q_OBJECT

 public:
  explicit SyncProgressBlock(QWidget* parent = nullptr);

  void show_view(const SyncProgressView& view);

  const QLabel& text() const { return text_; }
  const QProgressBar& bar() const { return bar_; }

 private:
  QVBoxLayout layout_{this};
  QLabel text_;
  QProgressBar bar_;
};

}  // namespace tarnel
