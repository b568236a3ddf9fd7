/*
 * Holds two editors. TVKEdit is a line edit that keeps a number clamped to a range and shows it
 * through a display factor and a digit count. TVKVecEdit is a column of up to four such edits with
 * optional axis letters, tick boxes, unit labels and a caption. In a TVKEdit, value_ is the stored
 * number; typing only sets edited_, and the text is parsed into value_ when Value, ActionValue or
 * leaving the edit asks for it, while refused text turns red. TVKVecEdit creates, places and frees
 * its row controls in RebuildRows, which each layout setter calls again.
 */
#include "app/ui/VKEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "link/VantikGer.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"
#include "settings/ui/Tag.h"

namespace ortax {

// ---------------------------------------------------------------------------
// TVKEdit

TVKEdit::TVKEdit(QWidget* parent) : QLineEdit(parent) {
  // Any change of the text that the edit did not write itself counts as
  // typed: the operator's keys, a paste, a calculator's result.
  connect(this, &QLineEdit::textChanged, this, [this](const QString&) {
    if (!rewriting_) edited_ = true;
  });
  // Writes the initial value so the text matches value_ from the start.
  RewriteText();
}

// std::clamp needs min_ <= max_, which every range setter keeps.
double TVKEdit::Clamped(double x) const { return std::clamp(x, min_, max_); }

std::optional<double> TVKEdit::TypedValue() const {
  // Any type other than integer parses as float; the factor and the range go into the parse.
  auto v = VKAcceptedValue(text().toStdString(), varType_ == vtInteger ? vtInteger : vtFloat, factor_, min_, max_);
  // With positiveOnly_, zero or a negative result is refused: "0" gives no value.
  if (v && positiveOnly_ && !(*v > 0)) return std::nullopt;
  return v;
}

// Writes value_ in the current type, digit count and factor, which discards any unparsed typing.
// The rewriting_ flag keeps the textChanged handler from taking this as typing; after the write
// edited_ and the red mark are cleared.
void TVKEdit::RewriteText() {
  const std::string t =
      varType_ == vtInteger ? FormatVKInteger(value_, factor_) : FormatVKFloat(value_, digits_, factor_);
  rewriting_ = true;
  setText(QString::fromStdString(t));
  rewriting_ = false;
  edited_ = false;
  MarkRefused(false);
}

void TVKEdit::MarkRefused(bool refused) {
  // The early return keeps a repeated mark from rebuilding the palette.
  if (refused == markedRefused_) return;
  markedRefused_ = refused;
  if (refused) {
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::Text, Qt::red);
    p.setColor(QPalette::Inactive, QPalette::Text, Qt::red);
    setPalette(p);
  } else {
    setPalette(QPalette());  // back to the inherited colours
  }
}

// Only typed, not yet accepted text in a number edit that does not parse counts as refused; an
// untouched edit is never refused.
bool TVKEdit::TextRefused() const { return edited_ && varType_ != vtText && !TypedValue(); }

// Pending typing that parses becomes value_. Typing that does not parse turns red and the last
// stored value is returned, with the typed text left in place. Example: stored 5, typed "abc":
// returns 5 and marks the text red.
double TVKEdit::Value() {
  if (edited_) {
    if (auto v = TypedValue()) {
      value_ = *v;
      edited_ = false;
      MarkRefused(false);
    } else if (varType_ != vtText) {
      MarkRefused(true);
    }
  }
  return value_;
}

// For actions that must not run on a stale number: Value first takes valid typing, then refused
// typing gives no value instead of the old one. A text edit always returns value_.
std::optional<double> TVKEdit::ActionValue() {
  const double v = Value();
  if (varType_ == vtText || !TextRefused()) return v;
  MarkRefused(true);
  return std::nullopt;
}

// The range as shown, multiplied by the factor and put in order, since a negative factor swaps the
// ends. Example: range -10..20 with factor -1 gives -20 … 10. With positiveOnly_ the low end reads
// "> 0".
QString TVKEdit::RangeText() const {
  double lo = min_ * factor_;
  double hi = max_ * factor_;
  if (lo > hi) std::swap(lo, hi);
  const QString high = QString::fromStdString(FormatGeneral(hi, 10));
  if (positiveOnly_) return QStringLiteral("> 0 \u2026 ") + high;
  return QString::fromStdString(FormatGeneral(lo, 10)) + QStringLiteral(" \u2026 ") + high;
}

