// The numeric edit controls: TVKEdit, a one-line edit holding a number with
// a range, a number of decimals and a display factor, and TVKVecEdit, a block
// of up to four axis rows (X, Y, Z, A) for an axis vector.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/VKValueFormat.h"

namespace ortax {

class TMyIniFile;
class TVantikGer;

// A one-line numeric edit. The stored value (FloatValue) is in internal
// units; the text shows FloatValue x Factor. A typed text is taken when the
// operator leaves the edit, and only when it is a number inside
// [MinRange, MaxRange] (and above zero for PositiveOnly edits); otherwise it
// is refused: nothing is stored, the text stays as typed and is shown in
// red. Actions read ActionValue(), which gives nothing while the edit holds
// such a text, so that no action runs on a number the operator did not give.
// A text put in by other code (a calculator result) counts as typed.
class TVKEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString rangeMessage READ RangeMessage WRITE SetRangeMessage)
  Q_PROPERTY(double FloatValue READ FloatValue WRITE SetValue)
  Q_PROPERTY(double MinRange READ MinRange WRITE SetMinRange)
  Q_PROPERTY(double MaxRange READ MaxRange WRITE SetMaxRange)
  Q_PROPERTY(int Digits READ Digits WRITE SetDigits)
  Q_PROPERTY(double Factor READ Factor WRITE SetFactor)

 public:
  explicit TVKEdit(QWidget* parent = nullptr);

  // The stored value, without looking at the text.
  double FloatValue() const { return value_; }
  // The value for an action: a text edited since it was last set is taken
  // first when it is a valid number in range (stored, text left as typed);
  // a refused text leaves the last accepted value. Never throws.
  double Value();
  // Stores x pulled into [MinRange, MaxRange] and rewrites the text. A value
  // that is not a number is ignored.
  void SetValue(double x);
  // The value for an action: as Value(), but nothing while the edit holds a
  // text it refused or would refuse (typed, and not a number inside the
  // range; an empty text too). The text is then marked red.
  std::optional<double> ActionValue();
  // The allowed values in display units, for messages: "-10000 … 10000",
  // or "> 0 … 10000" for PositiveOnly edits.
  QString RangeText() const;
  // Only values above zero are taken (velocities, accelerations).
  bool PositiveOnly() const { return positiveOnly_; }
  void SetPositiveOnly(bool on) { positiveOnly_ = on; }
  // Value() rounded.
  int64_t IntValue();
  // Integer edits: stores n pulled into the range, text "   " + round(n x
  // Factor); float and text edits: as SetValue.
  void SetIntValue(int64_t n);

  double MinRange() const { return min_; }
  double MaxRange() const { return max_; }
  // Each limit pulls the stored value inside the range and rewrites the
  // text; a lower limit above the upper one moves the upper one along (and
  // the other way round). Limits that are not numbers are ignored.
  void SetMinRange(double min);
  void SetMaxRange(double max);
  // Limits given the wrong way round are swapped.
  void SetRange(double min, double max);

  TVarType VarType() const { return varType_; }
  void SetVarType(TVarType type);
  int Digits() const { return digits_; }
  // Decimals of a float edit, 0..18; rewrites the text.
  void SetDigits(int digits);
  double Factor() const { return factor_; }
  // Rewrites the text. A factor of zero or one that is not finite would make
  // every typed value unreadable; it is ignored.
  void SetFactor(double factor);

  QString RangeMessage() const { return rangeMessage_; }
  void SetRangeMessage(const QString& message) { rangeMessage_ = message; }
  Qt::Alignment Alignment() const { return alignment(); }
  void SetAlignment(Qt::Alignment a) { setAlignment(a); }

  // True while the text shown is one the edit refused (or would refuse):
  // edited, and not a number inside the range.
  bool TextRefused() const;
  // True when the text was edited since the edit last wrote it.
  bool TextEdited() const { return edited_; }

  // Float edits: float; integer edits: integer; text edits: the text. A
  // missing key keeps the current value; a value read is pulled into the
  // range like SetValue.
  void ReadFromIni(TMyIniFile& ini, const std::string& section, const std::string& key);
  void WriteToIni(TMyIniFile& ini, const std::string& section, const std::string& key);

  // Runs after every leaving of the edit (after the value was taken or
  // refused), like the exited() signal.
  std::function<void(TVKEdit*)> OnExit;

  // Leaving the edit: takes or refuses the typed text, then runs the exit
  // handler. Called on focus loss and on Return.
  void Leave();

 signals:
  void exited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void RewriteText();
  void MarkRefused(bool refused);
  std::optional<double> TypedValue() const;
  double Clamped(double x) const;

  double value_ = 0;
  double min_ = kVKDefaultMinRange;
  double max_ = kVKDefaultMaxRange;
  TVarType varType_ = vtFloat;
  int digits_ = kVKDefaultDigits;
  double factor_ = 1.0;
  QString rangeMessage_ = QString::fromUtf8(kVKDefaultRangeMessage);
  bool edited_ = false;
  bool markedRefused_ = false;
  bool positiveOnly_ = false;
  bool rewriting_ = false;
};

