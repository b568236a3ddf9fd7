/*
 * Builds and drives the input/output page. The constructor only builds the controls; Enter starts
 * a TDAInputThread with a new serial, and the thread's readings are queued to ShowReading on the
 * main thread, which drops readings from an older thread or from the other bank. Tick clicks,
 * track-bar moves and the Set button reach the controller through small queues (pendingOutputs_,
 * pendingAnalog_). While one write waits for the controller, later requests wait in the queue, and
 * the running loop sends them in order. Busy flags and THandlerScope keep each of these loops from
 * running twice at once. SetTickQuietly changes a tick without switching its output.
 */
#include "app/ui/IOPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "app/MainSettings.h"
#include "app/VkHandler.h"
#include "app/ui/CheckArray.h"
#include "app/ui/MainContext.h"
#include "link/VKComm.h"
#include "link/VKLog.h"
#include "settings/Numbers.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The text is taken as UTF-8, because the captions contain umlauts.
QLabel* TaggedLabel(const char* name, const char* text, int tag, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  SetTag(l, tag);
  return l;
}

QGroupBox* TaggedGroup(const char* name, const char* title, int tag, QWidget* parent) {
  auto* g = new QGroupBox(QString::fromUtf8(title), parent);
  g->setObjectName(QString::fromLatin1(name));
  SetTag(g, tag);
  return g;
}

// Display fields for readings: the operator can neither type into them nor tab to them.
QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent, int minWidth = 90) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setMinimumWidth(minWidth);
  return e;
}

// The upper bank's output numbers start at 16.
int OutputNumber(int k, bool high) { return k + (high ? 16 : 0); }

}  // namespace

// The bank buttons and names start at the low bank (high_ is false); the input thread does not
// start until Enter.
TIOPage::TIOPage(TMainContext& ctx, TVkHandler& wrapper, QWidget* parent)
    : QWidget(parent), ctx_(ctx), wrapper_(wrapper) {
  BuildControls();
  RefreshBankButtons();
  ApplyStateCaptions();
}

// Leave stops the input thread before the page's members are destroyed.
TIOPage::~TIOPage() { Leave(); }

