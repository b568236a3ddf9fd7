// Start-up of the main window: from creating it to its first shown state,
// and on to a connection with the controller emulator over a
// pseudo-terminal through the connect dialog with automatic connection
// (which shows its success for a second before it closes). Baseline in the same run: an empty top-level widget
// shown on the same platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "app/GD.h"
#include "app/ui/MainForm.h"
#include "link/VKComm.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/BForm.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace {

using namespace ortax;

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

struct Env {
  test::TempDir data;
  std::unique_ptr<TGD> gd;
  Env() {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=Bench"}, nullptr, platform::ProgramFolder());
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    TLanguage::Instance().SetLanguage("Deutsch", -1, false, false);
    gd->Settings->WriteInteger("TConnectForm", "Secure", 0);  // no login
  }
  ~Env() { TBForm::SetSettings(nullptr, ""); }
};

void BM_EmptyWindowShown(benchmark::State& state) {
  for (auto _ : state) {
    QWidget w;
    w.resize(945, 700);
    w.show();
    Pump();
    benchmark::DoNotOptimize(w.isVisible());
  }
}
BENCHMARK(BM_EmptyWindowShown)->Unit(benchmark::kMillisecond);

void BM_MainWindowShown(benchmark::State& state) {
  Env env;
  env.gd->Settings->WriteBool("Options", "AutoConnect", false);
  for (auto _ : state) {
    TMainForm form(*env.gd);
    form.ConnectAtShow = false;
    form.Translate();
    form.show();
    Pump();
    benchmark::DoNotOptimize(form.isVisible());
    state.PauseTiming();
    form.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond);

// Time: from showing the main window until the connect dialog has closed,
// which shows its success for the one second it is meant to; counter
// connected_ms: until the connection stood.
void BM_MainWindowConnectedToEmulator(benchmark::State& state) {
  double connected = 0;
  int runs = 0;
  Env env;
  test::EmuProcess emu({"--axes", "3"});
  env.gd->Settings->WriteString("Vantik", "ComName", emu.path());
  env.gd->Settings->WriteInteger("Vantik", "InterfaceType", 1);
  for (auto _ : state) {
    env.gd->Settings->WriteBool("Options", "AutoConnect", true);
    TMainForm form(*env.gd);
    form.Translate();
    form.show();
    QElapsedTimer t;
    t.start();
    // The connection is made inside the dialog's own event loop: a timer
    // notes when it stands, apart from when the dialog has closed.
    qint64 connectedAt = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (connectedAt < 0 && form.Api().IsConnected()) connectedAt = t.elapsed();
    });
    watch.start(1);
    while (!form.Api().IsConnected() && t.elapsed() < 20000) Pump();
    if (!form.Api().IsConnected()) {
      state.SkipWithError("no connection to the emulator");
      break;
    }
    connected += connectedAt >= 0 ? connectedAt : t.elapsed();
    ++runs;
    state.PauseTiming();
    form.close();
    state.ResumeTiming();
  }
  state.counters["connected_ms"] = runs > 0 ? connected / runs : 0;
}
BENCHMARK(BM_MainWindowConnectedToEmulator)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
