// The bug report form: its fields, Send refused for an incomplete report or
// without a mail server (nothing reaches the network), a send that times out
// while the form stays usable and cannot be closed, Save with the extension
// change and a failed save, and the mail settings behind the settings
// password with the password stored sealed.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/BugReport.h"
#include "app/GD.h"
#include "app/ui/BugReportForm.h"
#include "app/ui/MainForm.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

// A TCP port on the loopback that takes connections (the kernel completes
// them) and never says a word. Accepted() tells whether a client came.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on the loopback");
    port_ = ntohs(a.sin_port);
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~SilentListener() {
    for (int c : clients_) close(c);
    close(fd_);
  }
  int port() const { return port_; }
  bool Accepted() {
    const int c = accept(fd_, nullptr, nullptr);
    if (c >= 0) clients_.push_back(c);
    return !clients_.empty();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> clients_;
};

struct TShown {
  TBoxKind Kind;
  QString Text;
};

class BugReportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::CreateInstance(dir.file("Ortax"));
    SetMessageBoxHook([this](QWidget*, TBoxKind kind, const QString&, const QString& text) {
      shown.push_back({kind, text});
      return false;
    });
    ini = std::make_unique<TMyIniFile>(dir.file("Ortax6.ini"));
    form = std::make_unique<TBBugReportForm>(*ini, BugMailKeyFile(dir.path()));
    form->Now = [] { return std::chrono::system_clock::from_time_t(1797253195); };
    form->DateLocale = std::locale::classic();
  }
  void TearDown() override {
    form.reset();
    ini.reset();
    SetMessageBoxHook({});
    TLanguage::ResetInstance();
  }
  void FillIn() {
    form->edtMaschine->setText(QStringLiteral("Prober 3"));
    form->cmbSteuerung->setCurrentIndex(0);
    form->cmbBugart->setEditText(QStringLiteral("Typed kind"));
    form->cmbDringlichkeit->setCurrentIndex(1);
    form->edtOperatingSystem->setText(QStringLiteral("Debian 12"));
    form->edtReporter->setText(QStringLiteral("R. Tester"));
    form->memText->setPlainText(QStringLiteral("It crashed.\nTwice."));
  }
  void MailServer(int port, int timeout) {
    ini->WriteString(kBugReportSection, "Server", "127.0.0.1");
    ini->WriteInteger(kBugReportSection, "Port", port);
    ini->WriteInteger(kBugReportSection, "TimeoutSeconds", timeout);
    ini->WriteString(kBugReportSection, "Sender", "bugs@lab.example");
    ini->WriteString(kBugReportSection, "Recipient", "dev@lab.example");
  }

  test::TempDir dir;
  std::unique_ptr<TMyIniFile> ini;
  std::unique_ptr<TBBugReportForm> form;
  std::vector<TShown> shown;
};

TEST_F(BugReportFormTest, FieldsStartWithThePlaceholderAndTheChoices) {
  EXPECT_EQ(form->memText->toPlainText(), QString::fromUtf8(kBugReportPlaceholder));
  for (QComboBox* c : {form->cmbSteuerung, form->cmbBugart, form->cmbDringlichkeit}) {
    EXPECT_TRUE(c->isEditable()) << c->objectName().toStdString();
    EXPECT_EQ(c->currentText(), QString()) << c->objectName().toStdString();
  }
  EXPECT_EQ(form->cmbSteuerung->itemText(form->cmbSteuerung->count() - 1), QStringLiteral("others"));
  EXPECT_EQ(form->cmbBugart->count(), 10);
  EXPECT_EQ(form->cmbBugart->itemText(1), QStringLiteral("Unknown Error accured"));
  EXPECT_EQ(form->cmbDringlichkeit->count(), 3);
  EXPECT_EQ(form->btnSend->text(), QStringLiteral("Send"));
  EXPECT_EQ(form->btnSave->text(), QStringLiteral("Save"));
  EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Close"));
  FillIn();
  const TBugReportFields f = form->Fields();
  EXPECT_EQ(f.ProgramName, "Ortax");
  EXPECT_EQ(f.Steuerung, BugReportControllers()[0]);
  EXPECT_EQ(f.Bugart, "Typed kind");  // typed text counts as well as a choice
  EXPECT_EQ(f.Dringlichkeit, "Before next release");
  EXPECT_EQ(f.Text, "It crashed.\nTwice.");
}