// NaN is ignored; any other value is clamped and rewritten, which drops pending typing. Infinity
// clamps to the nearer end.
void TVKEdit::SetValue(double x) {
  if (std::isnan(x)) return;
  value_ = Clamped(x);
  RewriteText();
}

int64_t TVKEdit::IntValue() { return RoundToInt64(Value()); }

void TVKEdit::SetIntValue(int64_t n) { SetValue(static_cast<double>(n)); }

void TVKEdit::SetMinRange(double min) {
  if (std::isnan(min)) return;
  min_ = min;
  // A minimum above the maximum drags the maximum along: range 0..5 with SetMinRange(8) becomes
  // 8..8, and the value becomes 8.
  if (max_ < min_) max_ = min_;
  value_ = Clamped(value_);
  RewriteText();
}

void TVKEdit::SetMaxRange(double max) {
  if (std::isnan(max)) return;
  max_ = max;
  if (min_ > max_) min_ = max_;
  value_ = Clamped(value_);
  RewriteText();
}

void TVKEdit::SetRange(double min, double max) {
  if (std::isnan(min) || std::isnan(max)) return;
  // Reversed ends are put in order instead of being refused.
  if (min > max) std::swap(min, max);
  min_ = min;
  max_ = max;
  value_ = Clamped(value_);
  RewriteText();
}

void TVKEdit::SetVarType(TVarType type) {
  // The rewrite gives the text the new format at once, discarding typing.
  varType_ = type;
  RewriteText();
}

void TVKEdit::SetDigits(int digits) {
  digits_ = std::clamp(digits, 0, kVKMaxDigits);
  RewriteText();
}

void TVKEdit::SetFactor(double factor) {
  // A zero, infinite or NaN factor is ignored and the old factor stays.
  if (!std::isfinite(factor) || factor == 0) return;
  factor_ = factor;
  RewriteText();
}

// A missing key keeps the current value for float and text, because value_ and the current text
// are the defaults. An integer entry that does not parse leaves the edit unchanged.
void TVKEdit::ReadFromIni(TMyIniFile& ini, const std::string& section, const std::string& key) {
  switch (varType_) {
    case vtFloat:
      SetValue(ini.ReadFloat(section, key, value_));
      break;
    case vtInteger: {
      int64_t n = 0;
      if (TryParseInt64(ini.ReadString(section, key, ""), n)) SetIntValue(n);
      break;
    }
    case vtText:
      setText(QString::fromStdString(ini.ReadString(section, key, text().toStdString())));
      // setText fired the textChanged handler, which set edited_; loaded text is not typing.
      edited_ = false;
      break;
  }
}

void TVKEdit::WriteToIni(TMyIniFile& ini, const std::string& section, const std::string& key) {
  switch (varType_) {
    case vtFloat: {
      // Value accepts pending typing first, so a typed number that was never left is what gets
      // saved; IntValue below does the same.
      const double v = Value();
      // The usual short form when it reads back as the same value, else
      // every digit (a display factor can hide decimals of the value).
      std::string t = FormatFixed(v, std::max(digits_, 4));
      double back = 0;
      // When the short text does not parse back to exactly v, the 17-significant-digit form is
      // written instead.
      if (!TryParseDouble(t, back) || back != v) t = FormatGeneral(v, 17);
      ini.WriteString(section, key, t);
      break;
    }
    case vtInteger:
      ini.WriteInt64(section, key, IntValue());
      break;
    case vtText:
      ini.WriteString(section, key, text().toStdString());
      break;
  }
}

// A parsed typing is stored and rewritten in the standard format; untouched text is rewritten too,
// which refreshes the format. The exited signal and OnExit run for text edits as well.
void TVKEdit::Leave() {
  if (varType_ != vtText) {
    if (edited_) {
      if (auto v = TypedValue()) {
        value_ = *v;
        RewriteText();
      } else {
        MarkRefused(true);  // nothing stored, the text stays as typed
      }
    } else {
      RewriteText();
    }
  }
  // The handlers may free the edit (a vector editor re-creating its rows).
  QPointer<TVKEdit> self(this);
  // OnExit is copied first, so the handler survives even if a slot connected to exited frees this
  // edit or replaces OnExit.
  auto handler = OnExit;
  emit exited();
  // The handler runs only if the edit still exists after the signal.
  if (self && handler) handler(this);
}

