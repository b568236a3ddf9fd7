// What the main window offers the pages and dialogs it hosts: the API
// object, its settings, the status line, the password check, the position
// polling, and the bookkeeping of handlers that wait for the controller
// (a second start of a busy handler is ignored; closing the window waits
// until every running handler has returned).
#pragma once

#include <QString>

namespace ortax {

class TPasswordStore;
class TVantikControl;
struct TMainSettings;

class TMainContext {
 public:
  virtual ~TMainContext() = default;

  virtual TVantikControl& Api() = 0;
  virtual TMainSettings& MainSettings() = 0;
  virtual TPasswordStore& Passwords() = 0;

  // The status line at the bottom of the main window.
  virtual void ShowStatus(const QString& text) = 0;
  // "Status: " + the controller's status text, and the position display.
  virtual void RefreshStatusAndPositions() = 0;
  // A numbered message of the language file, or the designed text.
  virtual QString Message(int number, const char* designed) = 0;

  // True when no settings password is set or the operator entered it.
  virtual bool CheckSettingsPassword() = 0;

  // The position polling thread: paused while an action changes the
  // controller's state, resumed afterwards (nesting is counted).
  virtual void SuspendPosUpdate() = 0;
  virtual void ResumePosUpdate() = 0;

  // A connected controller of the current generation (card and Ethernet
  // families).
  virtual bool CurrentGeneration() = 0;
  // The page control and the right-hand panel (disabled while an axis is
  // in a state that needs the operator).
  virtual void SetPagesEnabled(bool on) = 0;
  // Disconnect and run the connection flow again (after a software reset).
  virtual void Reconnect() = 0;

  // Handler bookkeeping: EnterHandler is false (and the handler must
  // return at once) while `busy` is set or the window is closing.
  virtual bool EnterHandler(bool& busy) = 0;
  virtual void LeaveHandler(bool& busy) = 0;
};

// Runs a handler inside the main window's bookkeeping.
class THandlerScope {
 public:
  THandlerScope(TMainContext& ctx, bool& busy) : ctx_(ctx), busy_(busy), entered_(ctx.EnterHandler(busy)) {}
  ~THandlerScope() {
    if (entered_) ctx_.LeaveHandler(busy_);
  }
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;
  bool Entered() const { return entered_; }

 private:
  TMainContext& ctx_;
  bool& busy_;
  bool entered_;
};

}  // namespace ortax
