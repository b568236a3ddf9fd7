/*
 * Builds the meander page's controls and runs a raster scan on a TMaeanderThread. The start
 * handler checks the link, the typed values and, on non-demo links, the soft limits, then creates
 * the worker with the page's THost as its callback target. THost forwards each worker report into
 * the UI thread through CallInUi and drops it once closing_ is set. The worker's end comes back as
 * a queued MaeanderEnded carrying a serial, which joins the worker, releases the run's joystick
 * and reports the outcome. Settings and the ".mdr" file copy values between the controls and
 * TMainSettings or TMaeanderFile, and the m-command tick parks two options in savedJoystick_ and
 * savedStatusPos_.
 */
#include "app/ui/MaeanderPage.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AutomationPages.h"
#include "app/MainSettings.h"
#include "app/ui/MainContext.h"
#include "app/ui/RunPageSupport.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "settings/Language.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The page's built-in German texts, used by Msg as the fallback when ctx_.Message has no text for
// the number; any number not listed yields an empty fallback.
const char* DesignedText(int number) {
  switch (number) {
    case mtStarting: return "Mäander wird gestartet ...";
    case mtInterrupt: return "Mäander &unterbrechen";
    case mtStopped: return "Der Mäander wurde abgebrochen.";
    case mtEnded: return "Der Mäander ist beendet.";
    case mtContinue: return "Mäander &fortsetzen";
    case mtFailed: return "Der Mäander wurde wegen eines Fehlers beendet.";
    case mtLimitHeading: return "Der Mäander würde die Software-Endschalter verlassen und wird nicht gestartet:";
    case kCaptionHint: return "Hinweis";
    case 303: return "Keine Verbindung zur Steuerung.";
    default: return "";
  }
}

// Gives a widget its object name and, only for a nonzero tag, its tag, and returns the same
// pointer so it can be assigned in one expression.
template <class T>
T* Named(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag != 0) SetTag(w, tag);
  return w;
}

// Every length field shares one range of -10000 to 10000 with four decimals and starts at zero.
TVKEdit* LengthEdit(QWidget* parent, const char* name) {
  auto* e = Named(new TVKEdit(parent), name, 0);
  e->SetRange(-10000.0, 10000.0);
  e->SetDigits(4);
  e->SetValue(0.0);
  return e;
}

}  // namespace

// The worker's callbacks. Each one runs its lambda in the page's thread and ignores it while the
// page closes. The lambdas capture the arguments by reference, which holds only because the call
// has finished before the callback returns.
class TMaeanderPage::THost : public TMaeanderHost {
 public:
  explicit THost(TMaeanderPage& page) : page_(page) {}
  void StatusText(const std::string& text) override {
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.OnStatusText) page_.OnStatusText(text);
    });
  }
  void Position(const TAxisVector& pos) override {
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.OnPosition) page_.OnPosition(pos);
    });
  }
  // The flag is kept even when no run exists, but the button is enabled only while thread_ is set,
  // so a report arriving after the run was reset cannot enable it.
  void PrevButton(bool enabled) override {
    page_.CallInUi([&] {
      if (page_.closing_) return;
      page_.prevEnabled_ = enabled;
      page_.btn_MaePrev->setEnabled(enabled && page_.thread_);
    });
  }
  // joystickForRun_ records whether this run switched the joystick on, so MaeanderEnded can switch
  // it off again through the same SwitchJoystick.
  void Joystick(bool on) override {
    page_.CallInUi([&] {
      if (page_.closing_) return;
      JoystickForRun(on, page_.joystickForRun_, [this](bool v) { return page_.SwitchJoystick(v); });
    });
  }
  // Error texts from the worker go through BoxText before they are shown as plain text under the
  // "Ortax" caption.
  void ErrorBox(const std::string& text) override {
    page_.CallInUi([&] {
      if (!page_.closing_) page_.Box(TBoxKind::Error, QStringLiteral("Ortax"), Q(BoxText(text)));
    });
  }

 private:
  TMaeanderPage& page_;
};

