// The connect dialog on the offscreen platform: connecting and disconnecting
// against the controller emulator over a pseudo-terminal and over TCP, a
// failed connection, the port list with ports that others hold, the
// parameter-transfer choice, the Ethernet page, the login and the automatic
// connection. The rules behind the dialog (the choice, the port list) are
// tested headless in tests/app.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <fcntl.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Passwords.h"
#include "app/ui/ConnectForm.h"
#include "app/ui/PasswordDlgs.h"
#include "app/ui/PasswortForm.h"
#include "link/VKComm.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

const THashLimits kCheap{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
const QString kNotConnected = QStringLiteral("Keine Verbindung zur Steuerung.");

using test::WaitFor;

// Runs `action` once a form of type T is the modal one (the dialogs are
// modal in their own event loops, so the test acts from a timer).
template <typename T>
void WhenModal(std::function<void(T&)> action, int triesLeft = 500) {
  QTimer::singleShot(20, [action = std::move(action), triesLeft] {
    if (auto* form = qobject_cast<T*>(TBForm::CurrentModalForm()); form && form->isVisible()) {
      action(*form);
    } else if (triesLeft > 0) {
      WhenModal<T>(action, triesLeft - 1);
    } else {
      TBForm* m = TBForm::CurrentModalForm();
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " but "
                    << (m ? m->metaObject()->className() : "none") << " visible " << (m && m->isVisible());
    }
  });
}

class ConnectFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = std::make_unique<TMyIniFile>(dir.file("Ortax6.ini"));
    ini->WriteInteger("TConnectForm", "Secure", 0);
    passwords = std::make_unique<TPasswordStore>(*ini, kCheap);
    SetMessageBoxHook([this](QWidget*, TBoxKind, const QString&, const QString& text) {
      boxes.push_back(text);
      return false;
    });
    api.SetProcessMessagesProc([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  }
  void TearDown() override {
    form.reset();
    SetMessageBoxHook(nullptr);
    api.SetProcessMessagesProc(nullptr);
    if (api.IsConnected()) api.Disconnect();
  }
  TConnectForm& Form() {
    if (!form) {
      form = std::make_unique<TConnectForm>(*ini, *passwords);
      form->Api = &api;
      form->SuccessPauseMs = 50;
    }
    return *form;
  }
  void Record(int32_t kind, const std::string& comName, int32_t baud = 115200) {
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = kind;
    p.ComName = comName;
    p.BaudRate = baud;
    api.SetConnectPars(p);
  }
  TConnectPars Pars() {
    TConnectPars p;
    api.GetConnectPars(p);
    return p;
  }
  // Shows the dialog modally; `whileShown` runs once it is up and must
  // end it (or let it end itself).
  int ShowAndRun(std::function<void(TConnectForm&)> whileShown) {
    if (whileShown) WhenModal<TConnectForm>(std::move(whileShown));
    return Form().ShowModal();
  }
  static bool EePageShown(TConnectForm& f) { return f.InterfaceLS->isTabVisible(f.InterfaceLS->indexOf(f.ts_EE)); }

  test::TempDir dir;
  std::unique_ptr<TMyIniFile> ini;
  std::unique_ptr<TPasswordStore> passwords;
  TVantikControl api;
  std::unique_ptr<TConnectForm> form;
  std::vector<QString> boxes;
};

// ---- the dialog against the emulator ------------------------------------------------

TEST_F(ConnectFormTest, ConnectsAndDisconnectsOverAPseudoTerminal) {
  test::EmuProcess emu({"--axes", "2"});
  Record(1, emu.path());
  ini->WriteInteger("Options", "SendPars", 2);
  const int result = ShowAndRun([&](TConnectForm& f) {
    // The stored direction is shown; the operator switches the transfer off.
    EXPECT_TRUE(f.Uebertragen_ChBox->isChecked());
    EXPECT_TRUE(f.rbn_ReadPars->isChecked());
    EXPECT_EQ(f.InterfaceLS->currentWidget(), f.ts_ComPort);
    EXPECT_EQ(f.cbo_ComPort->currentText().toStdString(), emu.path());
    f.Uebertragen_ChBox->setChecked(false);
    EXPECT_FALSE(f.rbn_ReadPars->isEnabled());
    f.btn_Connect->click();
  });
  EXPECT_EQ(result, TConnectForm::mrConnected);
  ASSERT_TRUE(api.IsConnected());
  EXPECT_TRUE(Form().ConnectDone);
  EXPECT_EQ(Pars().InterfaceType, kIfaceSerialHandshake);
  EXPECT_EQ(Pars().ComName, emu.path());
  EXPECT_EQ(Form().TransferMode, 0);
  EXPECT_EQ(ini->ReadInteger("Options", "SendPars", -1), 0);
  EXPECT_EQ(ini->ReadInteger("Options", "EProt", -1), 0);
  EXPECT_TRUE(boxes.empty());

  // Shown again while connected: the button disconnects, the dialog stays.
  bool disconnectTold = false;
  Form().OnDisconnect = [&] { disconnectTold = api.IsConnected(); };
  const int second = ShowAndRun([&](TConnectForm& f) {
    EXPECT_EQ(f.btn_Connect->text(), QStringLiteral("Trennen"));
    // The port of the connection is listed plainly.
    EXPECT_EQ(f.cbo_ComPort->currentText().toStdString(), emu.path());
    f.btn_Connect->click();
    EXPECT_FALSE(api.IsConnected());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.btn_Connect->text(), QStringLiteral("Verbinden"));
    f.btn_Abort->click();
  });
  EXPECT_EQ(second, TConnectForm::mrCancel);
  EXPECT_TRUE(disconnectTold);
}

