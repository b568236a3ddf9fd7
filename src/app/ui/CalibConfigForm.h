// "Kalibrier-Einstellungen": the order of calibration, range measurement
// and auto-commutation, and the calibration offsets, range-measure offsets
// and calibration directions of the axes.
//
// Each of the three groups has four tick columns, one a sequence step: the
// axes ticked in column n form the axis mask of step n (bit a - 1 for axis
// a); the steps run one after another, the axes of one step together. The
// calibration and range-measure masks, offsets and directions live in the
// API object's calibration record (TCalibPars); the auto-commutation masks
// belong to the main window, which hands them in and takes them back.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

#include "models/ControlPars.h"
#include "settings/ui/BForm.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ortax {

class TVantikGer;
class TVKVecEdit;

class TCalibConfigForm : public TBForm {
  Q_OBJECT

 public:
  using TMasks = std::array<int32_t, 4>;

  // The API object must outlive the form.
  explicit TCalibConfigForm(TVantikGer& api, QWidget* parent = nullptr);

  // The auto-commutation masks (settings "AKStep1".."AKStep4"): set before
  // showing, read back after the form closed with mrOk.
  void SetAKSteps(const TMasks& masks) { akSteps_ = masks; }
  const TMasks& AKSteps() const { return akSteps_; }
  // The calibration and range-measure masks written to the API on OK (for
  // the settings "CalibStep1".., "RMStep1"..).
  TMasks CalibSteps() const;
  TMasks RMSteps() const;

  // Showing: every editor gets the API's axis count (four when no
  // controller has reported one yet); the record is read from the API; tick
  // box (step n, axis a) is ticked when a is within the axis count and bit
  // a - 1 of mask n is set; offsets with the axes' position units, and the
  // direction flags, from the record.
  void FormShow();
  // OK: a refused offset text is reported and the form stays open;
  // otherwise the masks are rebuilt from the columns (axes above the count
  // never ticked), the offsets and directions taken, the record written
  // with SetCalibPars, the auto-commutation masks kept for AKSteps(), and
  // the form closes with mrOk. Returns true when it closed.
  bool btn_OKClick();

  // The number of axes the form works with (after FormShow).
  int AxisCount() const { return axisCount_; }

  QLabel* lbl_Order = nullptr;
  QGroupBox* grp_Calib = nullptr;
  QGroupBox* grp_RMeasure = nullptr;
  QGroupBox* grp_AutoComm = nullptr;
  std::array<TVKVecEdit*, 4> Cal{};  // Cal1..Cal4
  std::array<TVKVecEdit*, 4> Rm{};   // Rm1..Rm4
  std::array<TVKVecEdit*, 4> AK{};   // AK1..AK4
  TVKVecEdit* CalOffsetEdit = nullptr;
  TVKVecEdit* RmOffsetEdit = nullptr;
  TVKVecEdit* CalDir1 = nullptr;
  QLabel* lbl_CalDir = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowMasks(const std::array<TVKVecEdit*, 4>& columns, const TMasks& masks);
  TMasks ReadMasks(const std::array<TVKVecEdit*, 4>& columns) const;
  bool CheckOffsets(TVKVecEdit* editor);
  // The value to store: the record's own value when the operator left the
  // row as shown (a stored value outside the edit's range is kept).
  static double OffsetOf(TVKVecEdit* editor, int axis, double stored, double shown);

  TVantikGer& api_;
  TMasks akSteps_{15, 0, 0, 0};
  // The record as read on showing (packed: fields are copied, never
  // referenced).
  TCalibPars pars_{};
  std::array<double, 4> calShown_{};
  std::array<double, 4> rmShown_{};
  int axisCount_ = 4;
};

}  // namespace ortax
