/*
 * Builds the "Kalibrier-Einstellungen" dialog and moves the API's calibration record into and out
 * of its controls. The constructor lays out three groups of four tick columns, plus offset and
 * direction columns in the first two groups. An application-initiated show runs FormShow, which
 * reads the axis count and the record and fills `pars_`, `calShown_` and `rmShown_`. btn_OKClick
 * compares the controls against those fields, so OK depends on FormShow having run first. Escape
 * and the cancel button close with mrCancel and write nothing.
 */
#include "app/ui/CalibConfigForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "app/ui/VKEdit.h"
#include "link/VantikGer.h"
#include "settings/Numbers.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text, int tag) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  SetTag(l, tag);
  return l;
}

QGroupBox* NewGroup(QWidget* parent, const char* name, const char* title, int tag) {
  auto* g = new QGroupBox(QString::fromUtf8(title), parent);
  g->setObjectName(QString::fromLatin1(name));
  SetTag(g, tag);
  return g;
}

// A column of tick boxes, one an axis; the first column of a group carries
// the axis letters.
TVKVecEdit* NewTickColumn(QWidget* parent, const QString& name, bool axisLabels) {
  auto* v = new TVKVecEdit(parent);
  v->setObjectName(name);
  SetTag(v, 0);
  v->SetShowEdits(false);
  v->SetShowCheckBoxes(true);
  v->SetShowAxisLabels(axisLabels);
  v->SetAxisLabelWidth(20);
  return v;
}

// Unlike the tick columns, this keeps its edit fields and adds 40-pixel unit labels; FormShow sets
// the units through SetPositionUnits.
TVKVecEdit* NewOffsetColumn(QWidget* parent, const char* name) {
  auto* v = new TVKVecEdit(parent);
  v->setObjectName(QString::fromLatin1(name));
  SetTag(v, 0);
  v->SetShowUnitLabels(true);
  v->SetUnitLabelWidth(40);
  return v;
}

// One group: a header row ("1".."4", then the extra headers) and below it
// the tick columns and the extra columns.
void LayoutGroup(QGroupBox* group, const std::array<TVKVecEdit*, 4>& ticks,
                 const std::vector<std::pair<QLabel*, QWidget*>>& extras) {
  // Row 0 holds the headers and row 1 the widgets. The tick columns take grid columns 0..3, and
  // the extras continue from column 4.
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(8);
  for (int n = 0; n < 4; ++n) {
    QLabel* header = NewLabel(group, QStringLiteral("lbl_%1Step%2").arg(group->objectName()).arg(n + 1),
                              QString::number(n + 1), 0);
    header->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // The header is 6 pixels narrower than its tick column's size hint and right-aligned, so the
    // step number sits toward the right of its column.
    header->setFixedWidth(ticks[static_cast<size_t>(n)]->sizeHint().width() - 6);
    grid->addWidget(header, 0, n, Qt::AlignLeft);
    grid->addWidget(ticks[static_cast<size_t>(n)], 1, n, Qt::AlignLeft | Qt::AlignTop);
  }
  int column = 4;
  for (const auto& [header, widget] : extras) {
    header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(header, 0, column, Qt::AlignLeft);
    grid->addWidget(widget, 1, column, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnMinimumWidth(column, 24);
    ++column;
  }
  // The column after the last used one takes all spare width, which keeps the used columns packed
  // to the left. In the auto-commutation group, which has no extras, that is column 4.
  grid->setColumnStretch(column, 1);
}

}  // namespace