// Checks typed characters before QLineEdit sees them. One character that VKCharAccepted rejects
// drops the whole key event. Control characters, and keys pressed with Ctrl, Alt or Meta, pass
// unchecked, and read-only edits skip the check.
void TVKEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!typed.isEmpty() && !command && !isReadOnly()) {
    for (QChar c : typed) {
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;  // editing keys
      if (!VKCharAccepted(varType_, c.unicode())) {
        event->accept();  // dropped
        return;
      }
    }
  }
  // Return or Enter leaves the edit just as losing the focus does, then still hands the key to
  // QLineEdit; the guard stops if a handler freed the edit.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QPointer<TVKEdit> self(this);
    Leave();
    if (!self) return;
  }
  QLineEdit::keyPressEvent(event);
}

void TVKEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A menu popping up or another program's window coming to the front does
  // not leave the edit.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  Leave();
}

// ---------------------------------------------------------------------------
// TVKVecEdit

namespace {

// Frees a child control that may be in the middle of one of its own
// handlers (a tick box clicked, an edit being left).
template <typename T>
void Dispose(T*& control) {
  if (!control) return;
  control->hide();
  // deleteLater defers the deletion to the event loop. Clearing the pointer makes RebuildRows
  // create the control anew when it is turned on again.
  control->deleteLater();
  control = nullptr;
}

constexpr int kColumnGap = 4;
const char* const kAxisNames[] = {"X", "Y", "Z", "A"};

}  // namespace

TVKVecEdit::TVKVecEdit(QWidget* parent) : QWidget(parent) { RebuildRows(); }

// Axes are 1-based; 0, negative axes and axes above kMaxAxes give null, so every accessor below
// does nothing for them.
TVKVecEdit::TRow* TVKVecEdit::RowOf(int axis) {
  return axis >= 1 && axis <= kMaxAxes ? &rows_[static_cast<size_t>(axis - 1)] : nullptr;
}

const TVKVecEdit::TRow* TVKVecEdit::RowOf(int axis) const {
  return axis >= 1 && axis <= kMaxAxes ? &rows_[static_cast<size_t>(axis - 1)] : nullptr;
}

