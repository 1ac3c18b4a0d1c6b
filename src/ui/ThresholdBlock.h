#pragma once
// One alarm threshold box of the identity block: a caption and the value in
// its colour, on the soft background with a border.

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

  void set_value(const QString& text) { value_.setText(text); }
  const QLabel& value() const { return value_; }
  const QFrame& box() const { return box_; }

 private:
  QVBoxLayout outer_{this};
  QFrame box_;
  QVBoxLayout layout_{&box_};
  QLabel title_;
  QLabel value_;
};

}  // namespace tarnel
