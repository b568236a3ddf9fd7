// How often the position display follows a moving axis, next to how often
// the same link answers a plain position query. Both run against the
// controller emulator over one pseudo-terminal in the same run: the raw
// rate is the ceiling, the display rate shows what the polling thread, the
// hand-over to the main thread and the captions cost on top. The display
// polls as fast as it can here (interval 1 ms); the operator's setting is
// one update a second.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "app/GD.h"
#include "app/ui/AxisPanel.h"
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

struct Rig {
  test::TempDir data;
  std::unique_ptr<TGD> gd;
  std::unique_ptr<test::EmuProcess> emu;
  std::unique_ptr<TMainForm> form;
  bool ok = false;

  Rig() {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=Bench"}, nullptr, platform::ProgramFolder());
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    // A slow axis keeps moving for the whole measurement.
    emu = std::make_unique<test::EmuProcess>(std::vector<std::string>{"--axes", "3", "--speed", "0.5"});
    form = std::make_unique<TMainForm>(*gd);
    form->ConnectAtShow = false;
    form->show();
    TConnectPars p;
    form->Api().GetConnectPars(p);
    p.InterfaceType = kIfaceSerial;
    p.ComName = emu->path();
    ok = form->Api().Connect(p) == 0;
    if (!ok) return;
    form->RightPanel->SetConnected(true, false);
    TAxisVector target{1000, 0, 0, 0};
    form->Api().MoveAbs(target, false);
  }
  ~Rig() {
    form.reset();
    TBForm::SetSettings(nullptr, "");
  }
};

void BM_RawPositionQueries(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("no connection to the emulator");
    return;
  }
  TAxisVector pos{};
  for (auto _ : state) {
    if (rig.form->Api().GetPos(pos) != 0) {
      state.SkipWithError("position query failed");
      break;
    }
  }
  state.counters["per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawPositionQueries)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DisplayedPositionUpdates(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("no connection to the emulator");
    return;
  }
  TAxisPanel& panel = *rig.form->RightPanel;
  panel.SetPollInterval(1);
  panel.chk_PollPos->setChecked(true);
  panel.chk_PollPosClick();
  int64_t shown = 0;
  for (auto _ : state) {
    // One display update per iteration: events are handled until the
    // caption changed.
    const int before = panel.PositionsShown();
    QElapsedTimer t;
    t.start();
    while (panel.PositionsShown() == before && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    shown += panel.PositionsShown() - before;
  }
  panel.StopPolling();
  state.counters["per_s"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayedPositionUpdates)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