TEST_F(BugReportFormTest, SendRefusesAnIncompleteReportOrAMissingServerAndSendsNothing) {
  SilentListener server;
  MailServer(server.port(), 1);
  form->show();
  // Every field filled but the description untouched.
  FillIn();
  form->memText->setPlainText(QString::fromUtf8(kBugReportPlaceholder));
  form->btnSend->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, QString::fromUtf8(kBugReportIncompleteText));
  EXPECT_FALSE(form->Sending());
  // An empty field further down.
  FillIn();
  form->edtReporter->clear();
  form->btnSend->click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].Text, QString::fromUtf8(kBugReportIncompleteText));
  EXPECT_EQ(form->focusWidget(), form->edtReporter);  // the first empty field
  EXPECT_FALSE(form->Sending());
  QApplication::processEvents();
  EXPECT_FALSE(server.Accepted());

  // Complete, but no mail server set up.
  ini->WriteString(kBugReportSection, "Server", "");
  FillIn();
  form->btnSend->click();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[2].Text.startsWith(QStringLiteral("No mail server is set up"))) << shown[2].Text.toStdString();
  EXPECT_FALSE(form->Sending());
  EXPECT_FALSE(server.Accepted());
  // The report stays as it was.
  EXPECT_EQ(form->memText->toPlainText(), QStringLiteral("It crashed.\nTwice."));
}

TEST_F(BugReportFormTest, SendRunsBehindTheFormWhichCannotBeClosedUntilTheServerTimesOut) {
  SilentListener server;
  MailServer(server.port(), 1);
  form->show();
  FillIn();
  bool finished = false, ok = true;
  QObject::connect(form.get(), &TBBugReportForm::sendFinished, [&](bool sent) {
    finished = true;
    ok = sent;
  });
  form->btnSend->click();
  ASSERT_TRUE(form->Sending());
  EXPECT_FALSE(form->btnSend->isEnabled());
  EXPECT_TRUE(form->barBusy->isVisible());
  // Close is refused with a message while the mail is on its way.
  form->btnCancel->click();
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  ASSERT_GE(shown.size(), 2u);
  EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("still being sent")));
  // The form keeps handling events meanwhile.
  form->edtMaschine->setText(QStringLiteral("edited while sending"));
  ASSERT_TRUE(test::WaitFor([&] { return finished; }, 30000));
  EXPECT_TRUE(server.Accepted());
  EXPECT_FALSE(ok);
  EXPECT_FALSE(form->Sending());
  EXPECT_TRUE(form->btnSend->isEnabled());
  EXPECT_FALSE(form->barBusy->isVisible());
  const QString failure = shown.back().Text;
  EXPECT_TRUE(failure.startsWith(QString::fromUtf8(kBugReportNotSentText))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("Timeout"))) << failure.toStdString();
  EXPECT_EQ(form->memText->toPlainText(), QStringLiteral("It crashed.\nTwice."));
  form->btnCancel->click();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(BugReportFormTest, SaveChangesTheExtensionToTxtAndNeedsNoFilledFields) {
  QString offered;
  form->AskSaveFile = [&](const QString& current) {
    offered = current;
    return QString::fromStdString(dir.file("report.log"));
  };
  form->btnSave->click();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("report.log")));
  EXPECT_EQ(form->SaveDialogFileName, QString::fromStdString(dir.file("report.txt")));
  const std::string saved = test::ReadFileBytes(dir.file("report.txt"));
  EXPECT_EQ(saved, BugReportFileText(form->ReportLines()));
  EXPECT_NE(saved.find("Maschine:      \t\t\r\n"), std::string::npos);
  EXPECT_NE(saved.find(std::string(kBugReportPlaceholder) + "\r\n"), std::string::npos);

  // The dialog offers the last name next time; a cancelled dialog saves
  // nothing; a folder that is not there gives an error and no file.
  form->AskSaveFile = [&](const QString& current) {
    offered = current;
    return QString();
  };
  form->btnSave->click();
  EXPECT_EQ(offered, QString::fromStdString(dir.file("report.txt")));
  EXPECT_TRUE(shown.empty());
  form->AskSaveFile = [&](const QString&) { return QString::fromStdString(dir.file("missing/report")); };
  form->btnSave->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Kind, TBoxKind::Error);
  EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("missing/report.txt"))) << shown[0].Text.toStdString();
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// Runs `action` on the modal form once it is shown (inside its loop).
void WhenModal(std::function<void(TBForm*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    TBForm* f = TBForm::CurrentModalForm();
    if (!f || !f->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(f);
  });
  timer->start();
}