// A block of up to four axis rows. Each row has an optional axis label, a
// TVKEdit, an optional unit label and an optional tick box; the layout
// properties decide which controls exist. Rows above Axes are disabled, or
// hidden with their tick box and unit label freed when HideDisabledAxes is
// set. Edits survive a change of the layout with their values, ranges and
// factors, unless ShowEdits is switched off.
class TVKVecEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ Caption WRITE SetCaption)

 public:
  static constexpr int kMaxAxes = 4;

  explicit TVKVecEdit(QWidget* parent = nullptr);

  int Axes() const { return axes_; }
  // n above 4 counts as 4, below 0 as 0.
  void SetAxes(int n);

  int EditWidth() const { return editWidth_; }
  void SetEditWidth(int w);
  int EditHeight() const { return editHeight_; }
  void SetEditHeight(int h);
  int EditDistance() const { return editDistance_; }
  void SetEditDistance(int d);
  bool ShowEdits() const { return showEdits_; }
  void SetShowEdits(bool on);
  bool ShowAxisLabels() const { return showAxisLabels_; }
  void SetShowAxisLabels(bool on);
  int AxisLabelWidth() const { return axisLabelWidth_; }
  void SetAxisLabelWidth(int w);
  bool ShowUnitLabels() const { return showUnitLabels_; }
  void SetShowUnitLabels(bool on);
  int UnitLabelWidth() const { return unitLabelWidth_; }
  void SetUnitLabelWidth(int w);
  bool ShowCheckBoxes() const { return showCheckBoxes_; }
  void SetShowCheckBoxes(bool on);
  int CheckBoxWidth() const { return checkBoxWidth_; }
  void SetCheckBoxWidth(int w);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool on);
  int CaptionHeight() const { return captionHeight_; }
  void SetCaptionHeight(int h);
  bool HideDisabledAxes() const { return hideDisabledAxes_; }
  void SetHideDisabledAxes(bool on);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // Given to every row's edit as its exit handler (also to edits created
  // later).
  std::function<void(TVKEdit*)> OnEditExit() const { return onEditExit_; }
  void SetOnEditExit(std::function<void(TVKEdit*)> handler);

  // Axis 1..Axes with an edit; otherwise 0 and no effect.
  double Value(int axis);
  // The row's value for an action (TVKEdit::ActionValue); nothing for a
  // row without an edit or one holding a refused text.
  std::optional<double> ActionValue(int axis);
  // How a message names the row: the caption and the axis letter ("vel X");
  // the axis letter alone without a caption.
  QString FieldName(int axis) const;
  // The refusal message (kRefusedInputText in the operator's language) for
  // the row: %1 the field, %2 the text it holds, %3 the allowed values.
  QString RefusalText(int axis, const QString& message) const;
  void SetValue(int axis, double x);
  // The four values (0 for rows without a value).
  void GetVector(double out[4]);
  std::array<double, 4> Vector();
  void SetVector(const double values[4]);
  void SetVector(const std::array<double, 4>& values);

  // Axes 1..4 with tick boxes only; otherwise false and no effect.
  bool Checked(int axis) const;
  void SetChecked(int axis, bool checked);
  // The factor of the row's edit; 0 when there is none.
  double Factor(int axis) const;
  void SetFactor(int axis, double factor);
  // Kept with the row and shown in its unit label.
  void SetUnitText(int axis, const QString& text);
  QString UnitText(int axis) const;

  // The row's controls (null when the row has none).
  TVKEdit* Edit(int axis) const;
  QCheckBox* CheckBox(int axis) const;
  QLabel* AxisLabel(int axis) const;
  QLabel* UnitLabel(int axis) const;

  // Digits and range of the row by an axis dimension code.
  void SetRangeByDimension(int axis, int dimension);
  // Units "[mm]" etc. and ranges of the four rows from the API's axis
  // settings.
  void SetPositionUnits(TVantikGer& api);
  // Velocity units (and, as the model asks, display factors) of the four
  // rows from the API's connection and axis settings.
  void SetVelocityUnits(TVantikGer& api, bool withFactors);

  // Makes every edit read-only (display use).
  void SetReadOnly(bool on);
  bool ReadOnly() const { return readOnly_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  struct TRow {
    TVKEdit* Edit = nullptr;
    QLabel* AxisLabel = nullptr;
    QLabel* UnitLabel = nullptr;
    QCheckBox* CheckBox = nullptr;
    QString UnitText = QStringLiteral("[?]");
    // The row's tick box was last unticked: its edit stays disabled.
    bool DisabledByTick = false;
  };

  // Creates the controls the layout properties ask for, frees the others,
  // places them and applies the Axes state.
  void RebuildRows();
  void RowCheckToggled(int index, bool checked);
  TRow* RowOf(int axis);
  const TRow* RowOf(int axis) const;

  std::array<TRow, kMaxAxes> rows_;
  QLabel* captionLabel_ = nullptr;
  int axes_ = 4;
  int editWidth_ = 73;
  int editHeight_ = 21;
  int editDistance_ = 4;
  bool showEdits_ = true;
  bool showAxisLabels_ = false;
  int axisLabelWidth_ = 30;
  bool showUnitLabels_ = false;
  int unitLabelWidth_ = 36;
  bool showCheckBoxes_ = false;
  int checkBoxWidth_ = 24;
  bool showCaption_ = false;
  int captionHeight_ = 32;
  bool hideDisabledAxes_ = false;
  bool readOnly_ = false;
  QString caption_;
  std::function<void(TVKEdit*)> onEditExit_;
};

}  // namespace ortax
