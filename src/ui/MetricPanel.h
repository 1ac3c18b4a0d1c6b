#pragma once
// One reading panel of the device card: a coloured strip, a title, the value
// in large light type and the caption "Lectura más reciente".

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace tarnel {

class MetricPanel : public QFrame {
  Q_OBJECT

 public:
  // strip_style is the object name that colours the strip.
  MetricPanel(const QString& title, const char* strip_style, QWidget* parent = nullptr);

  void set_value(const QString& text) { value_.setText(text); }
  // The value in red while its reading is out of range.
  void set_alarm(bool alarm);
  bool alarm() const;
  void set_caption(const QString& text);
  const QLabel& value() const { return value_; }
  const QLabel& title() const { return title_; }
  const QLabel& caption() const { return caption_; }

 private:
  QVBoxLayout layout_{this};
  QFrame strip_;
  QLabel title_;
  QLabel value_;
  QLabel caption_;
};

}  // namespace tarnel
