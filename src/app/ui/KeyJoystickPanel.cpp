/*
 * Drives the key joystick from eight arrow buttons and the number pad, and switches the analogue
 * joystick from a group with a checkable button. Both engines call back through hook lambdas into
 * the main context for status text, the wait cursor, refreshes, the generation check and step
 * widths. On an arrow, a quick left click makes one step, a left press held past `HoldDelayMs`
 * starts a continuous move, and a right press starts one at once. Number-pad keys first pass
 * through `repeat_`; plain keys step, while Ctrl starts a continuous move. Every continuous move
 * carries an owner number, so releasing that button or key stops it. Link loss, operator loss and
 * a closed connection reset pending presses and stop moves.
 */
#include "app/ui/KeyJoystickPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/MainSettings.h"
#include "app/VkHandler.h"
#include "app/ui/MainContext.h"
#include "link/VKComm.h"
#include "settings/Language.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Owners of a continuous move: the mouse buttons on the arrow buttons and
// the number-pad keys.
constexpr TKeyJoystick::TOwner kOwnerMouseLeft = 1;
constexpr TKeyJoystick::TOwner kOwnerMouseRight = 2;
// Number-pad owners are this base plus the digit, 100 to 109, so they never clash with the mouse
// owners 1 and 2.
constexpr TKeyJoystick::TOwner kOwnerNumPadBase = 100;

// These are the default texts passed to `ctx_.Message` with each number. Unknown numbers give an
// empty string.
const char* DesignedText(int number) {
  switch (number) {
    case 201: return "Positioniere ...";
    case 220: return "Joystick ist ausgeschaltet.";
    case 221: return "Joystick ist eingeschaltet.";
    case 222: return "Joystick einschalten";
    case 223: return "Joystick ausschalten";
    case 230: return "Joystick: Aus";
    case 231: return "Joystick: Ein";
    case 276: return "Fehler";
    case 303: return "Keine Verbindung zur Steuerung.";
    case 700: return "Achse nicht bereit:";
    case 701: return "Bitte den Achszustand prüfen!";
    case 4620: return "Die Software-Endschalter der Achse konnten nicht gelesen werden: die Dauerfahrt wurde nicht "
                      "gestartet.";
    case 4621: return "Die Verbindung zur Steuerung ist während einer Dauerfahrt abgerissen. Die Fahrt wurde beendet; "
                      "ob die Achse steht, kann das Programm nicht prüfen.";
    case 4622: return "Der Joystick konnte nicht eingeschaltet werden (Fehler %1).";
    default: return "";
  }
}

}  // namespace

// An arrow button: the panel handles its mouse presses and releases itself
// (a quick left click is a step, a held or right press a continuous move),
// so that a release anywhere - also outside the button - reaches the
// panel. It never takes the keyboard focus.
class TKeyJoystickPanel::TArrowButton : public QPushButton {
 public:
  // With no focus policy, clicking an arrow leaves the keyboard focus where it was.
  TArrowButton(TKeyJoystickPanel& panel, const QString& text) : QPushButton(text, &panel), panel_(panel) {
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Other mouse buttons are ignored and so pass to the parent. A press on a disabled button is
  // still accepted, so it goes nowhere, but it starts nothing. `setDown` draws the pressed state
  // that the bypassed base handler would have drawn.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) {
      e->ignore();
      return;
    }
    e->accept();
    if (!isEnabled()) return;
    setDown(true);
    panel_.ArrowPressed(this, e->button());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) {
      e->ignore();
      return;
    }
    e->accept();
    setDown(false);
    // Qt delivers the release to the widget that took the press, even when the pointer has left
    // it; `inside` records whether it ended over this button.
    panel_.ArrowReleased(this, e->button(), rect().contains(e->position().toPoint()));
  }
  // Swallowing moves keeps the base button from changing its down state as the pointer leaves and
  // re-enters.
  void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
  // A double click counts as a second press, so two quick clicks give two steps.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  // No context menu, so a right press can only start a continuous move.
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }

 private:
  TKeyJoystickPanel& panel_;
};

