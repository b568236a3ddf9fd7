/*
 * Builds the trigger dialog in code and moves the trigger settings between its controls and a
 * local copy of the controller parameter block held by the API object. Execute runs LoadFromApi,
 * then the modal loop, then ApplyOnClose. LoadFromApi refills the lists, reads the block and
 * splits its mode into direction, polarity and start rule. OK checks both number edits, packs the
 * controls back into the copy and writes it with SetControlPars. Texts come from the language
 * instance by number and fall back to the German designed strings.
 */
#include "app/ui/TriggerForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/AutomationPages.h"
#include "app/ui/VKEdit.h"
#include "automation/TriggerSnapshot.h"
#include "link/VantikGer.h"
#include "settings/Language.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Designed texts used when no translation exists: numbers 150..153 are the axes and 160..162 the
// directions, in combo order.
const char* const kAxisDesigned[4] = {"X-Achse", "Y-Achse", "Z-Achse", "A-Achse"};
const char* const kDirectionDesigned[3] = {"Trigger bei Fahren in positive Richtung",
                                           "Trigger bei Fahren in positive und negative Richtung",
                                           "Trigger bei Fahren in negative Richtung"};
constexpr const char* kClampedDesigned =
    "Die Steuerung meldet den Trigger-Modus %1 (erlaubt 0 bis 11); angezeigt wird Modus %2.";

// Sets the object name and, for a nonzero number, the text number through SetTag. It returns the
// same pointer, so creating, naming and storing a control fit in one expression.
template <class T>
T* Named(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag != 0) SetTag(w, tag);
  return w;
}

}  // namespace

TTriggerForm::TTriggerForm(TVantikGer& api, QWidget* parent)
    : TBForm(QStringLiteral("TTriggerForm"), parent, Qt::Dialog), api_(api) {
  setObjectName(QStringLiteral("TriggerForm"));
  setWindowTitle(QStringLiteral("Trigger"));
  Position = poOwnerFormCenter;

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  cbo_TriggerAchse = Named(new QComboBox(this), "cbo_TriggerAchse", 0);
  cbo_TriggerMode = Named(new QComboBox(this), "cbo_TriggerMode", 0);
  grid->addWidget(cbo_TriggerAchse, 0, 0, 1, 3);
  grid->addWidget(cbo_TriggerMode, 1, 0, 1, 3);
  grid->addWidget(Named(new QLabel(QStringLiteral("Trigger-Strecke"), this), "lbl_TrigDist", 120), 2, 0);
  edt_TrigDist = Named(new TVKEdit(this), "edt_TrigDist", 0);
  // A controller distance outside -10000..10000 is clamped by SetValue when the dialog loads.
  edt_TrigDist->SetRange(-10000.0, 10000.0);
  lbl_TriggerStreckeUnit = Named(new QLabel(QStringLiteral("[?]"), this), "lbl_TriggerStreckeUnit", 0);
  grid->addWidget(edt_TrigDist, 2, 1);
  grid->addWidget(lbl_TriggerStreckeUnit, 2, 2);
  grid->addWidget(Named(new QLabel(QString::fromUtf8("Trigger-Signallänge"), this), "lbl_TrigSignal", 121), 3, 0);
  edt_TrigSignal = Named(new TVKEdit(this), "edt_TrigSignal", 0);
  // Integer type makes the pulse length parse as a whole number.
  edt_TrigSignal->SetVarType(vtInteger);
  edt_TrigSignal->SetRange(0.0, 1000000.0);
  grid->addWidget(edt_TrigSignal, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("[us]"), this), 3, 2);
  layout->addLayout(grid);

  auto* polarity = new QGroupBox(this);
  auto* pl = new QHBoxLayout(polarity);
  spb_TriggerHigh = Named(new QRadioButton(QStringLiteral("High"), polarity), "spb_TriggerHigh", 0);
  spb_TriggerLow = Named(new QRadioButton(QStringLiteral("Low"), polarity), "spb_TriggerLow", 0);
  pl->addWidget(spb_TriggerHigh);
  pl->addWidget(spb_TriggerLow);
  layout->addWidget(polarity);

  auto* start = new QGroupBox(this);
  auto* sl = new QVBoxLayout(start);
  rbo_TrigStart = Named(new QRadioButton(QStringLiteral("Trigger bei Start (Mode 0-5)"), start), "rbo_TrigStart", 122);
  rbo_TrigHalf = Named(new QRadioButton(QStringLiteral("1. Trigger nach 1/2 Trigger-Stecke (Mode 6-11)"), start),
                       "rbo_TrigHalf", 123);
  sl->addWidget(rbo_TrigStart);
  sl->addWidget(rbo_TrigHalf);
  layout->addWidget(start);

  auto* onOff = new QGroupBox(this);
  auto* ol = new QHBoxLayout(onOff);
  spb_TrigOn = Named(new QRadioButton(QStringLiteral("Trigger EIN"), onOff), "spb_TrigOn", 124);
  spb_TrigOff = Named(new QRadioButton(QStringLiteral("Trigger AUS"), onOff), "spb_TrigOff", 125);
  ol->addWidget(spb_TrigOn);
  ol->addWidget(spb_TrigOff);
  layout->addWidget(onOff);

  lbl_TriggerNote = Named(new QLabel(this), "lbl_TriggerNote", 0);
  lbl_TriggerNote->setWordWrap(true);
  lbl_TriggerNote->setStyleSheet(QStringLiteral("color: #b00000"));
  lbl_TriggerNote->hide();
  layout->addWidget(lbl_TriggerNote);

  auto* buttons = new QHBoxLayout();
  btn_OK = Named(new QPushButton(QStringLiteral("OK"), this), "btn_OK", 1);
  btn_OK->setDefault(true);
  btn_Cancel = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "btn_Cancel", 2);
  buttons->addStretch(1);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);
  layout->addLayout(buttons);

  connect(btn_OK, &QPushButton::clicked, this, &TTriggerForm::btn_OKClick);
  // Cancel leaves the copy and the API block unwritten, but ApplyOnClose still runs once ShowModal
  // returns.
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(cbo_TriggerAchse, &QComboBox::currentIndexChanged, this, [this] { RefreshUnit(); });
  // Leaving the distance edit also refreshes the unit label.
  edt_TrigDist->OnExit = [this](TVKEdit*) { RefreshUnit(); };
  // Filling the lists here keeps the combos from being empty before LoadFromApi runs; without a
  // connection that gives four axes.
  FillLists();
}

