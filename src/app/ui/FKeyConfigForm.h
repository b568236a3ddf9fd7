// "Funktionstasten": the records of the ten function keys, one tab each.
// A tab offers the four kinds (velocities, macro of text commands, step
// widths of the key joystick, program file), the values of each and the
// caption of the key's button. Changing the tab stores the tab left and
// loads the new one; showing loads the current tab, OK stores it.
#pragma once

#include <array>
#include <functional>

#include "app/MainSettings.h"
#include "settings/ui/BForm.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace ortax {

class TVKVecEdit;
class TVantikGer;

class TFKeyConfigForm : public TBForm {
  Q_OBJECT

 public:
  using TKeys = std::array<TFKeySettings, 10>;

  // The API object (units) must outlive the form.
  explicit TFKeyConfigForm(TVantikGer& api, QWidget* parent = nullptr);

  // A copy of the records, and the velocity editor's four axis factors (a
  // factor of 0 counts as 1).
  void SetKeys(const TKeys& keys) { keys_ = keys; }
  const TKeys& Keys() const { return keys_; }
  void SetAxisFactors(const std::array<double, 4>& factors);

  // The tab shown (0..9) and the operator's choice of another.
  int CurrentTab() const { return tab_; }
  void SelectTab(int index);
  // Tab `index`'s record into the controls, and back.
  void LoadTab(int index);
  void StoreTab(int index);

  void FormShow();
  // OK: the current tab is stored and the form closes with mrOk.
  void btn_OKClick();
  // "Programm auswählen...": a file dialog (replaceable: AskProgramFile).
  void btn_SelectProgClick();
  // Asks for a program file; empty when cancelled.
  std::function<QString(const QString& current)> AskProgramFile;

  void Translate() override;

  QWidget* FKeyTab = nullptr;  // the row of tab buttons
  std::array<QToolButton*, 10> TabButtons{};
  QRadioButton* rbn_SetVel = nullptr;
  QRadioButton* rbn_KeyJSVec = nullptr;
  QRadioButton* rbn_Macro = nullptr;
  QRadioButton* rbn_Program = nullptr;
  TVKVecEdit* EditVel = nullptr;
  TVKVecEdit* EditKeyJSVec = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* lbl_Sample = nullptr;
  QLineEdit* edt_ProgFN = nullptr;
  QPushButton* btn_SelectProg = nullptr;
  QCheckBox* chk_FKeyName = nullptr;
  QLineEdit* edt_FKeyName = nullptr;
  QLabel* lbl_FKeyNameNote = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TVantikGer& api_;
  TKeys keys_ = TMainSettings::DefaultFKeys();
  std::array<double, 4> factors_{1, 1, 1, 1};
  QButtonGroup* tabGroup_ = nullptr;
  int tab_ = 0;
};

}  // namespace ortax
