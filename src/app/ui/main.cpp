// Program start: global data, translation, splash, the main window, the
// message loop.
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <clocale>
#include <memory>
#include <stdexcept>

#include "app/GD.h"
#include "app/ui/MainForm.h"
#include "app/ui/SplashForm.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/BForm.h"
#include "settings/ui/MessageBox.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ortax"));
  // Numbers in files, commands and settings are written with a point.
  std::setlocale(LC_NUMERIC, "C");
  // Work that other threads hand to the main thread runs in its event loop.
  ortax::platform::SetMainThreadPoster([&app](ortax::platform::MainThreadJob job) {
    QMetaObject::invokeMethod(&app, std::move(job), Qt::QueuedConnection);
  });

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // What the start finds wrong with the data folder and its files (a file
  // that is missing, one that cannot be read as settings and was put aside)
  // is told before the main window comes.
  auto warn = [](const std::string& caption, const std::string& text) {
    ortax::ShowMessageBox(nullptr, ortax::TBoxKind::Warning, QString::fromStdString(caption),
                          QString::fromStdString(text));
  };
  std::unique_ptr<ortax::TGD> gd;
  try {
    gd = std::make_unique<ortax::TGD>(args, warn, ortax::platform::ProgramFolder());
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Ortax"), QString::fromUtf8(e.what()));
    return 2;
  }
  if (gd->Settings) ortax::TBForm::SetSettings(gd->Settings.get(), gd->BaseName);

  ortax::TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
  const std::string languageKey =
      gd->Settings ? gd->Settings->ReadString("Common", "LanguageKey", "") : std::string();
  if (!languageKey.empty()) ortax::TLanguage::Instance().SetLanguage(languageKey, -1, false, false);

  auto splash = std::make_unique<ortax::TSplashForm>();
  if (!gd->Settings || gd->Settings->ReadBool("Options", "ShowSplash", true)) {
    splash->show();
    splash->repaint();
    QApplication::processEvents();
  }

  int result = 1;
  {
    auto form = std::make_unique<ortax::TMainForm>(*gd);
    if (form->CreateOk()) {
      form->UpdateTexts();
      form->show();
      splash->close();
      result = app.exec();
    }
  }
  splash.reset();
  ortax::platform::SetMainThreadPoster({});
  gd.reset();
  return result;
}
