/*
 * Draws the start-up picture: a vertical blue gradient, the program name in large bold type and a
 * smaller two-line caption with the version below it. The constructor sizes the window and centres
 * it, and any mouse press closes it.
 */
#include "app/ui/SplashForm.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "OrtaxVersion.h"


namespace ortax {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("SplashForm"));
  resize(420, 220);
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect a = s->availableGeometry();
    // Centring uses the screen's available geometry, so task bars are left out; with no primary
    // screen the window keeps its default place.
    move(a.left() + (a.width() - width()) / 2, a.top() + (a.height() - height()) / 2);
  }
}

void TSplashForm::mousePressEvent(QMouseEvent*) { close(); }

void TSplashForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(30, 60, 110));
  g.setColorAt(1, QColor(10, 25, 50));
  p.fillRect(rect(), g);
  p.setPen(Qt::white);
  QFont f = font();
  f.setPointSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, QStringLiteral("Ortax"));
  f.setPointSize(10);
  f.setBold(false);
  p.setFont(f);
  p.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignCenter,
             QStringLiteral("Vantik Positioniersteuerungen\nVersion ") + QString::fromLatin1(kOrtaxVersion));
}

}  // namespace ortax