TKeyJoystickPanel::TKeyJoystickPanel(TMainContext& ctx, TVkHandler& wrapper, QWidget* parent)
    : QWidget(parent), ctx_(ctx), wrapper_(wrapper) {
  setObjectName(QStringLiteral("KeyJoystickPanel"));
  TKeyJoystick::THooks hooks;
  hooks.CurrentGeneration = [this] { return ctx_.CurrentGeneration(); };
  // When no `FullControl` callback is set, full control is assumed.
  hooks.FullControl = [this] { return !FullControl || FullControl(); };
  hooks.StepWidths = [this] { return ctx_.MainSettings().KeyJSVec; };
  hooks.MoveBegins = [this] {
    ctx_.ShowStatus(Msg(201));
    // Qt override cursors stack, so the flag makes sure at most one is pushed. `MoveEnds` and the
    // destructor pop it only when it was set.
    if (!cursorSet_) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      cursorSet_ = true;
    }
    if (OnMoving) OnMoving(true);
  };
  hooks.MoveEnds = [this] {
    if (cursorSet_) {
      QApplication::restoreOverrideCursor();
      cursorSet_ = false;
    }
    if (OnMoving) OnMoving(false);
  };
  hooks.Refresh = [this] { ctx_.RefreshStatusAndPositions(); };
  hooks.Wait = [this](int ms) { WaitHandlingEvents(ms); };
  hooks.Report = [this](const std::string& text) { ctx_.ShowStatus(QString::fromStdString(text)); };
  keyJoystick_ = std::make_unique<TKeyJoystick>(ctx_.Api(), wrapper_, std::move(hooks));

  TAnalogJoystick::THooks joy;
  joy.CurrentGeneration = [this] { return ctx_.CurrentGeneration(); };
  joy.Directions = [this] { return Directions ? Directions() : TAxisIntVector{}; };
  joy.FollowPositions = [this](bool follow) {
    if (FollowPositions) FollowPositions(follow);
  };
  joy.Refresh = [this] { ctx_.RefreshStatusAndPositions(); };
  analog_ = std::make_unique<TAnalogJoystick>(ctx_.Api(), std::move(joy));

  holdTimer_ = new QTimer(this);
  holdTimer_->setSingleShot(true);
  connect(holdTimer_, &QTimer::timeout, this, &TKeyJoystickPanel::HoldTimeout);
  releaseTimer_ = new QTimer(this);
  releaseTimer_->setSingleShot(true);
  // When the timer fires, the release that `repeat_` kept waiting is settled: `ReleaseDue` yields
  // its steps, which run without Ctrl.
  connect(releaseTimer_, &QTimer::timeout, this, [this] { RunKeySteps(repeat_.ReleaseDue(), false); });
  BuildControls();
  ApplyStateCaptions();
  if (TLanguage::HasInstance()) {
    // The window's translation sets the designed captions; the switch
    // follows its state again afterwards.
    TLanguage::Instance().AddNotify(
        [this](TLanguage&) {
          ApplyStateCaptions();
          // The zero-delay call runs again after the current notification round has finished.
          QTimer::singleShot(0, this, [this] { ApplyStateCaptions(); });
        },
        this);
  }
}

TKeyJoystickPanel::~TKeyJoystickPanel() {
  // The registration is removed by this panel's pointer, so the language object never calls a
  // destroyed panel.
  if (TLanguage::HasInstance()) TLanguage::Instance().RemoveNotify(this);
  if (cursorSet_) QApplication::restoreOverrideCursor();
}

QPushButton* TKeyJoystickPanel::NewArrow(const char* name, const QString& glyph, int axis, bool positive,
                                         int hintTag) {
  auto* b = new TArrowButton(*this, glyph);
  b->setObjectName(QString::fromLatin1(name));
  // Axis and direction are stored as dynamic properties; `ArrowOf` reads them back, so no lookup
  // table is needed.
  b->setProperty("keyJSAxis", axis);
  b->setProperty("keyJSPositive", positive);
  // The glyph stays; the tag brings the hint in the operator's language.
  SetTag(b, hintTag);
  b->setMinimumWidth(44);
  b->setAutoDefault(false);
  return b;
}

