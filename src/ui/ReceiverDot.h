#pragma once
// The header's receiver lamp: a small filled circle, green when the receiver
// is connected and red when it is not.

#include <QColor>
#include <QWidget>

namespace tarnel {

class ReceiverDot : public QWidget {
  Q_OBJECT

 public:
  explicit ReceiverDot(QWidget* parent = nullptr);

  void set_connected(bool connected);
  const QColor& colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

}  // namespace tarnel
