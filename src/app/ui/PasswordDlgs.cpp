/*
 * Builds the two password dialogs on the password store and the free functions that run them.
 * Prepare hands each dialog its caption, store and kind, and a show started by the application
 * runs FormShow. FormShow sets up the rows and clears the edits, so Prepare must come before
 * ShowModal. TSetPasswordDlg passes its three entries to CheckSetPassword and then to the store's
 * Set. TEnterPasswordDlg passes its single entry to the store's Verify. The free functions create
 * a dialog, prepare it, show it modally and turn an mrOk result into true; the Check functions
 * skip the dialog when the store needs no entry.
 */
#include "app/ui/PasswordDlgs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "settings/Language.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

using TKind = TPasswordStore::TKind;

// The caption of every warning and information box raised in this file.
const QString kMessageCaption = QStringLiteral("Ortax");

// A numbered message of the language file, or the designed German text.
QString Message(int number, const char* designed) {
  const std::string text = TLanguage::Instance().GetMessage(number);
  if (text.empty() || text == "???") return QString::fromUtf8(designed);
  return QString::fromStdString(text);
}

// The label is owned by parent. Its object name is read as Latin-1 and its text as UTF-8, so the
// umlauts in the designed texts come through.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int tag) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  SetTag(l, tag);
  return l;
}

// Every password edit masks its input and gets tag 0.
QLineEdit* NewPasswordEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setEchoMode(QLineEdit::Password);
  SetTag(e, 0);
  return e;
}

// Same pattern as NewLabel, for buttons.
QPushButton* NewButton(QWidget* parent, const char* name, const char* text, int tag) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  SetTag(b, tag);
  return b;
}

// Starts empty and hidden; ShowProblem alone decides later whether it is seen.
QLabel* NewProblemLabel(QWidget* parent) {
  QLabel* l = NewLabel(parent, "lbl_Problem", "", 0);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: #a00000;"));
  l->hide();
  return l;
}

// With a null store nothing counts as unreadable, so the label is cleared and hidden. Otherwise
// the store's Problem text is shown only while Unreadable(kind) holds.
void ShowProblem(QLabel* label, const TPasswordStore* store, TKind kind) {
  const bool unreadable = store && store->Unreadable(kind);
  label->setText(unreadable ? QString::fromStdString(store->Problem(kind)) : QString());
  label->setVisible(unreadable);
}

