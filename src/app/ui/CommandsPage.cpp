/*
 * Builds and runs a page of controller commands: moves of the ticked axes, calibration and range
 * measurement, auto-commutation, per-axis power stages, the position controller, the trigger, a
 * software reset and error acknowledgement. Most click handlers first enter a busy guard through
 * THandlerScope and return at once if they cannot enter; MoveBusy covers moves and calibration,
 * and ActionBusy covers the other actions. A TRunning then marks the clicked button, so
 * UpdateControlStates disables its whole group until the handler returns. Commands go to
 * ctx_.Api() directly or through the TVkHandler wrapper, which UseWrapper can replace. States read
 * back from the controller drive the LEDs and the toggle-button captions, which ApplyStateCaptions
 * keeps in step with the language.
 */
#include "app/ui/CommandsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <span>
#include <string>

#include "app/AutoCommutation.h"
#include "app/CalibPlan.h"
#include "app/MainSettings.h"
#include "app/ui/CheckArray.h"
#include "app/ui/MainContext.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "link/ApiTypes.h"
#include "app/VkHandler.h"
#include "settings/Language.h"
#include "settings/Numbers.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// The page's numbered texts with their designed German wording.
const char* DesignedText(int number) {
  // Msg passes the number to ctx_.Message together with the wording returned here, so one number
  // selects both the translated text and the text used when no translation is given. Numbers that
  // are not listed fall to the default case.
  switch (number) {
    case 201: return "Positioniere ...";
    case 202: return "Position wird gesetzt ...";
    case 203: return "Kalibriere ...";
    case 204: return "Tischhub wird gemessen ...";
    case 206: return "Soll ein Software-Reset der Steuerung ausgeführt werden?";
    case 207: return "Software-Reset ...";
    case 212: return "Homeposition wird angefahren ...";
    case 217: return "Kalibrieren bzw. Tischhub messen ist fehlgeschlagen!";
    case 237: return "Aus";
    case 238: return "Ein";
    case 240: return "Endstufe Ein";
    case 241: return "Endstufe Aus";
    case 246: return "Lageregler Ein";
    case 247: return "Lageregler Aus";
    case 276: return "Fehler";
    case 244: return "Trigger ist eingeschaltet.";
    case 245: return "Trigger ist ausgeschaltet.";
    case 301: return "Verbindung getrennt.";
    case 303: return "Keine Verbindung zur Steuerung.";
    case 700: return "Achse nicht bereit:";
    case 701: return "Bitte den Achszustand prüfen!";
    case 702: return "Die Autokommutierung wurde nicht rechtzeitig abgeschlossen!";
    case 703: return "Autokommutierung läuft ...";
    case 704: return "Autokommutierung abgeschlossen.";
    case 705: return "Hinweis";
    case 712: return "Systemfehler der Steuerung! Bitte die Steuerung aus- und wieder einschalten.";
    case 713: return "Systemfehler der Steuerung.";
    case 714: return "Achse im Fehlerzustand: bitte den Fehler quittieren (Quit Error).";
    case kRefusedInputMessage: return kRefusedInputText;
    default: return "";
  }
}

// These tags equal the message numbers of the "on" captions, and the number one higher is the
// "off" caption. For example, ApplyStateCaptions shows 247 when the position controller button is
// checked and 246 when it is not.
constexpr int kTagLageregler = 246;
constexpr int kTagEndStufe = 240;

// The hourglass while an action waits for the controller.
class TWaitCursor {
 public:
  // The override cursor is set for the object's lifetime; the destructor restores it on every
  // return path, including early returns.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Position polling paused for the time of an action.
class TPollingPause {
 public:
  // Polling is suspended in the constructor and resumed in the destructor, so each calibration or
  // commutation pass that returns early still resumes it.
  explicit TPollingPause(TMainContext& ctx) : ctx_(ctx) { ctx_.SuspendPosUpdate(); }
  ~TPollingPause() { ctx_.ResumePosUpdate(); }
  TPollingPause(const TPollingPause&) = delete;
  TPollingPause& operator=(const TPollingPause&) = delete;

 private:
  TMainContext& ctx_;
};

// Matches case-insensitively, so the first letter of "xLED_btn" gives 0 and that of "aLED_btn"
// gives 3. Any other letter gives -1, which LED_btnClick rejects.
int AxisOfLetter(QChar c) {
  switch (c.toLower().toLatin1()) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'a': return 3;
    default: return -1;
  }
}

// The tag is stored with SetTag; ApplyStateCaptions reads the position controller button's tag
// back through TagOf to pick its caption.
QPushButton* NewButton(QWidget* parent, const char* name, const char* text, int tag) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  SetTag(b, tag);
  return b;
}

QGroupBox* NewGroup(QWidget* parent, const char* name, const char* title, int tag) {
  auto* g = new QGroupBox(QString::fromUtf8(title), parent);
  g->setObjectName(QString::fromLatin1(name));
  SetTag(g, tag);
  return g;
}

}  // namespace

// A button whose action runs: disabled until the action has returned.
// Tells OnMoving that a move of the operator runs, for as long as it runs.
class TCommandsPage::TMoving {
 public:
  // Reports true when constructed and false when destroyed, so OnMoving only sees true during the
  // scope that holds the move command.
  explicit TMoving(TCommandsPage& page) : page_(page) {
    if (page_.OnMoving) page_.OnMoving(true);
  }
  ~TMoving() {
    if (page_.OnMoving) page_.OnMoving(false);
  }
  TMoving(const TMoving&) = delete;
  TMoving& operator=(const TMoving&) = delete;

