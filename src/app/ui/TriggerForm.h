// "Trigger": the trigger output of one axis, which gives a pulse of a set
// length at every set distance of travel. The dialog edits a copy of the
// controller parameter block (axis, mode, distance, pulse length, on or
// off); OK writes the copy back, and closing in any way sends the trigger
// group to a connected controller. The mode packs the direction, the
// polarity and the start rule (modes 0..11); a controller mode outside
// that range is shown clamped and reported in the dialog.
#pragma once

#include <QString>

#include "models/ControlPars.h"
#include "settings/ui/BForm.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ortax {

class TVantikGer;
class TVKEdit;

class TTriggerForm : public TBForm {
  Q_OBJECT

 public:
  explicit TTriggerForm(TVantikGer& api, QWidget* parent = nullptr);

  // Loads the block and the controls (as on showing), shows the dialog
  // modally, applies what it gave. The modal result.
  int Execute();
  // On showing: the axis list by the axis count, the block, the controls.
  void LoadFromApi();
  // OK: the controls into the copy, the copy into the API object, mrOk.
  void btn_OKClick();
  // After closing (OK or not): the trigger group to a connected controller.
  void ApplyOnClose();
  // The unit label follows the chosen axis.
  void RefreshUnit();

  void Translate() override;

  // The mode the controls give.
  int32_t ChosenMode() const;
  const TControlPars& Pars() const { return pars_; }

  QComboBox* cbo_TriggerMode = nullptr;
  QComboBox* cbo_TriggerAchse = nullptr;
  QRadioButton* spb_TriggerHigh = nullptr;
  QRadioButton* spb_TriggerLow = nullptr;
  TVKEdit* edt_TrigDist = nullptr;
  QLabel* lbl_TriggerStreckeUnit = nullptr;
  TVKEdit* edt_TrigSignal = nullptr;
  QRadioButton* rbo_TrigStart = nullptr;
  QRadioButton* rbo_TrigHalf = nullptr;
  QRadioButton* spb_TrigOn = nullptr;
  QRadioButton* spb_TrigOff = nullptr;
  QLabel* lbl_TriggerNote = nullptr;  // a clamped controller mode, else hidden
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 private:
  void FillLists();
  QString FormText(int number, const char* designed) const;

  TVantikGer& api_;
  TControlPars pars_{};
};

}  // namespace ortax
