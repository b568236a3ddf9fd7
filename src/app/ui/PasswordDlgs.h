// The password dialogs of the main window: TSetPasswordDlg changes the
// settings or the program password, TEnterPasswordDlg asks for one before a
// guarded operation. Both work on the password store (app/Passwords.h):
// entries are verified against the stored hashes, never compared as text,
// and a new password is stored hashed.
//
// The free functions are what the main window calls: CheckSettingsPassword
// before every operation that changes the configuration, CheckProgramPassword
// and UnlockProgram for the program editor, ChangePassword from the menu
// "Passwörter". The connect dialog calls ChooseLoginPassword at the first
// login of an installation.
#pragma once

#include <QString>

#include <functional>

#include "app/Passwords.h"
#include "settings/ui/BForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ortax {

// Message numbers of the language file.
inline constexpr int kMsgSettingsPasswordCaption = 600;
inline constexpr int kMsgProgramPasswordCaption = 601;
inline constexpr int kMsgProgramStaysLocked = 602;
inline constexpr int kMsgProgramUnlocked = 603;
inline constexpr int kMsgChooseLoginCaption = 1502;


// The caption text of a password kind: message 600 (settings) or 601
// (program) of the language file, else the designed German text.
QString PasswordCaption(TPasswordStore::TKind kind);

// "Passwörter": changes the settings or the program password.
class TSetPasswordDlg : public TBForm {
  Q_OBJECT

 public:
  explicit TSetPasswordDlg(QWidget* parent = nullptr);

  // Which password the dialog changes, and the text of the top label. The
  // store must outlive the dialog's use.
  void Prepare(const QString& caption, TPasswordStore& store, TPasswordStore::TKind kind);

  // Showing: the old-password row is shown when something must be entered
  // (a password is set, or the stored value is unreadable and only the
  // master password opens it; the store's explanation is shown then), else
  // hidden; all edits are cleared and the first visible one gets the focus.
  void FormShow();
  // OK: the old password must open the store (current or master password),
  // then both new entries must be equal; otherwise a warning and the dialog
  // stays open. On success the new password (empty removes it) is stored
  // and the dialog closes with mrOk; a password that is in force but could
  // not be saved is reported first. Returns true when it closed.
  bool btn_OKClick();

  QLabel* lbl_Caption = nullptr;
  QLabel* lbl_Problem = nullptr;
  QLabel* lbl_OldPassword = nullptr;
  QLineEdit* OldPassword = nullptr;
  QLabel* lbl_NewPassword1 = nullptr;
  QLineEdit* NewPassword1 = nullptr;
  QLabel* lbl_NewPassword2 = nullptr;
  QLineEdit* NewPassword2 = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TPasswordStore* store_ = nullptr;
  TPasswordStore::TKind kind_ = TPasswordStore::TKind::Conf;
};

// "Paßwort-Dialog": asks for the settings or the program password.
class TEnterPasswordDlg : public TBForm {
  Q_OBJECT

 public:
  explicit TEnterPasswordDlg(QWidget* parent = nullptr);

  // The window caption and the password the entry is verified against. The
  // store must outlive the dialog's use.
  void Prepare(const QString& caption, TPasswordStore& store, TPasswordStore::TKind kind);

  // Showing: caption set, edit cleared and focused; the store's explanation
  // is shown when the stored value is unreadable.
  void FormShow();
  // OK: closes with mrOk when the entry opens the store; otherwise the
  // dialog stays open without a message, the entry selected for retyping.
  // Returns true when it closed.
  bool btn_OKClick();

  QLabel* lbl_Prompt = nullptr;
  QLabel* lbl_Problem = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString caption_;
  TPasswordStore* store_ = nullptr;
  TPasswordStore::TKind kind_ = TPasswordStore::TKind::Conf;
};

// Shows TEnterPasswordDlg modally with that caption; true when it was
// closed with OK (the entry opened the store).
bool EnterPassword(QWidget* parent, const QString& caption, TPasswordStore& store, TPasswordStore::TKind kind);

// True at once when no settings password is in force (and the stored value
// is readable); otherwise EnterPassword with caption message 600.
bool CheckSettingsPassword(QWidget* parent, TPasswordStore& store);
// The same for the program password with caption message 601.
bool CheckProgramPassword(QWidget* parent, TPasswordStore& store);

// A click into the locked program editor: CheckProgramPassword, then the
// information message 603 (unlocked) or 602 (stays locked). True when the
// editor is to be unlocked.
bool UnlockProgram(QWidget* parent, TPasswordStore& store);

// The first login of an installation (TPasswordStore::LoginToChoose): the
// operator chooses the login password in TSetPasswordDlg (entered twice, not
// empty, stored hashed; message 1502 says what it is for). True when one was
// chosen; false when the dialog was cancelled (no login password then).
bool ChooseLoginPassword(QWidget* parent, TPasswordStore& store);

// Menu "Passwörter": TSetPasswordDlg for the settings (kind Conf, caption
// message 600) or the program password (kind Prog, 601). True when a new
// password was taken; for the program password the caller then locks the
// editor when store.NeedsEntry(Prog).
bool ChangePassword(QWidget* parent, TPasswordStore& store, TPasswordStore::TKind kind);

}  // namespace ortax