 private:
  TCommandsPage& page_;
};

class TCommandsPage::TRunning {
 public:
  // Inserts the button into running_ and recomputes the enabled states; the destructor erases it
  // and recomputes them again, so the group is re-enabled on every return path.
  TRunning(TCommandsPage& page, QWidget* button) : page_(page), button_(button) {
    page_.running_.insert(button_);
    page_.UpdateControlStates();
  }
  ~TRunning() {
    page_.running_.erase(button_);
    page_.UpdateControlStates();
  }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

 private:
  TCommandsPage& page_;
  QWidget* button_;
};


// The page's own wrapper is created and bound to the controller API before BuildControls.
// SetConnected(false, ...) then starts the page in the disconnected layout with the current-only
// controls shown.
TCommandsPage::TCommandsPage(TMainContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), ownWrapper_(std::make_unique<TVkHandler>()) {
  setObjectName(QStringLiteral("CommandsPage"));
  ownWrapper_->SetControl(&ctx_.Api());
  wrapper_ = ownWrapper_.get();
  BuildControls();
  SetConnected(false, false, 0);
  ApplyStateCaptions();
  // The window's translation sets the designed captions of the state
  // buttons; they are made to follow their state again afterwards.
  if (TLanguage::HasInstance()) {
    TLanguage::Instance().AddNotify(
        [this](TLanguage&) {
          ApplyStateCaptions();
          // The captions are applied once now and once more after the event loop has run, so they
          // end up following the button states even if the translation writes its designed
          // captions after this notification.
          QTimer::singleShot(0, this, [this] { ApplyStateCaptions(); });
        },
        this);
  }
}

TCommandsPage::~TCommandsPage() {
  // Unregisters the notification, so the lambda capturing this is not called after the page is
  // gone.
  if (TLanguage::HasInstance()) TLanguage::Instance().RemoveNotify(this);
}

TVkHandler& TCommandsPage::Wrapper() { return *wrapper_; }

// Passing null returns to the page's own wrapper; any other wrapper is used but not owned.
void TCommandsPage::UseWrapper(TVkHandler* wrapper) { wrapper_ = wrapper ? wrapper : ownWrapper_.get(); }

// ---- controls -----------------------------------------------------------------