TEST_F(ConnectFormTest, ConnectsToAnEthernetControllerByHostAndPort) {
  test::EmuProcess emu(test::EmuFrontEnd::Tcp, {"--axes", "3"});
  ini->WriteString("Interface", "Bahnsteuerung", "1");
  ini->WriteString("Interface", "host", "127.0.0.1:" + std::to_string(emu.port()));
  Record(kIfaceEthernet, "127.0.0.1", 0);
  const int result = ShowAndRun([](TConnectForm& f) {
    EXPECT_TRUE(EePageShown(f));
    EXPECT_EQ(f.InterfaceLS->currentWidget(), f.ts_EE);
    f.btn_Connect->click();
  });
  ASSERT_EQ(result, TConnectForm::mrConnected) << Form().StatusText().toStdString();
  const TConnectPars p = Pars();
  EXPECT_EQ(p.InterfaceType, kIfaceEthernet);
  EXPECT_EQ(p.ComName, "127.0.0.1:" + std::to_string(emu.port()));
  EXPECT_EQ(p.ControllerType, 9);
  EXPECT_EQ(ini->ReadString("Interface", "host", ""), "127.0.0.1:" + std::to_string(emu.port()));
  api.Disconnect();
}

TEST_F(ConnectFormTest, AFailedConnectionKeepsTheDialogOpenWithTheMessage) {
  Record(1, "COM40");
  const int result = ShowAndRun([&](TConnectForm& f) {
    // A stored COMn stays named as it is; the platform maps it when opening.
    EXPECT_EQ(f.cbo_ComPort->currentText(), QStringLiteral("COM40"));
    f.cbo_ComPort->setEditText(QStringLiteral("/dev/ortax-no-such-port"));
    f.btn_Connect->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.Busy);
    EXPECT_EQ(f.StatusText(), kNotConnected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kNotConnected);
    // A baud rate that is no number is refused before anything is tried.
    f.cbo_BaudRate->setEditText(QStringLiteral("fast"));
    f.btn_Connect->click();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_NE(f.StatusText(), kNotConnected);
    f.btn_Abort->click();
  });
  EXPECT_EQ(result, TConnectForm::mrCancel);
  EXPECT_FALSE(api.IsConnected());
  EXPECT_EQ(Pars().ComName, "/dev/ortax-no-such-port");
  EXPECT_FALSE(Form().ConnectDone);
}

