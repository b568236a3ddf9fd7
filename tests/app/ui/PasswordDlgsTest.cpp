// The password dialogs against a real password store (cheapest hash
// limits): setting a first password, changing it with the old or the master
// password, mismatching entries, unreadable stored values, a store that
// cannot be saved, asking for a password, and unlocking the program editor.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sodium.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Passwords.h"
#include "app/ui/PasswordDlgs.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using TKind = TPasswordStore::TKind;

// The lowest libsodium password-hash limits keep each hash fast; stored values still start with
// "$argon2", as checked below.
const THashLimits kCheap{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
// Accepted as the old password when changing, and it also opens a stored value that cannot be
// read.
constexpr const char* kMaster = "tovrpk7zuneqa";

// One recorded box: the icon derived from its kind, and its text.
struct TShownMessage {
  QMessageBox::Icon Icon;
  QString Text;
};

// Runs `action` on the modal form once it is shown (inside its loop).
void WhenModal(std::function<void(TBForm*)> action) {
  // Polls every 5 ms, because the call that opens the dialog blocks in its modal loop while timer
  // events still run inside it.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    TBForm* form = TBForm::CurrentModalForm();
    // No modal form yet, or not yet visible: try again on the next tick.
    if (!form || !form->isVisible()) return;
    // Stopped and scheduled for deletion before the action runs, so a nested loop started by the
    // action cannot fire the action a second time.
    timer->stop();
    timer->deleteLater();
    action(form);
  });
  timer->start();
}

class PasswordDlgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No language file: the designed texts.
    TLanguage::CreateInstance(dir.file("Ortax"));
    // Records each box with its icon and answers false, so no box blocks a test.
    SetMessageBoxHook([this](QWidget*, TBoxKind kind, const QString&, const QString& text) {
      messages.push_back({IconOf(kind), text});
      return false;
    });
  }
  // The store is reset before the settings file, since it was built over it.
  void TearDown() override {
    SetMessageBoxHook({});
    store.reset();
    ini.reset();
    TLanguage::ResetInstance();
  }
  // A store over a settings file with these "Options" values.
  TPasswordStore& Open(const std::vector<std::pair<std::string, std::string>>& options = {},
                       const std::string& file = "Ortax6.ini") {
    // The old store goes first; the "Options" values are written before the new store is built, so
    // it sees them on construction.
    store.reset();
    ini = std::make_unique<TMyIniFile>(dir.file(file));
    for (const auto& [key, value] : options) ini->WriteString("Options", key, value);
    store = std::make_unique<TPasswordStore>(*ini, kCheap);
    return *store;
  }
  // A store with the settings password already set, for tests that change or ask for it.
  TPasswordStore& OpenWithConf(const std::string& password) {
    Open();
    EXPECT_TRUE(store->Set(TKind::Conf, password));
    return *store;
  }

  test::TempDir dir;
  std::unique_ptr<TMyIniFile> ini;
  std::unique_ptr<TPasswordStore> store;
  std::vector<TShownMessage> messages;
};

// With no password set, the dialog hides the old-password row, focuses the first new entry and
// stores a hash that a new store reads back from the file.
TEST_F(PasswordDlgsTest, FirstPasswordNeedsNoOldOneAndIsStoredHashed) {
  TPasswordStore& s = Open();
  bool oldRowShown = true;
  QString focused;
  QString caption;
  WhenModal([&](TBForm* form) {
    auto* dlg = qobject_cast<TSetPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    // Either the old-password field or its label being visible counts as the row shown.
    oldRowShown = dlg->OldPassword->isVisible() || dlg->lbl_OldPassword->isVisible();
    focused = dlg->focusWidget() ? dlg->focusWidget()->objectName() : QString();
    caption = dlg->lbl_Caption->text();
    EXPECT_FALSE(dlg->lbl_Problem->isVisible());
    dlg->NewPassword1->setText(QString::fromUtf8("Tür7"));
    dlg->NewPassword2->setText(QString::fromUtf8("Tür7"));
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);
  });
  EXPECT_TRUE(ChangePassword(nullptr, s, TKind::Conf));
  EXPECT_FALSE(oldRowShown);
  EXPECT_EQ(focused, QStringLiteral("NewPassword1"));
  EXPECT_EQ(caption, PasswordCaption(TKind::Conf));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(s.IsSet(TKind::Conf));
  EXPECT_TRUE(s.Verify(TKind::Conf, "Tür7"));
  // Differs only in the case of the first letter, and is refused.
  EXPECT_FALSE(s.Verify(TKind::Conf, "tür7"));
  EXPECT_FALSE(s.IsSet(TKind::Prog));
  // Stored as a hash under the old key, read back by a new store.
  TMyIniFile reread(dir.file("Ortax6.ini"));
  const std::string stored = reread.ReadString("Options", "PasswordConf", "");
  // rfind with start 0 tests for the prefix.
  EXPECT_EQ(stored.rfind("$argon2", 0), 0u) << stored;
  // A second store over a freshly read file verifies the password, so the hash is really in the
  // file and not only in memory.
  TPasswordStore again(reread, kCheap);
  EXPECT_TRUE(again.Verify(TKind::Conf, "Tür7"));
}