void TCommandsPage::BuildControls() {
  // The four groups fill a 2 x 2 grid. Stretching row 2 and column 2 keeps them packed at the top
  // left.
  auto* main = new QGridLayout(this);

  grp_Positionieren = NewGroup(this, "grp_Positionieren", "Positionieren", 4300);
  auto* pl = new QHBoxLayout(grp_Positionieren);
  EditPos = new TVKVecEdit(grp_Positionieren);
  EditPos->setObjectName(QStringLiteral("EditPos"));
  EditPos->SetShowAxisLabels(true);
  EditPos->SetShowUnitLabels(true);
  EditPos->SetShowCheckBoxes(true);
  // The edit's axes are numbered from 1; all four rows start ticked.
  for (int axis = 1; axis <= 4; ++axis) EditPos->SetChecked(axis, true);
  NameAxisTicks();
  pl->addWidget(EditPos, 0, Qt::AlignTop);
  auto* moves = new QVBoxLayout();
  btn_MoveRel = NewButton(grp_Positionieren, "btn_MoveRel", "Relativ positionieren", 201);
  btn_MoveAbs = NewButton(grp_Positionieren, "btn_MoveAbs", "Absolut positionieren", 202);
  btn_MoveToHomePos = NewButton(grp_Positionieren, "btn_MoveToHomePos", "Homepos anfahren", 203);
  btn_SetPos = NewButton(grp_Positionieren, "btn_SetPos", "Position setzen", 204);
  btn_SaveHomePos = NewButton(grp_Positionieren, "btn_SaveHomePos", "aktuelle Position als Homepos ", 205);
  for (QPushButton* b : {btn_MoveRel, btn_MoveAbs, btn_MoveToHomePos, btn_SetPos, btn_SaveHomePos}) {
    moves->addWidget(b);
  }
  moves->addStretch(1);
  pl->addLayout(moves);
  main->addWidget(grp_Positionieren, 0, 0);

  grp_Kalibrieren = NewGroup(this, "grp_Kalibrieren", "Kalibrieren", 4301);
  auto* kl = new QVBoxLayout(grp_Kalibrieren);
  btn_Calibrate = NewButton(grp_Kalibrieren, "btn_Calibrate", "Kalibrieren (Null-Endschalter)", 211);
  btn_RMeasure = NewButton(grp_Kalibrieren, "btn_RMeasure", "Tischhub messen (End-Endschalter)", 212);
  AutoCom_btn = NewButton(grp_Kalibrieren, "AutoCom_btn", "Autokommutierung", 226);
  btn_CalibPar = NewButton(grp_Kalibrieren, "btn_CalibPar", "Einstellungen", 213);
  for (QPushButton* b : {btn_Calibrate, btn_RMeasure, AutoCom_btn, btn_CalibPar}) kl->addWidget(b);
  kl->addStretch(1);
  main->addWidget(grp_Kalibrieren, 0, 1);

  grp_Endstufen = NewGroup(this, "grp_Endstufen", "Endstufen", 4302);
  auto* el = new QGridLayout(grp_Endstufen);
  SpeedButton_EndStufe = NewButton(grp_Endstufen, "SpeedButton_EndStufe", "Endstufe Ein", kTagEndStufe);
  SpeedButton_EndStufe->setCheckable(true);
  el->addWidget(SpeedButton_EndStufe, 0, 0, 1, 2);
  const char* ledNames[4] = {"LEDArray_X", "LEDArray_Y", "LEDArray_Z", "LEDArray_A"};
  const char* buttonNames[4] = {"xLED_btn", "yLED_btn", "zLED_btn", "aLED_btn"};
  const char* letters[4] = {"X", "Y", "Z", "A"};
  TLEDArray** leds[4] = {&LEDArray_X, &LEDArray_Y, &LEDArray_Z, &LEDArray_A};
  QPushButton** buttons[4] = {&xLED_btn, &yLED_btn, &zLED_btn, &aLED_btn};
  for (int i = 0; i < 4; ++i) {
    auto* led = new TLEDArray(grp_Endstufen);
    led->setObjectName(QString::fromLatin1(ledNames[i]));
    // Each array holds one LED, captioned with its axis letter. Item 0 is the only index used by
    // RefreshPowerStage and StopBlinking.
    led->SetCount(1);
    led->SetCaption(0, QString::fromLatin1(letters[i]));
    *leds[i] = led;
    auto* b = NewButton(grp_Endstufen, buttonNames[i], "Ein", 0);
    *buttons[i] = b;
    // The button is captured, so LED_btnClick can find the axis from the first letter of the
    // button's object name.
    connect(b, &QPushButton::clicked, this, [this, b] { LED_btnClick(b); });
    el->addWidget(led, i + 1, 0);
    el->addWidget(b, i + 1, 1);
  }
  el->setRowStretch(5, 1);
  main->addWidget(grp_Endstufen, 1, 0);

  grp_Steuerung = NewGroup(this, "grp_Steuerung", "Steuerung", 4303);
  auto* sl = new QVBoxLayout(grp_Steuerung);
  SpeedButton_Lageregler = NewButton(grp_Steuerung, "SpeedButton_Lageregler", "Lageregler Ein", kTagLageregler);
  SpeedButton_Lageregler->setCheckable(true);
  btn_SoftwareReset = NewButton(grp_Steuerung, "btn_SoftwareReset", "Software-Reset", 225);
  Button_quitError = NewButton(grp_Steuerung, "Button_quitError", "Quit Error", 228);
  for (QPushButton* b : {SpeedButton_Lageregler, btn_SoftwareReset, Button_quitError}) sl->addWidget(b);
  SpeedButton_Trigger_on = NewButton(grp_Steuerung, "SpeedButton_Trigger_on", "Trigger einschalten", 0);
  SpeedButton_Trigger_on->setCheckable(true);
  chk_TriggerErweitert = new QCheckBox(QStringLiteral("Erweitert"), grp_Steuerung);
  chk_TriggerErweitert->setObjectName(QStringLiteral("chk_TriggerErweitert"));
  SetTag(chk_TriggerErweitert, 243);
  {
    auto* triggerRow = new QHBoxLayout();
    triggerRow->addWidget(SpeedButton_Trigger_on, 1);
    triggerRow->addWidget(chk_TriggerErweitert);
    sl->addLayout(triggerRow);
  }
  connect(SpeedButton_Trigger_on, &QPushButton::clicked, this, [this] { SpeedButton_Trigger_onClick(false); });
  // The tick and the button share one handler; the flag tells them apart, because a tick change
  // only resends the trigger while the trigger is on.
  connect(chk_TriggerErweitert, &QCheckBox::clicked, this, [this] { SpeedButton_Trigger_onClick(true); });
  sl->addStretch(1);
  main->addWidget(grp_Steuerung, 1, 1);
  main->setRowStretch(2, 1);
  main->setColumnStretch(2, 1);

  connect(btn_MoveRel, &QPushButton::clicked, this, [this] { btn_MoveRelClick(); });
  connect(btn_MoveAbs, &QPushButton::clicked, this, [this] { btn_MoveAbsClick(); });
  connect(btn_MoveToHomePos, &QPushButton::clicked, this, [this] { btn_MoveToHomePosClick(); });
  connect(btn_SetPos, &QPushButton::clicked, this, [this] { btn_SetPosClick(); });
  connect(btn_SaveHomePos, &QPushButton::clicked, this, [this] { btn_SaveHomePosClick(); });
  connect(btn_Calibrate, &QPushButton::clicked, this, [this] { btn_CalibrateClick(); });
  connect(btn_RMeasure, &QPushButton::clicked, this, [this] { btn_RMeasureClick(); });
  connect(AutoCom_btn, &QPushButton::clicked, this, [this] { AutoCom_btnClick(); });
  connect(btn_CalibPar, &QPushButton::clicked, this, [this] { emit calibSettingsRequested(); });
  connect(SpeedButton_Lageregler, &QPushButton::clicked, this, [this] { SpeedButton_LagereglerClick(); });
  connect(btn_SoftwareReset, &QPushButton::clicked, this, [this] { btn_SoftwareResetClick(); });
  connect(Button_quitError, &QPushButton::clicked, this, [this] { Button_quitErrorClick(); });
  connect(SpeedButton_EndStufe, &QPushButton::clicked, this, [this] { SpeedButton_EndStufeClick(); });
}

// Fetches the edit's tick boxes for axes 1 to 4 and names them. A box the edit does not have
// leaves its pointer null. SetConnected calls this again after SetAxes.
void TCommandsPage::NameAxisTicks() {
  QCheckBox** ticks[4] = {&cbPosX, &cbPosY, &cbPosZ, &cbPosA};
  const char* names[4] = {"cbPosX", "cbPosY", "cbPosZ", "cbPosA"};
  for (int i = 0; i < 4; ++i) {
    *ticks[i] = EditPos->CheckBox(i + 1);
    if (*ticks[i]) (*ticks[i])->setObjectName(QString::fromLatin1(names[i]));
  }
}

