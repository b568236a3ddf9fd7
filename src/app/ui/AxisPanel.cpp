/*
 * Builds and runs the panel for axis velocity, acceleration and deceleration editors, four
 * position captions with a Soll/Ist source per axis, the poti switch and periodic position
 * polling. A polling thread reads positions and posts each vector back to the main thread with the
 * poll generation current when it was posted; DeliverPolled drops any vector whose generation is
 * out of date. StopPolling and SuspendPolling advance that generation. Edited rows are queued and
 * sent later in one loop. The poti, source and edit sends use THandlerScope and loop or requeue,
 * so clicks made during a send are not lost.
 */
#include "app/ui/AxisPanel.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/MainSettings.h"
#include "app/PosUpdateThread.h"
#include "app/VKValueFormat.h"
#include "app/ui/MainContext.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "app/VkHandler.h"
#include "settings/Numbers.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

constexpr char kAxisLetters[4] = {'X', 'Y', 'Z', 'A'};
// Significant digits of a position caption.
constexpr int kCaptionPrecision = 8;
// Position reads while the analogue joystick moves the axes.
constexpr int32_t kJoystickPollMs = 250;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// `value` rounded to `precision` significant digits.
double RoundSignificant(double value, int precision) {
  // Zero and non-finite values come back unchanged. For example, 1234.56789012 at precision 8 is
  // written "1.2345679e+03" and read back as 1234.5679.
  if (value == 0 || !std::isfinite(value)) return value;
  char buf[64];
  // In scientific form, precision - 1 digits after the point give `precision` significant digits.
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  if (end.ec != std::errc()) return value;
  double out = value;
  std::from_chars(buf, end.ptr, out);
  return out;
}

// Clamped to 0..4 so that the result can index the four captions and the four-element vectors.
int AxisCountOf(TVantikGer& api) { return std::clamp(api.GetAxisCount(), 0, 4); }

}  // namespace

// ---- creation ---------------------------------------------------------------------

TAxisPanel::TAxisPanel(TMainContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), wrapper_(std::make_unique<TVkHandler>()) {
  setObjectName(QStringLiteral("AxisPanel"));
  // The keyword layer sends through the same API object as the rest of the panel.
  wrapper_->SetControl(&ctx_.Api());
  BuildControls();
}

TAxisPanel::~TAxisPanel() {
  // The thread posts to this object: it has to be gone before the object is.
  StopPolling();
}

QFrame* TAxisPanel::BuildPositionPanel(const char* name, const char* letter, QRadioButton*& soll,
                                       QRadioButton*& ist, int tag, QLabel*& caption) {
  auto* panel = new QFrame(this);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Raised);
  auto* l = new QVBoxLayout(panel);
  l->setContentsMargins(4, 2, 4, 2);
  l->setSpacing(0);

  caption = new QLabel(QString::fromLatin1(letter), panel);
  caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("_Caption"));
  caption->setTextFormat(Qt::PlainText);
  caption->setAlignment(Qt::AlignCenter);
  QFont f = caption->font();
  f.setBold(true);
  f.setPointSize(19);
  caption->setFont(f);
  l->addWidget(caption);

  auto* radios = new QHBoxLayout();
  const QString lower = QString::fromLatin1(letter).toLower();
  soll = new QRadioButton(QStringLiteral("Soll"), panel);
  soll->setObjectName(QStringLiteral("rbtn_%1_soll").arg(lower));
  // The tag encodes the axis in its tens digit and the source in its units digit (1 Soll, 2 Ist);
  // for example, 2011 is X Soll and 2042 is A Ist. rbtn_PosSourceClick decodes it.
  SetTag(soll, tag + 1);
  ist = new QRadioButton(QStringLiteral("Ist"), panel);
  ist->setObjectName(QStringLiteral("rbtn_%1_ist").arg(lower));
  SetTag(ist, tag + 2);
  soll->setChecked(true);
  radios->addWidget(soll);
  radios->addWidget(ist);
  radios->addStretch(1);
  l->addLayout(radios);
  for (QRadioButton* r : {soll, ist}) {
    // The button is passed along so that the handler can read its tag.
    connect(r, &QRadioButton::clicked, this, [this, r] { rbtn_PosSourceClick(r); });
  }
  return panel;
}

