// The login "Login": a borderless box that asks for the password that
// protects the program. A wrong entry is told (text 1500) and the box asks
// again; "OK" with the right entry closes it with mrOk, "Cancel" with
// mrCancel.
#pragma once

#include <functional>
#include <string>

#include "settings/ui/BForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ortax {

class TPasswortForm : public TBForm {
  Q_OBJECT

 public:
  // Tells whether an entry is the password (compared exactly, case and all).
  using TVerify = std::function<bool(const std::string& entry)>;

  explicit TPasswortForm(TVerify verify, QWidget* parent = nullptr);
  ~TPasswortForm() override;

  void btn_OKClick();
  void btn_CancelClick();

  void Translate() override;

  QLabel* lbl_Text = nullptr;
  QLineEdit* edt_Password = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TVerify verify_;
};

}  // namespace ortax