void TCommandsPage::UpdateControlStates() {
  // Only a connected controller of the current generation counts as current. For any other
  // controller, axes is 0, so every LED button is disabled.
  const bool current = connected_ && currentGeneration_;
  const int32_t axes = current ? AxisCount() : 0;
  // The moves, calibration and range measurement share one busy guard, the
  // other actions another: while an action of a group runs, the buttons of
  // that group are disabled, since a click on them would be ignored.
  const std::vector<QWidget*> moves = {btn_MoveRel, btn_MoveAbs,   btn_MoveToHomePos, btn_SetPos,
                                       btn_SaveHomePos, btn_Calibrate, btn_RMeasure};
  std::vector<QWidget*> actions = {AutoCom_btn, SpeedButton_EndStufe, SpeedButton_Lageregler, btn_SoftwareReset,
                                   Button_quitError};
  for (int i = 0; i < 4; ++i) actions.push_back(LedButton(i));
  auto runs = [this](const std::vector<QWidget*>& group) {
    return std::any_of(group.begin(), group.end(), [this](QWidget* w) { return w && running_.count(w) > 0; });
  };
  const bool movesFree = !runs(moves);
  const bool actionsFree = !runs(actions);
  auto set = [](QWidget* w, bool on) {
    if (w) w->setEnabled(on);
  };
  // Settings follows the moves group: it cannot be opened while a move or calibration runs.
  for (QWidget* w : moves) set(w, movesFree);
  set(btn_CalibPar, movesFree);
  set(SpeedButton_Lageregler, actionsFree);
  set(btn_SoftwareReset, actionsFree);
  set(AutoCom_btn, actionsFree && current && interfaceType_ != kIfaceEthernet);
  set(SpeedButton_EndStufe, actionsFree && current);
  set(Button_quitError, actionsFree && current);
  // An axis the controller lacks keeps its LED button disabled. For example, with 2 axes, only the
  // X and Y buttons can be enabled.
  for (int i = 0; i < 4; ++i) set(LedButton(i), actionsFree && current && i < axes);
}

void TCommandsPage::SetConnected(bool connected, bool currentGeneration, int interfaceType) {
  connected_ = connected;
  // A disconnected controller is never treated as current, whatever the caller passes.
  currentGeneration_ = connected && currentGeneration;
  interfaceType_ = interfaceType;
  if (connected) {
    // The edit gets the axis count and units only while connected. The tick boxes are then looked
    // up again for the new axes.
    EditPos->SetAxes(ctx_.Api().GetAxisCount());
    EditPos->SetPositionUnits(ctx_.Api());
    NameAxisTicks();
  }
  if (!currentGeneration_) {
    // Without a current controller, the stage flags are cleared, so the LEDs fall back to off and
    // the captions offer switching on.
    stageOn_ = {};
    StopBlinking();
  }
  // What only current controllers have is not shown for older ones.
  const bool show = !connected || currentGeneration_;
  AutoCom_btn->setVisible(show);
  grp_Endstufen->setVisible(show);
  Button_quitError->setVisible(show);
  UpdateControlStates();
  ApplyStateCaptions();
}

void TCommandsPage::ReadSettings() { EditPos->SetVector(ctx_.MainSettings().EditPosVec); }

void TCommandsPage::WriteSettings() { ctx_.MainSettings().EditPosVec = EditPos->Vector(); }

// ---- helpers --------------------------------------------------------------------

QString TCommandsPage::Msg(int number) { return ctx_.Message(number, DesignedText(number)); }

// Clamps the controller's count to 0..4, the size of the page's axis arrays: -1 gives 0, and 6
// gives 4.
int32_t TCommandsPage::AxisCount() {
  const int32_t n = ctx_.Api().GetAxisCount();
  return n < 0 ? 0 : (n > 4 ? 4 : n);
}

TLEDArray* TCommandsPage::Led(int axis) const {
  switch (axis) {
    case 0: return LEDArray_X;
    case 1: return LEDArray_Y;
    case 2: return LEDArray_Z;
    case 3: return LEDArray_A;
    default: return nullptr;
  }
}

QPushButton* TCommandsPage::LedButton(int axis) const {
  switch (axis) {
    case 0: return xLED_btn;
    case 1: return yLED_btn;
    case 2: return zLED_btn;
    case 3: return aLED_btn;
    default: return nullptr;
  }
}

bool TCommandsPage::Box(TBoxKind kind, const QString& caption, const QString& text) {
  return ShowMessageBox(this, kind, caption, text);
}