QString TTriggerForm::FormText(int number, const char* designed) const {
  const std::string text =
      TLanguage::HasInstance() ? TLanguage::Instance().GetSectionText("TTriggerForm", number) : std::string();
  return text.empty() || text == "???" ? QString::fromUtf8(designed) : QString::fromStdString(text);
}

// Refills both combos and restores the previous choices, clamped to the new lists. A connected
// controller's axis count is clamped to 1..4; otherwise four axes are listed. Example: axis index
// 3 chosen, then a two-axis controller connects, so index 3 clamps to 1. Before the first fill
// currentIndex is -1, which clamps to 0.
void TTriggerForm::FillLists() {
  const int axis = cbo_TriggerAchse->currentIndex();
  const int direction = cbo_TriggerMode->currentIndex();
  cbo_TriggerAchse->clear();
  const int axes = api_.IsConnected() ? std::clamp(api_.GetAxisCount(), 1, 4) : 4;
  for (int i = 0; i < axes; ++i) cbo_TriggerAchse->addItem(FormText(150 + i, kAxisDesigned[i]));
  cbo_TriggerMode->clear();
  for (int i = 0; i < 3; ++i) cbo_TriggerMode->addItem(FormText(160 + i, kDirectionDesigned[i]));
  cbo_TriggerAchse->setCurrentIndex(std::clamp(axis, 0, axes - 1));
  cbo_TriggerMode->setCurrentIndex(std::clamp(direction, 0, 2));
}

void TTriggerForm::Translate() {
  TBForm::Translate();
  // Refilling replaces the axis and direction texts with the current language's; it only runs once
  // the combos exist.
  if (cbo_TriggerAchse) FillLists();
}

