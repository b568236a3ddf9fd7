/*
 * Helpers shared by pages that run a worker: blocking calls into the owner's thread, switching the
 * joystick on and off for a run, and an event-handling wait for a stopped worker.
 */
#include "app/ui/RunPageSupport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <thread>

#include "automation/RunThread.h"
#include "link/VKComm.h"

namespace ortax {

void CallInOwnerThread(QObject* owner, const std::function<void()>& fn) {
  if (QThread::currentThread() == owner->thread()) {
    fn();
    return;
  }
  // Capturing fn by reference is sound here, because the blocking connection returns only after
  // the lambda has run.
  QMetaObject::invokeMethod(owner, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void JoystickForRun(bool on, bool& forRun, const std::function<bool(bool on)>& switchJoystick) {
  if (on) {
    // A failed switch leaves forRun as it was, so a switch-on made earlier by the run is still
    // undone.
    forRun = switchJoystick(true) || forRun;
  } else if (forRun) {
    forRun = false;
    switchJoystick(false);
  }
}

void WaitForRunEnd(TRunThread& run, TVantikControl& api) {
  // A move or a wait for the axes ends when the pending command is aborted.
  auto lastAbort = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  while (!run.Finished()) {
    if (std::chrono::steady_clock::now() - lastAbort >= std::chrono::milliseconds(200)) {
      api.SetAbortFlag();
      lastAbort = std::chrono::steady_clock::now();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.Join();
}

}  // namespace ortax
