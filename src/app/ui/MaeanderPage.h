// The "Mäander" page of the main window: a raster scan in the X-Y plane from
// the current position (counts and step lengths, standard or
// unidirectional, swapped axes, the backlash distance), how it waits
// between points (pause, key, input handshake), its options, and running it
// on the meander thread (start after the soft-limit check, interrupt and
// continue, end, previous and next), plus the ".mdr" file.
//
// The thread reaches the page only through blocking queued calls; the page
// never waits for the worker while it handles events (see TChainPage).
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/Maeander.h"
#include "automation/MaeanderThread.h"
#include "models/VantikTypes.h"
#include "settings/ui/MessageBox.h"

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace ortax {

class TMainContext;
class TVKEdit;

class TMaeanderPage : public QWidget {
  Q_OBJECT

 public:
  explicit TMaeanderPage(TMainContext& ctx, QWidget* parent = nullptr);
  ~TMaeanderPage() override;

  // ---- controls ----
  QRadioButton* rbo_MaeStandard = nullptr;
  QRadioButton* rbo_MaeUniDir = nullptr;
  QSpinBox* sed_MaeAnzX = nullptr;
  QSpinBox* sed_MaeAnzY = nullptr;
  TVKEdit* edt_LenX = nullptr;
  TVKEdit* edt_LenY = nullptr;
  TVKEdit* edt_MaePosB = nullptr;
  QRadioButton* rbo_MaePause = nullptr;
  QDoubleSpinBox* edt_MaePause = nullptr;
  QRadioButton* rbo_MaeTaste = nullptr;
  QRadioButton* rbo_MaeIO = nullptr;
  QCheckBox* chk_MaeSwapXY = nullptr;
  QCheckBox* chk_MaeJoystick = nullptr;  // absolute targets and the joystick while paused
  QCheckBox* chk_MaeStatusPos = nullptr;
  QCheckBox* chk_MaeMCmd = nullptr;
  QCheckBox* chk_MaeMoveBack = nullptr;
  QPushButton* btn_MaeStart = nullptr;
  QPushButton* btn_MaeInterrupt = nullptr;
  QPushButton* btn_MaeEnd = nullptr;
  QToolButton* btn_MaePrev = nullptr;
  QToolButton* btn_MaeNext = nullptr;

  // ---- set by the main window ----
  std::function<void(const std::string& text)> OnStatusText;
  std::function<void(const TAxisVector& pos)> OnPosition;
  std::function<bool(bool on)> OnJoystick;
  std::function<bool()> MayStart;
  std::function<void()> OnRunningChanged;
  std::function<void()> OnFileNameChanged;
  std::function<QString(bool forSave, const QString& proposal)> AskFileName;

  // ---- state ----
  bool MaeanderRunning() const { return thread_ != nullptr; }
  bool MaeanderPaused() const;
  const std::string& FileName() const { return fileName_; }
  // The scan as the controls describe it.
  TMaeanderPars Pars();

  // ---- handlers ----
  void btn_MaeStartClick();
  void btn_MaeInterruptClick();
  // The end button: the scan ends and, when asked to, moves back.
  void btn_MaeEndClick();
  void btn_MaePrevClick();
  void btn_MaeNextClick();
  // Part of the stop-all routine: marked as stopped by the operator (no
  // move back) and stopped.
  void StopMaeander();
  void EndForClose();

  // ---- documents ----
  void OpenMaeanderClick();
  bool OpenMaeander(const std::string& fileName);
  // "Speichern": overwrites the remembered file when it exists, else asks.
  bool SaveMaeanderClick();
  bool SaveMaeanderAsClick();
  bool SaveMaeander(const std::string& fileName);

  void ReadSettings();
  void WriteSettings();
  void ApplyStateCaptions();

 signals:
  void maeanderEnded(int endReason);

 private:
  class THost;

  void BuildControls();
  void UpdateControls();
  void MCmdChanged();
  void ApplyWaitMode();
  void CallInUi(const std::function<void()>& fn);
  void MaeanderEnded(uint64_t serial);
  // On: true when this call switched the joystick on (it was off).
  bool SwitchJoystick(bool on);
  bool Box(TBoxKind kind, const QString& caption, const QString& text);
  QString AskFor(bool forSave, const QString& proposal);
  bool SaveAs(const QString& proposal);
  void SetFileName(const std::string& name);
  QString Msg(int number);

  TMainContext& ctx_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TMaeanderThread> thread_;
  uint64_t serial_ = 0;
  bool joystickForRun_ = false;
  bool busy_ = false;
  bool closing_ = false;
  bool prevEnabled_ = false;  // the scan said "previous" is possible
  // The options the m-command tick took away, given back when it is
  // unticked.
  bool savedJoystick_ = false;
  bool savedStatusPos_ = true;
  std::string fileName_;
};

}  // namespace ortax