void TIOPage::BuildControls() {
  // Digital inputs and outputs of the shown bank, side by side.
  grp_DigIn = TaggedGroup("grp_DigIn", "Digitale Eingänge", 600, this);
  LEDArray1 = new TLEDArray(grp_DigIn);
  LEDArray1->setObjectName(QStringLiteral("LEDArray1"));
  LEDArray1->SetDistance(20);
  auto* inLayout = new QVBoxLayout(grp_DigIn);
  inLayout->addWidget(LEDArray1);
  inLayout->addStretch(1);

  grp_DigOut = TaggedGroup("grp_DigOut", "Digitale Ausgänge", 601, this);
  CheckArray1 = new TCheckArray(grp_DigOut);
  CheckArray1->setObjectName(QStringLiteral("CheckArray1"));
  CheckArray1->SetDistance(20);
  // The sender argument is ignored; only the index of the tick box reaches CheckArray1CheckClick.
  CheckArray1->SetOnCheckClick([this](QObject*, int index) { CheckArray1CheckClick(index); });
  auto* outLayout = new QVBoxLayout(grp_DigOut);
  outLayout->addWidget(CheckArray1);
  outLayout->addStretch(1);

  btnDigitalLow = new QPushButton(QStringLiteral("0-15"), this);
  btnDigitalLow->setObjectName(QStringLiteral("btnDigitalLow"));
  btnDigitalHigh = new QPushButton(QStringLiteral("16-31"), this);
  btnDigitalHigh->setObjectName(QStringLiteral("btnDigitalHigh"));
  connect(btnDigitalLow, &QPushButton::clicked, this, &TIOPage::btnDigitalLowClick);
  connect(btnDigitalHigh, &QPushButton::clicked, this, &TIOPage::btnDigitalHighClick);
  btn_DIOTestMode = new QPushButton(QStringLiteral("Test Digitale Ein-/Ausgänge - START"), this);
  btn_DIOTestMode->setObjectName(QStringLiteral("btn_DIOTestMode"));
  SetTag(btn_DIOTestMode, 610);
  connect(btn_DIOTestMode, &QPushButton::clicked, this, &TIOPage::btn_DIOTestModeClick);

  auto* digital = new QGridLayout();
  digital->addWidget(grp_DigIn, 0, 0);
  digital->addWidget(grp_DigOut, 0, 1);
  auto* banks = new QHBoxLayout();
  banks->addWidget(btnDigitalLow);
  banks->addWidget(btnDigitalHigh);
  digital->addLayout(banks, 1, 0, 1, 2);
  digital->addWidget(btn_DIOTestMode, 2, 0, 1, 2);
  // The empty stretch row keeps the digital controls at the top.
  digital->setRowStretch(3, 1);

  // Analogue outputs: a track bar and its value per channel.
  grp_AnalogOut = TaggedGroup("grp_AnalogOut", "Analoge Ausgänge", 603, this);
  auto* ao = new QGridLayout(grp_AnalogOut);
  const char* const channelNames[2] = {"lbl_AnalogOut0", "lbl_AnalogOut1"};
  const char* const channelTexts[2] = {"Kanal 0", "Kanal 1"};
  for (int c = 0; c < 2; ++c) {
    ao->addWidget(TaggedLabel(channelNames[c], channelTexts[c], 612 + c, grp_AnalogOut), c, 0);
    QSlider*& trb = trb_AnalogOut[static_cast<size_t>(c)];
    trb = new QSlider(Qt::Horizontal, grp_AnalogOut);
    trb->setObjectName(QStringLiteral("trb_AnalogOut%1").arg(c));
    // Track bar positions run from 0 to 100.
    trb->setRange(0, 100);
    trb->setTickPosition(QSlider::NoTicks);
    trb->setMinimumWidth(150);
    ao->addWidget(trb, c, 1);
    QLineEdit*& edt = edt_AnalogOut[static_cast<size_t>(c)];
    // Starts with the text for 0, matching the track bar's first position.
    edt = new QLineEdit(Q(AnalogOutText(0)), grp_AnalogOut);
    edt->setObjectName(QStringLiteral("edt_AnalogOut%1").arg(c));
    edt->setMaximumWidth(70);
    ao->addWidget(edt, c, 2);
    // valueChanged fires both when the bar is dragged and on setValue, so edt_AnalogOutExit
    // reaches the controller through this connection.
    connect(trb, &QSlider::valueChanged, this, [this, c](int) { trb_AnalogOutChange(c); });
    // editingFinished fires on Return and when focus leaves the edit.
    connect(edt, &QLineEdit::editingFinished, this, [this, c] { edt_AnalogOutExit(c); });
  }
  btn_AnalogOutSet = new QPushButton(QStringLiteral("Setzen"), grp_AnalogOut);
  btn_AnalogOutSet->setObjectName(QStringLiteral("btn_AnalogOutSet"));
  SetTag(btn_AnalogOutSet, 604);
  connect(btn_AnalogOutSet, &QPushButton::clicked, this, &TIOPage::btn_AnalogOutSetClick);
  ao->addWidget(btn_AnalogOutSet, 2, 2);

  // Analogue inputs, PT100, motor voltage.
  grp_AnalogIn = TaggedGroup("grp_AnalogIn", "Analoge Eingänge", 605, this);
  auto* ai = new QGridLayout(grp_AnalogIn);
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(QString::number(i), grp_AnalogIn);
    label->setObjectName(QStringLiteral("lbl_AnalogIn%1").arg(i));
    ai->addWidget(label, i, 0);
    edt_AnalogIn[static_cast<size_t>(i)] = ReadOnlyEdit(QStringLiteral("edt_AnalogIn%1").arg(i).toLatin1().constData(),
                                                        grp_AnalogIn);
    ai->addWidget(edt_AnalogIn[static_cast<size_t>(i)], i, 1);
  }
  ai->addWidget(TaggedLabel("lbl_InPT100", "PT100", 607, grp_AnalogIn), 4, 0);
  edt_InPT100 = ReadOnlyEdit("edt_InPT100", grp_AnalogIn);
  ai->addWidget(edt_InPT100, 4, 1);
  edt_InPT100Res = ReadOnlyEdit("edt_InPT100Res", grp_AnalogIn);
  ai->addWidget(edt_InPT100Res, 4, 2);
  ai->addWidget(TaggedLabel("lbl_InMotorCurrent", "Motorspannung", 608, grp_AnalogIn), 5, 0);
  edt_InMotorCurrent = ReadOnlyEdit("edt_InMotorCurrent", grp_AnalogIn);
  ai->addWidget(edt_InMotorCurrent, 5, 1);
  QLabel* lbl24V = TaggedLabel("lbl_In24V", "24V Spannung", 609, grp_AnalogIn);
  edt_In24V = ReadOnlyEdit("edt_In24V", grp_AnalogIn);
  ai->addWidget(lbl24V, 6, 0);
  ai->addWidget(edt_In24V, 6, 1);
  // The 24V row is laid out but stays hidden.
  lbl24V->hide();
  edt_In24V->hide();

  // Limit switches per axis (LED 0 minimum, LED 1 maximum) and the stop input.
  grp_Endschalter = TaggedGroup("grp_Endschalter", "Endschalter", 615, this);
  auto* sw = new QGridLayout(grp_Endschalter);
  sw->setHorizontalSpacing(12);
  auto* rows = new QVBoxLayout();
  rows->setSpacing(0);
  rows->addWidget(TaggedLabel("lbl_SwitchMin", "Min", 616, grp_Endschalter));
  rows->addWidget(TaggedLabel("lbl_SwitchMax", "Max", 617, grp_Endschalter));
  sw->addLayout(rows, 1, 0);
  const char axes[4] = {'X', 'Y', 'Z', 'A'};
  for (int c = 0; c < 4; ++c) {
    auto* letter = new QLabel(QString(QChar::fromLatin1(axes[c])), grp_Endschalter);
    letter->setAlignment(Qt::AlignLeft);
    sw->addWidget(letter, 0, c + 1);
    TLEDArray*& leds = Endschalter[static_cast<size_t>(c)];
    leds = new TLEDArray(grp_Endschalter);
    leds->setObjectName(QStringLiteral("Endschalter%1").arg(QChar::fromLatin1(axes[c])));
    leds->SetCount(2);
    leds->SetDistance(16);
    // Empty captions: the "Min" and "Max" labels in column 0 name the two rows.
    leds->SetCaption(0, QString());
    leds->SetCaption(1, QString());
    leds->setFixedWidth(24);
    sw->addWidget(leds, 1, c + 1);
  }
  sw->setColumnStretch(5, 1);

  auto* stop = new QHBoxLayout();
  stop->addWidget(TaggedLabel("lbl_StoppStatus", "Stopp Status", 618, this));
  StoppStatusLED = new TLEDArray(this);
  StoppStatusLED->setObjectName(QStringLiteral("StoppStatusLED"));
  StoppStatusLED->SetCount(1);
  StoppStatusLED->SetCaption(0, QString());
  stop->addWidget(StoppStatusLED);
  stop->addStretch(1);

  auto* right = new QVBoxLayout();
  right->addWidget(grp_AnalogOut);
  right->addWidget(grp_AnalogIn);
  right->addWidget(grp_Endschalter);
  right->addLayout(stop);
  right->addStretch(1);

  auto* page = new QHBoxLayout(this);
  page->addLayout(digital);
  // The right column takes the spare width; the digital column keeps its own width.
  page->addLayout(right, 1);
}

