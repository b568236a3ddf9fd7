// The "Programm" page of the main window: the program editor with its
// command list and line buttons, teach-in of positions, the syntax check,
// and running a program on the interpreter thread (start, stop, pause and
// continue, single steps), plus the program file (new, open, save).
//
// The interpreter runs on a worker thread of its own. Everything it asks of
// the page (status text, positions, the running line, a break, calibration,
// boxes) reaches the main thread as a blocking queued call: the worker waits
// until the page has handled it, and no widget is touched outside the main
// thread. The page therefore never waits for the worker while it handles
// events: the end of a run is posted by the worker and joined afterwards,
// and closing keeps handling events until the worker has ended.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramPageLogic.h"
#include "automation/ProgFile.h"
#include "automation/ProgThread.h"
#include "models/VantikTypes.h"
#include "settings/ui/MessageBox.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ortax {

class TMainContext;

class TProgramPage : public QWidget {
  Q_OBJECT

 public:
  explicit TProgramPage(TMainContext& ctx, QWidget* parent = nullptr);
  // Ends a running program first (as closing does).
  ~TProgramPage() override;

  // ---- controls ----
  QPlainTextEdit* ProgMemo = nullptr;
  QTreeWidget* ProgCmdLb = nullptr;  // command word and parameters, two columns
  QPushButton* btn_ProgStart = nullptr;
  QPushButton* btn_ProgBreak = nullptr;
  QPushButton* btn_ProgSyntax = nullptr;
  QPushButton* btn_ProgInsLine = nullptr;
  QPushButton* btn_ProgDelLine = nullptr;
  QPushButton* btn_ProgTeachIn = nullptr;
  QCheckBox* chk_SingleStep = nullptr;

  // ---- set by the main window (all called in the main thread) ----
  // The interpreter's status text and positions, shown as the main window
  // shows those of its worker threads.
  std::function<void(const std::string& text)> OnStatusText;
  std::function<void(const TAxisVector& pos)> OnPosition;
  // Calibration and range measurement as the operator starts them on the
  // "Befehle" page; true when they succeeded.
  std::function<bool()> OnCalibrate;
  std::function<bool()> OnRMeasure;
  // False when another motion run (meander, chain) exists; the operator
  // has been told.
  std::function<bool()> MayStart;
  // The stop-all routine of the main window (the start button's stop).
  std::function<void()> OnStopAll;
  // A run began or ended (the main window's document actions follow).
  std::function<void()> OnRunningChanged;
  // The program's file name changed (the window caption follows).
  std::function<void()> OnFileNameChanged;
  // Asks for a file name to open (forSave false) or to save under; empty
  // when the operator cancelled. A file dialog unless replaced (tests).
  std::function<QString(bool forSave, const QString& proposal)> AskFileName;

  // ---- state ----
  bool ProgRunning() const { return thread_ != nullptr; }
  bool ProgPaused() const;
  bool ProgLock() const { return progLock_; }
  bool ProgTeachIn() const { return teachIn_; }
  const std::string& FileName() const { return fileName_; }
  // The editor's lines as a program.
  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& lines);

  // ---- handlers ----
  // Start, or stop when a program runs.
  void btn_ProgStartClick();
  // A function key's program: runs the program in `fileName` as the start
  // button runs the editor's (same options, no single steps), without
  // touching the editor. Only while no program runs; a file that cannot be
  // read is reported, and a program with syntax errors shows them and ends
  // as stopped. True when the run began.
  bool RunProgramFile(const std::string& fileName);
  // The program running came from a file, not from the editor.
  bool RunFromFile() const { return thread_ && runFromFile_; }
  // Pause, or continue a paused run.
  void btn_ProgBreakClick();
  void btn_ProgSyntaxClick();
  void btn_ProgInsLineClick();
  void btn_ProgDelLineClick();
  // Enters teach-in (connected only), or leaves it with the position line.
  void btn_ProgTeachInClick();
  // Enter during teach-in: the position line, and teach-in goes on.
  void TeachInKey();
  void ProgCmdLbClick(QTreeWidgetItem* item);

  // The program lock: the editor read-only, the editing aids off.
  void SetProgLock(bool locked);

  // Part of the stop-all routine: a running program is marked as stopped
  // by the operator, asked to stop (a paused one is woken), and the break
  // button shows its normal caption again.
  void StopProgram();
  // Closing: stops a running program and waits for its end while events are
  // handled (the worker may wait for the main thread); asks nothing more.
  void EndForClose();

  // ---- documents (nothing while a program runs) ----
  // "Neu...": an empty editor without file name.
  void NewProgram();
  // "Öffnen...": asks for the file and opens it.
  void OpenProgramClick();
  // Loads the file into the editor; a refused file is reported and the
  // editor keeps its text. True when loaded.
  bool OpenProgram(const std::string& fileName);
  // "Speichern": the remembered ".oxp" name, else as "Speichern unter...".
  bool SaveProgramClick();
  // "Speichern unter...": asks, saves, remembers the name.
  bool SaveProgramAsClick();
  // Writes the editor's lines in the encoding the file was read in; a
  // failure is reported. True when written.
  bool SaveProgram(const std::string& fileName);

  // The single-step setting from and into the main window's settings.
  void ReadSettings();
  void WriteSettings();
  // Captions that follow the page's state (start, break, teach-in), again
  // after the window's texts were translated.
  void ApplyStateCaptions();

 signals:
  // A run ended and its end was reported (tests and the main window).
  void programEnded(int endReason);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class THost;

  void BuildControls();
  void UpdateControls();
  // Starts the interpreter on `lines`: from the editor with its single-step
  // setting, from a file without. False when it did not start.
  bool StartRun(const std::vector<std::string>& lines, bool fromFile);
  // Runs `fn` in the main thread; from the worker it waits until done.
  void CallInUi(const std::function<void()>& fn);
  void ProgramEnded(uint64_t serial);
  void ShowSyntaxErrors(const std::string& errors);
  void ShowLine(int32_t line);
  void ClearRunningLine();
  // The editing aids' result back into the editor (one undo step), the
  // caret at `caretLine` (at its end or start).
  void ReplaceLines(const std::vector<std::string>& lines, int32_t caretLine, bool caretAtEnd);
  void InsertLine(const std::string& text);
  int32_t CaretLine() const;
  bool TakeTeachInPosition();
  void UnlockByPassword();
  void SetFileName(const std::string& name);
  // Boxes of the page show plain text (texts of files and programs).
  bool Box(TBoxKind kind, const QString& caption, const QString& text);
  QString AskFor(bool forSave, const QString& proposal);
  bool SaveAs(const QString& proposal);
  QString Msg(int number);

  TMainContext& ctx_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TProgThread> thread_;
  uint64_t serial_ = 0;  // of the run in thread_
  bool runFromFile_ = false;
  bool progLock_ = false;
  bool teachIn_ = false;
  bool teachInJoystick_ = false;  // teach-in switched the joystick on
  bool teachInBusy_ = false;
  bool closing_ = false;
  bool unlockPending_ = false;
  std::string fileName_;
  TProgEncoding encoding_ = TProgEncoding::Utf8;
};

}  // namespace ortax
