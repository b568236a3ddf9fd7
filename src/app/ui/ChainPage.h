// The "Kette" page of the main window: the grid of up to 999 target rows
// (ChainGrid: the row number, then X, Y, Z, A), row insert and delete,
// teach-in of positions, moving to a row by a double-click on its number,
// the axis actions, how a chain runs (range, pause, key or input
// handshake, relative or absolute, endlessly), and running it on the chain
// thread (start, interrupt and continue, end, previous and next), plus the
// chain file (new, open ".oxc" and ".bg1", save ".oxc").
//
// The chain thread works on a copy of the grid taken at its start; the grid
// cannot be edited while it runs. Everything the thread asks of the page
// reaches the main thread as a blocking queued call, so the page never
// waits for the worker while it handles events: the end of a run is posted
// by the worker and joined afterwards, and closing keeps handling events
// until the worker has ended.
#pragma once

#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/Chain.h"
#include "automation/ChainThread.h"
#include "models/VantikTypes.h"
#include "settings/ui/MessageBox.h"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace ortax {

class TMainContext;

// The chain's grid: a table whose open cell editor can be closed with what
// it holds (before a run copies the grid, or a position is taught in).
class TChainGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  bool Editing() const { return state() == EditingState; }
  void CommitEditor();
};

class TChainPage : public QWidget {
  Q_OBJECT

 public:
  explicit TChainPage(TMainContext& ctx, QWidget* parent = nullptr);
  // Ends a running chain first (as closing does).
  ~TChainPage() override;

  // ---- controls ----
  TChainGrid* ChainGrid = nullptr;  // 999 rows; the vertical header numbers them
  // The axis actions (the tick boxes above the grid and the grid's pop-up
  // menu are bound to them), in their panel.
  QAction* chbKetteX = nullptr;
  QAction* chbKetteY = nullptr;
  QAction* chbKetteZ = nullptr;
  QAction* chbKetteA = nullptr;
  QWidget* pnlActiveKetten = nullptr;
  std::array<QCheckBox*, 4> cb_KetteAxis{};
  QPushButton* btn_KetteInsLine = nullptr;
  QPushButton* btn_KetteDelLine = nullptr;
  QPushButton* btn_KetteTeachIn = nullptr;
  // How teach-in frees the axes (hidden; the joystick unless chosen): the
  // analogue joystick, or the power stages soft off so that the axes can
  // be moved by hand ("!pa 2 2" at the start, "!pa 1 1" at the end).
  QRadioButton* RadioButton_Teach_use_Joystick = nullptr;
  QRadioButton* RadioButton_Teach_use_Enstufe_aus = nullptr;
  QRadioButton* rbo_KetteAusgKompl = nullptr;
  QRadioButton* rbo_KetteAusgAbPos = nullptr;
  QSpinBox* sed_KetteAbPos = nullptr;
  QCheckBox* chk_KetteAusgBisPos = nullptr;
  QSpinBox* sed_KetteBisPos = nullptr;
  QCheckBox* chk_KetteDauerAusgabe = nullptr;
  QRadioButton* rbo_KettePause = nullptr;
  QDoubleSpinBox* edt_KettePause = nullptr;
  QRadioButton* rbo_KetteTaste = nullptr;
  QRadioButton* rbo_ChainIO = nullptr;
  QRadioButton* rbo_KetteRelativ = nullptr;
  QRadioButton* rbo_KetteAbsolut = nullptr;
  QPushButton* btn_ChainStart = nullptr;
  QPushButton* btn_ChainInterrupt = nullptr;
  QPushButton* btn_ChainEnd = nullptr;
  QToolButton* btn_ChainPrev = nullptr;
  QToolButton* btn_ChainNext = nullptr;
  QGroupBox* grp_Inker = nullptr;
  QCheckBox* chk_Inker = nullptr;
  QLabel* lbl_Inker = nullptr;