QString TIOPage::Msg(int number, const char* designed) { return ctx_.Message(number, designed); }

// ---- page life ----------------------------------------------------------------

void TIOPage::Enter() {
  // The low-bank handler also applies the names and reads back the outputs when the controller can
  // tell them.
  testMode_ = false;
  btnDigitalLowClick();
  ApplyStateCaptions();
  // A thread exists from Enter to Leave. ++serial_ gives each new thread its own serial, which
  // ShowReading compares to drop readings from a thread already stopped.
  if (!thread_) {
    TVantikControl& api = ctx_.Api();
    // Each reading is posted as a copy; the thread never waits for the
    // page. The page outlives every call: Leave joins the thread first.
    thread_ = std::make_unique<TDAInputThread>(
        api,
        [this](TDAReading r) {
          // Queued, so ShowReading always runs on the page's thread and never inside the input
          // thread.
          QMetaObject::invokeMethod(
              this, [this, r = std::move(r)] { ShowReading(r); }, Qt::QueuedConnection);
        },
        [&api](const std::string& line) { api.Log().AddLine(line); }, 200, ++serial_);
  }
  // Also when the thread already ran, so it reads the bank that is shown.
  thread_->SetHigh(high_);
  RefreshBankButtons();
}

void TIOPage::Leave() {
  if (!thread_) return;
  // From here on the thread's readings belong to no page. Its last
  // exchange ends while events are handled (a reading posted meanwhile
  // is dropped).
  std::unique_ptr<TDAInputThread> t = std::move(thread_);
  // thread_ is null before Stop, so a reading handled while Stop lets events run fails
  // ShowReading's first check; t is destroyed when the method returns.
  t->Stop();
}

