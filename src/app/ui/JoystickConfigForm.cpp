/*
 * Builds a modal dialog for the key joystick's step widths and options and the analogue joystick's
 * per-axis settings, working on a `TValues` copy the caller hands in. A program-initiated show
 * runs `FormShow`, which sets every editor to the axis count the API reports and copies `values_`
 * into the widgets. Each width is stored signed: the sign becomes the "VZ-Umkehr" tick and the
 * editor gets the absolute value. OK checks the widths, rebuilds a copy of `values_` from the
 * widgets, replaces `values_` with it and closes with `mrOk`. Cancel and Escape close with
 * `mrCancel` and leave `values_` as it was handed in.
 */
#include "app/ui/JoystickConfigForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ui/VKEdit.h"
#include "link/VantikGer.h"
#include "settings/Numbers.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// The label gets both an object name and a tag number. `NewCheck` below does the same for a check
// box.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int tag) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  SetTag(l, tag);
  return l;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text, int tag) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  c->setObjectName(QString::fromLatin1(name));
  SetTag(c, tag);
  return c;
}

// A column of tick boxes, one an axis.
TVKVecEdit* NewTickColumn(QWidget* parent, const char* name, bool axisLabels) {
  // Shows check boxes only, no number fields. Axis labels appear only where asked; in this form
  // that is the analogue group's first column, which labels the two columns beside it.
  auto* v = new TVKVecEdit(parent);
  v->setObjectName(QString::fromLatin1(name));
  v->SetShowEdits(false);
  v->SetShowCheckBoxes(true);
  v->SetShowAxisLabels(axisLabels);
  v->SetAxisLabelWidth(20);
  return v;
}

}  // namespace