// host_ is created in the initializer list, before any control exists, because it holds only a
// reference to the page.
TMaeanderPage::TMaeanderPage(TMainContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), host_(std::make_unique<THost>(*this)) {
  setObjectName(QStringLiteral("MaeanderPage"));
  BuildControls();
  UpdateControls();
  // On a language change the interrupt caption is set at once and again from the event loop after
  // this notify returns, so it still shows the run's state once the rest of the translation pass
  // has run.
  if (TLanguage::HasInstance()) {
    TLanguage::Instance().AddNotify(
        [this](TLanguage&) {
          ApplyStateCaptions();
          QTimer::singleShot(0, this, [this] { ApplyStateCaptions(); });
        },
        this);
  }
}

// The notify is removed before EndForClose, so a language change can no longer reach a page that
// is taking its worker down.
TMaeanderPage::~TMaeanderPage() {
  if (TLanguage::HasInstance()) TLanguage::Instance().RemoveNotify(this);
  EndForClose();
}

void TMaeanderPage::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();

  auto* kind = new QGroupBox(this);
  auto* kl = new QVBoxLayout(kind);
  // The tag numbers passed to Named are kept as given; a zero tag sets none.
  rbo_MaeStandard = Named(new QRadioButton(QStringLiteral("Standard"), kind), "rbo_MaeStandard", 326);
  rbo_MaeUniDir = Named(new QRadioButton(QString::fromUtf8("Unidirektional (Vermeidung d. Umkehrspanne)"), kind),
                        "rbo_MaeUniDir", 324);
  rbo_MaeStandard->setChecked(true);
  kl->addWidget(rbo_MaeStandard);
  kl->addWidget(rbo_MaeUniDir);
  left->addWidget(kind);

  auto* raster = new QGroupBox(this);
  auto* gl = new QGridLayout(raster);
  // A label's "&" marks the key that moves to its field.
  auto label = [raster](const char* name, const char* text, int tag, QWidget* buddy) {
    QLabel* l = Named(new QLabel(QString::fromUtf8(text), raster), name, tag);
    l->setBuddy(buddy);
    return l;
  };
  sed_MaeAnzX = Named(new QSpinBox(raster), "sed_MaeAnzX", 0);
  // X needs at least one step, while Y may be zero; ReadSettings clamps stored counts to the same
  // ranges.
  sed_MaeAnzX->setRange(1, 30000);
  sed_MaeAnzX->setValue(5);
  sed_MaeAnzY = Named(new QSpinBox(raster), "sed_MaeAnzY", 0);
  sed_MaeAnzY->setRange(0, 30000);
  sed_MaeAnzY->setValue(5);
  edt_LenX = LengthEdit(raster, "edt_LenX");
  edt_LenY = LengthEdit(raster, "edt_LenY");
  edt_MaePosB = LengthEdit(raster, "edt_MaePosB");
  gl->addWidget(label("lbl_MaeAnzX", "Anzahl Schritte &X", 300, sed_MaeAnzX), 0, 0);
  gl->addWidget(sed_MaeAnzX, 0, 1);
  gl->addWidget(label("lbl_MaeAnzY", "Anzahl Schritte &Y", 302, sed_MaeAnzY), 1, 0);
  gl->addWidget(sed_MaeAnzY, 1, 1);
  gl->addWidget(label("lbl_LenX", "&Länge Schritte X", 301, edt_LenX), 2, 0);
  gl->addWidget(edt_LenX, 2, 1);
  gl->addWidget(new QLabel(QStringLiteral("[mm]"), raster), 2, 2);
  gl->addWidget(label("lbl_LenY", "Lä&nge Schritte Y", 303, edt_LenY), 3, 0);
  gl->addWidget(edt_LenY, 3, 1);
  gl->addWidget(new QLabel(QStringLiteral("[mm]"), raster), 3, 2);
  gl->addWidget(label("lbl_MaePosB", "Position B", 325, edt_MaePosB), 4, 0);
  gl->addWidget(edt_MaePosB, 4, 1);
  gl->addWidget(new QLabel(QStringLiteral("[mm]"), raster), 4, 2);
  left->addWidget(raster);

  auto* waits = new QGroupBox(this);
  auto* wl = new QGridLayout(waits);
  rbo_MaePause = Named(new QRadioButton(QString::fromUtf8("&Pause"), waits), "rbo_MaePause", 304);
  edt_MaePause = Named(new QDoubleSpinBox(waits), "edt_MaePause", 0);
  edt_MaePause->setRange(0.0, 10000.0);
  edt_MaePause->setDecimals(1);
  edt_MaePause->setSingleStep(0.1);
  edt_MaePause->setSuffix(QStringLiteral(" s"));
  rbo_MaeTaste = Named(new QRadioButton(QString::fromUtf8("Warte auf &Taste"), waits), "rbo_MaeTaste", 305);
  rbo_MaeIO = Named(new QRadioButton(QString::fromUtf8("Verknüpft mit E/A"), waits), "rbo_MaeIO", 310);
  rbo_MaePause->setChecked(true);
  wl->addWidget(rbo_MaePause, 0, 0);
  wl->addWidget(edt_MaePause, 0, 1);
  wl->addWidget(rbo_MaeTaste, 1, 0, 1, 2);
  wl->addWidget(rbo_MaeIO, 2, 0, 1, 2);
  left->addWidget(waits);
  left->addStretch(1);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout();
  chk_MaeSwapXY = Named(new QCheckBox(QString::fromUtf8("X- und Y &Richtung umkehren"), this), "chk_MaeSwapXY", 306);
  chk_MaeJoystick = Named(new QCheckBox(QString::fromUtf8("Joystick Ein wenn Mäander unterbrochen"), this),
                          "chk_MaeJoystick", 320);
  chk_MaeStatusPos = Named(new QCheckBox(QString::fromUtf8("Nach Verfahrbefehl Status und Position lesen"), this),
                           "chk_MaeStatusPos", 321);
  chk_MaeStatusPos->setChecked(true);
  chk_MaeMCmd = Named(new QCheckBox(QStringLiteral("m-Befehl"), this), "chk_MaeMCmd", 322);
  chk_MaeMoveBack = Named(new QCheckBox(QString::fromUtf8("Auf Startposition zurückfahren"), this),
                          "chk_MaeMoveBack", 323);
  for (QCheckBox* c : {chk_MaeSwapXY, chk_MaeJoystick, chk_MaeStatusPos, chk_MaeMCmd, chk_MaeMoveBack})
    right->addWidget(c);
  btn_MaeStart = Named(new QPushButton(QString::fromUtf8("Mäander &starten"), this), "btn_MaeStart", 307);
  // Starts with the built-in caption; UpdateControls replaces it at once with the translated one
  // for the current state.
  btn_MaeInterrupt = Named(new QPushButton(QString::fromUtf8(DesignedText(mtInterrupt)), this), "btn_MaeInterrupt", 0);
  btn_MaeEnd = Named(new QPushButton(QString::fromUtf8("Mäander b&eenden"), this), "btn_MaeEnd", 309);
  btn_MaePrev = Named(new QToolButton(this), "btn_MaePrev", 0);
  btn_MaePrev->setArrowType(Qt::LeftArrow);
  btn_MaeNext = Named(new QToolButton(this), "btn_MaeNext", 0);
  btn_MaeNext->setArrowType(Qt::RightArrow);
  right->addSpacing(12);
  right->addWidget(btn_MaeStart);
  right->addWidget(btn_MaeInterrupt);
  right->addWidget(btn_MaeEnd);
  auto* steps = new QHBoxLayout();
  steps->addWidget(btn_MaePrev);
  steps->addWidget(btn_MaeNext);
  steps->addStretch(1);
  right->addLayout(steps);
  right->addStretch(1);
  layout->addLayout(right);

  connect(btn_MaeStart, &QPushButton::clicked, this, &TMaeanderPage::btn_MaeStartClick);
  // Interrupt and end react on "pressed", that is on the mouse going down, not on release as
  // start, previous and next do.
  connect(btn_MaeInterrupt, &QPushButton::pressed, this, &TMaeanderPage::btn_MaeInterruptClick);
  connect(btn_MaeEnd, &QPushButton::pressed, this, &TMaeanderPage::btn_MaeEndClick);
  connect(btn_MaePrev, &QToolButton::clicked, this, &TMaeanderPage::btn_MaePrevClick);
  connect(btn_MaeNext, &QToolButton::clicked, this, &TMaeanderPage::btn_MaeNextClick);
  connect(chk_MaeMCmd, &QCheckBox::toggled, this, &TMaeanderPage::MCmdChanged);
  // Only the radio button that turns on calls ApplyWaitMode, so one switch of the wait mode
  // reaches a running worker once and not twice.
  for (QRadioButton* r : {rbo_MaePause, rbo_MaeTaste, rbo_MaeIO})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ApplyWaitMode();
    });
  connect(edt_MaePause, &QDoubleSpinBox::valueChanged, this, [this] { ApplyWaitMode(); });
  // While a scan runs, the tick goes straight to the worker, and the controller's automatic status
  // is set to 1 when on and 3 when off. With no run, only the tick changes.
  connect(chk_MaeStatusPos, &QCheckBox::toggled, this, [this](bool on) {
    if (!thread_) return;
    thread_->UpdateStatusPos = on;
    ctx_.Api().SetAutoStatus(on ? 1 : 3);
  });
}