// Creates missing controls, frees the ones turned off, and places row i at y = top +
// i*(editHeight_+editDistance_). Example: caption height 20, edit height 21, gap 3: row i=2 sits
// at 20+2*24 = 68. Rows beyond axes_ stay disabled, or are hidden with hideDisabledAxes_.
void TVKVecEdit::RebuildRows() {
  if (showCaption_) {
    if (!captionLabel_) {
      captionLabel_ = new QLabel(this);
      SetTag(captionLabel_, 0);  // the editor's own text number covers it
    }
    captionLabel_->setText(caption_);
    captionLabel_->setGeometry(0, 0, sizeHint().width(), captionHeight_);
    captionLabel_->show();
  } else {
    Dispose(captionLabel_);
  }

  const int top = showCaption_ ? captionHeight_ : 0;
  for (int i = 0; i < kMaxAxes; ++i) {
    TRow& row = rows_[static_cast<size_t>(i)];
    const bool inAxes = i < axes_;
    const bool hidden = !inAxes && hideDisabledAxes_;
    const int y = top + i * (editHeight_ + editDistance_);
    int x = 0;

    if (showAxisLabels_) {
      if (!row.AxisLabel) {
        row.AxisLabel = new QLabel(QString::fromLatin1(kAxisNames[i]), this);
        SetTag(row.AxisLabel, 0);  // axis letters are never translated
      }
      row.AxisLabel->setGeometry(x, y, axisLabelWidth_, editHeight_);
      x += axisLabelWidth_;
    } else {
      Dispose(row.AxisLabel);
    }

    // Tick boxes and unit labels of hidden rows are freed, but the tick column width is still
    // counted, so the edits stay aligned.
    if (showCheckBoxes_ && !hidden) {
      if (!row.CheckBox) {
        row.CheckBox = new QCheckBox(this);
        SetTag(row.CheckBox, 0);
        // A recreated tick box takes its state from DisabledByTick, so a row's untick survives
        // being hidden and shown again.
        row.CheckBox->setChecked(!row.DisabledByTick);
        connect(row.CheckBox, &QCheckBox::toggled, this, [this, i](bool on) { RowCheckToggled(i, on); });
        connect(row.CheckBox, &QCheckBox::clicked, this, [this, i](bool on) {
          // The edit is looked up at click time, since the row may have been rebuilt after the
          // connection was made.
          TVKEdit* edit = rows_[static_cast<size_t>(i)].Edit;
          if (on && edit && edit->isEnabled()) edit->setFocus(Qt::MouseFocusReason);
        });
      }
      row.CheckBox->setGeometry(x, y, checkBoxWidth_, editHeight_);
    } else {
      Dispose(row.CheckBox);
    }
    if (showCheckBoxes_) x += checkBoxWidth_;

    if (showEdits_) {
      if (!row.Edit) {
        row.Edit = new TVKEdit(this);
        row.Edit->SetVarType(vtFloat);
        row.Edit->setReadOnly(readOnly_);
        // New edits get the stored read-only state and exit handler, so rows created later behave
        // like the first ones.
        row.Edit->OnExit = onEditExit_;
      }
      row.Edit->setGeometry(x, y, editWidth_, editHeight_);
      x += editWidth_ + kColumnGap;
    } else {
      Dispose(row.Edit);
    }

    if (showUnitLabels_ && !hidden) {
      if (!row.UnitLabel) {
        row.UnitLabel = new QLabel(this);
        SetTag(row.UnitLabel, 0);
      }
      row.UnitLabel->setText(row.UnitText);
      row.UnitLabel->setGeometry(x, y, unitLabelWidth_, editHeight_);
    } else {
      Dispose(row.UnitLabel);
    }

    // This pass runs after placing, so it also reaches controls kept from earlier builds; the edit
    // also honours its own untick.
    QWidget* controls[] = {row.AxisLabel, row.CheckBox, row.Edit, row.UnitLabel};
    for (QWidget* w : controls) {
      if (!w) continue;
      w->setVisible(!hidden);
      w->setEnabled(inAxes);
    }
    if (row.Edit) row.Edit->setEnabled(inAxes && !row.DisabledByTick);
  }
  // resize and updateGeometry make the widget and any enclosing layout follow the new size.
  resize(sizeHint());
  updateGeometry();
}

// Height counts all kMaxAxes rows unless disabled rows are hidden. Example: no caption, two axes
// hidden beyond, edit height 21, gap 3 gives 2*21+1*3 = 45. Both sizes are at least 1.
QSize TVKVecEdit::sizeHint() const {
  int w = 0;
  if (showAxisLabels_) w += axisLabelWidth_;
  if (showCheckBoxes_) w += checkBoxWidth_;
  if (showEdits_) w += editWidth_ + kColumnGap;
  if (showUnitLabels_) w += unitLabelWidth_;
  const int rows = hideDisabledAxes_ ? axes_ : kMaxAxes;
  int h = showCaption_ ? captionHeight_ : 0;
  if (rows > 0) h += rows * editHeight_ + (rows - 1) * editDistance_;
  return {std::max(w, 1), std::max(h, 1)};
}

void TVKVecEdit::RowCheckToggled(int index, bool checked) {
  TRow& row = rows_[static_cast<size_t>(index)];
  // Unticking disables the edit; ticking re-enables it only for a row within axes_.
  row.DisabledByTick = !checked;
  if (row.Edit) row.Edit->setEnabled(checked && index < axes_);
}

void TVKVecEdit::SetAxes(int n) {
  // Clamped to 0..kMaxAxes; 0 disables every row.
  axes_ = std::clamp(n, 0, kMaxAxes);
  RebuildRows();
}

