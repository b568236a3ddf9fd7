// Waiting in window tests: the main thread handles its events until a
// condition holds or the time is up (no timing is asserted; the bound only
// keeps a broken test from hanging).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace ortax::test {

inline bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace ortax::test