TEST_F(PasswordDlgsTest, ChangingNeedsTheOldOrTheMasterPassword) {
  struct TCase {
    const char* Old;
    bool Accepted;
  };
  // Empty, one letter off, wrong case, the right old password and the master password; only the
  // last two are accepted.
  const TCase cases[] = {{"", false}, {"abd", false}, {"ABC", false}, {"abc", true}, {kMaster, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Old);
    messages.clear();
    TPasswordStore& s = OpenWithConf("abc");
    TSetPasswordDlg dlg;
    dlg.Prepare(QStringLiteral("Einstellungen"), s, TKind::Conf);
    dlg.show();
    EXPECT_TRUE(dlg.OldPassword->isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.OldPassword);
    dlg.OldPassword->setText(QString::fromUtf8(c.Old));
    dlg.NewPassword1->setText(QStringLiteral("neu"));
    dlg.NewPassword2->setText(QStringLiteral("neu"));
    // btn_OKClick is called directly and reports acceptance; on refusal ModalResult stays mrNone,
    // so the dialog stays open.
    EXPECT_EQ(dlg.btn_OKClick(), c.Accepted);
    EXPECT_EQ(dlg.ModalResult(), c.Accepted ? TBForm::mrOk : TBForm::mrNone);
    EXPECT_EQ(s.Verify(TKind::Conf, "neu"), c.Accepted);
    EXPECT_EQ(s.Verify(TKind::Conf, "abc"), !c.Accepted);
    if (c.Accepted) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].Icon, QMessageBox::Warning);
      EXPECT_EQ(messages[0].Text, QString::fromUtf8("Passwort ist falsch!"));
    }
  }
}

TEST_F(PasswordDlgsTest, MismatchKeepsTheDialogOpenUntilCorrected) {
  TPasswordStore& s = Open();
  bool openAfterMismatch = false;
  WhenModal([&](TBForm* form) {
    auto* dlg = qobject_cast<TSetPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    dlg->NewPassword1->setText(QStringLiteral("prog1"));
    dlg->NewPassword2->setText(QStringLiteral("prog2"));
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);
    // After the mismatch the dialog is still the current modal form.
    openAfterMismatch = dlg->isVisible() && TBForm::CurrentModalForm() == dlg;
    dlg->NewPassword2->setText(QStringLiteral("prog1"));
    // Return in the second entry accepts the corrected pair.
    QTest::keyClick(dlg->NewPassword2, Qt::Key_Return);
  });
  EXPECT_TRUE(ChangePassword(nullptr, s, TKind::Prog));
  EXPECT_TRUE(openAfterMismatch);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].Text, QString::fromUtf8("Bitte die 2. Eingabe des Passworts überprüfen!"));
  EXPECT_TRUE(s.Verify(TKind::Prog, "prog1"));
  // Setting the program password leaves the settings password needing no entry.
  EXPECT_FALSE(s.NeedsEntry(TKind::Conf));
}

TEST_F(PasswordDlgsTest, TheFirstLoginPasswordIsChosenTwiceAndNeverEmpty) {
  TPasswordStore& s = Open();
  ASSERT_TRUE(s.LoginToChoose());
  bool oldRowShown = true;
  QString caption;
  std::vector<bool> openAfter;
  WhenModal([&](TBForm* form) {
    auto* dlg = qobject_cast<TSetPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    oldRowShown = dlg->OldPassword->isVisible();
    caption = dlg->lbl_Caption->text();
    // OK with nothing entered; it is refused and the dialog stays open.
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);  // nothing entered
    openAfter.push_back(dlg->isVisible());
    dlg->NewPassword1->setText(QStringLiteral("Halle 3"));
    dlg->NewPassword2->setText(QStringLiteral("Halle 4"));
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);
    openAfter.push_back(dlg->isVisible());
    dlg->NewPassword2->setText(QStringLiteral("Halle 3"));
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);
  });
  EXPECT_TRUE(ChooseLoginPassword(nullptr, s));
  EXPECT_FALSE(oldRowShown) << "there is no old login password to ask for";
  EXPECT_NE(caption.indexOf(QStringLiteral("Login-Passwort")), -1) << caption.toStdString();
  // Both refused attempts left the dialog open.
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Text, QString::fromUtf8("Bitte ein Passwort eingeben!"));
  EXPECT_EQ(messages[1].Text, QString::fromUtf8("Bitte die 2. Eingabe des Passworts überprüfen!"));
  EXPECT_FALSE(s.LoginToChoose());
  EXPECT_TRUE(s.VerifyLogin("Halle 3"));
  // The login password is stored hashed under a key of its own in the TConnectForm section.
  EXPECT_TRUE(TMyIniFile(dir.file("Ortax6.ini")).ReadString("TConnectForm", "LoginPassword", "").starts_with("$argon2"));

  // Cancelled, nothing is chosen.
  TPasswordStore& fresh = Open({}, "Other.ini");
  WhenModal([](TBForm* form) { QTest::keyClick(form, Qt::Key_Escape); });
  EXPECT_FALSE(ChooseLoginPassword(nullptr, fresh));
  EXPECT_TRUE(fresh.LoginToChoose());
}

