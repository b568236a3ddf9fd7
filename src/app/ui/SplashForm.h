// The start-up picture: borderless, on top, centred; a click closes it.
#pragma once

#include <QWidget>

namespace ortax {

class TSplashForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashForm(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ortax
