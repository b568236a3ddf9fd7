// Takes a picture of the main window, connected to a controller, in one
// language: for people to look at (documentation, reviews). Runs on any Qt
// platform; scripts/screenshots.sh runs it on a virtual X display.
//
//   ortax-screenshot --port DEVICE --language NAME --out FILE.png
//   ortax-screenshot --scenario FOLDER (--port DEVICE | --tcp HOST:PORT)
//                    [--emu-pid PID]
//
// The scenario goes through the program as an operator would: connect
// through the connect dialog, move relative, stop a long move with Escape,
// calibrate, send "?ver" on the command line, and (with --emu-pid) pull the
// connection by ending the emulator. A picture is taken after each step.
//
// The settings live in the installation "Screenshot" of the data folder
// ($ORTAX_DATA_DIR when set).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <signal.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>

#include "app/GD.h"
#include "app/MainMessages.h"
#include "app/ui/AxisPanel.h"
#include "app/MainPages.h"
#include "app/ui/CommandsPage.h"
#include "app/ui/ConnectForm.h"
#include "app/ui/ExtrasPage.h"
#include "app/ui/ProgramPage.h"
#include "app/ui/MainForm.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "link/ui/ApiWindows.h"
#include "link/ui/ProtU.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/BForm.h"
#include "settings/ui/MessageBox.h"

