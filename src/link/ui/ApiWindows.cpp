#include "link/ui/ApiWindows.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>

#include "link/ui/CmdListFrm.h"
#include "link/ui/ProtU.h"

namespace ortax {

// What the API's callbacks hold instead of the binder itself: they may be
// called from any thread, and a copy may still be running when the binder
// goes. The binder clears `target` (under `lock`) before it dies.
struct TApiWindows::TRelay {
  std::mutex lock;
  TApiWindows* target = nullptr;
};

namespace {

// Shown without taking the focus, restored when minimized, in front.
void ShowQuietly(QWidget* w) {
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->show();
  w->raise();
}

}  // namespace

void TApiWindows::Deliver(const std::shared_ptr<TRelay>& relay, std::function<void(TApiWindows&)> job) {
  TApiWindows* target = nullptr;
  {
    std::lock_guard<std::mutex> g(relay->lock);
    target = relay->target;
    if (!target) return;
    if (QThread::currentThread() != target->thread()) {
      // Queued to the binder's thread; Qt drops it if the binder is gone by
      // then. The lock keeps the binder alive until it is queued.
      QMetaObject::invokeMethod(
          target, [target, job = std::move(job)] { job(*target); }, Qt::QueuedConnection);
      return;
    }
  }
  // The binder's own thread: only this thread destroys it, so it stays
  // alive while the job runs here.
  job(*target);
}

TApiWindows::TApiWindows(TVantikControl& api, QObject* parent)
    : QObject(parent), api_(api), relay_(std::make_shared<TRelay>()) {
  prot_ = std::make_unique<TProt>(api_.Log());
  cmdList_ = std::make_unique<TCmdListForm>(api_.Log());
  for (QWidget* w : {static_cast<QWidget*>(prot_.get()), static_cast<QWidget*>(cmdList_.get())}) {
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  }
  // The operator's close switches a window off until it is shown again.
  connect(prot_.get(), &TProt::Closed, this, [this] { protOn_ = false; });
  connect(cmdList_.get(), &TCmdListForm::Closed, this, [this] { cmdListOn_ = false; });

  relay_->target = this;
  std::shared_ptr<TRelay> relay = relay_;
  api_.SetProtLineSink([relay](const std::vector<std::string>& lines) {
    Deliver(relay, [lines](TApiWindows& w) { w.prot_->AddLines(lines); });
  });
  api_.SetCmdListSink([relay](const std::vector<std::string>& lines) {
    Deliver(relay, [lines](TApiWindows& w) { w.cmdList_->AddLines(lines); });
  });
  api_.SetShowWindowProc([relay](TVantikControl::TWindow window, bool show) {
    Deliver(relay, [window, show](TApiWindows& w) { w.ShowApiWindow(window, show); });
  });
  // Stays installed after the binder is gone: it only reaches the relay,
  // and taking it out could race with a language change on another thread.
  api_.Log().OnLanguageChanged = [relay] { Deliver(relay, [](TApiWindows& w) { w.Retitle(); }); };
  // The protocol window's identity for other programs. Its settings are
  // loaded on the main thread (at once there, else queued).
  protSocket_.Bind("Vantik4Prot." + std::to_string(platform::CurrentProcessId()) + "." +
                   std::to_string(api_.Instance()));
  api_.SetProtWindowProc([relay, handle = ProtWindowHandle()](TWindowHandle& out) {
    if (handle.IsNull()) return false;
    Deliver(relay, [](TApiWindows& w) { w.prot_->LoadSettings(std::string()); });
    out = handle;
    return true;
  });

  timer_ = new QTimer(this);
  timer_->setObjectName("Timer");
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, [this] { api_.TimerTick(); });
  timer_->start();

  Retitle();
}

TApiWindows::~TApiWindows() {
  timer_->stop();
  api_.SetProtLineSink(nullptr);
  api_.SetCmdListSink(nullptr);
  api_.SetShowWindowProc(nullptr);
  api_.SetProtWindowProc(nullptr);
  {
    // Waits for a callback that is just queueing a job to this binder.
    std::lock_guard<std::mutex> g(relay_->lock);
    relay_->target = nullptr;
  }
  // The windows go with the members, after every way to them is closed.
}

TWindowHandle TApiWindows::ProtWindowHandle() const {
  if (!protSocket_.IsOpen() || protSocket_.Name().empty()) return {};
  return TWindowHandle{platform::CurrentProcessId(), protSocket_.Name()};
}

QWidget* TApiWindows::WindowOf(TVantikControl::TWindow window) const {
  if (window == TVantikControl::TWindow::Prot) return prot_.get();
  return cmdList_.get();
}

bool TApiWindows::SwitchedOn(TVantikControl::TWindow window) const {
  return window == TVantikControl::TWindow::Prot ? protOn_ : cmdListOn_;
}

void TApiWindows::ShowApiWindow(TVantikControl::TWindow window, bool show) {
  const bool prot = window == TVantikControl::TWindow::Prot;
  (prot ? protOn_ : cmdListOn_) = show;
  (prot ? protMinimized_ : cmdListMinimized_) = false;
  QWidget* w = WindowOf(window);
  if (show) {
    ShowQuietly(w);
  } else {
    w->hide();
  }
}

void TApiWindows::MinimizeAll() {
  auto minimize = [](QWidget* w, bool on, bool& minimized) {
    if (!on || !w->isVisible() || w->isMinimized()) return;
    w->showMinimized();
    minimized = true;
  };
  minimize(prot_.get(), protOn_, protMinimized_);
  minimize(cmdList_.get(), cmdListOn_, cmdListMinimized_);
}

void TApiWindows::RestoreAll() {
  auto restore = [](QWidget* w, bool on, bool& minimized) {
    if (!minimized) return;
    minimized = false;
    if (on) ShowQuietly(w);
  };
  restore(prot_.get(), protOn_, protMinimized_);
  restore(cmdList_.get(), cmdListOn_, cmdListMinimized_);
}

void TApiWindows::Retitle() {
  prot_->Retitle();
  cmdList_->Retitle();
}

}  // namespace ortax
