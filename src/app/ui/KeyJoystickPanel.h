// The key joystick's eight arrow buttons (X, Y, Z and A, each positive and
// negative) for the right-hand panel, and the group with the switch of the
// controller's analogue joystick, its state and the button that opens the
// joystick settings (grp_Joystick, placed by the main window).
//
// Arrow buttons: a left click moves the axis by one step; a left press
// held longer than HoldDelayMs, or a right press, moves it continuously
// until that mouse button is released - wherever the pointer is then. The
// number pad does the same through the main window (NumPadPress/Release):
// a key makes one step, with Ctrl held it moves continuously until that key
// is really released (its auto-repeat neither stops nor restarts the move).
// The main window ends a continuous move when it loses the
// operator (OperatorLost: focus loss, deactivation) and when the link is
// lost (LinkLost, which says so).
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/AnalogJoystick.h"
#include "app/KeyJoystick.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace ortax {

class TMainContext;
class TVkHandler;

class TKeyJoystickPanel : public QWidget {
  Q_OBJECT

 public:
  TKeyJoystickPanel(TMainContext& ctx, TVkHandler& wrapper, QWidget* parent = nullptr);
  ~TKeyJoystickPanel() override;

  // ---- controls ----
  // KeyJS_R* are the A axis' buttons.
  QPushButton* KeyJS_XPos = nullptr;
  QPushButton* KeyJS_XNeg = nullptr;
  QPushButton* KeyJS_YPos = nullptr;
  QPushButton* KeyJS_YNeg = nullptr;
  QPushButton* KeyJS_ZPos = nullptr;
  QPushButton* KeyJS_ZNeg = nullptr;
  QPushButton* KeyJS_RPos = nullptr;
  QPushButton* KeyJS_RNeg = nullptr;
  // The analogue joystick's switch, state and settings button, in a group
  // of their own that the main window places (on the "Befehle" page).
  QGroupBox* grp_Joystick = nullptr;
  // A toggle: down while the analogue joystick is on. btn_JoyOff is never
  // shown; it carries the caption of the switched-on state.
  QPushButton* btn_JoyOn = nullptr;
  QPushButton* btn_JoyOff = nullptr;
  QLabel* lbl_JoyState = nullptr;
  QPushButton* btn_JoystickSettings = nullptr;

  // ---- set by the main window ----
  // The direction reversals of the tree's joystick nodes (older
  // controllers get them when the joystick is switched on).
  std::function<TAxisIntVector()> Directions;
  // The position display follows the joystick (true) or polls as the
  // operator wants it (false).
  std::function<void(bool follow)> FollowPositions;
  // A key-joystick move begins or ends (the position display follows it).
  std::function<void(bool moving)> OnMoving;
  // The program has full control of the controller (unset: always).
  std::function<bool()> FullControl;
  // A left press held this long becomes a continuous move.
  int HoldDelayMs = 400;

  TKeyJoystick& KeyJoystick() { return *keyJoystick_; }
  TAnalogJoystick& Analog() { return *analog_; }
  // The arrow button of axis 1..4 and direction.
  QPushButton* ArrowButton(int axis, bool positive) const;

  // ---- key joystick ----
  // A left click on an arrow button: one step.
  void ArrowClick(QPushButton* button);
  // A number-pad key's press (ctrl: Ctrl was held) or release with its
  // time stamp, as the window delivered it. Its auto-repeat is told from
  // its real presses and releases (TKeyRepeatFilter): a release counts
  // once no repeat followed within ReleaseDecisionMs.
  void NumPadPress(int digit, bool ctrl, uint64_t time);
  void NumPadRelease(int digit, uint64_t time);
  int ReleaseDecisionMs = 40;
  // A number-pad digit really went down or up. Nothing when the number pad
  // does not drive the key joystick ("KeyJS"/"NumPad").
  void NumPadKeyDown(int digit, bool ctrl);
  void NumPadKeyUp(int digit);
  // The window lost the operator: a held left press is forgotten and a
  // continuous move stops.
  void OperatorLost();
  // The link is gone: a continuous move ends and the operator is told.
  void LinkLost();
  // Escape, closing: a continuous move stops, a held press is forgotten.
  void StopContinuousMove();
  // The connection is closed (by the operator or lost): a continuous move
  // ends (reported), the switch shows the joystick off.
  void ConnectionClosed();

  // ---- analogue joystick ----
  // The switch pressed down or released by the operator.
  void btn_JoyOnClick();
  void btn_JoyOffClick();
  // The controller's "?joy" into the switch (after connecting, message
  // 1447).
  void RefreshJoystickState();
  bool JoystickOn() const { return analog_->JoystickOn(); }
  // After the settings changed: the joystick buttons are usable only when
  // a joystick is connected ("AnalogJS"/"Connected").
  void ApplySettings();
  // Captions that follow the switch's state, again after the window's
  // texts were translated.
  void ApplyStateCaptions();

 signals:
  // "Joystick-Einstellungen": the main window opens the joystick settings.
  void settingsRequested();

 private:
  class TArrowButton;
  friend class TArrowButton;
  struct TArrow {
    int Axis = 0;
    bool Positive = true;
  };

  void BuildControls();
  QPushButton* NewArrow(const char* name, const QString& glyph, int axis, bool positive, int hintTag);
  void ArrowPressed(QPushButton* button, Qt::MouseButton mouse);
  void ArrowReleased(QPushButton* button, Qt::MouseButton mouse, bool inside);
  void HoldTimeout();
  void Step(int axis, bool positive);
  void Start(int axis, bool positive, TKeyJoystick::TOwner owner);
  TArrow ArrowOf(QPushButton* button) const;
  void WaitHandlingEvents(int ms);
  QString Msg(int number);
  void SetJoyCaption(bool on);

  TMainContext& ctx_;
  TVkHandler& wrapper_;
  std::unique_ptr<TKeyJoystick> keyJoystick_;
  std::unique_ptr<TAnalogJoystick> analog_;
  QTimer* holdTimer_ = nullptr;
  TKeyRepeatFilter repeat_;
  QTimer* releaseTimer_ = nullptr;
  void RunKeySteps(const TKeyRepeatFilter::TSteps& steps, bool ctrl);
  QPushButton* held_ = nullptr;  // left press waiting for the hold delay
  bool joyBusy_ = false;
  bool moveBusy_ = false;
  bool cursorSet_ = false;
};

}  // namespace ortax