// ---- banks and names --------------------------------------------------------------

void TIOPage::btnDigitalLowClick() { SelectBank(false); }

void TIOPage::btnDigitalHighClick() { SelectBank(true); }

void TIOPage::SelectBank(bool high) {
  if (high != high_) {
    // The ticks of the bank that goes, and those of the bank that comes as
    // they were last shown.
    uint16_t shown = 0;
    // The shown bank's ticks are packed as bits: ticks 0 and 3 give 9. The other bank's saved bits
    // are then set back quietly, so the restore switches no output.
    for (int k = 0; k < 16; ++k)
      if (CheckArray1->Checked(k)) shown = static_cast<uint16_t>(shown | 1u << k);
    ticks_[high_ ? 1 : 0] = shown;
    high_ = high;
    for (int k = 0; k < 16; ++k) SetTickQuietly(k, (ticks_[high ? 1 : 0] >> k & 1u) != 0);
  }
  // Choosing the bank already shown still updates the thread and reads the outputs back.
  if (thread_) thread_->SetHigh(high);
  RefreshBankButtons();
  // Controllers of the current generation tell the state of each output.
  if (!ctx_.Api().IsConnected() || !ctx_.CurrentGeneration()) return;
  // A second read-back while one runs returns at once.
  THandlerScope scope(ctx_, readBackBusy_);
  if (!scope.Entered()) return;
  for (int i = 0; i < 16; ++i) {
    bool on = false;
    // An output whose read-back fails keeps its restored tick.
    if (ReadOutputBack(i, high, on)) SetTickQuietly(i, on);
  }
}

void TIOPage::RefreshBankButtons() {
  // The button of the bank already shown is disabled.
  btnDigitalLow->setEnabled(high_);
  btnDigitalHigh->setEnabled(!high_);
  RefreshIONames();
}

void TIOPage::RefreshIONames() {
  const bool high = high_;
  const TMainSettings& s = ctx_.MainSettings();
  for (int k = 0; k < 16; ++k) {
    LEDArray1->SetCaption(k, Q(IONameLabel(s.DigInNames, k, high)));
    CheckArray1->SetCaption(k, Q(IONameLabel(s.DigOutNames, k, high)));
  }
}

void TIOPage::ApplyStateCaptions() {
  btn_DIOTestMode->setText(testMode_ ? Msg(611, "Test Digitale Ein-/Ausgänge - STOP")
                                     : Msg(610, "Test Digitale Ein-/Ausgänge - START"));
}

// ---- outputs ------------------------------------------------------------------------

void TIOPage::SetTickQuietly(int k, bool on) {
  // The earlier flag is restored rather than cleared, so a nested call leaves an outer quiet
  // section quiet.
  const bool before = quietTicks_;
  quietTicks_ = true;
  CheckArray1->SetChecked(k, on);
  quietTicks_ = before;
}

// Returns false without a connection, on an older controller generation, when the query fails or
// when the reply is no integer. A reply above 0 means on: "1" is on, "0" and "-1" are off.
bool TIOPage::ReadOutputBack(int k, bool high, bool& on) {
  if (!ctx_.Api().IsConnected() || !ctx_.CurrentGeneration()) return false;
  std::string reply;
  if (wrapper_.Query(reply, DigOutQuery(k, high)) != 0) return false;
  int32_t v = 0;
  if (!TryParseInt32(reply, v)) return false;
  on = v > 0;
  return true;
}