TEST_F(PasswordDlgsTest, EmptyNewPasswordRemovesTheProtectionAndCancelKeepsIt) {
  TPasswordStore& s = OpenWithConf("abc");
  // Escape cancels: the call returns false and the password stays set.
  WhenModal([](TBForm* form) { QTest::keyClick(form, Qt::Key_Escape); });
  EXPECT_FALSE(ChangePassword(nullptr, s, TKind::Conf));
  EXPECT_TRUE(s.IsSet(TKind::Conf));

  // Only the right old password is given and both new entries stay empty; this is accepted and
  // removes the protection.
  WhenModal([](TBForm* form) {
    auto* dlg = qobject_cast<TSetPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    dlg->OldPassword->setText(QStringLiteral("abc"));
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);
  });
  EXPECT_TRUE(ChangePassword(nullptr, s, TKind::Conf));
  EXPECT_FALSE(s.NeedsEntry(TKind::Conf));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(CheckSettingsPassword(nullptr, s));
}

TEST_F(PasswordDlgsTest, UnreadableStoredValueIsOpenedOnlyByTheMasterPassword) {
  // A stored value that is not hex pairs and no hash, which the store marks as unreadable.
  TPasswordStore& s = Open({{"PasswordConf", "not hex pairs"}});
  ASSERT_TRUE(s.Unreadable(TKind::Conf));

  // Asking: the explanation is shown, an empty or other entry is refused.
  TEnterPasswordDlg ask;
  ask.Prepare(QStringLiteral("Einstellungen"), s, TKind::Conf);
  ask.show();
  EXPECT_TRUE(ask.lbl_Problem->isVisible());
  EXPECT_EQ(ask.lbl_Problem->text(), QString::fromStdString(s.Problem(TKind::Conf)));
  // Neither an empty entry nor the stored text itself opens the value.
  for (const char* entry : {"", "not hex pairs"}) {
    ask.PasswordEdit->setText(QString::fromUtf8(entry));
    EXPECT_FALSE(ask.btn_OKClick()) << entry;
  }
  ask.PasswordEdit->setText(QString::fromUtf8(kMaster));
  EXPECT_TRUE(ask.btn_OKClick());

  // Changing: the old row is shown and needs the master password.
  TSetPasswordDlg change;
  change.Prepare(QStringLiteral("Einstellungen"), s, TKind::Conf);
  change.show();
  EXPECT_TRUE(change.OldPassword->isVisible());
  EXPECT_TRUE(change.lbl_Problem->isVisible());
  change.NewPassword1->setText(QStringLiteral("frisch"));
  change.NewPassword2->setText(QStringLiteral("frisch"));
  // Refused while the old row is empty.
  EXPECT_FALSE(change.btn_OKClick());
  change.OldPassword->setText(QString::fromUtf8(kMaster));
  EXPECT_TRUE(change.btn_OKClick());
  EXPECT_FALSE(s.Unreadable(TKind::Conf));
  EXPECT_TRUE(s.Verify(TKind::Conf, "frisch"));
  // The single box comes from the refused change; the refused entries in the asking dialog showed
  // no box.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Text, QString::fromUtf8("Passwort ist falsch!"));
}