// ---- state -----------------------------------------------------------------------

bool TMaeanderPage::MaeanderPaused() const { return thread_ && thread_->Paused(); }

// AbsPos comes from the joystick tick; the wait mode is not part of these values and goes to the
// worker through SetWaitMode.
TMaeanderPars TMaeanderPage::Pars() {
  TMaeanderPars p;
  p.CountX = sed_MaeAnzX->value();
  p.CountY = sed_MaeAnzY->value();
  p.LenX = edt_LenX->Value();
  p.LenY = edt_LenY->Value();
  p.SwapXY = chk_MaeSwapXY->isChecked();
  p.AbsPos = chk_MaeJoystick->isChecked();
  p.MCmd = chk_MaeMCmd->isChecked();
  p.UniDir = rbo_MaeUniDir->isChecked();
  p.PosB = edt_MaePosB->Value();
  p.MoveBack = chk_MaeMoveBack->isChecked();
  return p;
}

// Start is available only without a run, and interrupt, end and next only with one. Previous also
// needs the worker's last PrevButton report.
void TMaeanderPage::UpdateControls() {
  const bool running = MaeanderRunning();
  btn_MaeStart->setEnabled(!running);
  btn_MaeInterrupt->setEnabled(running);
  btn_MaeEnd->setEnabled(running);
  btn_MaePrev->setEnabled(running && prevEnabled_);
  btn_MaeNext->setEnabled(running);
  // What the running scan took at its start is not changed under it.
  for (QWidget* w : std::initializer_list<QWidget*>{rbo_MaeStandard, rbo_MaeUniDir, sed_MaeAnzX, sed_MaeAnzY, edt_LenX,
                                                    edt_LenY, edt_MaePosB, chk_MaeSwapXY, chk_MaeMCmd,
                                                    chk_MaeMoveBack})
    w->setEnabled(!running);
  // The joystick tick is locked both during a run and under the m-command tick, while the status
  // tick depends only on the m-command tick, since its changes reach a running worker.
  chk_MaeJoystick->setEnabled(!running && !chk_MaeMCmd->isChecked());
  chk_MaeStatusPos->setEnabled(!chk_MaeMCmd->isChecked());
  ApplyStateCaptions();
}