void TIOPage::CheckArray1CheckClick(int k) {
  // Ticks set by the page itself switch nothing.
  if (quietTicks_) return;
  const bool on = CheckArray1->Checked(k);
  // Without the input thread (the page is not in use) nothing is switched.
  if (!thread_) {
    SetTickQuietly(k, !on);
    return;
  }
  // A click that comes while another output write waits for the
  // controller is sent after it, in order.
  pendingOutputs_.push_back({k, on, high_});
  // A click during a running write only adds to the queue; the loop below, already running, sends
  // it.
  if (outputBusy_) return;
  // The write waits for the controller; closing the window waits for it.
  THandlerScope scope(ctx_, outputBusy_);
  // When the scope cannot be entered, all queued clicks are dropped and this tick returns to its
  // state before the click.
  if (!scope.Entered()) {
    pendingOutputs_.clear();
    SetTickQuietly(k, !on);
    return;
  }
  while (!pendingOutputs_.empty()) {
    const TPendingOutput p = pendingOutputs_.front();
    // First in, first out: writes go out in the order of the clicks.
    pendingOutputs_.erase(pendingOutputs_.begin());
    int32_t r = 0;
    if (p.High) {
      std::string reply;
      // The high bank is switched with a text command that waits up to 1000 ms; the low bank uses
      // SetDigitalOutput.
      r = ctx_.Api().SendString(DigOutExtCommand(p.Index, p.On), reply, false, 1000);
    } else {
      r = ctx_.Api().SetDigitalOutput(p.Index, p.On);
    }
    if (r == 0) continue;
    // The number shown counts both banks: index 3 of the high bank is output 19.
    ctx_.ShowStatus(Msg(4230, "Ausgang %1 konnte nicht geschaltet werden (Fehler %2).")
                        .arg(OutputNumber(p.Index, p.High))
                        .arg(r));
    // The tick shows what the controller has: read back where it can tell,
    // else the state before the click.
    if (p.High != high_) continue;
    bool state = !p.On;
    if (!ReadOutputBack(p.Index, p.High, state)) state = !p.On;
    SetTickQuietly(p.Index, state);
  }
}

void TIOPage::btn_DIOTestModeClick() {
  // Only the caption changes here; ShowReading carries out test mode.
  testMode_ = !testMode_;
  ApplyStateCaptions();
}

// ---- analogue outputs ------------------------------------------------------------------

void TIOPage::SetAnalogOutput(int channel, int32_t value) {
  // Moving a track bar asks for many values; one write at a time goes to
  // the controller, and the newest value of each channel wins.
  pendingAnalog_[static_cast<size_t>(channel)] = value;
  // A call during a running write leaves its value for the loop below, replacing any older value
  // of that channel.
  if (analogBusy_) return;
  THandlerScope scope(ctx_, analogBusy_);
  // Failing to enter drops all waiting values.
  if (!scope.Entered()) {
    pendingAnalog_ = {};
    return;
  }
  // Passes repeat until one finds nothing pending: a value that arrives while channel 0 is written
  // is sent in the next pass.
  for (bool again = true; again;) {
    again = false;
    for (int c = 0; c < 2; ++c) {
      std::optional<int32_t>& pending = pendingAnalog_[static_cast<size_t>(c)];
      if (!pending) continue;
      const int32_t v = *pending;
      pending.reset();
      again = true;
      // A failed write is reported once and not retried.
      const int32_t r = ctx_.Api().SetAnalogOutput(c, v);
      if (r != 0) {
        ctx_.ShowStatus(Msg(4231, "Analogausgang %1 konnte nicht gesetzt werden (Fehler %2).").arg(c).arg(r));
      }
    }
  }
}

void TIOPage::trb_AnalogOutChange(int channel) {
  QSlider* trb = trb_AnalogOut[static_cast<size_t>(channel)];
  // The text follows the bar before the write, so the edit shows the new value even while the
  // controller answers.
  edt_AnalogOut[static_cast<size_t>(channel)]->setText(Q(AnalogOutText(trb->value())));
  SetAnalogOutput(channel, trb->value());
}

