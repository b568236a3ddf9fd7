// Takes a picture of the main window, connected to a controller, in one
// language: for people to look at (documentation, reviews). Runs on any Qt
// platform; scripts/screenshots.sh runs it on a virtual X display.
//
//   ortax-screenshot --port DEVICE --language NAME --out FILE.png
//
// The settings live in the installation "Screenshot" of the data folder
// ($ORTAX_DATA_DIR when set).
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "app/GD.h"
#include "app/ui/MainForm.h"
#include "link/VKComm.h"
#include "link/ui/ApiWindows.h"
#include "link/ui/ProtU.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/BForm.h"

namespace {

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  std::string port, language = "Deutsch", out = "ortax.png", protOut;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port") port = argv[i + 1];
    else if (a == "--language") language = argv[i + 1];
    else if (a == "--out") out = argv[i + 1];
    else if (a == "--prot-out") protOut = argv[i + 1];
  }
  if (port.empty()) {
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