TCalibConfigForm::TCalibConfigForm(TVantikGer& api, QWidget* parent)
    : TBForm(QStringLiteral("TCalibConfigForm"), parent, Qt::Dialog), api_(api) {
  setObjectName(QStringLiteral("CalibConfigForm"));
  setWindowTitle(QStringLiteral("Kalibrier-Einstellungen"));
  Position = poOwnerFormCenter;

  lbl_Order = NewLabel(this, QStringLiteral("lbl_Order"), QStringLiteral("Reihenfolge der Kalibration:"), 100);
  grp_Calib = NewGroup(this, "grp_Calib", "Kalibrieren", 101);
  grp_RMeasure = NewGroup(this, "grp_RMeasure", "Hubmessen", 102);
  grp_AutoComm = NewGroup(this, "grp_AutoComm", "Autokommutieren", 104);
  for (size_t n = 0; n < 4; ++n) {
    // Only the first tick column of each group shows the axis letters, since the rows line up
    // across the columns.
    const bool first = n == 0;
    Cal[n] = NewTickColumn(grp_Calib, QStringLiteral("Cal%1").arg(n + 1), first);
    Rm[n] = NewTickColumn(grp_RMeasure, QStringLiteral("Rm%1").arg(n + 1), first);
    AK[n] = NewTickColumn(grp_AutoComm, QStringLiteral("AK%1").arg(n + 1), first);
  }
  CalOffsetEdit = NewOffsetColumn(grp_Calib, "CalOffsetEdit");
  RmOffsetEdit = NewOffsetColumn(grp_RMeasure, "RmOffsetEdit");
  CalDir1 = NewTickColumn(grp_Calib, QStringLiteral("CalDir1"), false);
  lbl_CalDir = NewLabel(grp_Calib, QStringLiteral("lbl_CalDir"), QStringLiteral("Richtungsumkehr"), 103);

  LayoutGroup(grp_Calib, Cal,
              {{NewLabel(grp_Calib, QStringLiteral("lbl_CalOffset"), QStringLiteral("Offset"), 0), CalOffsetEdit},
               {lbl_CalDir, CalDir1}});
  LayoutGroup(grp_RMeasure, Rm,
              {{NewLabel(grp_RMeasure, QStringLiteral("lbl_RmOffset"), QStringLiteral("Offset"), 0), RmOffsetEdit}});
  // The auto-commutation group has only the four step columns: no offsets and no directions.
  LayoutGroup(grp_AutoComm, AK, {});

  btn_OK = new QPushButton(QStringLiteral("OK"), this);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  SetTag(btn_OK, 1);
  btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  SetTag(btn_Cancel, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);

  auto* l = new QVBoxLayout(this);
  l->addWidget(lbl_Order);
  l->addWidget(grp_Calib);
  l->addWidget(grp_RMeasure);
  l->addWidget(grp_AutoComm);
  l->addStretch(1);
  l->addLayout(buttons);

  // OK can keep the form open when an offset is refused; cancel always closes with mrCancel.
  connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TCalibConfigForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Spontaneous show events come from the window system, for example when the window is restored.
  // Only an application-initiated show rereads the record, so restoring the window keeps the
  // operator's unsaved edits.
  if (!event->spontaneous()) FormShow();
}

void TCalibConfigForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes as cancel directly, without passing through the base class handler.
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TBForm::keyPressEvent(event);
}

namespace {

// Copies of the packed record's mask fields.
TCalibConfigForm::TMasks MasksOf(const int32_t (&field)[4]) {
  // Copies the 16 bytes of the four int32 masks byte by byte between the packed record's array and
  // a std::array.
  TCalibConfigForm::TMasks m{};
  std::memcpy(m.data(), field, sizeof field);
  return m;
}

void StoreMasks(int32_t (&field)[4], const TCalibConfigForm::TMasks& m) { std::memcpy(field, m.data(), sizeof field); }

}  // namespace

// These return `pars_`, which only a successful OK updates. Before that, they give the masks
// FormShow read.
TCalibConfigForm::TMasks TCalibConfigForm::CalibSteps() const { return MasksOf(pars_.CalibStep); }

TCalibConfigForm::TMasks TCalibConfigForm::RMSteps() const { return MasksOf(pars_.RMStep); }

void TCalibConfigForm::FormShow() {
  // Before the first connection the API knows no axis count: the settings
  // of all four axes stay editable rather than being cleared on OK.
  const int32_t count = api_.GetAxisCount();
  // For example, a reported count of 6 gives 4, 0 or -1 gives 4, and 2 gives 2.
  axisCount_ = count <= 0 ? 4 : std::min<int32_t>(count, 4);
  for (size_t n = 0; n < 4; ++n) {
    Cal[n]->SetAxes(axisCount_);
    Rm[n]->SetAxes(axisCount_);
    AK[n]->SetAxes(axisCount_);
  }
  CalOffsetEdit->SetAxes(axisCount_);
  RmOffsetEdit->SetAxes(axisCount_);
  CalDir1->SetAxes(axisCount_);

  api_.GetCalibPars(pars_);
  ShowMasks(Cal, MasksOf(pars_.CalibStep));
  ShowMasks(Rm, MasksOf(pars_.RMStep));
  // The auto-commutation masks come from `akSteps_`, not from the API. Its default of 15 sets bits
  // 0..3, which puts all four axes into step 1.
  ShowMasks(AK, akSteps_);

  CalOffsetEdit->SetPositionUnits(api_);
  RmOffsetEdit->SetPositionUnits(api_);
  for (int axis = 1; axis <= 4; ++axis) {
    const auto i = static_cast<size_t>(axis - 1);
    // Rows above the axis count show their values disabled.
    CalOffsetEdit->Edit(axis)->SetValue(pars_.CalibOffset[i]);
    RmOffsetEdit->Edit(axis)->SetValue(pars_.RMOffset[i]);
    // The value is recorded as the edit shows it after SetValue, so OffsetOf can tell whether the
    // operator changed the row.
    calShown_[i] = CalOffsetEdit->Edit(axis)->FloatValue();
    rmShown_[i] = RmOffsetEdit->Edit(axis)->FloatValue();
    CalDir1->SetChecked(axis, pars_.CalDir[i] != 0);
  }
}