void TIOPage::edt_AnalogOutExit(int channel) {
  // While the error message is open, a further editingFinished from the same edit is ignored.
  if (editExitBusy_) return;
  QLineEdit* edt = edt_AnalogOut[static_cast<size_t>(channel)];
  QSlider* trb = trb_AnalogOut[static_cast<size_t>(channel)];
  // Starts at the current position; ParseAnalogOutText overwrites it only when the text is an
  // integer.
  int32_t position = trb->value();
  if (!ParseAnalogOutText(edt->text().toStdString(), position)) {
    // Refused: the track bar, the controller and the typed text stay as
    // they are, for the operator to correct.
    editExitBusy_ = true;
    ShowMessageBox(this, TBoxKind::Error, QStringLiteral("Ortax"),
                   Msg(4232, "„%1“ ist keine gültige ganze Zahl.").arg(edt->text().trimmed()), Qt::PlainText);
    editExitBusy_ = false;
    return;
  }
  // QSlider clamps to 0..100, and an unchanged position emits no valueChanged: typing 150 moves
  // the bar to 100 and sends 100; typing the current value sends nothing.
  trb->setValue(position);  // a changed position is sent by the track bar
  // Puts the text in its standard form for the final position, so "150" becomes the text for 100.
  edt->setText(Q(AnalogOutText(trb->value())));
}

void TIOPage::btn_AnalogOutSetClick() {
  // Sends both channels, even when neither has changed.
  SetAnalogOutput(0, trb_AnalogOut[0]->value());
  SetAnalogOutput(1, trb_AnalogOut[1]->value());
}

// ---- readings ------------------------------------------------------------------------

void TIOPage::ShowReading(const TDAReading& r) {
  // Drops readings when no thread runs or when the reading's serial is not the current thread's.
  if (!thread_ || r.Serial != thread_->Serial()) return;
  // A reading that comes while the last one still switches outputs is
  // dropped; the next one follows within the interval.
  if (readingBusy_) return;
  readingBusy_ = true;
  // Ok writes the text; Unparsed writes the unknown marker; any other state leaves the field's old
  // text.
  const auto show = [](QLineEdit* e, TReadState state, const std::string& text) {
    if (state == TReadState::Ok) e->setText(Q(text));
    if (state == TReadState::Unparsed) e->setText(QString::fromLatin1(kUnknownValueText));
  };
  if (r.Switches == TReadState::Ok) {
    for (int c = 0; c < 4; ++c) {
      Endschalter[static_cast<size_t>(c)]->SetChecked(0, LimitSwitchMin(r.SwitchWord, c));
      Endschalter[static_cast<size_t>(c)]->SetChecked(1, LimitSwitchMax(r.SwitchWord, c));
    }
  }
  if (r.Stop == TReadState::Ok) {
    StoppStatusLED->SetChecked(0, r.StopStatus != 0);
    StoppStatusLED->SetCaption(0, QString());
  } else if (r.Stop == TReadState::Unparsed) {
    StoppStatusLED->SetCaption(0, QString::fromLatin1(kUnknownValueText));
  }
  // Volts are derived from the raw value and analogFullScale_, which SetAnalogFullScale sets for
  // the controller generation.
  for (size_t i = 0; i < 4; ++i) show(edt_AnalogIn[i], r.Analog[i], AnalogVoltsText(r.AnalogRaw[i], analogFullScale_));
  show(edt_InPT100, r.PT100, PT100RawText(r.PT100Raw));
  show(edt_InMotorCurrent, r.Motor, MotorVoltageText(r.MotorRaw, analogFullScale_, r.CurrentGeneration));
  show(edt_InPT100Res, r.PT100Res, r.PT100Text);

  // The inputs of the bank that was read; in test mode each output of the
  // bank follows its input (a changed tick switches its output).
  if (r.Digital == TReadState::Ok && r.High == high_) {
    const uint64_t serial = r.Serial;
    for (int k = 0; k < 16; ++k) {
      // Bit k of the word drives LED k: a word of 5 lights LEDs 0 and 2.
      const bool on = (static_cast<uint32_t>(r.DigitalWord) >> k & 1u) != 0;
      LEDArray1->SetChecked(k, on);
    }
    for (int k = 0; k < 16 && testMode_; ++k) {
      // Switching waits for the controller: the page may be left meanwhile.
      if (!thread_ || thread_->Serial() != serial || r.High != high_) break;
      // Not quiet: the tick box's click handler sends the output write.
      CheckArray1->SetChecked(k, (static_cast<uint32_t>(r.DigitalWord) >> k & 1u) != 0);
    }
  }
  // Cleared before the signal, so a test that reacts to readingShown sees the page ready for the
  // next reading.
  readingBusy_ = false;
  emit readingShown();
}

}  // namespace ortax