void TKeyJoystickPanel::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  // The arrows as on a keyboard: Y up above Y down between X left and
  // right; Z and A beside them.
  KeyJS_YPos = NewArrow("KeyJS_YPos", QString::fromUtf8("▲ Y"), 2, true, 2103);
  KeyJS_XNeg = NewArrow("KeyJS_XNeg", QString::fromUtf8("◀ X"), 1, false, 2102);
  KeyJS_XPos = NewArrow("KeyJS_XPos", QString::fromUtf8("X ▶"), 1, true, 2101);
  KeyJS_YNeg = NewArrow("KeyJS_YNeg", QString::fromUtf8("▼ Y"), 2, false, 2104);
  KeyJS_ZPos = NewArrow("KeyJS_ZPos", QString::fromUtf8("▲ Z"), 3, true, 2105);
  KeyJS_ZNeg = NewArrow("KeyJS_ZNeg", QString::fromUtf8("▼ Z"), 3, false, 2106);
  KeyJS_RPos = NewArrow("KeyJS_RPos", QString::fromUtf8("A ↻"), 4, true, 2107);
  KeyJS_RNeg = NewArrow("KeyJS_RNeg", QString::fromUtf8("A ↺"), 4, false, 2108);
  auto* arrows = new QGridLayout();
  arrows->setSpacing(2);
  arrows->addWidget(KeyJS_YPos, 0, 1);
  arrows->addWidget(KeyJS_XNeg, 1, 0);
  arrows->addWidget(KeyJS_YNeg, 1, 1);
  arrows->addWidget(KeyJS_XPos, 1, 2);
  // Column 3 stays empty as an 8-pixel gap between the X/Y cross and the Z and A columns.
  arrows->setColumnMinimumWidth(3, 8);
  arrows->addWidget(KeyJS_ZPos, 0, 4);
  arrows->addWidget(KeyJS_ZNeg, 1, 4);
  arrows->addWidget(KeyJS_RPos, 0, 5);
  arrows->addWidget(KeyJS_RNeg, 1, 5);
  layout->addLayout(arrows);

  // The analogue joystick's group; the main window places it on the
  // "Befehle" page, where the joystick of an older controller works.
  grp_Joystick = new QGroupBox(QStringLiteral("Joystick"), this);
  grp_Joystick->setObjectName(QStringLiteral("grp_Joystick"));
  SetTag(grp_Joystick, 2000);
  btn_JoyOn = new QPushButton(grp_Joystick);
  btn_JoyOn->setObjectName(QStringLiteral("btn_JoyOn"));
  btn_JoyOn->setCheckable(true);
  btn_JoyOn->setAutoDefault(false);
  btn_JoyOff = new QPushButton(grp_Joystick);
  btn_JoyOff->setObjectName(QStringLiteral("btn_JoyOff"));
  // The hidden button holds the translated "off" caption, which `SetJoyCaption` copies onto
  // `btn_JoyOn` while the joystick is on.
  btn_JoyOff->setVisible(false);
  lbl_JoyState = new QLabel(Msg(230), grp_Joystick);
  lbl_JoyState->setObjectName(QStringLiteral("lbl_JoyState"));
  lbl_JoyState->setFrameShape(QFrame::StyledPanel);
  lbl_JoyState->setAlignment(Qt::AlignCenter);
  lbl_JoyState->setMinimumWidth(120);
  btn_JoystickSettings = new QPushButton(QStringLiteral("Joystick-Einstellungen"), grp_Joystick);
  btn_JoystickSettings->setObjectName(QStringLiteral("btn_JoystickSettings"));
  SetTag(btn_JoystickSettings, 2001);
  btn_JoystickSettings->setAutoDefault(false);
  auto* joyRow = new QHBoxLayout(grp_Joystick);
  joyRow->addWidget(btn_JoyOn);
  joyRow->addWidget(lbl_JoyState);
  joyRow->addWidget(btn_JoystickSettings);
  joyRow->addStretch(1);
  grp_Joystick->hide();

  // `clicked` passes the new checked state: down asks to switch on, up switches off.
  connect(btn_JoyOn, &QPushButton::clicked, this, [this](bool down) {
    if (down) {
      btn_JoyOnClick();
    } else {
      btn_JoyOffClick();
    }
  });
  connect(btn_JoyOff, &QPushButton::clicked, this, &TKeyJoystickPanel::btn_JoyOffClick);
  connect(btn_JoystickSettings, &QPushButton::clicked, this, &TKeyJoystickPanel::settingsRequested);
}