// Runs a local event loop until the single-shot timer quits it, so the window keeps handling
// events during the wait. A wait of zero or less returns at once.
void TCommandsPage::WaitHandlingEvents(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool TCommandsPage::ReadAxisStates(TAxisStates& states) {
  // Every entry starts as kAxisStateUndef, so an axis the read does not fill stays undefined. The
  // return value tells whether the read succeeded.
  states.fill(kAxisStateUndef);
  return Wrapper().ReadSysStat(std::span<uint8_t>(states.data(), states.size()), 3);
}

// The message is built from text 700, the axis and its state, and text 701, and it is shown under
// the caption of text 276.
void TCommandsPage::ShowAxisStateProblem(int32_t axis, uint8_t state) {
  const std::string text = AxisStateMessage(Msg(700).toStdString(), axis, state,
                                            Msg(701).toStdString());
  Box(TBoxKind::Error, Msg(276), QString::fromStdString(text));
}

void TCommandsPage::ReportReadiness(const TReadiness& r) {
  // A ready result does nothing. Otherwise the status text is shown, and a box follows only when
  // the result names a message: the detailed axis-state box for kTxtAxisStateBad, or the plain
  // text for any other nonzero number.
  if (r.Ok) return;
  ctx_.ShowStatus(Msg(r.StatusText));
  if (r.MessageText == kTxtAxisStateBad) {
    ShowAxisStateProblem(r.Axis, r.State);
  } else if (r.MessageText != 0) {
    Box(TBoxKind::Error, Msg(276), Msg(r.MessageText));
  }
  // The pages are enabled as the result says, and a guided setup in progress continues only when
  // the result asks for it.
  ctx_.SetPagesEnabled(r.PagesEnabled);
  if (r.ResumeGuidedSetup && ContinueGuidedSetup) ContinueGuidedSetup();
}

// ---- moves ------------------------------------------------------------------------

void TCommandsPage::btn_MoveRelClick() { Move(true, btn_MoveRel); }

void TCommandsPage::btn_MoveAbsClick() { Move(false, btn_MoveAbs); }

bool TCommandsPage::RequireConnection() {
  if (ctx_.Api().IsConnected()) return true;
  // Said plainly, and nothing else happens: no "moving" text, no command.
  ctx_.ShowStatus(Msg(303));
  return false;
}

void TCommandsPage::Move(bool relative, QPushButton* button) {
  // A second click while a move or calibration runs cannot enter the scope and returns without
  // effect.
  THandlerScope scope(ctx_, MoveBusy);
  if (!scope.Entered() || !RequireConnection()) return;
  TRunning running(*this, button);
  ctx_.ShowStatus(Msg(201));
  TWaitCursor cursor;
  const int32_t axes = AxisCount();
  TAxisVector target{};
  TAxisFlags enabled{};
  for (int i = 0; i < 4; ++i) {
    // An axis is moved only when it exists and its row is ticked. All other entries keep target 0
    // and flag 0.
    enabled[i] = (i < axes && EditPos->Checked(i + 1)) ? 1 : 0;
    if (!enabled[i]) continue;
    const std::optional<double> v = EditPos->ActionValue(i + 1);
    if (!v) {
      // A row that does not yield a value stops the move before any command is sent; the status
      // bar shows the edit's refusal text.
      RefuseInput(i + 1);
      return;
    }
    // The entered value is scaled by the row's factor: 2.5 with factor 1000 gives 2500.
    target[i] = *v * EditPos->Factor(i + 1);
  }
  {
    // The inner scope limits the OnMoving report to the command itself, so the refresh afterwards
    // runs with moving reported as false.
    TMoving moving(*this);
    if (relative) {
      ctx_.Api().MoveRel(target, true, enabled);
    } else {
      ctx_.Api().MoveAbs(target, true, enabled);
    }
  }
  ctx_.RefreshStatusAndPositions();
}

void TCommandsPage::btn_MoveToHomePosClick() {
  THandlerScope scope(ctx_, MoveBusy);
  if (!scope.Entered() || !RequireConnection()) return;
  TRunning running(*this, btn_MoveToHomePos);
  ctx_.ShowStatus(Msg(212));
  TWaitCursor cursor;
  TControlPars pars{};
  ctx_.Api().GetControlPars(pars);
  // Only the ticked axes go home, as with every other move of the page.
  const int32_t axes = AxisCount();
  TAxisVector home{};
  TAxisFlags enabled{};
  for (int i = 0; i < 4; ++i) {
    // Home positions come from the controller's axis parameters, not from the edit.
    home[i] = pars.Axis[i].HomePos;
    enabled[i] = (i < axes && EditPos->Checked(i + 1)) ? 1 : 0;
  }
  {
    TMoving moving(*this);
    ctx_.Api().MoveAbs(home, true, enabled);
  }
  ctx_.RefreshStatusAndPositions();
}

void TCommandsPage::btn_SaveHomePosClick() {
  THandlerScope scope(ctx_, MoveBusy);
  if (!scope.Entered() || !RequireConnection()) return;
  TAxisVector pos{};
  // Without a position read there is nothing to store: the home positions
  // stay as they were.
  if (ctx_.Api().GetPos(pos) == 0) {
    TControlPars pars{};
    ctx_.Api().GetControlPars(pars);
    // All four home positions are overwritten, whether or not the axis is ticked or exists.
    for (int i = 0; i < 4; ++i) pars.Axis[i].HomePos = pos[i];
    ctx_.Api().SetControlPars(pars);
  }
  ctx_.RefreshStatusAndPositions();
}

void TCommandsPage::btn_SetPosClick() {
  THandlerScope scope(ctx_, MoveBusy);
  if (!scope.Entered() || !RequireConnection()) return;
  TRunning running(*this, btn_SetPos);
  ctx_.ShowStatus(Msg(202));
  const int32_t axes = AxisCount();
  // Every ticked row is checked before the first line goes out.
  TAxisVector values{};
  // First pass: every ticked row is checked and scaled, so a bad row in the second row stops the
  // command before the first row's command is sent.
  for (int i = 0; i < axes; ++i) {
    if (!EditPos->Checked(i + 1)) continue;
    const std::optional<double> v = EditPos->ActionValue(i + 1);
    if (!v) {
      RefuseInput(i + 1);
      return;
    }
    values[i] = *v * EditPos->Factor(i + 1);
  }
  for (int i = 0; i < axes; ++i) {
    if (!EditPos->Checked(i + 1)) continue;
    const double value = values[i];
    // Each ticked axis gets its own command, made from the axis letter and the scaled value and
    // ended by a carriage return. The reply is read and not examined.
    const std::string command = "!pos " + TVkHandler::AxisLetter(i) + " " + FormatGeneral(value) + "\r";
    std::string reply;
    ctx_.Api().SendString(command, reply, false, 25000);
  }
  ctx_.RefreshStatusAndPositions();
}

// The edit builds the text for the axis from message kRefusedInputMessage.
void TCommandsPage::RefuseInput(int axis) { ctx_.ShowStatus(EditPos->RefusalText(axis, Msg(kRefusedInputMessage))); }

// ---- calibration --------------------------------------------------------------------

bool TCommandsPage::btn_CalibrateClick() { return Calibrate(false, btn_Calibrate); }

bool TCommandsPage::btn_RMeasureClick() { return Calibrate(true, btn_RMeasure); }

// Calibrates the axes, or measures the range when range is true. It returns false when the guard
// is busy, when there is no connection, when an axis is not ready or not in control, or when the
// run fails.
bool TCommandsPage::Calibrate(bool range, QPushButton* button) {
  THandlerScope scope(ctx_, MoveBusy);
  if (!scope.Entered()) return false;
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) {
    ctx_.ShowStatus(Msg(303));
    return false;
  }
  // The pause, cursor and running marker are destroyed in reverse order, so the button is
  // re-enabled before the cursor and polling are restored.
  TPollingPause pause(ctx_);
  const int statusText = range ? 204 : 203;
  ctx_.ShowStatus(Msg(statusText));
  TWaitCursor cursor;
  TRunning running(*this, button);

  const bool current = ctx_.CurrentGeneration();
  const int32_t axes = AxisCount();
  // The order of the steps is the operator's (calibration settings).
  TCalibPars calib{};
  api.GetCalibPars(calib);
  const std::array<int32_t, 4>& steps = range ? ctx_.MainSettings().RMStep : ctx_.MainSettings().CalibStep;
  // The step order stored in the main settings replaces the controller's own order before the plan
  // is built.
  for (int i = 0; i < 4; ++i) (range ? calib.RMStep : calib.CalibStep)[i] = steps[i];
  const TCalibPlan plan = CalibPlanOf(calib, range);

  TAxisVector velBefore{}, accelBefore{};
  bool haveBefore = false;
  if (!current) {
    // Older controllers run the calibration at its own velocity and
    // acceleration, taken from the axis parameters.
    if (!VelAccelProvider) haveBefore = api.GetVel(velBefore) == 0 && api.GetAccel(accelBefore) == 0;
    TControlPars pars{};
    api.GetControlPars(pars);
    TAxisVector vel{}, accel{};
    for (int i = 0; i < 4; ++i) {
      vel[i] = pars.Axis[i].VCal;
      accel[i] = pars.Axis[i].ACal;
    }
    api.SetVel(vel);
    api.SetAccel(accel);
  } else {
    TAxisStates states;
    ReadAxisStates(states);
    // Current controllers must report the plan's axes as ready first; otherwise nothing runs and
    // the readiness problem is reported.
    const TReadiness ready = CheckAxisReadiness(states, PlanMask(plan), axes);
    if (!ready.Ok) {
      ReportReadiness(ready);
      return false;
    }
  }

  const TCalibRunResult run = RunCalibration(api, plan, range);
  if (!run.Ok()) Box(TBoxKind::Error, Msg(276), Msg(217));
  // Controller modes are restored after calibration only, not after a range measurement, and
  // whether or not the run succeeded.
  if (!range) RestoreControllerModes(api);

  if (current && run.Ok()) {
    TAxisStates states;
    ReadAxisStates(states);
    // A run that reports success still fails if an axis afterwards is not in control; the first
    // such axis is reported.
    const int32_t axis = FirstAxisNotInControl(states, axes);
    if (axis >= 0) {
      ctx_.ShowStatus(Msg(kTxtAxisStateBad));
      ShowAxisStateProblem(axis, states[static_cast<size_t>(axis)]);
      return false;
    }
  }
  if (!current) {
    // The provider's values take precedence over the saved ones. When neither exists, the
    // calibration values stay in force.
    if (VelAccelProvider) {
      const TVelAccel va = VelAccelProvider();
      api.SetVel(va.Vel);
      api.SetAccel(va.Accel);
    } else if (haveBefore) {
      api.SetVel(velBefore);
      api.SetAccel(accelBefore);
    }
  }
  ctx_.RefreshStatusAndPositions();
  return run.Ok();
}