void TMaeanderPage::ApplyStateCaptions() { btn_MaeInterrupt->setText(Msg(MaeanderPaused() ? mtContinue : mtInterrupt)); }

// Example: with the joystick tick set, ticking "m-Befehl" stores true and clears it, and unticking
// sets it back to true.
void TMaeanderPage::MCmdChanged() {
  // The m commands leave the controller's status lines and the joystick
  // alone: both options go while the tick is set, and come back after.
  if (chk_MaeMCmd->isChecked()) {
    savedJoystick_ = chk_MaeJoystick->isChecked();
    savedStatusPos_ = chk_MaeStatusPos->isChecked();
    chk_MaeJoystick->setChecked(false);
    chk_MaeStatusPos->setChecked(false);
  } else {
    chk_MaeJoystick->setChecked(savedJoystick_);
    chk_MaeStatusPos->setChecked(savedStatusPos_);
  }
  UpdateControls();
}

QString TMaeanderPage::Msg(int number) { return ctx_.Message(number, DesignedText(number)); }

bool TMaeanderPage::Box(TBoxKind kind, const QString& caption, const QString& text) {
  return ShowMessageBox(this, kind, caption, text, Qt::PlainText);
}

void TMaeanderPage::CallInUi(const std::function<void()>& fn) { CallInOwnerThread(this, fn); }

// Without an OnJoystick handler, switching on reports true only when SetJoystickOn returns 0, and
// switching off always reports false.
bool TMaeanderPage::SwitchJoystick(bool on) {
  if (OnJoystick) return OnJoystick(on);
  if (on) return ctx_.Api().SetJoystickOn(true, false) == 0;
  ctx_.Api().SetJoystickOff();
  return false;
}