  // ---- set by the main window (all called in the main thread) ----
  std::function<void(const std::string& text)> OnStatusText;
  std::function<void(const TAxisVector& pos)> OnPosition;
  // Switches the analogue joystick; on: true when this call switched it
  // on (it was off before).
  std::function<bool(bool on)> OnJoystick;
  // False when another motion run exists (and the operator was told).
  std::function<bool()> MayStart;
  std::function<void()> OnRunningChanged;
  std::function<void()> OnFileNameChanged;
  // Decimals of a cell typed by hand on axis 1..4 (the velocity editor's).
  std::function<int(int axis)> CellDecimals;
  // Asks for a file name to open (forSave false) or to save under; empty
  // when the operator cancelled. A file dialog unless replaced (tests).
  std::function<QString(bool forSave, const QString& proposal)> AskFileName;

  // ---- state ----
  bool ChainRunning() const { return thread_ != nullptr; }
  bool ChainPaused() const;
  bool ChainTeachIn() const { return teachIn_; }
  const std::string& FileName() const { return fileName_; }
  // The grid as a table, and a table into the grid.
  TChainTable Table() const;
  void SetTable(const TChainTable& table);
  // The grid's current row (1..999).
  int32_t CurrentRow() const;
  void SetCurrentRow(int32_t row);
  // The axis action of axis 1..4.
  QAction* AxisAction(int axis) const;

  // ---- handlers ----
  void btn_ChainStartClick();
  // Pause, or continue a paused chain.
  void btn_ChainInterruptClick();
  // Ends a running chain (no box of its own).
  void btn_ChainEndClick();
  void btn_ChainPrevClick();
  void btn_ChainNextClick();
  void btn_KetteInsLineClick();
  void btn_KetteDelLineClick();
  // Starts teach-in (connected only), or ends it taking one more position.
  void btn_KetteTeachInClick();
  // Enter during teach-in: the position into the current row, one row down.
  void TeachInKey();
  // Ends teach-in without taking a position (chain start, page left).
  void EndTeachIn();
  // Moves to the row's values (empty cells count as 0), absolute or
  // relative as chosen.
  void MoveToRow(int32_t row);
  // The axis actions are shown for card and Ethernet links; for the other
  // links they are hidden and all ticked.
  void ShowAxisActions(bool visible);

  // Part of the stop-all routine: marks a running chain as stopped by the
  // operator and stops it.
  void StopChain();
  // Closing: stops a running chain and waits for its end while events are
  // handled.
  void EndForClose();

  // ---- documents (nothing while a chain runs) ----
  void NewChain();
  void OpenChainClick();
  // ".bg1" (any case) imports, anything else loads as a chain file; what a
  // file could not give is reported. True when loaded.
  bool OpenChain(const std::string& fileName);
  // "Speichern": the remembered ".oxc" name, else as "Speichern unter..."
  // with the name proposed under ".oxc".
  bool SaveChainClick();
  bool SaveChainAsClick();
  bool SaveChain(const std::string& fileName);

  void ReadSettings();
  void WriteSettings();
  void ApplyStateCaptions();

 signals:
  // A run ended and its end was reported.
  void chainEnded(int endReason);

 private:
  class THost;

  void BuildControls();
  void UpdateControls();
  void CallInUi(const std::function<void()>& fn);
  void ChainEnded(uint64_t serial);
  void CellEdited(int row, int column);
  bool TakeTeachInPosition();
  // On: true when this call switched the joystick on (it was off).
  bool SwitchJoystick(bool on);
  // Teach-in with the power stages: the command through the wrapper.
  void SendTeachInPowerStage(const char* command);
  int32_t AxisCount();
  // The soft-limit check of a start: false when the operator cancelled.
  bool CheckLimits(int32_t axes);
  void SetFileName(const std::string& name);
  bool Box(TBoxKind kind, const QString& caption, const QString& text);
  QString AskFor(bool forSave, const QString& proposal);
  bool SaveAs(const QString& proposal);
  void ApplyWaitMode();
  void RefreshInkerLabel();
  QString Msg(int number);

  TMainContext& ctx_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TChainThread> thread_;
  uint64_t serial_ = 0;
  bool joystickForRun_ = false;  // the run switched the joystick on
  bool teachIn_ = false;
  bool teachInJoystick_ = false;
  bool teachInPowerStage_ = false;  // "!pa 2 2" was sent for this teach-in
  bool busy_ = false;
  bool closing_ = false;
  bool filling_ = false;  // the grid is being filled by the program
  std::string fileName_;
};

}  // namespace ortax
