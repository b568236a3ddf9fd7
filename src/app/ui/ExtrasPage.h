// The "Zusätze" page of the main window: a raw command line to the
// controller with its history and answer memo, the buffer flush, and the
// API's command time-outs.
//
// A command line is classified by the command-line rules (which texts read
// an answer and with which time-out; overlong texts and texts with a line
// break are refused whole, never cut or split), sent with CR through
// SendString, and the trimmed answer is appended to the memo. The history
// lives in section "CmdHistory0" of the program's settings file: read when
// the page is created, written by SaveHistory().
#pragma once

#include <QWidget>

#include "app/CmdLine.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ortax {

class TMainContext;
class TMyIniFile;
class TVKEdit;

class TExtrasPage : public QWidget {
  Q_OBJECT

 public:
  // `settings`: the program's settings file (may be null: the history then
  // lives for this run only). It must outlive the page.
  TExtrasPage(TMainContext& ctx, TMyIniFile* settings, QWidget* parent = nullptr);
  ~TExtrasPage() override;

  // ---- controls ----
  QComboBox* cbo_CmdLine = nullptr;  // editable; Enter sends
  QPushButton* btn_SendCmd = nullptr;
  QPushButton* btn_Flush = nullptr;
  QPushButton* btn_ClearList = nullptr;
  QLabel* lbl_TimeOut = nullptr;
  TVKEdit* edt_TimeOut = nullptr;  // integer 0..30000, 1000
  QPlainTextEdit* mem_Answer = nullptr;
  QLabel* lbl_TimOutRead = nullptr;
  TVKEdit* lse_TimOutRead = nullptr;  // integer 0..30000, 1000
  QLabel* lbl_TimOutMove = nullptr;
  TVKEdit* lse_TimOutMove = nullptr;  // integer 0..30000000, 90000
  QLabel* lbl_TimOutCal = nullptr;
  TVKEdit* lse_TimOutCal = nullptr;  // integer 0..30000000, 120000
  QPushButton* btn_SetTimeouts = nullptr;

  // ---- handlers ----
  // Sends the command line's text (Enter in the command line does the same).
  void btn_SendCmdClick();
  // FlushBuffer(0).
  void btn_FlushClick();
  // Clears the answer memo.
  void btn_ClearListClick();
  // SetCommandTimeout(read, move, calibrate) when connected.
  void btn_SetTimeoutsClick();
  // The same without the handler guard: the main window applies the shown
  // time-outs after every connection.
  void ApplyTimeouts();

  const TCmdHistory& History() const { return history_; }
  // Writes the history into section "CmdHistory0" and saves the settings
  // file; false when there is no file or it could not be written.
  bool SaveHistory();

 private:
  void BuildControls();
  void FillHistory();
  void AppendAnswerLine(const QString& line);

  TMainContext& ctx_;
  TMyIniFile* settings_;
  TCmdHistory history_;
  bool sendBusy_ = false;
  bool flushBusy_ = false;
  bool timeoutBusy_ = false;
};

}  // namespace ortax