void TAxisPanel::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto makeEditor = [this, layout](const char* name, const char* caption, TEditKind kind) {
    auto* e = new TVKVecEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->SetShowCaption(true);
    e->SetCaption(QString::fromLatin1(caption));
    e->SetShowAxisLabels(true);
    e->SetShowUnitLabels(true);
    e->SetUnitLabelWidth(64);  // room for "[mm/s²]"
    e->SetOnEditExit([this, kind](TVKEdit* edit) { EditExit(kind, edit); });
    layout->addWidget(e);
    return e;
  };
  EditVel = makeEditor("EditVel", "vel", ekVel);
  EditAccel = makeEditor("EditAccel", "accel", ekAccel);
  EditDecel = makeEditor("EditDecel", "decel", ekDecel);
  // Stays disabled until SetConnected finds a connected current-generation controller.
  EditDecel->setEnabled(false);
  for (TVKVecEdit* e : {EditVel, EditAccel, EditDecel}) MakePositiveOnly(e);

  chk_Poti = new QCheckBox(QStringLiteral("Geschwindigkeit mit Poti"), this);
  chk_Poti->setObjectName(QStringLiteral("chk_Poti"));
  SetTag(chk_Poti, 4400);
  connect(chk_Poti, &QCheckBox::clicked, this, &TAxisPanel::chk_PotiClick);
  layout->addWidget(chk_Poti);

  pnl_X = BuildPositionPanel("pnl_X", "X", rbtn_x_soll, rbtn_x_ist, 2010, captions_[0]);
  pnl_Y = BuildPositionPanel("pnl_Y", "Y", rbtn_y_soll, rbtn_y_ist, 2020, captions_[1]);
  pnl_Z = BuildPositionPanel("pnl_Z", "Z", rbtn_z_soll, rbtn_z_ist, 2030, captions_[2]);
  pnl_R = BuildPositionPanel("pnl_R", "A", rbtn_a_soll, rbtn_a_ist, 2040, captions_[3]);
  // Soll and Ist pairs in axis order, so axis i's button for a source flag is at index i * 2 +
  // (Ist ? 1 : 0).
  sourceButtons_ = {rbtn_x_soll, rbtn_x_ist, rbtn_y_soll, rbtn_y_ist,
                    rbtn_z_soll, rbtn_z_ist, rbtn_a_soll, rbtn_a_ist};
  for (QFrame* p : {pnl_X, pnl_Y, pnl_Z, pnl_R}) layout->addWidget(p);

  chk_PollPos = new QCheckBox(QStringLiteral("Periodisch Abfragen"), this);
  chk_PollPos->setObjectName(QStringLiteral("chk_PollPos"));
  SetTag(chk_PollPos, 4401);
  connect(chk_PollPos, &QCheckBox::clicked, this, &TAxisPanel::chk_PollPosClick);
  layout->addWidget(chk_PollPos);

  lbl_ConnectionInfo = new QLabel(this);
  lbl_ConnectionInfo->setObjectName(QStringLiteral("lbl_ConnectionInfo"));
  // The text comes from the controller: never read as markup.
  lbl_ConnectionInfo->setTextFormat(Qt::PlainText);
  lbl_ConnectionInfo->setWordWrap(true);
  layout->addWidget(lbl_ConnectionInfo);
  layout->addStretch(1);
}

void TAxisPanel::MakePositiveOnly(TVKVecEdit* editor) {
  // A velocity, acceleration or deceleration of zero or below is never sent.
  for (int axis = 1; axis <= TVKVecEdit::kMaxAxes; ++axis) {
    // Covers every row, including those beyond the current axis count.
    if (TVKEdit* e = editor->Edit(axis)) e->SetPositiveOnly(true);
  }
}

