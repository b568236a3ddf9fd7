// "Joystick-Einstellungen": the key joystick's step widths with their
// direction reversals, one width for all axes, the number pad; the
// analogue joystick's presence, its position counting and, per axis, its
// direction reversal ("Richtungsumkehr"), whether it drives the axis
// ("Sperren" ticked = "Enabled" not "Nein") and its current reduction
// ("Stromreduzierung", stepper axes only).
//
// The main window hands the values in, shows the form modally and takes
// them back after OK; it writes the tree's values and sends them.
#pragma once

#include "app/AnalogJoystick.h"
#include "models/VantikTypes.h"
#include "settings/ui/BForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace ortax {

class TVKEdit;
class TVKVecEdit;
class TVantikGer;

class TJoystickConfigForm : public TBForm {
  Q_OBJECT

 public:
  struct TValues {
    TAxisVector KeyJSVec{1, 1, 1, 1};  // negative: reversed
    bool NumPadKeys = false;
    bool AllEqual = false;
    bool AnalogJSConnected = true;
    bool AnalogJSPosUpdate = true;
    TJoystickSettings Tree{};  // the axes' TJoystick nodes
  };

  // The API object (axis count, position units) must outlive the form.
  explicit TJoystickConfigForm(TVantikGer& api, QWidget* parent = nullptr);

  void SetValues(const TValues& values) { values_ = values; }
  // After OK: the values the operator chose.
  const TValues& Values() const { return values_; }

  // Showing: the editors get the API's axis count (four before any
  // controller reported one) and units, the values are shown, the first
  // step width gets the focus.
  void FormShow();
  // OK: a refused step width text is reported and the form stays open;
  // otherwise the all-equal rule once more, each width its absolute value
  // negated where "VZ-Umkehr" is ticked, the options and the per-axis
  // joystick settings taken; the form closes with mrOk. True when closed.
  bool btn_OKClick();
  // "gleiche Schrittweite für alle Achsen": ticked copies the first width
  // to every axis.
  void chk_KeyJSAllEqualClick();
  // Leaving a width while the tick is set copies it to every axis.
  void EditKeyJSVecEditExit(TVKEdit* edit);

  int AxisCount() const { return axisCount_; }

  QGroupBox* grp_KeyJS = nullptr;
  QLabel* lbl_KeyJSVec = nullptr;
  QLabel* lbl_KeyJSVZ = nullptr;
  TVKVecEdit* EditKeyJSVec = nullptr;
  TVKVecEdit* EditKeyJSVZ = nullptr;
  QCheckBox* chk_KeyJSAllEqual = nullptr;
  QCheckBox* chk_KeyJSNumPad = nullptr;
  QGroupBox* grp_AnalogJS = nullptr;
  QCheckBox* chk_AnalogJSConnected = nullptr;
  QCheckBox* chk_AnalogJSPosUpdate = nullptr;
  QLabel* lbl_AnJSVZ = nullptr;
  QLabel* lbl_AnJSLock = nullptr;
  QLabel* lbl_AnJSRedCurr = nullptr;
  TVKVecEdit* chk_AnJSVZ = nullptr;
  TVKVecEdit* chk_AnJSLock = nullptr;
  TVKVecEdit* chk_AnJSRedCurr = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CopyFirstWidth(double value);

  TVantikGer& api_;
  TValues values_;
  int axisCount_ = 4;
};

}  // namespace ortax