namespace {

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool WaitUntil(const std::function<bool()>& cond, int ms) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Save(QWidget* w, const std::string& folder, const char* name) {
  const std::string file = folder + "/" + name;
  if (w->grab().save(QString::fromStdString(file))) std::printf("%s\n", file.c_str());
  else std::fprintf(stderr, "ortax-screenshot: cannot write %s\n", file.c_str());
}

int RunScenario(ortax::TMainForm& form, const std::string& folder, const std::string& port, const std::string& tcp,
                pid_t emuPid) {
  using namespace ortax;
  std::vector<std::string> notes;
  SetMessageBoxHook([&notes](QWidget*, TBoxKind, const QString&, const QString& text) {
    notes.push_back(text.toStdString());
    std::printf("message: %s\n", text.toStdString().c_str());
    return false;
  });
  // 1. The connect dialog, filled in as the operator would.
  QTimer::singleShot(300, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<TConnectForm*>(w);
      if (!dlg || !dlg->isVisible()) continue;
      if (!tcp.empty()) {
        dlg->InterfaceLS->setCurrentWidget(dlg->ts_EE);
        dlg->Edit_Host->setText(QString::fromStdString(tcp));
      } else {
        dlg->cbo_ComPort->setEditText(QString::fromStdString(port));
      }
      Save(dlg, folder, "01-connect-dialog.png");
      dlg->btn_ConnectClick();
    }
  });
  form.PostMsg(TMainForm::TMsg{WM_CONNECT, 0, {}, {}});
  if (!WaitUntil([&] { return form.Api().IsConnected() && form.isEnabled() && form.PageControl1->isEnabled(); },
                 20000)) {
    std::fprintf(stderr, "ortax-screenshot: the connect dialog did not connect\n");
    return 1;
  }
  WaitUntil([] { return false; }, 1500);
  Save(&form, folder, "02-connected.png");

  // 2. A relative move of X and Y.
  TCommandsPage& page = *form.CommandsPage;
  page.EditPos->SetVector(std::array<double, 4>{5.0, -2.5, 0.0, 0.0});
  page.cbPosZ->setChecked(false);
  page.btn_MoveRelClick();
  form.RefreshStatusAndPositions();
  Save(&form, folder, "03-moved-relative.png");

  // 3. A long absolute move, stopped with Escape.
  page.cbPosZ->setChecked(true);
  page.EditPos->SetVector(std::array<double, 4>{60.0, 0.0, 0.0, 0.0});
  TAxisVector far{60.0, 0.0, 0.0, 0.0};
  form.Api().MoveAbs(far, false);
  WaitUntil([] { return false; }, 800);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(form.PageControl1, &esc);
  WaitUntil([] { return false; }, 300);
  Save(&form, folder, "04-stopped-with-escape.png");

  // 4. Calibration against the limit switches, then the travel range.
  page.btn_CalibrateClick();
  Save(&form, folder, "05-calibrated.png");
  page.btn_RMeasureClick();
  Save(&form, folder, "06-range-measured.png");

  // 5. The command line.
  form.PageControl1->setCurrentIndex(5);
  form.PageZusaetze->cbo_CmdLine->setEditText(QStringLiteral("?ver"));
  form.PageZusaetze->btn_SendCmdClick();
  Save(&form, folder, "07-command-line.png");

  // 6. A program on the "Programm" page, while it runs and at its end.
  form.PageControl1->setCurrentIndex(pgProgramm);
  TProgramPage& program = *form.ProgramPage;
  program.SetLines({"Rem Bohrbild", "Loop 3", "\tMoveRel X 1.5", "\tDelay 300", "EndLoop", "MoveAbs X 0"});
  program.btn_ProgStartClick();
  WaitUntil([] { return false; }, 500);
  Save(&form, folder, "07a-program-running.png");
  if (!WaitUntil([&] { return !program.ProgRunning(); }, 20000)) {
    std::fprintf(stderr, "ortax-screenshot: the program did not end\n");
    return 1;
  }
  Save(&form, folder, "07b-program-ended.png");

  // 6. The connection pulled.
  if (emuPid > 0) {
    form.PageControl1->setCurrentIndex(0);
    ::kill(emuPid, SIGKILL);
    WaitUntil([] { return false; }, 300);
    form.RefreshStatusAndPositions();
    if (!WaitUntil([&] { return !form.Api().IsConnected(); }, 10000)) {
      std::fprintf(stderr, "ortax-screenshot: the lost connection was not noticed\n");
      return 1;
    }
    WaitUntil([] { return false; }, 300);
    Save(&form, folder, "08-connection-lost.png");
  }
  SetMessageBoxHook({});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  std::string port, language = "Deutsch", out = "ortax.png", protOut, scenario, tcp;
  pid_t emuPid = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port") port = argv[i + 1];
    else if (a == "--language") language = argv[i + 1];
    else if (a == "--out") out = argv[i + 1];
    else if (a == "--prot-out") protOut = argv[i + 1];
    else if (a == "--scenario") scenario = argv[i + 1];
    else if (a == "--tcp") tcp = argv[i + 1];
    else if (a == "--emu-pid") emuPid = static_cast<pid_t>(std::atoi(argv[i + 1]));
  }
  if (port.empty() && tcp.empty()) {
    std::fprintf(stderr, "usage: ortax-screenshot --port DEVICE [--language NAME] --out FILE.png [--prot-out FILE.png]\n");
    return 64;
  }
  ortax::platform::SetMainThreadPoster([&app](ortax::platform::MainThreadJob job) {
    QMetaObject::invokeMethod(&app, std::move(job), Qt::QueuedConnection);
  });
  ortax::TGD gd({"/kennung=Screenshot"}, {}, ortax::platform::ProgramFolder());
  if (!gd.Settings) return 1;
  gd.Settings->WriteString("Vantik", "ComName", port);
  gd.Settings->WriteInteger("Vantik", "InterfaceType", 1);
  // An Ethernet session before keeps its TCP port in this field.
  gd.Settings->WriteInteger("Vantik", "BaudRate", 9600);
  gd.Settings->WriteBool("Vantik", "ShowProt", !protOut.empty());
  gd.Settings->WriteBool("Options", "AutoConnect", true);
  gd.Settings->WriteBool("Options", "Demo", false);
  gd.Settings->WriteString("Common", "LanguageKey", language);
  gd.Settings->WriteInteger("TConnectForm", "Secure", 0);
  gd.Settings->UpdateFile();
  ortax::TBForm::SetSettings(gd.Settings.get(), gd.BaseName);
  ortax::TLanguage::CreateInstance(gd.ProgramDir + "Ortax");
  if (!ortax::TLanguage::Instance().SetLanguage(language, -1, false, false)) {
    std::fprintf(stderr, "ortax-screenshot: language %s not found\n", language.c_str());
    return 1;
  }
  int rc = 0;
  if (!scenario.empty()) {
    gd.Settings->WriteBool("Options", "AutoConnect", false);
    ortax::TMainForm form(gd);
    if (!form.CreateOk()) return 1;
    form.ConnectAtShow = false;
    form.UpdateTexts();
    form.resize(945, 800);
    form.show();
    rc = RunScenario(form, scenario, port, tcp, emuPid);
    form.close();
    ortax::platform::SetMainThreadPoster({});
    return rc;
  }
  {
    ortax::TMainForm form(gd);
    if (!form.CreateOk()) return 1;
    form.Translate();
    form.resize(945, 560);
    form.show();
    QElapsedTimer t;
    t.start();
    while (!form.Api().IsConnected() && t.elapsed() < 15000) Pump(50);
    if (!form.Api().IsConnected()) {
      std::fprintf(stderr, "ortax-screenshot: no connection to %s\n", port.c_str());
      rc = 1;
    } else {
      ortax::TAxisVector target{12.5, -3.25, 40.0, 0.0};
      form.Api().MoveAbs(target, true);
      form.RefreshStatusAndPositions();
      Pump(600);
    }
    if (!form.grab().save(QString::fromStdString(out))) rc = 1;
    if (!protOut.empty()) {
      Pump(600);
      form.ApiWindows().Prot()->grab().save(QString::fromStdString(protOut));
    }
    gd.Settings->WriteBool("Options", "AutoConnect", false);
  }
  ortax::platform::SetMainThreadPoster({});
  return rc;
}