TVKVecEdit* TAxisPanel::EditorOf(TEditKind kind) const {
  switch (kind) {
    case ekVel: return EditVel;
    case ekAccel: return EditAccel;
    case ekDecel: return EditDecel;
  }
  // Reached only for a value outside the three kinds; callers then get null.
  return nullptr;
}

// ---- position display ---------------------------------------------------------------

QLabel* TAxisPanel::PositionLabel(int axis) const {
  return axis >= 1 && axis <= 4 ? captions_[static_cast<size_t>(axis - 1)] : nullptr;
}

QString TAxisPanel::PositionCaption(int axis) const {
  const QLabel* l = PositionLabel(axis);
  return l ? l->text() : QString();
}

std::string TAxisPanel::FormatPositionCaption(char letter, double value, int digits, const std::string& unit) {
  // A digit count outside 0..kVKMaxDigits is clamped into that range.
  digits = std::clamp(digits, 0, kVKMaxDigits);
  const double shown = RoundSignificant(value, kCaptionPrecision);
  std::string number;
  // At 1e8 and above, the rounded value is shown in general format; for example, 123456789 rounds
  // to 123456790 and takes that path.
  if (std::isfinite(shown) && std::fabs(shown) >= std::pow(10.0, kCaptionPrecision)) {
    number = FormatGeneral(shown, kCaptionPrecision);
  } else {
    number = FormatFixed(shown, digits);
    // A value that rounds to zero is shown without a sign.
    if (number.starts_with('-') && number.find_first_not_of("-0.") == std::string::npos) number.erase(0, 1);
  }
  return std::string(1, letter) + " = " + number + " " + unit;
}

int TAxisPanel::DigitsOf(int axis) {
  // A PositionDigits callback, when set, takes precedence over the digits of the axis dimension.
  if (PositionDigits) return PositionDigits(axis);
  TControlPars pars{};
  ctx_.Api().GetControlPars(pars);
  return RangeForDimension(pars.Axis[static_cast<size_t>(axis - 1)].Dimension).Digits;
}

void TAxisPanel::ShowPositions(const TAxisVector& positions) {
  // A call made while a display is still running is dropped rather than nested.
  if (showing_) return;
  showing_ = true;
  TVantikControl& api = ctx_.Api();
  const int axes = AxisCountOf(api);
  // Only axes the API object reports are written; the other captions keep their text.
  for (int axis = 1; axis <= axes; ++axis) {
    const size_t i = static_cast<size_t>(axis - 1);
    captions_[i]->setText(
        Q(FormatPositionCaption(kAxisLetters[i], positions[i], DigitsOf(axis), api.GetDimensionUnit(axis))));
  }
  lastPositions_ = positions;
  ++positionsShown_;
  showing_ = false;
}

void TAxisPanel::RefreshPositions() {
  THandlerScope scope(ctx_, posBusy_);
  // When the scope over posBusy_ is not entered, no position is read.
  if (!scope.Entered()) return;
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) return;
  TAxisVector positions{};
  // A failed read leaves the captions as they were.
  if (api.GetPos(positions) == 0) ShowPositions(positions);
}

// ---- connection -----------------------------------------------------------------------

void TAxisPanel::SetConnectionText(const std::string& text) {
  QString t = Q(text);
  // CR LF pairs and lone CRs both become a single LF, so each controller line break shows once.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  lbl_ConnectionInfo->setText(t);
}

void TAxisPanel::SetVelocityUnits() {
  TVantikControl& api = ctx_.Api();
  // At least one row stays shown, even when no axis is reported.
  const int axes = std::max(1, AxisCountOf(api));
  for (TVKVecEdit* e : {EditVel, EditAccel, EditDecel}) {
    e->SetAxes(axes);
    e->SetVelocityUnits(api, true);
    // Positive-only is set again after the editors were reconfigured for the axis count and units.
    MakePositiveOnly(e);
  }
  // Accelerations are per second squared.
  for (TVKVecEdit* e : {EditAccel, EditDecel}) {
    for (int axis = 1; axis <= 4; ++axis) {
      QString unit = e->UnitText(axis);
      if (unit.endsWith(QStringLiteral("/s]"))) {
        // ² goes before the closing bracket; for example, "[mm/s]" becomes "[mm/s²]".
        unit.insert(unit.size() - 1, QChar(0x00B2));
        e->SetUnitText(axis, unit);
      }
    }
  }
}