TEST_F(ConnectFormTest, APortHeldByAnotherProgramIsMarkedAndChosenByItsPlainName) {
  test::EmuProcess emu({"--axes", "2"});
  const int held = ::open(emu.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
  Record(1, emu.path());
  const QString used = QString::fromStdString(emu.path() + " used!");
  ShowAndRun([&](TConnectForm& f) {
    const int index = f.cbo_ComPort->findText(used);
    ASSERT_GE(index, 0);
    EXPECT_EQ(f.cbo_ComPort->findText(QString::fromStdString(emu.path())), -1);
    f.cbo_ComPort->setCurrentIndex(index);
    f.btn_Connect->click();
    if (f.isVisible()) f.btn_Abort->click();  // refused as busy (not run as the super-user)
  });
  EXPECT_EQ(Pars().ComName, emu.path());
  ::close(held);
}

TEST_F(ConnectFormTest, ConnectsByItselfWhenStartedAutomatically) {
  test::EmuProcess emu({"--axes", "2"});
  Record(1, emu.path());
  Form().AutoStart = true;
  EXPECT_EQ(ShowAndRun(nullptr), TConnectForm::mrConnected);
  EXPECT_TRUE(api.IsConnected());
}

TEST_F(ConnectFormTest, WhileConnectingTheDialogCannotBeClosedOrStartedAgain) {
  test::EmuProcess emu({"--axes", "2"});
  ASSERT_TRUE(emu.ControlOk("delay 500"));
  Record(1, emu.path());
  int clicks = 0;
  bool busySeen = false;
  Form().OnConnectClick = [&] { ++clicks; };
  const int result = ShowAndRun([&](TConnectForm& f) {
    // The API runs the event loop while it waits for the controller.
    QTimer::singleShot(150, &f, [&] {
      busySeen = f.Busy;
      f.close();
      f.btn_Connect->click();
      EXPECT_TRUE(f.isVisible());
    });
    f.btn_Connect->click();
  });
  EXPECT_TRUE(busySeen);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(result, TConnectForm::mrConnected);
  EXPECT_TRUE(api.IsConnected());
}

TEST_F(ConnectFormTest, AbbrechenEndsAConnectionAttemptAtOnceAndTheDialogStays) {
  // A controller whose replies come 20 s late: without the abort the
  // attempt would run for many seconds.
  test::EmuProcess emu({"--axes", "2", "--delay", "20000"});
  Record(1, emu.path());
  bool enabledWhileBusy = false;
  const int result = ShowAndRun([&](TConnectForm& f) {
    QTimer::singleShot(300, &f, [&] {
      enabledWhileBusy = f.Busy && f.btn_Abort->isEnabled();
      f.btn_Abort->click();
    });
    f.btn_Connect->click();
    EXPECT_FALSE(f.Busy);
    EXPECT_TRUE(f.isVisible()) << "the dialog stays to connect again";
    f.btn_Abort->click();  // now it closes
  });
  EXPECT_TRUE(enabledWhileBusy);
  EXPECT_EQ(result, TConnectForm::mrCancel);
  EXPECT_FALSE(api.IsConnected());
}

// ---- pages ------------------------------------------------------------------------

TEST_F(ConnectFormTest, TheEthernetPageIsOfferedOnlyWithPathControl) {
  struct {
    const char* bahnsteuerung;
    int32_t kind;
    bool eeShown;
    bool eeSelected;
    bool epTicked;
  } const cases[] = {
      {"0", kIfaceEthernet, false, false, true},  // falls back to the extended protocol
      {"1", kIfaceEthernet, true, true, false},
      {"1", kIfacePPCard, true, false, true},
      {"0", kIfaceSerial, false, false, false},
  };
  for (const auto& c : cases) {
    form.reset();
    ini->WriteString("Interface", "Bahnsteuerung", c.bahnsteuerung);
    Record(c.kind, "127.0.0.1");
    TConnectForm& f = Form();
    f.show();
    EXPECT_EQ(EePageShown(f), c.eeShown) << c.bahnsteuerung << " " << c.kind;
    EXPECT_EQ(f.InterfaceLS->currentWidget() == f.ts_EE, c.eeSelected) << c.bahnsteuerung << " " << c.kind;
    EXPECT_EQ(f.CheckBox_EP->isChecked(), c.epTicked) << c.bahnsteuerung << " " << c.kind;
    EXPECT_FALSE(f.InterfaceLS->isTabVisible(f.InterfaceLS->indexOf(f.ts_ISA)));
    EXPECT_FALSE(f.InterfaceLS->isTabVisible(f.InterfaceLS->indexOf(f.ts_PCI)));
    f.close();
  }
}

TEST_F(ConnectFormTest, NewSerialDevicesAreListedWhileTheDialogIsShown) {
  const std::string sys = dir.file("sys");
  const std::string dev = dir.file("dev");
  std::filesystem::create_directories(sys);
  std::filesystem::create_directories(dev);
  Record(1, "");
  TConnectForm& f = Form();
  f.ScanRoots.SysClassTty = sys;
  f.ScanRoots.Dev = dev;
  f.ScanRoots.SerialById = dir.file("by-id");
  f.ScanRoots.LockDirs = {};
  f.show();
  EXPECT_EQ(f.cbo_ComPort->count(), 0);
  std::filesystem::create_directories(sys + "/ttyUSB3/device");
  test::WriteFileBytes(dev + "/ttyUSB3", "");
  const QString port = QString::fromStdString(dev + "/ttyUSB3");
  ASSERT_TRUE(WaitFor([&] { return f.cbo_ComPort->findText(port) >= 0; }, 5000));
  EXPECT_EQ(f.cbo_ComPort->currentText(), port);
  f.close();
}

// ---- login ------------------------------------------------------------------------

TEST_F(ConnectFormTest, TheLoginAsksAgainAfterAWrongEntryAndLetsTheRightOneIn) {
  ini->WriteInteger("TConnectForm", "Secure", 1);
  ASSERT_TRUE(passwords->Set(TPasswordStore::TKind::Login, "KMTQX47"));  // chosen at an earlier start
  Record(1, "");
  EXPECT_FALSE(Form().LoginDone);
  WhenModal<TPasswortForm>([&](TPasswortForm& login) {
    login.edt_Password->setText(QStringLiteral("kmtqx47"));  // case counts
    login.btn_OK->click();
    EXPECT_TRUE(login.isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(login.edt_Password->text(), QString());
    login.edt_Password->setText(QStringLiteral("KMTQX47"));
    login.btn_OK->click();
    EXPECT_FALSE(login.isVisible());
    WhenModal<TConnectForm>([](TConnectForm& f) { f.btn_Abort->click(); });
  });
  EXPECT_EQ(Form().ShowModal(), TConnectForm::mrCancel);
  EXPECT_TRUE(Form().LoginDone);
  // Not asked again while the program runs.
  EXPECT_EQ(ShowAndRun([](TConnectForm& f) { f.btn_Abort->click(); }), TConnectForm::mrCancel);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ConnectFormTest, CancellingTheLoginEndsTheDialogWithResult11) {
  ini->WriteInteger("TConnectForm", "Secure", 1);
  ASSERT_TRUE(passwords->Set(TPasswordStore::TKind::Login, "KMTQX47"));
  Record(1, "");
  WhenModal<TPasswortForm>([](TPasswortForm& login) { login.btn_Cancel->click(); });
  EXPECT_EQ(Form().ShowModal(), TConnectForm::mrLoginRefused);
  EXPECT_FALSE(Form().LoginDone);
}

TEST_F(ConnectFormTest, TheFirstLoginOfAnInstallationChoosesThePassword) {
  ini->WriteInteger("TConnectForm", "Secure", 1);
  ASSERT_TRUE(passwords->LoginToChoose());  // a new installation: no login password stored
  Record(1, "");
  // Cancelling the choice ends the program as a refused login does; the
  // next start offers the choice again.
  WhenModal<TSetPasswordDlg>([](TSetPasswordDlg& dlg) { dlg.btn_Cancel->click(); });
  EXPECT_EQ(Form().ShowModal(), TConnectForm::mrLoginRefused);
  EXPECT_TRUE(passwords->LoginToChoose());
  form.reset();

  WhenModal<TSetPasswordDlg>([&](TSetPasswordDlg& dlg) {
    EXPECT_FALSE(dlg.OldPassword->isVisible());
    dlg.NewPassword1->setText(QStringLiteral("Halle 3"));
    dlg.NewPassword2->setText(QStringLiteral("Halle 3"));
    dlg.btn_OK->click();
    WhenModal<TConnectForm>([](TConnectForm& f) { f.btn_Abort->click(); });
  });
  EXPECT_EQ(Form().ShowModal(), TConnectForm::mrCancel);
  EXPECT_TRUE(Form().LoginDone);
  EXPECT_TRUE(boxes.empty());
  // The next start asks for the password chosen.
  TPasswordStore next(*ini, kCheap);
  EXPECT_FALSE(next.LoginToChoose());
  EXPECT_TRUE(next.VerifyLogin("Halle 3"));
}

}  // namespace
}  // namespace ortax