void TMaeanderPage::ReadSettings() {
  const TMainSettings& s = ctx_.MainSettings();
  edt_LenX->SetValue(s.MaeLenX);
  edt_LenY->SetValue(s.MaeLenY);
  edt_MaePosB->SetValue(s.MaePosB);
  edt_MaePause->setValue(std::clamp(s.MaePause, 0.0, 10000.0));
  sed_MaeAnzX->setValue(std::clamp(s.MaeCountX, 1, 30000));
  sed_MaeAnzY->setValue(std::clamp(s.MaeCountY, 0, 30000));
  if (s.MaeWaitForKey) {
    rbo_MaeTaste->setChecked(true);
  } else if (s.MaeIO) {
    rbo_MaeIO->setChecked(true);
  } else {
    rbo_MaePause->setChecked(true);
  }
  chk_MaeSwapXY->setChecked(s.MaeSwapXY);
  (s.MaeUnidir ? rbo_MaeUniDir : rbo_MaeStandard)->setChecked(true);
  chk_MaeMoveBack->setChecked(s.MaeMoveBackToStartPos);
  // Signals are blocked so MCmdChanged does not run here. It would store the ticks as they stand
  // before the stored ones are loaded; the lines below set both ticks and the saved values from
  // the settings.
  chk_MaeMCmd->blockSignals(true);
  chk_MaeMCmd->setChecked(s.MaeMCmd);
  chk_MaeMCmd->blockSignals(false);
  chk_MaeJoystick->setChecked(s.MaeAbsPos && !s.MaeMCmd);
  chk_MaeStatusPos->setChecked(s.MaeUpdateStatusPos && !s.MaeMCmd);
  savedJoystick_ = s.MaeAbsPos;
  savedStatusPos_ = s.MaeUpdateStatusPos;
  UpdateControls();
}

void TMaeanderPage::WriteSettings() {
  TMainSettings& s = ctx_.MainSettings();
  s.MaeLenX = edt_LenX->Value();
  s.MaeLenY = edt_LenY->Value();
  s.MaePosB = edt_MaePosB->Value();
  s.MaePause = edt_MaePause->value();
  s.MaeCountX = sed_MaeAnzX->value();
  s.MaeCountY = sed_MaeAnzY->value();
  s.MaeWaitForKey = rbo_MaeTaste->isChecked();
  s.MaeIO = rbo_MaeIO->isChecked();
  s.MaeSwapXY = chk_MaeSwapXY->isChecked();
  s.MaeUnidir = rbo_MaeUniDir->isChecked();
  s.MaeMoveBackToStartPos = chk_MaeMoveBack->isChecked();
  s.MaeMCmd = chk_MaeMCmd->isChecked();
  // While the m-command tick is set, the two options are written from the saved values rather than
  // from the forced-off ticks, so they survive a save and reload.
  s.MaeAbsPos = chk_MaeMCmd->isChecked() ? savedJoystick_ : chk_MaeJoystick->isChecked();
  s.MaeUpdateStatusPos = chk_MaeMCmd->isChecked() ? savedStatusPos_ : chk_MaeStatusPos->isChecked();
}

// ---- running ---------------------------------------------------------------------