void TAxisPanel::ReadEditorsFromController(bool currentGeneration) {
  // The controller's own values, so that a row sent later never goes out
  // with a value nobody set.
  TVantikControl& api = ctx_.Api();
  const int axes = AxisCountOf(api);
  auto fill = [axes](TVKVecEdit* e, const TAxisVector& v) {
    for (int axis = 1; axis <= axes; ++axis) {
      const double factor = e->Factor(axis);
      // The editor shows the controller value divided by the factor; for example, 20 with factor 2
      // shows 10, and VelAccel multiplies it back. A zero factor or a non-finite value leaves the
      // row unchanged.
      if (factor != 0 && std::isfinite(v[static_cast<size_t>(axis - 1)])) {
        e->SetValue(axis, v[static_cast<size_t>(axis - 1)] / factor);
      }
    }
  };
  TAxisVector v{};
  if (api.GetVel(v) == 0) fill(EditVel, v);
  v = {};
  if (api.GetAccel(v) == 0) fill(EditAccel, v);
  v = {};
  // Deceleration is read only from a current-generation controller.
  if (currentGeneration && api.GetDeceleration(v) == 0) fill(EditDecel, v);
}

void TAxisPanel::SetConnected(bool connected, bool currentGeneration) {
  connected_ = connected;
  EditDecel->setEnabled(connected && currentGeneration);
  if (!connected) {
    StopPolling();
    // Edits queued before the disconnect are dropped, not sent after a reconnect.
    pendingEdits_.clear();
    return;
  }
  THandlerScope scope(ctx_, connectBusy_);
  if (!scope.Entered()) return;
  SetVelocityUnits();
  ReadEditorsFromController(currentGeneration);
  // The captions say which source each axis shows: the controller is told.
  if (currentGeneration) SendPosSource();
  // Checked again, since the reads and sends above may have lost the connection.
  if (!ctx_.Api().IsConnected()) return;
  StartPollingIfWanted();
}

void TAxisPanel::RefreshEditors() {
  if (!connected_ || !ctx_.Api().IsConnected()) return;
  // The enabled state of the deceleration editor, set by SetConnected, stands for the controller
  // generation here.
  ReadEditorsFromController(EditDecel->isEnabled());
}

// ---- settings ----------------------------------------------------------------------------

void TAxisPanel::ReadSettings() {
  const TMainSettings& s = ctx_.MainSettings();
  chk_Poti->setChecked(s.Poti);
  chk_PollPos->setChecked(s.PollPos);
  PosSourceEncoder = s.PosSource;
  // Checks the Soll or Ist button of each axis from the stored flag (see the index rule at
  // sourceButtons_).
  for (size_t i = 0; i < 4; ++i) sourceButtons_[i * 2 + (PosSourceEncoder[i] ? 1 : 0)]->setChecked(true);
}

void TAxisPanel::WriteSettings() {
  TMainSettings& s = ctx_.MainSettings();
  s.Poti = chk_Poti->isChecked();
  s.PollPos = chk_PollPos->isChecked();
  s.PosSource = PosSourceEncoder;
}

TAxisPanel::TVelAccel TAxisPanel::VelAccel() {
  TVelAccel r;
  for (int axis = 1; axis <= 4; ++axis) {
    const size_t i = static_cast<size_t>(axis - 1);
    // All four rows are converted, whatever the current axis count.
    r.Vel[i] = EditVel->Value(axis) * EditVel->Factor(axis);
    r.Accel[i] = EditAccel->Value(axis) * EditAccel->Factor(axis);
  }
  return r;
}

// ---- polling ---------------------------------------------------------------------------------