// ---- auto-commutation ------------------------------------------------------------------

void TCommandsPage::AutoCom_btnClick() {
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered()) return;
  // Auto-commutation needs a current controller that is still connected; otherwise the click does
  // nothing.
  if (!connected_ || !currentGeneration_ || !ctx_.Api().IsConnected()) return;
  TPollingPause pause(ctx_);
  TVkHandlerAutoKommLink link(Wrapper());
  TAutoCommutation commutation(link, ctx_.MainSettings().AKStep, AxisCount());
  std::optional<TRunning> running;
  commutation.Sleep = [this](int32_t ms) { WaitHandlingEvents(ms); };
  commutation.OnStatus = [this, &running](int32_t text) {
    ctx_.ShowStatus(Msg(text));
    // The button is marked running from the first status report on. emplace replaces the marker on
    // each report, which keeps the button in running_. The optional releases it when the handler
    // returns.
    running.emplace(*this, AutoCom_btn);
  };
  const TAutoKommResult result = commutation.Run();
  switch (result.End) {
    case TAutoKommEnd::NotReady:
      ReportReadiness(result.Readiness);
      break;
    case TAutoKommEnd::BadState:
      ctx_.ShowStatus(Msg(kTxtAxisStateBad));
      ShowAxisStateProblem(result.Axis, result.State);
      break;
    case TAutoKommEnd::TimeOut:
      Box(TBoxKind::Error, Msg(276), Msg(kTxtAutoKommTimeout));
      ctx_.ShowStatus(Msg(kTxtAutoKommTimeout));
      ReportReadiness(result.Readiness);
      // After a timeout or a completed run, the output enable and the stage LEDs are read again;
      // other ends only report.
      if (RefreshOutputEnable) RefreshOutputEnable();
      RefreshPowerStage();
      break;
    case TAutoKommEnd::Done:
      ctx_.ShowStatus(Msg(kTxtAutoKommDone));
      if (RefreshOutputEnable) RefreshOutputEnable();
      RefreshPowerStage();
      break;
  }
}