QString TKeyJoystickPanel::Msg(int number) { return ctx_.Message(number, DesignedText(number)); }

QPushButton* TKeyJoystickPanel::ArrowButton(int axis, bool positive) const {
  switch (axis) {
    case 1: return positive ? KeyJS_XPos : KeyJS_XNeg;
    case 2: return positive ? KeyJS_YPos : KeyJS_YNeg;
    case 3: return positive ? KeyJS_ZPos : KeyJS_ZNeg;
    case 4: return positive ? KeyJS_RPos : KeyJS_RNeg;
    default: return nullptr;
  }
}

TKeyJoystickPanel::TArrow TKeyJoystickPanel::ArrowOf(QPushButton* button) const {
  // A null button or one without the properties gives axis 0, which callers treat as no arrow.
  if (!button) return {};
  return {button->property("keyJSAxis").toInt(), button->property("keyJSPositive").toBool()};
}

void TKeyJoystickPanel::WaitHandlingEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// ---- key joystick ---------------------------------------------------------------

// Steps and starts wait for the controller while events are handled: they
// run inside the main window's handler bookkeeping, so that closing the
// window waits for them. The stop never waits for anything.
void TKeyJoystickPanel::Step(int axis, bool positive) {
  // When the scope is not entered, because a step or start is already running, the request is
  // dropped.
  THandlerScope scope(ctx_, moveBusy_);
  if (scope.Entered()) keyJoystick_->KeyStep(axis, positive);
}

void TKeyJoystickPanel::Start(int axis, bool positive, TKeyJoystick::TOwner owner) {
  THandlerScope scope(ctx_, moveBusy_);
  if (scope.Entered()) keyJoystick_->StartContinuousMove(axis, positive, owner);
}

void TKeyJoystickPanel::ArrowClick(QPushButton* button) {
  const TArrow a = ArrowOf(button);
  if (a.Axis == 0) return;
  Step(a.Axis, a.Positive);
}

void TKeyJoystickPanel::ArrowPressed(QPushButton* button, Qt::MouseButton mouse) {
  const TArrow a = ArrowOf(button);
  // A press while a move runs is ignored; so is its release.
  if (a.Axis == 0 || keyJoystick_->KeyMoveActive() || held_) return;
  if (mouse == Qt::LeftButton) {
    // A quick click is a step; held past the delay it becomes continuous.
    held_ = button;
    // Clamping to at least 1 ms still routes a zero or negative delay through the timer.
    holdTimer_->start(std::max(1, HoldDelayMs));
    return;
  }
  Start(a.Axis, a.Positive, kOwnerMouseRight);
}

void TKeyJoystickPanel::HoldTimeout() {
  QPushButton* button = held_;
  // `held_` is cleared first, so the later release of this press goes to
  // `Release(kOwnerMouseLeft)` instead of being taken as a click.
  held_ = nullptr;
  const TArrow a = ArrowOf(button);
  if (a.Axis != 0) Start(a.Axis, a.Positive, kOwnerMouseLeft);
}

void TKeyJoystickPanel::ArrowReleased(QPushButton* button, Qt::MouseButton mouse, bool inside) {
  if (mouse == Qt::LeftButton && held_) {
    // Released before the delay: a click, when over the button it began on.
    const bool click = held_ == button && inside;
    held_ = nullptr;
    holdTimer_->stop();
    if (click) ArrowClick(button);
    return;
  }
  // No press is pending, so this ends a continuous move: a right press started with owner 2 is
  // released here with owner 2.
  keyJoystick_->Release(mouse == Qt::LeftButton ? kOwnerMouseLeft : kOwnerMouseRight);
}

