// The error list window: errors and messages the controller reports
// unasked, one row each, newest on top (TErrorList holds the rules). It is
// created once and lives as long as the program.
//
// The transports feed TErrorListFeed on their own threads; the feed's
// pending call only posts one queued notification to this window (never
// more than one at a time, never waiting), and the window takes the pending
// texts over on its own thread. While a feeder is appending, the window
// comes back a moment later instead of waiting for the feed's lock.
//
// When rows arrive while the window is hidden it pops up, stays on top for
// 1.5 s and then behaves like any other window.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "link/ErrorList.h"
#include "settings/ui/BForm.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace ortax {

class TErrorListFeed;
class TMyIniFile;

class TForm_errorlist : public TBForm {
  Q_OBJECT

 public:
  static constexpr int kTopMostMs = 1500;

  // `feed` must outlive the window; the window hooks itself into it and
  // unhooks when it goes.
  explicit TForm_errorlist(TErrorListFeed& feed, QWidget* parent = nullptr);
  ~TForm_errorlist() override;

  // Controls.
  QPushButton* ButtonClearErrorlist = nullptr;
  QPushButton* ButtonCopyErrorlist = nullptr;
  QLabel* Label1 = nullptr;          // "Fehler Anzahl:"
  QLabel* Label_errorcnt = nullptr;  // number of rows
  QTableWidget* StringGrid1 = nullptr;
  QTimer* TopMostTimer = nullptr;

  // The controller's time zero as local time, in days from 1899-12-30.
  void SetTimeBase(double days) {
    list_.TimeBase = days;
    list_.TimeBaseKnown = true;
  }
  // Until SetTimeBase: rows show when they were taken over.
  void ForgetTimeBase() { list_.TimeBaseKnown = false; }
  double TimeBase() const { return list_.TimeBase; }
  // The error texts of a language: "<dir>/ErrorTexts/Vantik4<ID>.txt",
  // section "Errors". A missing file gives empty texts.
  void LoadErrorTexts(const std::string& programDir, const std::string& languageId);
  // The first cell of a card message (text 803).
  void SetMessageWord(const std::string& word) { list_.MessageWord = word; }
  // Where skipped lines are noted (the protocol).
  void SetLog(std::function<void(const std::string&)> log) { list_.Log = std::move(log); }
  // Called after rows from axis errors were shown (the power stages may be
  // off now): the main window refreshes them (WM_POWERSTAGE).
  std::function<void()> OnErrorRows;

  // Takes over what the feed holds now (what the queued notification
  // runs); returns the rows added. Pops up when rows came while hidden.
  int TakeOverPending();

  void ButtonClearErrorlistClick();
  // All rows (or the selected ones) to the clipboard, TAB-separated.
  void ButtonCopyErrorlistClick();
  QString CopyText() const;

  const TErrorList& List() const { return list_; }
  // Shown on top of the others right now (the pop-up's 1.5 s).
  bool TopMost() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct TRelay;
  void Notified();
  void Refill();
  void PopUp();
  void EndTopMost();

  TErrorListFeed& feed_;
  std::shared_ptr<TRelay> relay_;
  TErrorList list_;
  std::unique_ptr<TMyIniFile> errorTexts_;
};

}  // namespace ortax