void TMaeanderPage::btn_MaeStartClick() {
  // The guards keep a second start out while a run exists or the page closes. THandlerScope on
  // busy_ refuses a start that re-enters this handler.
  if (thread_ || closing_) return;
  if (MayStart && !MayStart()) return;
  THandlerScope scope(ctx_, busy_);
  if (!scope.Entered()) return;
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) {
    ctx_.ShowStatus(Msg(303));
    return;
  }
  // Values typed but refused keep the page from starting.
  for (TVKEdit* e : {edt_LenX, edt_LenY, edt_MaePosB}) {
    if (!e->ActionValue()) {
      ctx_.ShowStatus(ctx_.Message(401, "Wert ist nicht im Bereich zwischen %s und %s!"));
      e->setFocus();
      return;
    }
  }
  ctx_.ShowStatus(Msg(mtStarting));
  const TMaeanderPars pars = Pars();
  TConnectPars cp;
  api.GetConnectPars(cp);
  // The soft-limit check runs only on non-demo links. If the limits or the start position cannot
  // be read, the scan starts without it; any violation shows the heading and the list and starts
  // nothing.
  if (cp.Demo == 0) {
    std::array<TAxisLimits, 2> limits{};
    TAxisVector start{};
    if (ReadMaeanderLimits(api, limits) && api.GetPos(start) == 0) {
      const std::vector<TMaeLimitViolation> v = MaeanderLimitViolations(pars, start, limits);
      if (!v.empty()) {
        Box(TBoxKind::Error, Msg(kCaptionHint), Msg(mtLimitHeading) + QStringLiteral("\n") + Q(MaeanderLimitText(v)));
        return;
      }
    }
  }
  // The guards are repeated before the worker is made: if the page began closing or a run was set
  // up meanwhile, nothing starts.
  if (closing_ || thread_) return;
  auto run = std::make_unique<TMaeanderThread>(pars, api, *host_);
  // Each run gets a new serial. The end callback queues MaeanderEnded into the page's thread with
  // that serial, and the queued call is tied to this page as its context object.
  const uint64_t serial = ++serial_;
  run->OnTerminate = [this, serial](TMaeEnd) {
    QMetaObject::invokeMethod(this, [this, serial] { MaeanderEnded(serial); }, Qt::QueuedConnection);
  };
  run->SetWaitMode(rbo_MaeTaste->isChecked(), rbo_MaeIO->isChecked(), edt_MaePause->value());
  run->UpdateStatusPos = chk_MaeStatusPos->isChecked();
  // thread_ is set and the controls and the main window are updated before Start, so the worker's
  // first calls find the page already in the running state.
  thread_ = std::move(run);
  prevEnabled_ = false;
  joystickForRun_ = false;
  UpdateControls();
  if (OnRunningChanged) OnRunningChanged();
  thread_->Start();
}

// A queued end from an earlier run, whose serial no longer matches serial_, is ignored.
void TMaeanderPage::MaeanderEnded(uint64_t serial) {
  // While the page closes, its closing joins the worker and reports nothing.
  if (!thread_ || serial != serial_ || closing_) return;
  // The worker is joined before its end reason and flags are read and before it is destroyed; only
  // after reset does the page count as not running.
  thread_->Join();
  const TMaeEnd end = thread_->EndReason();
  const bool stopped = thread_->Stopped.load();
  const bool failureShown = thread_->FailureReported();
  thread_.reset();
  // Passing false switches the joystick off only if this run had switched it on.
  JoystickForRun(false, joystickForRun_, [this](bool v) { return SwitchJoystick(v); });
  prevEnabled_ = false;
  UpdateControls();
  if (OnRunningChanged) OnRunningChanged();
  const TEndReport report = MaeanderEndReport(end, stopped, failureShown);
  // Status text zero means no status line. The box kind chooses between warning, information or no
  // box at all.
  if (report.StatusText != 0) ctx_.ShowStatus(Msg(report.StatusText));
  if (report.Box == TEndBox::Warning) Box(TBoxKind::Warning, Msg(kCaptionHint), Msg(report.Text));
  if (report.Box == TEndBox::Information) Box(TBoxKind::Information, Msg(kCaptionHint), Msg(report.Text));
  emit maeanderEnded(static_cast<int>(end));
}

// One button toggles between pausing and continuing, and its caption then names the opposite
// action.
void TMaeanderPage::btn_MaeInterruptClick() {
  if (!thread_) return;
  if (thread_->Paused()) {
    thread_->Continue();
  } else {
    thread_->Pause();
  }
  ApplyStateCaptions();
}

void TMaeanderPage::btn_MaeEndClick() {
  if (thread_) thread_->Stop();
}

void TMaeanderPage::btn_MaePrevClick() {
  if (thread_) thread_->Prev();
}

void TMaeanderPage::btn_MaeNextClick() {
  if (thread_) thread_->Next();
}

void TMaeanderPage::ApplyWaitMode() {
  if (thread_) thread_->SetWaitMode(rbo_MaeTaste->isChecked(), rbo_MaeIO->isChecked(), edt_MaePause->value());
}

// Stopped is set before Stop, which marks the end as the operator's. The caption is reset at once,
// without waiting for the worker's end.
void TMaeanderPage::StopMaeander() {
  if (!thread_) return;
  thread_->Stopped = true;
  thread_->Stop();
  btn_MaeInterrupt->setText(Msg(mtInterrupt));
}