// The leading stretch pushes OK and Cancel to the right edge. The layout has no parent until the
// caller adds it.
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// Entries are taken as UTF-8; the edits are cleared once an entry was taken.
std::string EntryOf(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

// Only Prog selects the program caption; every other kind, Login included, gets the settings
// caption.
QString PasswordCaption(TKind kind) {
  return kind == TKind::Prog ? Message(kMsgProgramPasswordCaption, "Passwort für Programme")
                             : Message(kMsgSettingsPasswordCaption, "Passwort für Einstellungen");
}

// ---------------------------------------------------------------------------
// TSetPasswordDlg

TSetPasswordDlg::TSetPasswordDlg(QWidget* parent)
    : TBForm(QStringLiteral("TSetPasswordDlg"), parent, Qt::Dialog) {
  setObjectName(QStringLiteral("SetPasswordDlg"));
  setWindowTitle(QStringLiteral("Passwörter"));
  Position = poOwnerFormCenter;

  // The caption label wraps, so a long caption such as the first-login text breaks into several
  // lines.
  lbl_Caption = NewLabel(this, "lbl_Caption", "", 0);
  lbl_Caption->setWordWrap(true);
  QFont bold = lbl_Caption->font();
  bold.setBold(true);
  lbl_Caption->setFont(bold);
  lbl_Problem = NewProblemLabel(this);
  lbl_OldPassword = NewLabel(this, "lbl_OldPassword", "altes Passwort eingeben:", 100);
  OldPassword = NewPasswordEdit(this, "OldPassword");
  lbl_NewPassword1 = NewLabel(this, "lbl_NewPassword1", "Neues Passwort:", 101);
  NewPassword1 = NewPasswordEdit(this, "NewPassword1");
  lbl_NewPassword2 = NewLabel(this, "lbl_NewPassword2", "Bestätigung:", 102);
  NewPassword2 = NewPasswordEdit(this, "NewPassword2");
  btn_OK = NewButton(this, "btn_OK", "OK", 1);
  btn_Cancel = NewButton(this, "btn_Cancel", "Abbrechen", 2);
  lbl_OldPassword->setBuddy(OldPassword);
  lbl_NewPassword1->setBuddy(NewPassword1);
  lbl_NewPassword2->setBuddy(NewPassword2);

  // Labels go in column 0 and edits in column 1; the stretch on column 1 gives all spare width to
  // the edits.
  auto* grid = new QGridLayout;
  grid->addWidget(lbl_OldPassword, 0, 0);
  grid->addWidget(OldPassword, 0, 1);
  grid->addWidget(lbl_NewPassword1, 1, 0);
  grid->addWidget(NewPassword1, 1, 1);
  grid->addWidget(lbl_NewPassword2, 2, 0);
  grid->addWidget(NewPassword2, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* l = new QVBoxLayout(this);
  l->addWidget(lbl_Caption);
  l->addWidget(lbl_Problem);
  l->addLayout(grid);
  // Keeps the button row at the bottom when the dialog is made taller.
  l->addStretch(1);
  l->addLayout(ButtonRow(btn_OK, btn_Cancel));
  setMinimumWidth(360);

  // The bool returned by btn_OKClick is dropped here; the dialog's result comes from
  // SetModalResult.
  connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // Return in one edit moves the focus to the next edit, and Return in the confirmation edit acts
  // like OK.
  connect(OldPassword, &QLineEdit::returnPressed, NewPassword1, [this] { NewPassword1->setFocus(); });
  connect(NewPassword1, &QLineEdit::returnPressed, NewPassword2, [this] { NewPassword2->setFocus(); });
  connect(NewPassword2, &QLineEdit::returnPressed, this, [this] { btn_OKClick(); });
}

// Only the pointer to the store is kept, so the store must stay alive while the dialog is in use.
// FormShow and OK read store_ and kind_.
void TSetPasswordDlg::Prepare(const QString& caption, TPasswordStore& store, TKind kind) {
  lbl_Caption->setText(caption);
  store_ = &store;
  kind_ = kind;
}

void TSetPasswordDlg::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Only show events caused by the application run FormShow. A show from the window system, such
  // as a restore, leaves the entries as they are.
  if (!event->spontaneous()) FormShow();
}

void TSetPasswordDlg::keyPressEvent(QKeyEvent* event) {
  // Escape ends the dialog with mrCancel and is not passed on to TBForm.
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TBForm::keyPressEvent(event);
}

void TSetPasswordDlg::FormShow() {
  // With no store the old-password row stays hidden and the focus goes to the first new edit.
  const bool askOld = store_ && store_->NeedsEntry(kind_);
  lbl_OldPassword->setVisible(askOld);
  OldPassword->setVisible(askOld);
  ShowProblem(lbl_Problem, store_, kind_);
  OldPassword->clear();
  NewPassword1->clear();
  NewPassword2->clear();
  (askOld ? OldPassword : NewPassword1)->setFocus(Qt::OtherFocusReason);
}

// Order: check the entries, store the new password, then close. A failed check leaves the dialog
// open with the faulty edit selected.
bool TSetPasswordDlg::btn_OKClick() {
  // An unprepared dialog ignores OK.
  if (!store_) return false;
  // With no password in force the old entry is not looked at.
  const std::string oldEntry = EntryOf(OldPassword);
  const std::string new1 = EntryOf(NewPassword1);
  const std::string new2 = EntryOf(NewPassword2);
  // Every result other than Ok keeps the dialog open after a warning with that result's text.
  const TSetPasswordResult r = CheckSetPassword(*store_, kind_, oldEntry, new1, new2);
  if (r != TSetPasswordResult::Ok) {
    ShowMessageBox(this, TBoxKind::Warning, kMessageCaption, QString::fromUtf8(SetPasswordMessage(r)));
    // WrongOld sends the operator back to the old edit and Empty to the first new edit; every
    // other result goes to the confirmation edit.
    QLineEdit* retry = r == TSetPasswordResult::WrongOld ? OldPassword
                       : r == TSetPasswordResult::Empty  ? NewPassword1
                                                         : NewPassword2;
    // Selecting the text lets the next typing replace it whole.
    retry->selectAll();
    retry->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // When Set fails, the warning from LastError is shown. The dialog still closes with mrOk if the
  // new state is in force: for an empty new1, when NeedsEntry is now false; otherwise, when IsSet
  // holds and Verify accepts new1.
  if (!store_->Set(kind_, new1)) {
    // A hash that was made but not saved is in force for this run; a hash
    // that could not be made leaves the old password in force.
    const bool inForce =
        new1.empty() ? !store_->NeedsEntry(kind_) : store_->IsSet(kind_) && store_->Verify(kind_, new1);
    ShowMessageBox(this, TBoxKind::Warning, kMessageCaption, QString::fromStdString(store_->LastError()));
    // The old password is still in force, so the dialog stays open for another try.
    if (!inForce) return false;
  }
  // The entries are cleared so no typed password stays in the edits after the dialog closes.
  OldPassword->clear();
  NewPassword1->clear();
  NewPassword2->clear();
  SetModalResult(mrOk);
  return true;
}

// ---------------------------------------------------------------------------
// TEnterPasswordDlg

TEnterPasswordDlg::TEnterPasswordDlg(QWidget* parent)
    : TBForm(QStringLiteral("TEnterPasswordDlg"), parent, Qt::Dialog) {
  setObjectName(QStringLiteral("EnterPasswordDlg"));
  setWindowTitle(QStringLiteral("Paßwort-Dialog"));
  Position = poOwnerFormCenter;

  // The prompt sits above the edit, and the problem label below it.
  lbl_Prompt = NewLabel(this, "lbl_Prompt", "Bitte Passwort eingeben:", 100);
  lbl_Problem = NewProblemLabel(this);
  PasswordEdit = NewPasswordEdit(this, "PasswordEdit");
  lbl_Prompt->setBuddy(PasswordEdit);
  btn_OK = NewButton(this, "btn_OK", "OK", 1);
  btn_Cancel = NewButton(this, "btn_Cancel", "Abbrechen", 2);

  auto* l = new QVBoxLayout(this);
  l->addWidget(lbl_Prompt);
  l->addWidget(PasswordEdit);
  l->addWidget(lbl_Problem);
  l->addStretch(1);
  l->addLayout(ButtonRow(btn_OK, btn_Cancel));
  setMinimumWidth(300);

  connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // Return in the edit does the same as OK.
  connect(PasswordEdit, &QLineEdit::returnPressed, this, [this] { btn_OKClick(); });
}

// The caption is kept and applied as the window title in FormShow. The title set in the
// constructor is only seen before the first show.
void TEnterPasswordDlg::Prepare(const QString& caption, TPasswordStore& store, TKind kind) {
  caption_ = caption;
  store_ = &store;
  kind_ = kind;
}

void TEnterPasswordDlg::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TEnterPasswordDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TBForm::keyPressEvent(event);
}

void TEnterPasswordDlg::FormShow() {
  // The title is replaced on every show, so an empty caption gives an empty title.
  setWindowTitle(caption_);
  ShowProblem(lbl_Problem, store_, kind_);
  PasswordEdit->clear();
  PasswordEdit->setFocus(Qt::OtherFocusReason);
}

bool TEnterPasswordDlg::btn_OKClick() {
  if (!store_) return false;
  // A wrong entry gives no box. The text is selected so the operator can retype at once.
  if (!store_->Verify(kind_, EntryOf(PasswordEdit))) {
    PasswordEdit->selectAll();
    PasswordEdit->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // On success the entry is cleared before the dialog closes.
  PasswordEdit->clear();
  SetModalResult(mrOk);
  return true;
}

// ---------------------------------------------------------------------------
// What the main window calls

bool EnterPassword(QWidget* parent, const QString& caption, TPasswordStore& store, TKind kind) {
  // The dialog lives on the stack and is destroyed when this function returns.
  TEnterPasswordDlg dlg(parent);
  dlg.Prepare(caption, store, kind);
  // Cancel and Escape both give mrCancel, so only an accepted entry returns true.
  return dlg.ShowModal() == TBForm::mrOk;
}

bool CheckSettingsPassword(QWidget* parent, TPasswordStore& store) {
  // With nothing to enter, access is granted without a dialog.
  if (!store.NeedsEntry(TKind::Conf)) return true;
  return EnterPassword(parent, PasswordCaption(TKind::Conf), store, TKind::Conf);
}

bool CheckProgramPassword(QWidget* parent, TPasswordStore& store) {
  if (!store.NeedsEntry(TKind::Prog)) return true;
  return EnterPassword(parent, PasswordCaption(TKind::Prog), store, TKind::Prog);
}

bool UnlockProgram(QWidget* parent, TPasswordStore& store) {
  // The information box appears in both cases, even when no password was needed and the editor
  // unlocks at once.
  const bool unlocked = CheckProgramPassword(parent, store);
  const QString text = unlocked ? Message(kMsgProgramUnlocked, "Der Programm-Editor ist freigegeben.")
                                : Message(kMsgProgramStaysLocked, "Der Programm-Editor bleibt gesperrt.");
  ShowMessageBox(parent, TBoxKind::Information, kMessageCaption, text);
  return unlocked;
}

bool ChooseLoginPassword(QWidget* parent, TPasswordStore& store) {
  // On the heap and watched: the parent may go while the dialog waits.
  QPointer<TSetPasswordDlg> dlg = new TSetPasswordDlg(parent);
  dlg->Prepare(Message(kMsgChooseLoginCaption,
                       "Erster Start: Bitte das Login-Passwort festlegen. Es wird von nun an bei jedem Start "
                       "abgefragt, bevor verbunden wird."),
               store, TKind::Login);
  // Replaces the default title only after construction; FormShow of this dialog does not reset the
  // title.
  dlg->setWindowTitle(QStringLiteral("Login"));
  const bool chosen = dlg->ShowModal() == TBForm::mrOk;
  // Deletes the dialog only if it still exists, so a dialog already deleted with its parent is not
  // freed twice.
  if (dlg) delete dlg.data();
  return chosen;
}

bool ChangePassword(QWidget* parent, TPasswordStore& store, TKind kind) {
  // The same modal pattern as EnterPassword, with the set-password dialog.
  TSetPasswordDlg dlg(parent);
  dlg.Prepare(PasswordCaption(kind), store, kind);
  return dlg.ShowModal() == TBForm::mrOk;
}

}  // namespace ortax