TEST_F(BugReportFormTest, MailSettingsNeedTheSettingsPasswordAndStoreThePasswordSealed) {
  int asked = 0;
  form->CheckSettingsPassword = [&] {
    ++asked;
    return false;
  };
  form->btnMailSettings->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(TBForm::CurrentModalForm(), nullptr);

  const std::string password = "Mail-pw-51c0e";
  form->CheckSettingsPassword = [] { return true; };
  WhenModal([&](TBForm* f) {
    auto* dlg = qobject_cast<TBBugMailSettingsForm*>(f);
    ASSERT_NE(dlg, nullptr);
    // A line break in a mailbox is refused; the dialog stays.
    dlg->edtServer->setText(QStringLiteral("mail.lab.example"));
    dlg->edtSender->setText(QStringLiteral("bugs@lab.example\nRCPT TO:<x@y.z>"));
    dlg->btnOK->click();
    EXPECT_TRUE(dlg->isVisible());
    dlg->edtSender->setText(QStringLiteral("bugs@lab.example"));
    dlg->edtRecipient->setText(QStringLiteral("dev@lab.example"));
    dlg->spnPort->setValue(465);
    dlg->cmbTls->setCurrentIndex(1);
    dlg->edtPassword->setText(QString::fromStdString(password));
    dlg->btnOK->click();
  });
  form->btnMailSettings->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("control character"))) << shown[0].Text.toStdString();

  // Saved at once, the password sealed: no file of the data folder holds it.
  TMyIniFile reread(dir.file("Ortax6.ini"));
  const TBugMailSettings s = ReadBugMailSettings(reread, BugMailKeyFile(dir.path()));
  EXPECT_EQ(s.Server, "mail.lab.example");
  EXPECT_EQ(s.Port, 465);
  EXPECT_EQ(s.Tls, TMailTls::Implicit);
  EXPECT_EQ(s.Sender, "bugs@lab.example");
  EXPECT_EQ(s.Recipient, "dev@lab.example");
  EXPECT_EQ(s.Password, password);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(test::ReadFileBytes(entry.path().string()).find(password), std::string::npos) << entry.path();
    }
  }

  // Opened again with the password field left empty: the stored one stays.
  WhenModal([&](TBForm* f) {
    auto* dlg = qobject_cast<TBBugMailSettingsForm*>(f);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->edtPassword->text(), QString());
    dlg->edtServer->setText(QStringLiteral("mail2.lab.example"));
    dlg->btnOK->click();
  });
  form->btnMailSettings->click();
  const TBugMailSettings t = ReadBugMailSettings(*ini, BugMailKeyFile(dir.path()));
  EXPECT_EQ(t.Server, "mail2.lab.example");
  EXPECT_EQ(t.Password, password);
}

// "Hilfe / Bugs..." of the main window opens the form modally; its mail
// settings keep their key in the installation's data folder.
TEST(BugReportMenu, HelpMenuOpensTheFormWithItsKeyInTheDataFolder) {
  test::TempDir data;
  ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
  auto gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=T"}, nullptr, platform::ProgramFolder());
  TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
  TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
  gd->Settings->WriteInteger("TConnectForm", "Secure", 0);  // no login
  std::vector<QString> shown;
  SetMessageBoxHook([&](QWidget*, TBoxKind, const QString&, const QString& text) {
    shown.push_back(text);
    return false;
  });
  {
    TMainForm main(*gd);
    main.ConnectAtShow = false;
    main.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.mnu_Bugs->isEnabled());
    bool opened = false;
    WhenModal([&](TBForm* f) {
      auto* bug = qobject_cast<TBBugReportForm*>(f);
      ASSERT_NE(bug, nullptr);
      opened = true;
      EXPECT_EQ(bug->ProgramName, QStringLiteral("Ortax"));
      // No settings password is set: the mail settings open at once.
      WhenModal([&](TBForm* g) {
        auto* dlg = qobject_cast<TBBugMailSettingsForm*>(g);
        ASSERT_NE(dlg, nullptr);
        dlg->edtPassword->setText(QStringLiteral("pw-menu-test"));
        dlg->btnOK->click();
      });
      bug->btnMailSettings->click();
      bug->btnCancel->click();
    });
    main.mnu_Bugs->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shown.empty());
    struct stat st {};
    ASSERT_EQ(stat(BugMailKeyFile(gd->DataDir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    main.close();
  }
  SetMessageBoxHook(nullptr);
  TBForm::SetSettings(nullptr, "");
  TLanguage::ResetInstance();
  gd.reset();
  ::unsetenv("ORTAX_DATA_DIR");
}

}  // namespace
}  // namespace ortax