// ---- power stages ------------------------------------------------------------------------

void TCommandsPage::LED_btnClick(QPushButton* sender) {
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered()) return;
  if (!sender || !connected_ || !currentGeneration_) return;
  const QString name = sender->objectName();
  // The axis comes from the first letter of the button's object name, for example 'y' of
  // "yLED_btn" gives 1. An axis at or beyond the controller's axis count is ignored.
  const int axis = name.isEmpty() ? -1 : AxisOfLetter(name.at(0));
  if (axis < 0 || axis >= AxisCount()) return;
  TRunning running(*this, sender);
  const char letter = TVkHandler::AxisLetter(axis)[0];
  try {
    // The stage is switched to the opposite of the last state read from the controller, not of the
    // LED, which may be blinking.
    Wrapper().SetPowerAmplifier(!stageOn_[static_cast<size_t>(axis)], letter, false);
  } catch (const EConvertError&) {
    // The controller's answer about the stage was no number: nothing was
    // switched; the refresh shows what the controller reports.
  }
  RefreshPowerStage();
}

void TCommandsPage::SpeedButton_EndStufeClick() {
  // Qt has already toggled the checked state when clicked is emitted, so down is the new state.
  // The two refusal paths put it back.
  const bool down = SpeedButton_EndStufe->isChecked();
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered() || !connected_ || !currentGeneration_) {
    SpeedButton_EndStufe->setChecked(!down);
    SetPowerCaptions();
    return;
  }
  // Down: the stages go to standby (off); up: they come on.
  Wrapper().Send(down ? "!standby 1" : "!standby 0");
  RefreshPowerStage();
  SetPowerCaptions();
}

void TCommandsPage::RefreshPowerStage() {
  if (powerRefreshBusy_) {
    // A refresh waits for the controller further down the stack: it runs
    // once more when it is done, and this call returns at once.
    refreshAgain_ = true;
    return;
  }
  THandlerScope scope(ctx_, powerRefreshBusy_);
  if (!scope.Entered()) return;
  // At most one pass more for the calls made meanwhile, so that a
  // controller that answers slowly does not keep the refresh going.
  refreshAgain_ = false;
  // The first pass always runs; a second pass runs only if a call arrived during the first, and
  // any later calls are dropped.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass > 0 && !refreshAgain_) break;
    refreshAgain_ = false;
    ++powerRefreshes_;
    if (!connected_ || !currentGeneration_ || !ctx_.Api().IsConnected()) {
      StopBlinking();
      break;
    }
    std::array<int32_t, 4> stages{};
    // The stage flags change only when the query succeeds; otherwise the last known flags stay.
    const bool haveStages = Wrapper().QueryIntVector(stages, "pa");
    TAxisStates states;
    const bool haveStates = ReadAxisStates(states);
    const int32_t axes = AxisCount();
    int on = 0;
    for (int i = 0; i < 4; ++i) {
      const auto k = static_cast<size_t>(i);
      if (haveStages) {
        stageOn_[k] = i < axes && stages[k] == 1;
        if (stageOn_[k]) ++on;
      }
      if (haveStates) {
        // "Error-Power-Off" and "Error-Stop-On" wait for the operator.
        Led(i)->SetBlink(0, i < axes && (states[k] == ASS_ErrAllOff || states[k] == ASS_ErrRampOn));
      }
      // A blinking LED is left to the blink timer; every other LED shows the stage state.
      if (!Led(i)->Blink(0)) Led(i)->SetChecked(0, stageOn_[k]);
    }
    // The button is set only when all present axes agree. For example, with 3 axes, all 3 stages
    // on gives unchecked, none on gives checked, and 1 or 2 on leave the button as it was.
    if (haveStages && axes > 0) {
      if (on == axes) {
        SpeedButton_EndStufe->setChecked(false);
      } else if (on == 0) {
        SpeedButton_EndStufe->setChecked(true);
      }
    }
    SetPowerCaptions();
  }
}

void TCommandsPage::StopBlinking() {
  for (int i = 0; i < 4; ++i) {
    if (TLEDArray* led = Led(i)) {
      led->SetBlink(0, false);
      // After blinking stops, each LED shows its stored stage state.
      led->SetChecked(0, stageOn_[static_cast<size_t>(i)]);
    }
  }
}