void TCalibConfigForm::ShowMasks(const std::array<TVKVecEdit*, 4>& columns, const TMasks& masks) {
  for (size_t n = 0; n < 4; ++n) {
    for (int axis = 1; axis <= 4; ++axis) {
      // Bit a - 1 of the step's mask ticks axis a. For example, mask 5 ticks axes 1 and 3, but
      // with an axis count of 2, axis 3 stays unticked.
      columns[n]->SetChecked(axis, axis <= axisCount_ && (masks[n] & (1 << (axis - 1))) != 0);
    }
  }
}

// Only axes up to the count are read, so bits above it come back as zero. For example, ticking
// axes 1 and 2 in column 0 gives masks[0] = 3.
TCalibConfigForm::TMasks TCalibConfigForm::ReadMasks(const std::array<TVKVecEdit*, 4>& columns) const {
  TMasks masks{};
  for (size_t n = 0; n < 4; ++n) {
    for (int axis = 1; axis <= axisCount_; ++axis) {
      if (columns[n]->Checked(axis)) masks[n] |= 1 << (axis - 1);
    }
  }
  return masks;
}

// Only the first refused row up to the axis count is reported. Its focus and selection are set so
// the operator can retype it at once.
bool TCalibConfigForm::CheckOffsets(TVKVecEdit* editor) {
  for (int axis = 1; axis <= axisCount_; ++axis) {
    TVKEdit* edit = editor->Edit(axis);
    if (!edit->TextRefused()) continue;
    QString text = edit->RangeMessage();
    // The two "%s" placeholders of the range message are filled in order, first with the minimum
    // and then with the maximum, each formatted with FormatGeneral.
    for (const double limit : {edit->MinRange(), edit->MaxRange()}) {
      const qsizetype at = text.indexOf(QStringLiteral("%s"));
      if (at >= 0) text.replace(at, 2, QString::fromStdString(FormatGeneral(limit)));
    }
    ShowMessageBox(this, TBoxKind::Warning, windowTitle(), text);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
  }
  return true;
}

// Example: stored 12.34567 may be shown as 12.346. If the operator leaves the row, 12.34567 is
// written back; if they type 12.5, 12.5 is written.
double TCalibConfigForm::OffsetOf(TVKVecEdit* editor, int axis, double stored, double shown) {
  const double value = editor->Edit(axis)->Value();
  return value == shown ? stored : value;
}

bool TCalibConfigForm::btn_OKClick() {
  if (!CheckOffsets(CalOffsetEdit) || !CheckOffsets(RmOffsetEdit)) return false;
  // The copy starts from the record as read, so fields the loop below skips (axes above the count)
  // are written back unchanged.
  TCalibPars pars = pars_;
  // Size is set to kCalibParsSize whatever GetCalibPars left in the record.
  pars.Size = kCalibParsSize;
  StoreMasks(pars.CalibStep, ReadMasks(Cal));
  StoreMasks(pars.RMStep, ReadMasks(Rm));
  const TMasks ak = ReadMasks(AK);
  // Axes above the count keep their offsets and directions.
  for (int axis = 1; axis <= axisCount_; ++axis) {
    const auto i = static_cast<size_t>(axis - 1);
    pars.CalibOffset[i] = OffsetOf(CalOffsetEdit, axis, pars_.CalibOffset[i], calShown_[i]);
    pars.RMOffset[i] = OffsetOf(RmOffsetEdit, axis, pars_.RMOffset[i], rmShown_[i]);
    // A ticked direction keeps the stored non-zero value.
    pars.CalDir[i] = CalDir1->Checked(axis) ? (pars_.CalDir[i] != 0 ? pars_.CalDir[i] : 1) : 0;
  }
  api_.SetCalibPars(pars);
  // `pars_` and `akSteps_` change only here. After a Cancel, CalibSteps, RMSteps and AKSteps still
  // give the values from before the form opened.
  pars_ = pars;
  akSteps_ = ak;
  SetModalResult(mrOk);
  return true;
}

}  // namespace ortax