void TAxisPanel::StartPollingIfWanted() {
  // Starts only when no thread runs, polling is not suspended, something wants positions (the box,
  // a move or the joystick) and the API object is connected.
  if (pollThread_ || suspensions_ > 0 || !(chk_PollPos->isChecked() || moving_ || joystick_) ||
      !ctx_.Api().IsConnected())
    return;
  // Runs on the polling thread: a copy of the vector travels to the main
  // thread with the generation it was read in.
  auto post = [this](TAxisVector positions) {
    // The generation is read when the vector is posted, so a stop or suspend between posting and
    // delivery makes it stale.
    const uint64_t generation = pollGeneration_.load();
    QMetaObject::invokeMethod(
        this, [this, positions, generation] { DeliverPolled(positions, generation); }, Qt::QueuedConnection);
  };
  pollThread_ = std::make_unique<TPosUpdateThread>(ctx_.Api(), std::move(post), CurrentPollInterval());
}

int32_t TAxisPanel::CurrentPollInterval() const {
  // A move takes precedence over the joystick, and the joystick over the normal interval; the
  // moving interval is at least 1 ms.
  if (moving_) return std::max<int32_t>(1, ctx_.MainSettings().PollIntervalMovingMs);
  return joystick_ ? kJoystickPollMs : pollInterval_;
}

void TAxisPanel::SetFollowJoystick(bool on) {
  if (on == joystick_) return;
  joystick_ = on;
  ApplyPolling();
}

void TAxisPanel::AddJoystickPanel(QWidget* panel) {
  auto* l = static_cast<QVBoxLayout*>(layout());
  l->insertWidget(l->indexOf(lbl_ConnectionInfo), panel);
}

void TAxisPanel::SetMoving(bool moving) {
  if (moving == moving_) return;
  // The operator watches the axes move: the display follows closely,
  // whether or not periodic polling is ticked.
  moving_ = moving;
  ApplyPolling();
}

void TAxisPanel::ApplyPolling() {
  // Polling stops only when neither the box, a move nor the joystick wants it.
  if (!chk_PollPos->isChecked() && !moving_ && !joystick_) {
    StopPolling();
  } else if (pollThread_) {
    // A running thread keeps running with the interval of the new state.
    pollThread_->SetInterval(CurrentPollInterval());
  } else {
    StartPollingIfWanted();
  }
}

void TAxisPanel::StopPolling() {
  if (!pollThread_) return;
  // The thread is stopped before it is destroyed. Advancing the generation drops vectors it has
  // already posted.
  pollThread_->Stop();
  pollThread_.reset();
  ++pollGeneration_;
}

void TAxisPanel::SuspendPolling() {
  // Suspensions nest: only the first one suspends the thread and advances the generation.
  if (++suspensions_ > 1) return;
  if (pollThread_) pollThread_->Suspend();
  ++pollGeneration_;
}

void TAxisPanel::ResumePolling() {
  // A resume without a suspension is ignored; only the last resume restarts polling, or starts it
  // when the thread was stopped in between.
  if (suspensions_ == 0 || --suspensions_ > 0) return;
  if (pollThread_) {
    pollThread_->Resume();
  } else {
    StartPollingIfWanted();
  }
}

void TAxisPanel::SetPollInterval(int32_t ms) {
  // Intervals below 1 ms become 1.
  pollInterval_ = ms < 1 ? 1 : ms;
  if (pollThread_) pollThread_->SetInterval(CurrentPollInterval());
}

void TAxisPanel::DeliverPolled(const TAxisVector& positions, uint64_t generation) {
  // Vectors arriving after a stop, during a suspension or from an older generation are not shown.
  if (!pollThread_ || suspensions_ > 0 || generation != pollGeneration_.load()) return;
  ShowPositions(positions);
}

// ---- handlers ---------------------------------------------------------------------------------

void TAxisPanel::chk_PollPosClick() {
  ctx_.MainSettings().PollPos = chk_PollPos->isChecked();
  ApplyPolling();
}

void TAxisPanel::chk_PotiClick() {
  ctx_.MainSettings().Poti = chk_Poti->isChecked();
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) return;
  // A click while the switch is being sent is picked up by that send.
  THandlerScope scope(ctx_, potiBusy_);
  if (!scope.Entered()) return;
  bool sent = false;
  do {
    sent = chk_Poti->isChecked();
    api.SetSpeedPoti(sent);
  } while (sent != chk_Poti->isChecked() && api.IsConnected());
}