void TCommandsPage::SetPowerCaptions() {
  for (int i = 0; i < 4; ++i) {
    // An axis whose stage is on offers text 237 and an axis whose stage is off offers 238.
    const int text = stageOn_[static_cast<size_t>(i)] ? 237 : 238;
    LedButton(i)->setText(Msg(text));
  }
  const int text = SpeedButton_EndStufe->isChecked() ? kTagEndStufe + 1 : kTagEndStufe;
  SpeedButton_EndStufe->setText(Msg(text));
}

// ---- position controller -----------------------------------------------------------------

void TCommandsPage::SpeedButton_LagereglerClick() {
  const bool down = SpeedButton_Lageregler->isChecked();
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered() || !ctx_.Api().IsConnected()) {
    SpeedButton_Lageregler->setChecked(!down);
    ApplyStateCaptions();
    return;
  }
  std::string reply;
  // The command is sent with a wait of 15000 passed to SendString; only a result of 0 keeps the
  // new button state.
  const int32_t result = ctx_.Api().SendString(down ? "!poscon 1\r" : "!poscon 0\r", reply, false, 15000);
  // A command that did not reach the controller changes nothing: the
  // button shows the state the controller still has.
  if (result != 0) SpeedButton_Lageregler->setChecked(!down);
  ApplyStateCaptions();
}

void TCommandsPage::RefreshPosController() {
  THandlerScope scope(ctx_, posConBusy_);
  if (!scope.Entered()) return;
  if (!ctx_.Api().IsConnected()) return;
  std::string reply;
  // A failed query leaves the button as it is. A reply whose first word is "1" means on, and
  // anything else, including an empty reply, means off.
  if (Wrapper().Query(reply, "poscon") != 0) return;
  const std::vector<std::string> words = TVkHandler::Words(reply);
  SpeedButton_Lageregler->setChecked(!words.empty() && words[0] == "1");
  ApplyStateCaptions();
}

void TCommandsPage::ApplyStateCaptions() {
  const int tag = TagOf(SpeedButton_Lageregler);
  const int text = SpeedButton_Lageregler->isChecked() ? tag + 1 : tag;
  SpeedButton_Lageregler->setText(Msg(text));
  SetPowerCaptions();
  SetTriggerCaption();
}

// ---- trigger ------------------------------------------------------------------------

void TCommandsPage::SetTriggerCaption() {
  // The form's texts 244 (switch on) and 245 (switch off).
  const bool on = SpeedButton_Trigger_on->isChecked();
  const std::string text = TLanguage::HasInstance() ? TLanguage::Instance().GetSectionText("TMainForm", on ? 245 : 244)
                                                    : std::string();
  SpeedButton_Trigger_on->setText(text.empty() || text == "???"
                                      ? QString::fromUtf8(on ? "Trigger ausschalten" : "Trigger einschalten")
                                      : QString::fromStdString(text));
}

void TCommandsPage::SpeedButton_Trigger_onClick(bool fromTick) {
  const bool on = SpeedButton_Trigger_on->isChecked();
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered() || !RequireConnection()) {
    // Nothing was sent: the button shows what is in force.
    if (!fromTick) SpeedButton_Trigger_on->setChecked(!on);
    SetTriggerCaption();
    return;
  }
  // Ticking or unticking "Erweitert" while the trigger is off sends nothing.
  if (fromTick && !on) return;
  // For example, trigger on with "Erweitert" ticked sends 2, on without it sends 1, and off sends
  // 0. A tick change first sends 0, so the new mode starts from an off trigger.
  const int number = on ? (chk_TriggerErweitert->isChecked() ? 2 : 1) : 0;
  if (fromTick) Wrapper().Send("!trig 0");
  const int32_t r = Wrapper().Send("!trig " + std::to_string(number));
  if (r != 0) {
    // A failed send shows text 276 followed by the result number; a successful one shows text 244
    // or 245.
    ctx_.ShowStatus(Msg(276) + QStringLiteral(": ") + QString::number(r));
  } else {
    ctx_.ShowStatus(Msg(on ? 244 : 245));
  }
  SetTriggerCaption();
  // OnTriggerSent receives the number that was sent, whether or not the send succeeded.
  if (OnTriggerSent) OnTriggerSent(number);
}

// ---- reset, error acknowledgement ------------------------------------------------------------

void TCommandsPage::btn_SoftwareResetClick() {
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered()) return;
  if (!ctx_.Api().IsConnected()) {
    ctx_.ShowStatus(Msg(303));
    return;
  }
  // Nothing is reset unless the operator confirms the question.
  if (!Box(TBoxKind::Question, Msg(705), Msg(206))) return;
  TRunning running(*this, btn_SoftwareReset);
  ctx_.ShowStatus(Msg(207));
  ctx_.Api().SoftwareReset();
  // The page waits ResetWaitMs while events keep being handled, then refreshes, reports the lost
  // connection with text 301 and reconnects.
  WaitHandlingEvents(ResetWaitMs);
  ctx_.RefreshStatusAndPositions();
  ctx_.ShowStatus(Msg(301));
  ctx_.Reconnect();
}

void TCommandsPage::Button_quitErrorClick() {
  THandlerScope scope(ctx_, ActionBusy);
  if (!scope.Entered()) return;
  // The acknowledgement is sent only to a connected current controller; the steps after it run in
  // every case.
  if (ctx_.Api().IsConnected() && ctx_.CurrentGeneration()) Wrapper().Send("!quit");
  UpdateControlStates();
  if (ContinueGuidedSetup) ContinueGuidedSetup();
  RefreshPowerStage();
}

}  // namespace ortax
