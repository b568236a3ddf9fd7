/*
 * Runs the borderless login box that checks an entered password through a callback given at
 * construction. OK or Return copies the entry and clears the edit before the callback runs, then
 * overwrites the copy. A right entry sets mrOk and closes the box; a wrong one shows a warning and
 * keeps it open. Cancel and Escape set mrCancel. The box also closes itself when it was not shown
 * modally. Each show clears the edit and gives it the focus.
 */
#include "app/ui/PasswortForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

#include "app/ui/ConnectForm.h"
#include "settings/Language.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Message numbers in the language file; Message falls back to the designed text when a number has
// no usable entry.
constexpr int kMsgWrongPassword = 1500;
constexpr int kMsgLoginText = 1501;

QString Message(int number, const char* designed) {
  const std::string text = TLanguage::Instance().GetMessage(number);
  if (text.empty() || text == "???") return QString::fromUtf8(designed);
  return QString::fromStdString(text);
}

// Overwrites the characters of a text before it is freed.
void Wipe(std::string& s) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead stores
  // before clear() runs.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

// The verify callback is moved in. An empty callback makes every entry wrong, because btn_OKClick
// tests verify_ before calling it.
TPasswortForm::TPasswortForm(TVerify verify, QWidget* parent)
    : TBForm(QStringLiteral("TPasswortForm"), parent, Qt::Dialog | Qt::FramelessWindowHint),
      verify_(std::move(verify)) {
  setObjectName(QStringLiteral("PasswortForm"));
  setWindowTitle(QStringLiteral("Login"));
  Position = poOwnerFormCenter;
  auto* layout = new QVBoxLayout(this);
  lbl_Text = new QLabel(this);
  lbl_Text->setObjectName(QStringLiteral("lbl_Text"));
  lbl_Text->setWordWrap(true);
  edt_Password = new QLineEdit(this);
  edt_Password->setObjectName(QStringLiteral("edt_Password"));
  edt_Password->setEchoMode(QLineEdit::Password);
  edt_Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  btn_OK = new QPushButton(QStringLiteral("OK"), this);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  // Makes OK the default button of the dialog.
  btn_OK->setDefault(true);
  SetTag(btn_OK, 1);
  btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  SetTag(btn_Cancel, 2);
  layout->addWidget(lbl_Text);
  layout->addWidget(edt_Password);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);
  layout->addLayout(buttons);
  connect(btn_OK, &QPushButton::clicked, this, &TPasswortForm::btn_OKClick);
  connect(edt_Password, &QLineEdit::returnPressed, this, &TPasswortForm::btn_OKClick);
  connect(btn_Cancel, &QPushButton::clicked, this, &TPasswortForm::btn_CancelClick);
  // Escape runs the same handler as Cancel, so the edit is cleared on both paths.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TPasswortForm::btn_CancelClick);
  // The label text is set before sizeHint is read, so the height fits the wrapped text at a width
  // of 360.
  Translate();
  resize(360, sizeHint().height());
}

TPasswortForm::~TPasswortForm() = default;

void TPasswortForm::Translate() {
  TBForm::Translate();
  lbl_Text->setText(Message(kMsgLoginText, "The Ortax is protected by a password. Enter the password:"));
}

void TPasswortForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  edt_Password->clear();
  edt_Password->setFocus();
}

void TPasswortForm::btn_OKClick() {
  std::string entry = edt_Password->text().toStdString();
  // The edit is cleared before verification, so the entry is not left in the edit while the
  // callback runs or the warning is open.
  edt_Password->clear();
  const bool right = verify_ && verify_(entry);
  Wipe(entry);
  if (right) {
    SetModalResult(mrOk);
    // When the box was shown without a modal loop, setting the result alone does not close it.
    if (!InModalLoop()) close();
    return;
  }
  // The warning box uses the window title as its caption.
  ShowMessageBox(this, TBoxKind::Warning, windowTitle(), Message(kMsgWrongPassword, "Das Passwort ist falsch!"));
  edt_Password->setFocus();
}

void TPasswortForm::btn_CancelClick() {
  edt_Password->clear();
  SetModalResult(mrCancel);
  if (!InModalLoop()) close();
}

}  // namespace ortax