void TKeyJoystickPanel::NumPadPress(int digit, bool ctrl, uint64_t time) {
  const TKeyRepeatFilter::TSteps steps = repeat_.Press(digit, time);
  // The filter turns a raw press into zero or more steps. Once it holds no release back, the
  // pending decision timer is no longer needed.
  if (!repeat_.ReleaseWaiting()) releaseTimer_->stop();
  RunKeySteps(steps, ctrl);
}

void TKeyJoystickPanel::NumPadRelease(int digit, uint64_t time) {
  const TKeyRepeatFilter::TSteps steps = repeat_.Release(digit, time);
  // A release the filter holds back is decided after `ReleaseDecisionMs`; a negative delay is
  // clamped to 0.
  if (repeat_.ReleaseWaiting()) releaseTimer_->start(std::max(0, ReleaseDecisionMs));
  RunKeySteps(steps, false);
}

void TKeyJoystickPanel::RunKeySteps(const TKeyRepeatFilter::TSteps& steps, bool ctrl) {
  for (const TKeyRepeatFilter::TKeyStep& step : steps) {
    if (step.Press) {
      NumPadKeyDown(step.Key, ctrl);
    } else {
      NumPadKeyUp(step.Key);
    }
  }
}

void TKeyJoystickPanel::NumPadKeyDown(int digit, bool ctrl) {
  const TMainSettings& s = ctx_.MainSettings();
  // With the number-pad option off, key steps are ignored here. While a continuous move runs, new
  // presses are also ignored.
  if (!s.KeyJSNumPad) return;
  const std::optional<TKeyJSTarget> t = NumPadKeyTarget(digit);
  if (!t || keyJoystick_->KeyMoveActive()) return;
  if (ctrl) {
    // Ctrl+8 starts a move owned by 108, which only the release of digit 8 stops.
    Start(t->Axis, t->Positive, kOwnerNumPadBase + digit);
  } else {
    Step(t->Axis, t->Positive);
  }
}

void TKeyJoystickPanel::NumPadKeyUp(int digit) {
  // The release does not check the number-pad option, so a move started before the option was
  // cleared still stops.
  if (NumPadKeyTarget(digit)) keyJoystick_->Release(kOwnerNumPadBase + digit);
}

void TKeyJoystickPanel::OperatorLost() {
  held_ = nullptr;
  holdTimer_->stop();
  // The keys held may be let go elsewhere.
  repeat_.Clear();
  releaseTimer_->stop();
  for (int axis = 1; axis <= 4; ++axis)
    for (bool positive : {true, false}) ArrowButton(axis, positive)->setDown(false);
  keyJoystick_->StopContinuousMove();
}

void TKeyJoystickPanel::StopContinuousMove() { OperatorLost(); }

void TKeyJoystickPanel::LinkLost() {
  held_ = nullptr;
  holdTimer_->stop();
  // Only a continuous move leads to the warning. The text is refreshed just before use, so it
  // follows the current language.
  if (!keyJoystick_->KeyMoveContinuous()) return;
  keyJoystick_->LinkLostText = Msg(4621).toStdString();
  keyJoystick_->LinkLost();
  ShowMessageBox(window(), TBoxKind::Warning, Msg(276), Msg(4621));
}

// ---- analogue joystick ------------------------------------------------------------

void TKeyJoystickPanel::SetJoyCaption(bool on) { btn_JoyOn->setText(on ? btn_JoyOff->text() : Msg(222)); }

void TKeyJoystickPanel::ApplyStateCaptions() {
  // The "off" caption must be set before `SetJoyCaption`, which copies it onto `btn_JoyOn` when
  // the button is checked.
  btn_JoyOff->setText(Msg(223));
  SetJoyCaption(btn_JoyOn->isChecked());
  lbl_JoyState->setText(Msg(btn_JoyOn->isChecked() ? 231 : 230));
  // The engine's own messages are stored as plain strings and updated on each language change.
  keyJoystick_->LimitsUnreadableText = Msg(4620).toStdString();
  keyJoystick_->LinkLostText = Msg(4621).toStdString();
}