void TAxisPanel::rbtn_PosSourceClick(QRadioButton* button) {
  const int tag = TagOf(button);
  // For example, tag 2042 gives axis 4 and source 2 (Ist), setting PosSourceEncoder[3] to true.
  const int axis = (tag / 10) % 10;
  const int source = tag % 10;
  if (axis < 1 || axis > 4 || (source != 1 && source != 2)) return;
  PosSourceEncoder[static_cast<size_t>(axis - 1)] = source == 2;
  ctx_.MainSettings().PosSource = PosSourceEncoder;
  // The flags are stored in any case but sent only to a connected current-generation controller.
  if (!ctx_.Api().IsConnected() || !ctx_.CurrentGeneration()) return;
  SendPosSource();
}

void TAxisPanel::SendPosSource() {
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) return;
  // A click while the flags are being sent is picked up by that send.
  THandlerScope scope(ctx_, sourceBusy_);
  if (!scope.Entered()) return;
  // For example, with 2 axes and flags {false, true, …} the command is "!encpos 0 1".
  const int axes = std::max(1, AxisCountOf(api));
  std::array<bool, 4> sent{};
  do {
    sent = PosSourceEncoder;
    std::string command = "!encpos";
    for (int i = 0; i < axes; ++i) command += sent[static_cast<size_t>(i)] ? " 1" : " 0";
    wrapper_->Send(command);
  } while (sent != PosSourceEncoder && api.IsConnected());
  // The captions are read again so that they show the new sources.
  RefreshPositions();
}

void TAxisPanel::EditExit(TEditKind kind, TVKEdit* edit) {
  TVKVecEdit* vec = EditorOf(kind);
  int axis = 0;
  for (int a = 1; a <= 4; ++a) {
    // Finds which row of the editor the left field belongs to.
    if (vec->Edit(a) == edit) axis = a;
  }
  if (axis == 0 || !edit) return;
  if (edit->TextRefused()) {
    // Nothing is sent; the operator learns why the row stays red.
    ctx_.ShowStatus(vec->RefusalText(axis, ctx_.Message(kRefusedInputMessage, kRefusedInputText)));
    return;
  }
  // Keyed by kind and axis, so a row left twice before sending is queued once.
  pendingEdits_.insert({static_cast<int>(kind), axis});
  // Sent after the focus change has been handled, not from inside it.
  QMetaObject::invokeMethod(this, [this] { SendPendingEdits(); }, Qt::QueuedConnection);
}

void TAxisPanel::SendPendingEdits() {
  if (pendingEdits_.empty()) return;
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) {
    pendingEdits_.clear();
    return;
  }
  // Rows left while a send runs are sent by that same loop.
  THandlerScope scope(ctx_, editBusy_);
  if (!scope.Entered()) return;
  while (!pendingEdits_.empty() && api.IsConnected()) {
    const auto [kind, axis] = *pendingEdits_.begin();
    // The entry is removed before it is sent, so the same row left again during the send is queued
    // anew and sent by this loop.
    pendingEdits_.erase(pendingEdits_.begin());
    // Rows beyond the controller's axis count are dropped unsent.
    if (axis > AxisCountOf(api)) continue;
    TVKVecEdit* vec = EditorOf(static_cast<TEditKind>(kind));
    // The shown value is multiplied back by the row's factor into the controller's value.
    const double value = vec->Value(axis) * vec->Factor(axis);
    int32_t r = 0;
    switch (kind) {
      case ekVel: r = api.SetVelSingleAxis(axis, value); break;
      case ekAccel: r = api.SetAccelSingleAxis(axis, value); break;
      case ekDecel: r = api.SetDecelSingleAxis(axis, value); break;
    }
    // OnEditSent is called only for a send that returned 0.
    if (r == 0 && OnEditSent) OnEditSent(kind, axis);
  }
}

}  // namespace ortax
