// The "Befehle" page of the main window: relative and absolute moves to the
// entered target, the home position, setting the position, calibration and
// range measurement, auto-commutation, the power stages with their LEDs, the
// position controller, software reset and error acknowledgement.
//
// Every handler that talks to the controller runs inside the main window's
// handler bookkeeping (THandlerScope): the API's calls handle window events
// while they wait, so a second click on a busy handler is ignored. Moves,
// setting the position, the home position and calibration share MoveBusy;
// power stages, auto-commutation, the position controller, software reset
// and "Quit Error" share ActionBusy; the power-stage refresh has its own
// flag, so that a timer tick during a refresh that waits does nothing.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "app/AxisStates.h"
#include "models/VantikTypes.h"
#include "settings/ui/MessageBox.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace ortax {

class TLEDArray;
class TMainContext;
class TVKVecEdit;
class TVkHandler;

class TCommandsPage : public QWidget {
  Q_OBJECT

 public:
  // The velocity and acceleration of the right-hand panel's editors (times
  // their axis factors), restored on older controllers after a calibration.
  struct TVelAccel {
    TAxisVector Vel{};
    TAxisVector Accel{};
  };

  // Message boxes of the page (settings/ui/MessageBox.h): errors and
  // questions.
  using TBoxKind = ortax::TBoxKind;

  TCommandsPage(TMainContext& ctx, QWidget* parent = nullptr);
  ~TCommandsPage() override;

  // ---- controls ----
  TVKVecEdit* EditPos = nullptr;  // target vector; its tick boxes are the axis ticks
  QCheckBox* cbPosX = nullptr;
  QCheckBox* cbPosY = nullptr;
  QCheckBox* cbPosZ = nullptr;
  QCheckBox* cbPosA = nullptr;
  QPushButton* btn_MoveRel = nullptr;
  QPushButton* btn_MoveAbs = nullptr;
  QPushButton* btn_MoveToHomePos = nullptr;
  QPushButton* btn_SetPos = nullptr;
  QPushButton* btn_SaveHomePos = nullptr;
  QPushButton* btn_Calibrate = nullptr;
  QPushButton* btn_RMeasure = nullptr;
  QPushButton* AutoCom_btn = nullptr;
  QPushButton* btn_CalibPar = nullptr;
  QPushButton* SpeedButton_Lageregler = nullptr;  // checkable: down = position controller on
  QPushButton* btn_SoftwareReset = nullptr;
  QPushButton* Button_quitError = nullptr;
  // The trigger output: down = on; the tick beside it chooses the extended
  // trigger (2 instead of 1).
  QPushButton* SpeedButton_Trigger_on = nullptr;
  QCheckBox* chk_TriggerErweitert = nullptr;
  QPushButton* SpeedButton_EndStufe = nullptr;  // checkable: down = power stages off
  TLEDArray* LEDArray_X = nullptr;              // one LED each: lit = power stage on
  TLEDArray* LEDArray_Y = nullptr;
  TLEDArray* LEDArray_Z = nullptr;
  TLEDArray* LEDArray_A = nullptr;
  QPushButton* xLED_btn = nullptr;  // the axis letter is the first character of the name
  QPushButton* yLED_btn = nullptr;
  QPushButton* zLED_btn = nullptr;
  QPushButton* aLED_btn = nullptr;
  QGroupBox* grp_Positionieren = nullptr;
  QGroupBox* grp_Kalibrieren = nullptr;
  QGroupBox* grp_Endstufen = nullptr;
  QGroupBox* grp_Steuerung = nullptr;

  // ---- state ----
  bool MoveBusy = false;
  bool ActionBusy = false;

  // ---- set by the main window ----
  // The right-hand panel's velocity and acceleration. Without it, an older
  // controller gets back the values it had before the calibration.
  std::function<TVelAccel()> VelAccelProvider;
  // Told true when a move the operator started begins to wait for its end,
  // false when it has ended (the main window lets the position display
  // follow the move).
  std::function<void(bool moving)> OnMoving;
  // The guided set-up goes on (an axis waits for an error acknowledgement,
  // or "Quit Error" was pressed).
  std::function<void()> ContinueGuidedSetup;
  // The output enable state of the inputs and outputs page.
  std::function<void()> RefreshOutputEnable;
  // How long a software reset waits before reconnecting (events are handled
  // meanwhile).
  int ResetWaitMs = 5000;