TJoystickConfigForm::TJoystickConfigForm(TVantikGer& api, QWidget* parent)
    : TBForm(QStringLiteral("TJoystickConfigForm"), parent, Qt::Dialog), api_(api) {
  setObjectName(QStringLiteral("JoystickConfigForm"));
  setWindowTitle(QStringLiteral("Joystick-Einstellungen"));
  Position = poOwnerFormCenter;

  // Left: the key joystick.
  grp_KeyJS = new QGroupBox(QStringLiteral("Tastenjoystick:"), this);
  grp_KeyJS->setObjectName(QStringLiteral("grp_KeyJS"));
  SetTag(grp_KeyJS, 100);
  lbl_KeyJSVec = NewLabel(grp_KeyJS, "lbl_KeyJSVec", "Schrittweite", 101);
  lbl_KeyJSVZ = NewLabel(grp_KeyJS, "lbl_KeyJSVZ", "VZ-Umkehr", 102);
  EditKeyJSVec = new TVKVecEdit(grp_KeyJS);
  EditKeyJSVec->setObjectName(QStringLiteral("EditKeyJSVec"));
  EditKeyJSVec->SetShowAxisLabels(true);
  EditKeyJSVec->SetShowUnitLabels(true);
  EditKeyJSVec->SetOnEditExit([this](TVKEdit* e) { EditKeyJSVecEditExit(e); });
  EditKeyJSVZ = NewTickColumn(grp_KeyJS, "EditKeyJSVZ", false);
  chk_KeyJSAllEqual = NewCheck(grp_KeyJS, "chk_KeyJSAllEqual", "gleiche Schrittweite für alle Achsen", 103);
  chk_KeyJSNumPad = NewCheck(grp_KeyJS, "chk_KeyJSNumPad", "Tastenjoystick auf numerischem Tastaturblock", 104);
  auto* kl = new QGridLayout(grp_KeyJS);
  kl->addWidget(lbl_KeyJSVec, 0, 0);
  kl->addWidget(lbl_KeyJSVZ, 0, 1);
  kl->addWidget(EditKeyJSVec, 1, 0, Qt::AlignLeft | Qt::AlignTop);
  kl->addWidget(EditKeyJSVZ, 1, 1, Qt::AlignLeft | Qt::AlignTop);
  kl->addWidget(chk_KeyJSAllEqual, 2, 0, 1, 2);
  kl->addWidget(chk_KeyJSNumPad, 3, 0, 1, 2);
  kl->setRowStretch(4, 1);
  connect(chk_KeyJSAllEqual, &QCheckBox::clicked, this, &TJoystickConfigForm::chk_KeyJSAllEqualClick);

  // Right: the analogue joystick.
  grp_AnalogJS = new QGroupBox(QStringLiteral("Analoger Joystick:"), this);
  grp_AnalogJS->setObjectName(QStringLiteral("grp_AnalogJS"));
  SetTag(grp_AnalogJS, 110);
  chk_AnalogJSConnected = NewCheck(grp_AnalogJS, "chk_AnalogJSConnected", "Joystick ist angeschlossen", 111);
  chk_AnalogJSPosUpdate = NewCheck(grp_AnalogJS, "chk_AnalogJSPosUpdate", "Mit Positionszählung", 112);
  lbl_AnJSVZ = NewLabel(grp_AnalogJS, "lbl_AnJSVZ", "VZ-Umkehr", 113);
  lbl_AnJSLock = NewLabel(grp_AnalogJS, "lbl_AnJSLock", "Sperren", 114);
  lbl_AnJSRedCurr = NewLabel(grp_AnalogJS, "lbl_AnJSRedCurr", "red. Strom", 115);
  chk_AnJSVZ = NewTickColumn(grp_AnalogJS, "chk_AnJSVZ", true);
  chk_AnJSLock = NewTickColumn(grp_AnalogJS, "chk_AnJSLock", false);
  chk_AnJSRedCurr = NewTickColumn(grp_AnalogJS, "chk_AnJSRedCurr", false);
  auto* al = new QGridLayout(grp_AnalogJS);
  al->addWidget(chk_AnalogJSConnected, 0, 0, 1, 3);
  al->addWidget(chk_AnalogJSPosUpdate, 1, 0, 1, 3);
  al->addWidget(lbl_AnJSVZ, 2, 0, Qt::AlignRight | Qt::AlignBottom);
  al->addWidget(lbl_AnJSLock, 2, 1, Qt::AlignLeft | Qt::AlignBottom);
  al->addWidget(lbl_AnJSRedCurr, 2, 2, Qt::AlignLeft | Qt::AlignBottom);
  al->addWidget(chk_AnJSVZ, 3, 0, Qt::AlignRight | Qt::AlignTop);
  al->addWidget(chk_AnJSLock, 3, 1, Qt::AlignLeft | Qt::AlignTop);
  al->addWidget(chk_AnJSRedCurr, 3, 2, Qt::AlignLeft | Qt::AlignTop);
  al->setRowStretch(4, 1);

  btn_OK = new QPushButton(QStringLiteral("OK"), this);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  SetTag(btn_OK, 1);
  btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  SetTag(btn_Cancel, 2);
  for (QPushButton* b : {btn_OK, btn_Cancel}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);

  auto* groups = new QHBoxLayout;
  groups->addWidget(grp_KeyJS, 1);
  groups->addWidget(grp_AnalogJS, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(groups, 1);
  l->addLayout(buttons);

  connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TJoystickConfigForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Only a show the program starts reloads the widgets, so the operator's unsaved
  // changes survive a restore.
  if (!event->spontaneous()) FormShow();
}

void TJoystickConfigForm::keyPressEvent(QKeyEvent* event) {
  // Escape is handled before the base class sees it and closes as Cancel; `values_` keeps what
  // `SetValues` gave.
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TBForm::keyPressEvent(event);
}

void TJoystickConfigForm::FormShow() {
  // Before the first connection the API knows no axis count: all four
  // axes stay editable.
  const int32_t count = api_.GetAxisCount();
  // A count of 0 or below gives 4, a count of 6 gives 4, and a count of 2 gives 2.
  axisCount_ = count <= 0 ? 4 : std::min<int32_t>(count, 4);
  for (TVKVecEdit* e : {EditKeyJSVec, EditKeyJSVZ, chk_AnJSVZ, chk_AnJSLock, chk_AnJSRedCurr}) e->SetAxes(axisCount_);
  EditKeyJSVec->SetPositionUnits(api_);
  for (int axis = 1; axis <= 4; ++axis) {
    const size_t i = static_cast<size_t>(axis - 1);
    const double w = values_.KeyJSVec[i];
    // A NaN or infinite width shows as 0 with the tick clear, because `w < 0` is false for NaN. A
    // width of -0.5 shows as 0.5 with "VZ-Umkehr" ticked.
    EditKeyJSVec->SetValue(axis, std::isfinite(w) ? std::fabs(w) : 0.0);
    EditKeyJSVZ->SetChecked(axis, w < 0);
    const TJoystickAxisSettings& a = values_.Tree[i];
    chk_AnJSVZ->SetChecked(axis, a.Reverse);
    chk_AnJSLock->SetChecked(axis, a.Enabled != 0);
    // The tick is set only where the axis has a current-reduction setting at all.
    chk_AnJSRedCurr->SetChecked(axis, a.HasRedCur && a.RedCur);
    // Axes without joystick settings in the tree (none read yet, or beyond
    // the controller's axes) show nothing to change.
    const bool present = a.Present && axis <= axisCount_;
    chk_AnJSVZ->CheckBox(axis)->setEnabled(present);
    chk_AnJSLock->CheckBox(axis)->setEnabled(present);
    chk_AnJSRedCurr->CheckBox(axis)->setEnabled(present && a.HasRedCur);
  }
  chk_KeyJSAllEqual->setChecked(values_.AllEqual);
  chk_KeyJSNumPad->setChecked(values_.NumPadKeys);
  chk_AnalogJSConnected->setChecked(values_.AnalogJSConnected);
  chk_AnalogJSPosUpdate->setChecked(values_.AnalogJSPosUpdate);
  // `Edit(1)` may return null. When it exists, its text is selected so typing replaces the first
  // width directly.
  if (TVKEdit* first = EditKeyJSVec->Edit(1)) {
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
  }
}

// Writes all four axes, including those beyond `axisCount_`.
void TJoystickConfigForm::CopyFirstWidth(double value) {
  for (int axis = 1; axis <= 4; ++axis) EditKeyJSVec->SetValue(axis, value);
}

void TJoystickConfigForm::chk_KeyJSAllEqualClick() {
  values_.AllEqual = chk_KeyJSAllEqual->isChecked();
  if (values_.AllEqual) {
    // An empty optional means the first width's text was not accepted; then nothing is copied,
    // though `AllEqual` is already recorded.
    if (const std::optional<double> v = EditKeyJSVec->ActionValue(1)) CopyFirstWidth(*v);
  }
}

void TJoystickConfigForm::EditKeyJSVecEditExit(TVKEdit* edit) {
  // The value copied is that of the edit just left, whichever axis it belongs to, not necessarily
  // axis 1. Refused text copies nothing.
  if (!chk_KeyJSAllEqual->isChecked() || !edit || edit->TextRefused()) return;
  CopyFirstWidth(edit->FloatValue());
}

bool TJoystickConfigForm::btn_OKClick() {
  // Only axes up to `axisCount_` are checked. The first axis without an accepted value stops OK.
  for (int axis = 1; axis <= axisCount_; ++axis) {
    TVKEdit* edit = EditKeyJSVec->Edit(axis);
    if (!edit || EditKeyJSVec->ActionValue(axis)) continue;
    QString text = edit->RangeMessage();
    // Each pass replaces the first remaining "%s": first with the minimum, then with the maximum.
    // "zwischen %s und %s" becomes "zwischen <min> und <max>". With fewer placeholders the
    // remaining limits are dropped.
    for (const double limit : {edit->MinRange(), edit->MaxRange()}) {
      const qsizetype at = text.indexOf(QStringLiteral("%s"));
      if (at >= 0) text.replace(at, 2, QString::fromStdString(FormatGeneral(limit)));
    }
    ShowMessageBox(this, TBoxKind::Warning, windowTitle(), text);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    // The form stays open with the faulty field selected, and `values_` is unchanged.
    return false;
  }
  // Applies axis 1's width to every axis once more, so a width changed without leaving its edit
  // cannot differ from axis 1.
  if (chk_KeyJSAllEqual->isChecked()) CopyFirstWidth(EditKeyJSVec->Value(1));
  // Collected in a copy, so `values_` changes only as a whole and only on success.
  TValues v = values_;
  for (int axis = 1; axis <= 4; ++axis) {
    const size_t i = static_cast<size_t>(axis - 1);
    // Axes beyond the controller's keep what they had.
    if (axis > axisCount_) continue;
    // The absolute value drops any sign typed into the edit; "VZ-Umkehr" alone sets the sign. A
    // width of 2 with the tick set is stored as -2.
    const double w = std::fabs(EditKeyJSVec->Value(axis));
    v.KeyJSVec[i] = EditKeyJSVZ->Checked(axis) ? -w : w;
    TJoystickAxisSettings& a = v.Tree[i];
    // An axis whose tree settings are not present still gets its step width, but its joystick
    // settings stay as they were.
    if (!a.Present) continue;
    a.Reverse = chk_AnJSVZ->Checked(axis);
    a.Enabled = EnabledByLockTick(a.Enabled, chk_AnJSLock->Checked(axis));
    if (a.HasRedCur) a.RedCur = chk_AnJSRedCurr->Checked(axis);
  }
  v.AllEqual = chk_KeyJSAllEqual->isChecked();
  v.NumPadKeys = chk_KeyJSNumPad->isChecked();
  v.AnalogJSConnected = chk_AnalogJSConnected->isChecked();
  v.AnalogJSPosUpdate = chk_AnalogJSPosUpdate->isChecked();
  values_ = v;
  SetModalResult(mrOk);
  return true;
}

}  // namespace ortax
