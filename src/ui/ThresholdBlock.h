#pragma once
// One alarm threshold box of the identity block: a caption and the value in
// its colour, on the soft background with a border. The box keeps its width;
// a value that would not fit it at the style's size ("-100.0 °C") is drawn
// in a smaller size instead of being cut.

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace tarnel {

class ThresholdBlock : public QWidget {
  Q_OBJECT

 public:
  // value_style is the object name that gives the value its colour.
  ThresholdBlock(const QString& title, const char* value_style, QWidget* parent = nullptr);

  // A text too wide for the box at the value's size is shown smaller, whole.
  void set_value(const QString& text);
  const QLabel& value() const { return value_; }
  const QFrame& box() const { return box_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void fit_value();

  int fitted_points_ = 0;  // 0: the style sheet's size
  bool fitting_ = false;
  QVBoxLayout outer_{this};
  QFrame box_;
  QVBoxLayout layout_{&box_};
  QLabel title_;
  QLabel value_;
};

}  // namespace tarnel