// Each layout setter rebuilds only when the value really changes.
#define ORTAX_VEC_SETTER(Setter, field, type) \
  void TVKVecEdit::Setter(type v) {            \
    if (field == v) return;                    \
    field = v;                                 \
    RebuildRows();                             \
  }
ORTAX_VEC_SETTER(SetEditWidth, editWidth_, int)
ORTAX_VEC_SETTER(SetEditHeight, editHeight_, int)
ORTAX_VEC_SETTER(SetEditDistance, editDistance_, int)
ORTAX_VEC_SETTER(SetShowEdits, showEdits_, bool)
ORTAX_VEC_SETTER(SetShowAxisLabels, showAxisLabels_, bool)
ORTAX_VEC_SETTER(SetAxisLabelWidth, axisLabelWidth_, int)
ORTAX_VEC_SETTER(SetShowUnitLabels, showUnitLabels_, bool)
ORTAX_VEC_SETTER(SetUnitLabelWidth, unitLabelWidth_, int)
ORTAX_VEC_SETTER(SetShowCheckBoxes, showCheckBoxes_, bool)
ORTAX_VEC_SETTER(SetCheckBoxWidth, checkBoxWidth_, int)
ORTAX_VEC_SETTER(SetShowCaption, showCaption_, bool)
ORTAX_VEC_SETTER(SetCaptionHeight, captionHeight_, int)
ORTAX_VEC_SETTER(SetHideDisabledAxes, hideDisabledAxes_, bool)
#undef ORTAX_VEC_SETTER

void TVKVecEdit::SetCaption(const QString& caption) {
  caption_ = caption;
  if (captionLabel_) captionLabel_->setText(caption_);
}

void TVKVecEdit::SetOnEditExit(std::function<void(TVKEdit*)> handler) {
  // The handler is kept for edits created later and copied into each existing edit.
  onEditExit_ = std::move(handler);
  for (TRow& row : rows_) {
    if (row.Edit) row.Edit->OnExit = onEditExit_;
  }
}

double TVKVecEdit::Value(int axis) {
  // Rows beyond axes_ read 0 even if their edit holds a value; reading also accepts pending
  // typing.
  TRow* row = axis <= axes_ ? RowOf(axis) : nullptr;
  return row && row->Edit ? row->Edit->Value() : 0.0;
}

std::optional<double> TVKVecEdit::ActionValue(int axis) {
  // No value for an axis beyond axes_ or without an edit; otherwise the edit's own check decides.
  TRow* row = axis <= axes_ ? RowOf(axis) : nullptr;
  if (!row || !row->Edit) return std::nullopt;
  return row->Edit->ActionValue();
}

// Caption plus axis letter, for messages: caption "Ziel" and axis 2 give "Ziel Y". An axis outside
// 1..4 shows its number, and an empty caption gives the letter alone.
QString TVKVecEdit::FieldName(int axis) const {
  static const char kLetters[] = "XYZA";
  const QString letter = axis >= 1 && axis <= 4 ? QString(QLatin1Char(kLetters[axis - 1])) : QString::number(axis);
  return caption_.isEmpty() ? letter : caption_ + QLatin1Char(' ') + letter;
}

QString TVKVecEdit::RefusalText(int axis, const QString& message) const {
  const TVKEdit* edit = Edit(axis);
  // Each chained arg fills the lowest remaining placeholder: %1 the field name, %2 the trimmed
  // text, %3 the shown range.
  return message.arg(FieldName(axis))
      .arg(edit ? edit->text().trimmed() : QString())
      .arg(edit ? edit->RangeText() : QString());
}

void TVKVecEdit::SetValue(int axis, double x) {
  // Setting an axis beyond axes_ is ignored.
  TRow* row = axis <= axes_ ? RowOf(axis) : nullptr;
  if (row && row->Edit) row->Edit->SetValue(x);
}

void TVKVecEdit::GetVector(double out[4]) {
  // All four entries are written; axes beyond axes_ give 0.
  for (int i = 0; i < kMaxAxes; ++i) out[i] = Value(i + 1);
}

std::array<double, 4> TVKVecEdit::Vector() {
  std::array<double, 4> v{};
  GetVector(v.data());
  return v;
}

void TVKVecEdit::SetVector(const double values[4]) {
  for (int i = 0; i < kMaxAxes; ++i) SetValue(i + 1, values[i]);
}