TEST_F(PasswordDlgsTest, PasswordThatCannotBeSavedIsReportedAndInForce) {
  // The settings file lies below a plain file: every save fails.
  test::WriteFileBytes(dir.file("blocker"), "x");
  TPasswordStore& s = Open({}, "blocker/Ortax6.ini");
  TSetPasswordDlg dlg;
  dlg.Prepare(QStringLiteral("Programme"), s, TKind::Prog);
  dlg.show();
  dlg.NewPassword1->setText(QStringLiteral("p"));
  dlg.NewPassword2->setText(QStringLiteral("p"));
  // Accepted even though saving fails: a warning is shown and the password is in force in memory.
  EXPECT_TRUE(dlg.btn_OKClick());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(messages[0].Text.contains(QString::fromUtf8("nicht gespeichert"))) << messages[0].Text.toStdString();
  EXPECT_TRUE(s.Verify(TKind::Prog, "p"));
}

TEST_F(PasswordDlgsTest, NoDialogWithoutAPassword) {
  TPasswordStore& s = Open();
  int shown = 0;
  QTimer watch;
  // Every 1 ms any visible modal form is cancelled and counted, so if a dialog did appear it could
  // not block the test.
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (TBForm* form = TBForm::CurrentModalForm(); form && form->isVisible()) {
      ++shown;
      form->SetModalResult(TBForm::mrCancel);
    }
  });
  watch.start();
  EXPECT_TRUE(CheckSettingsPassword(nullptr, s));
  EXPECT_TRUE(CheckProgramPassword(nullptr, s));
  EXPECT_TRUE(UnlockProgram(nullptr, s));
  // One more event pass, so a dialog still queued would be seen before the count is checked.
  QCoreApplication::processEvents();
  watch.stop();
  EXPECT_EQ(shown, 0);
}

TEST_F(PasswordDlgsTest, WrongEntryKeepsTheAskingDialogOpenWithoutMessage) {
  TPasswordStore& s = OpenWithConf("geheim");
  bool openAfterWrong = false;
  bool clearedOnShow = false;
  QString title;
  WhenModal([&](TBForm* form) {
    auto* dlg = qobject_cast<TEnterPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    title = dlg->windowTitle();
    clearedOnShow = dlg->PasswordEdit->text().isEmpty() && dlg->focusWidget() == dlg->PasswordEdit;
    EXPECT_EQ(dlg->PasswordEdit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dlg->PasswordEdit, QStringLiteral("Geheim"));
    QTest::mouseClick(dlg->btn_OK, Qt::LeftButton);
    openAfterWrong = dlg->isVisible();
    QTest::keyClicks(dlg->PasswordEdit, QStringLiteral("geheim"));  // replaces the selected entry
    QTest::keyClick(dlg->PasswordEdit, Qt::Key_Return);
  });
  // The first entry differs only in case and is refused without a box; the second is accepted.
  EXPECT_TRUE(CheckSettingsPassword(nullptr, s));
  EXPECT_TRUE(openAfterWrong);
  EXPECT_TRUE(clearedOnShow);
  EXPECT_EQ(title, PasswordCaption(TKind::Conf));
  EXPECT_TRUE(messages.empty());

  WhenModal([](TBForm* form) {
    auto* dlg = qobject_cast<TEnterPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    QTest::mouseClick(dlg->btn_Cancel, Qt::LeftButton);
  });
  // Cancel refuses access.
  EXPECT_FALSE(CheckSettingsPassword(nullptr, s));
}

TEST_F(PasswordDlgsTest, UnlockingTheProgramEditorTellsTheOutcome) {
  TPasswordStore& s = Open();
  ASSERT_TRUE(s.Set(TKind::Prog, "prog"));
  EXPECT_FALSE(s.NeedsEntry(TKind::Conf));

  QString title;
  WhenModal([&](TBForm* form) {
    auto* dlg = qobject_cast<TEnterPasswordDlg*>(form);
    ASSERT_NE(dlg, nullptr);
    title = dlg->windowTitle();
    dlg->PasswordEdit->setText(QStringLiteral("prog"));
    // Called directly inside the modal loop, with the right program password.
    dlg->btn_OKClick();
  });
  EXPECT_TRUE(UnlockProgram(nullptr, s));
  EXPECT_EQ(title, PasswordCaption(TKind::Prog));
  EXPECT_NE(PasswordCaption(TKind::Prog), PasswordCaption(TKind::Conf));

  // The dialog is cancelled without any entry.
  WhenModal([](TBForm* form) { form->SetModalResult(TBForm::mrCancel); });
  EXPECT_FALSE(UnlockProgram(nullptr, s));

  // Both outcomes are reported as information boxes: unlocked, then kept locked.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Icon, QMessageBox::Information);
  EXPECT_EQ(messages[1].Icon, QMessageBox::Information);
  EXPECT_EQ(messages[0].Text, QString::fromUtf8("Der Programm-Editor ist freigegeben."));
  EXPECT_EQ(messages[1].Text, QString::fromUtf8("Der Programm-Editor bleibt gesperrt."));
}

}  // namespace
}  // namespace ortax