  // The wrapper for keyword commands; the page has its own over the
  // context's API object unless the main window gives it one.
  TVkHandler& Wrapper();
  void UseWrapper(TVkHandler* wrapper);

  // After connecting and disconnecting: axis count and units of EditPos,
  // what only current controllers have (auto-commutation - not over
  // Ethernet -, power stages, "Quit Error") shown and enabled, LEDs dark and
  // still when disconnected. Talks to no controller: the main window calls
  // RefreshPowerStage and RefreshPosController after connecting.
  void SetConnected(bool connected, bool currentGeneration, int interfaceType);
  bool Connected() const { return connected_; }
  bool CurrentGeneration() const { return currentGeneration_; }

  // EditPos from and into the main window's settings (EditPosVec).
  void ReadSettings();
  void WriteSettings();

  // ---- handlers ----
  void btn_MoveRelClick();
  void btn_MoveAbsClick();
  void btn_MoveToHomePosClick();
  void btn_SaveHomePosClick();
  void btn_SetPosClick();
  // Calibration and range measurement; also run for the automation's
  // requests. True when every step ran and the axes ended in control.
  bool btn_CalibrateClick();
  bool btn_RMeasureClick();
  void AutoCom_btnClick();
  void LED_btnClick(QPushButton* sender);
  void SpeedButton_EndStufeClick();
  void SpeedButton_LagereglerClick();
  void btn_SoftwareResetClick();
  void Button_quitErrorClick();
  // The trigger button and its tick: "!trig " with 1 (2 with the tick) when
  // the button is down, 0 when it is up; the tick while the button is down
  // switches off and on again with the new number, while it is up sends
  // nothing.
  void SpeedButton_Trigger_onClick(bool fromTick);
  // The number of the trigger in force (0 off), after every click (the
  // main window keeps it with the parameter tree).
  std::function<void(int number)> OnTriggerSent;

  // LEDs, axis buttons and "Endstufe Ein" from the controller's power
  // stages; LEDs of axes in "Error-Power-Off" or "Error-Stop-On" blink. A
  // call while a refresh waits for the controller returns at once.
  void RefreshPowerStage();
  bool PowerStageRefreshBusy() const { return powerRefreshBusy_; }
  // Refreshes that ran (a call that found one running does not count).
  int PowerStageRefreshCount() const { return powerRefreshes_; }
  // The position controller button from the controller's "poscon".
  void RefreshPosController();
  // Captions that follow a state (position controller, power stages) again,
  // after the window's texts were translated.
  void ApplyStateCaptions();

 signals:
  // "Einstellungen": the main window opens the calibration settings.
  void calibSettingsRequested();

 private:
  class TRunning;
  class TMoving;

  void BuildControls();
  void UpdateControlStates();
  void NameAxisTicks();
  // False (and status text 303) when no controller is connected.
  bool RequireConnection();
  void Move(bool relative, QPushButton* button);
  // Says in the status line that the position row of `axis` holds a text
  // it did not accept; the action that found it sends nothing.
  void RefuseInput(int axis);
  bool Calibrate(bool range, QPushButton* button);
  bool ReadAxisStates(TAxisStates& states);
  void ReportReadiness(const TReadiness& r);
  void ShowAxisStateProblem(int32_t axis, uint8_t state);
  void SetPowerCaptions();
  void SetTriggerCaption();
  void StopBlinking();
  void WaitHandlingEvents(int ms);
  bool Box(TBoxKind kind, const QString& caption, const QString& text);
  QString Msg(int number);
  int32_t AxisCount();
  TLEDArray* Led(int axis) const;
  QPushButton* LedButton(int axis) const;

  TMainContext& ctx_;
  std::unique_ptr<TVkHandler> ownWrapper_;
  TVkHandler* wrapper_ = nullptr;
  bool connected_ = false;
  bool currentGeneration_ = false;
  int interfaceType_ = 0;
  bool powerRefreshBusy_ = false;
  bool refreshAgain_ = false;
  int powerRefreshes_ = 0;
  bool posConBusy_ = false;
  std::array<bool, 4> stageOn_{};
  std::set<QWidget*> running_;  // buttons whose action runs
};

}  // namespace ortax