void TVKVecEdit::SetVector(const std::array<double, 4>& values) { SetVector(values.data()); }

bool TVKVecEdit::Checked(int axis) const {
  const TRow* row = RowOf(axis);
  // False when tick boxes are turned off, since the row then has none.
  return row && row->CheckBox && row->CheckBox->isChecked();
}

void TVKVecEdit::SetChecked(int axis, bool checked) {
  TRow* row = RowOf(axis);
  if (row && row->CheckBox) row->CheckBox->setChecked(checked);
}

double TVKVecEdit::Factor(int axis) const {
  const TRow* row = RowOf(axis);
  // 0 when the row has no edit.
  return row && row->Edit ? row->Edit->Factor() : 0.0;
}

void TVKVecEdit::SetFactor(int axis, double factor) {
  TRow* row = RowOf(axis);
  if (row && row->Edit) row->Edit->SetFactor(factor);
}

void TVKVecEdit::SetUnitText(int axis, const QString& text) {
  TRow* row = RowOf(axis);
  if (!row) return;
  row->UnitText = text;
  if (row->UnitLabel) row->UnitLabel->setText(text);
}

QString TVKVecEdit::UnitText(int axis) const {
  const TRow* row = RowOf(axis);
  return row ? row->UnitText : QString();
}

TVKEdit* TVKVecEdit::Edit(int axis) const {
  const TRow* row = RowOf(axis);
  return row ? row->Edit : nullptr;
}

QCheckBox* TVKVecEdit::CheckBox(int axis) const {
  const TRow* row = RowOf(axis);
  return row ? row->CheckBox : nullptr;
}

QLabel* TVKVecEdit::AxisLabel(int axis) const {
  const TRow* row = RowOf(axis);
  return row ? row->AxisLabel : nullptr;
}

QLabel* TVKVecEdit::UnitLabel(int axis) const {
  const TRow* row = RowOf(axis);
  return row ? row->UnitLabel : nullptr;
}

void TVKVecEdit::SetRangeByDimension(int axis, int dimension) {
  TRow* row = RowOf(axis);
  if (!row || !row->Edit) return;
  // The digit count is set first, then SetRange clamps and rewrites the current value.
  const TDimensionRange r = RangeForDimension(dimension);
  row->Edit->SetDigits(r.Digits);
  row->Edit->SetRange(r.MinRange, r.MaxRange);
}

// Reads the parameter block once and gives all four rows, including those beyond axes_, their unit
// ("[?]" when empty) and the range of their axis's dimension.
void TVKVecEdit::SetPositionUnits(TVantikGer& api) {
  TControlPars pars{};
  api.GetControlPars(pars);
  for (int axis = 1; axis <= kMaxAxes; ++axis) {
    std::string unit = api.GetDimensionUnit(axis);
    if (unit.empty()) unit = "[?]";
    SetUnitText(axis, QString::fromStdString(unit));
    SetRangeByDimension(axis, pars.Axis[axis - 1].Dimension);
  }
}

// Unit text, and optionally range and display factor, come from VelocityUnitFor by controller type
// and axis parameters; a row without a factor in the result keeps its previous one.
void TVKVecEdit::SetVelocityUnits(TVantikGer& api, bool withFactors) {
  TConnectPars connect;
  api.GetConnectPars(connect);
  TControlPars pars{};
  api.GetControlPars(pars);
  for (int axis = 1; axis <= kMaxAxes; ++axis) {
    const TAxisPars& ap = pars.Axis[axis - 1];
    const TVelocityUnit unit = VelocityUnitFor(connect.ControllerType, ap, withFactors);
    SetUnitText(axis, QString::fromStdString(unit.UnitText));
    if (unit.RangeByDimension) SetRangeByDimension(axis, ap.Dimension);
    if (unit.Factor) SetFactor(axis, *unit.Factor);
  }
}

void TVKVecEdit::SetReadOnly(bool on) {
  // Stored as well, so edits created later are read-only too.
  readOnly_ = on;
  for (TRow& row : rows_) {
    if (row.Edit) row.Edit->setReadOnly(on);
  }
}

}  // namespace ortax