void TKeyJoystickPanel::ApplySettings() {
  const bool connected = ctx_.MainSettings().AnalogJSConnected;
  // Both buttons depend only on the "Joystick ist angeschlossen" setting.
  btn_JoyOn->setEnabled(connected);
  btn_JoyOff->setEnabled(connected);
}

void TKeyJoystickPanel::btn_JoyOnClick() {
  THandlerScope scope(ctx_, joyBusy_);
  if (!scope.Entered()) {
    // The click has already toggled the button, so while another joystick action runs it is set
    // back to the engine's state.
    btn_JoyOn->setChecked(analog_->JoystickOn());
    return;
  }
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) {
    ctx_.ShowStatus(Msg(303));
    btn_JoyOn->setChecked(false);
    return;
  }
  if (ctx_.CurrentGeneration()) {
    // Every axis must be under position control or already under the
    // joystick.
    const int count = std::clamp(api.GetAxisCount(), 1, 4);
    std::array<uint8_t, 4> states{};
    states.fill(kAxisStateUndef);
    wrapper_.ReadSysStat(states, count - 1);
    const int32_t axis = FirstAxisNotInControl(states, count);
    // A negative result means every checked axis is ready. Otherwise it indexes `states` and names
    // that axis in the error box.
    if (axis >= 0) {
      const std::string text = AxisStateMessage(Msg(700).toStdString(), axis,
                                                states[static_cast<size_t>(axis)], Msg(701).toStdString());
      ShowMessageBox(window(), TBoxKind::Error, Msg(276), QString::fromStdString(text), Qt::PlainText);
      btn_JoyOn->setChecked(false);
      return;
    }
  }
  const int32_t r = analog_->SwitchOn(ctx_.MainSettings().AnalogJSPosUpdate);
  if (r != 0) {
    // Refused by the controller (an axis moves, the joystick was switched
    // on at the controller): the switch stays up.
    btn_JoyOn->setChecked(false);
    // The "%1" in the message takes the controller's code, so r = 3 shows "(Fehler 3)".
    ctx_.ShowStatus(Msg(4622).replace(QStringLiteral("%1"), QString::number(r)));
    return;
  }
  btn_JoyOn->setChecked(true);
  lbl_JoyState->setText(Msg(231));
  ctx_.ShowStatus(Msg(221));
  SetJoyCaption(true);
}

void TKeyJoystickPanel::btn_JoyOffClick() {
  // Switching off needs neither a connection check nor the busy scope.
  analog_->SwitchOff();
  btn_JoyOn->setChecked(false);
  SetJoyCaption(false);
  lbl_JoyState->setText(Msg(230));
  ctx_.ShowStatus(Msg(220));
}

void TKeyJoystickPanel::ConnectionClosed() {
  // Continuous key moves are stopped first, with their warning. Then the analogue engine is told,
  // and the switch is shown as off.
  LinkLost();
  analog_->ConnectionClosed();
  btn_JoyOn->setChecked(false);
  SetJoyCaption(false);
  lbl_JoyState->setText(Msg(230));
}

void TKeyJoystickPanel::RefreshJoystickState() {
  // When disconnected or busy, it returns without changing anything.
  if (!ctx_.Api().IsConnected()) return;
  THandlerScope scope(ctx_, joyBusy_);
  if (!scope.Entered()) return;
  if (JoystickIsOn(wrapper_)) {
    btn_JoyOn->setChecked(true);
    lbl_JoyState->setText(Msg(231));
    ctx_.ShowStatus(Msg(221));
    SetJoyCaption(true);
    return;
  }
  // Off at the controller: switched off here too, unless nothing shows it
  // on (a failed command asks for this refresh, and then nothing needs
  // switching).
  if (analog_->JoystickOn() || btn_JoyOn->isChecked()) btn_JoyOffClick();
  // The caption is reset even when nothing needed switching off.
  SetJoyCaption(false);
}

}  // namespace ortax