// closing_ is set first so THost calls and a queued MaeanderEnded do nothing from now on. The
// worker is then stopped, waited for together with the API, and destroyed here.
void TMaeanderPage::EndForClose() {
  closing_ = true;
  if (!thread_) return;
  thread_->Stopped = true;
  thread_->Stop();
  WaitForRunEnd(*thread_, ctx_.Api());
  thread_.reset();
}

// ---- documents -------------------------------------------------------------------

void TMaeanderPage::SetFileName(const std::string& name) {
  fileName_ = name;
  if (OnFileNameChanged) OnFileNameChanged();
}

// An AskFileName handler replaces the file dialogs; an empty result means the operator cancelled.
QString TMaeanderPage::AskFor(bool forSave, const QString& proposal) {
  if (AskFileName) return AskFileName(forSave, proposal);
  const QString filter = QString::fromUtf8("Ortax Mäander (*.mdr)");
  if (forSave) return QFileDialog::getSaveFileName(this, QString(), proposal, filter);
  return QFileDialog::getOpenFileName(this, QString(), proposal, filter);
}

void TMaeanderPage::OpenMaeanderClick() {
  if (thread_) return;
  const QString name = AskFor(false, Q(fileName_));
  if (!name.isEmpty()) OpenMaeander(name.toStdString());
}

// The file carries only counts, lengths, pause and axis swap. Position B, the kind and the other
// options keep their current values.
bool TMaeanderPage::OpenMaeander(const std::string& fileName) {
  if (thread_) return false;
  TMaeanderFile f;
  std::string error;
  if (!LoadMaeanderFile(fileName, f, error)) {
    Box(TBoxKind::Warning, Msg(kCaptionHint), Q(BoxText(error)));
    return false;
  }
  sed_MaeAnzX->setValue(f.CountX);
  sed_MaeAnzY->setValue(f.CountY);
  edt_LenX->SetValue(f.LenX);
  edt_LenY->SetValue(f.LenY);
  edt_MaePause->setValue(f.PauseSeconds);
  // A file without the pause choice waits for the key unless the page
  // waits for the inputs already.
  if (f.Pause) {
    rbo_MaePause->setChecked(true);
  } else if (!rbo_MaeIO->isChecked()) {
    rbo_MaeTaste->setChecked(true);
  }
  chk_MaeSwapXY->setChecked(f.SwapXY);
  SetFileName(fileName);
  return true;
}

bool TMaeanderPage::SaveMaeanderClick() {
  if (thread_) return false;
  // MaeanderSaveName is told whether the remembered file exists; an empty answer turns the save
  // into "save as" with the remembered name proposed.
  const std::string name = MaeanderSaveName(fileName_, !fileName_.empty() && QFileInfo::exists(Q(fileName_)));
  if (name.empty()) return SaveAs(Q(fileName_));
  return SaveMaeander(name);
}

bool TMaeanderPage::SaveMaeanderAsClick() {
  if (thread_) return false;
  return SaveAs(Q(fileName_));
}

bool TMaeanderPage::SaveAs(const QString& proposal) {
  const QString name = AskFor(true, proposal);
  if (name.isEmpty()) return false;
  // A name typed without an extension gets ".mdr".
  return SaveMaeander(WithDefaultExtension(name.toStdString(), ".mdr"));
}

bool TMaeanderPage::SaveMaeander(const std::string& fileName) {
  if (thread_) return false;
  TMaeanderFile f;
  f.CountX = sed_MaeAnzX->value();
  f.CountY = sed_MaeAnzY->value();
  f.LenX = edt_LenX->Value();
  f.LenY = edt_LenY->Value();
  // Only the pause choice is stored. On loading, a file without it selects waiting for the key
  // unless the page already waits for the inputs.
  f.Pause = rbo_MaePause->isChecked();
  f.PauseSeconds = edt_MaePause->value();
  f.SwapXY = chk_MaeSwapXY->isChecked();
  std::string error;
  if (!SaveMaeanderFile(fileName, f, error)) {
    Box(TBoxKind::Error, Msg(kCaptionHint), Q(BoxText(error)));
    return false;
  }
  SetFileName(fileName);
  return true;
}

}  // namespace ortax