void TTriggerForm::LoadFromApi() {
  // Filling first makes the axis list match the current connection before the controller's axis is
  // clamped into it.
  FillLists();
  api_.GetControlPars(pars_);
  const TTriggerChoice c = SplitTriggerMode(pars_.TriggerMode);
  cbo_TriggerMode->setCurrentIndex(c.Direction);
  // TriggerAxis is 1-based; with two axes listed, a TriggerAxis of 0 becomes index 0 and 9 becomes
  // index 1.
  cbo_TriggerAchse->setCurrentIndex(std::clamp(pars_.TriggerAxis - 1, 0, cbo_TriggerAchse->count() - 1));
  (c.Low ? spb_TriggerLow : spb_TriggerHigh)->setChecked(true);
  edt_TrigDist->SetValue(pars_.TriggerDistance);
  edt_TrigSignal->SetIntValue(pars_.TriggerSignal);
  (c.HalfStart ? rbo_TrigHalf : rbo_TrigStart)->setChecked(true);
  (pars_.Trigger ? spb_TrigOn : spb_TrigOff)->setChecked(true);
  // The clamp message is the translated one or the designed fallback; an empty note from
  // TriggerModeNote hides the label.
  const std::string note = TriggerModeNote(
      [] {
        const std::string t = TLanguage::HasInstance() ? TLanguage::Instance().GetMessage(ctTriggerClamped) : "";
        return t.empty() || t == "???" ? std::string(kClampedDesigned) : t;
      }(),
      pars_.TriggerMode);
  lbl_TriggerNote->setText(QString::fromStdString(note));
  lbl_TriggerNote->setVisible(!note.empty());
  RefreshUnit();
}

void TTriggerForm::RefreshUnit() {
  // GetDimensionUnit takes the 1-based axis, so the combo index is shifted by one; an empty unit
  // shows "[?]".
  const std::string unit = api_.GetDimensionUnit(cbo_TriggerAchse->currentIndex() + 1);
  lbl_TriggerStreckeUnit->setText(unit.empty() ? QStringLiteral("[?]") : QString::fromStdString(unit));
}

int32_t TTriggerForm::ChosenMode() const {
  TTriggerChoice c;
  // An empty mode combo (index -1) packs as direction 0.
  c.Direction = std::max(0, cbo_TriggerMode->currentIndex());
  c.Low = spb_TriggerLow->isChecked();
  c.HalfStart = rbo_TrigHalf->isChecked();
  return PackTriggerMode(c);
}

void TTriggerForm::btn_OKClick() {
  // A distance or pulse length that is no number keeps the dialog open.
  const std::optional<double> distance = edt_TrigDist->ActionValue();
  const std::optional<double> signal = edt_TrigSignal->ActionValue();
  // The distance is checked first; whichever edit fails gets the focus, and the copy stays
  // untouched.
  if (!distance) {
    edt_TrigDist->setFocus();
    return;
  }
  if (!signal) {
    edt_TrigSignal->setFocus();
    return;
  }
  pars_.TriggerMode = ChosenMode();
  pars_.TriggerAxis = cbo_TriggerAchse->currentIndex() + 1;
  pars_.TriggerDistance = *distance;
  // lround gives the nearest whole number of microseconds, with halves away from zero: 12.5
  // becomes 13.
  pars_.TriggerSignal = static_cast<int32_t>(std::lround(*signal));
  pars_.Trigger = spb_TrigOn->isChecked() ? 1 : 0;
  // Only the API object's block changes here; the controller receives the trigger group in
  // ApplyOnClose.
  api_.SetControlPars(pars_);
  SetModalResult(mrOk);
}

void TTriggerForm::ApplyOnClose() {
  // Without a connection nothing is sent, and a block written by OK stays only in the API object.
  if (api_.IsConnected()) api_.ApplyControlPars(4);
}

int TTriggerForm::Execute() {
  LoadFromApi();
  const int result = ShowModal();
  // Runs after every kind of close: OK, Cancel or the window's close button.
  ApplyOnClose();
  return result;
}

}  // namespace ortax
