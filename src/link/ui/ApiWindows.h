// TApiWindows binds one API object to its two windows: the protocol window
// and the API command list. It creates both, hands them the lines that the
// API's 250 ms timer takes from the log, shows and hides them when the
// connection asks for it, and retitles them when the API's language
// changes. The main window owns it; the API object must outlive it.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "link/VKComm.h"
#include "platform/LocalSocket.h"

class QTimer;

namespace ortax {

class TCmdListForm;
class TProt;

class TApiWindows : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 250;

  // Creates both windows (hidden), installs the line sinks and the
  // show/hide procedure in the API, starts the 250 ms timer that calls
  // api.TimerTick() and retitles both windows.
  explicit TApiWindows(TVantikControl& api, QObject* parent = nullptr);
  // Takes every sink out of the API before the windows go, so that no
  // later tick or call reaches them.
  ~TApiWindows() override;
  TApiWindows(const TApiWindows&) = delete;
  TApiWindows& operator=(const TApiWindows&) = delete;

  TProt* Prot() const { return prot_.get(); }
  TCmdListForm* CmdList() const { return cmdList_.get(); }
  QTimer* Timer() const { return timer_; }

  // With the application: minimizes the windows that are switched on and
  // shown; RestoreAll brings those back without taking the focus.
  void MinimizeAll();
  void RestoreAll();
  // Captions, buttons and dialog titles from the API's current texts.
  void Retitle();
  // Shows (without taking the focus, brought to the front) or hides one
  // window; what the API's show/hide procedure does in the main thread.
  void ShowApiWindow(TVantikControl::TWindow window, bool show);
  // The window is switched on (shown by the API or the program, not
  // closed by the operator since).
  bool SwitchedOn(TVantikControl::TWindow window) const;
  // The protocol window's handle (GetProtWindowHandle): this process and
  // the local socket "Vantik4Prot.<process id>.<API instance>" that the
  // binder holds while the window exists. Empty when the socket could not
  // be bound.
  TWindowHandle ProtWindowHandle() const;

 private:
  struct TRelay;
  // Runs `job` on the binder in the main thread: at once when called
  // there, else queued; never once the binder is gone.
  static void Deliver(const std::shared_ptr<TRelay>& relay, std::function<void(TApiWindows&)> job);
  QWidget* WindowOf(TVantikControl::TWindow window) const;

  TVantikControl& api_;
  std::shared_ptr<TRelay> relay_;
  std::unique_ptr<TProt> prot_;
  std::unique_ptr<TCmdListForm> cmdList_;
  QTimer* timer_ = nullptr;
  platform::TLocalDatagramSocket protSocket_;
  bool protOn_ = false;
  bool cmdListOn_ = false;
  bool protMinimized_ = false;
  bool cmdListMinimized_ = false;
};

}  // namespace ortax
