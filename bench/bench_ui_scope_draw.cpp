// The oscilloscope's redraw: geometry (grid, labels, clipping, reduction to
// what a pixel column shows) and painting of four traces of 512 and of
// 100,000 samples, next to a plain QPainter::drawPolyline of the same points
// on an image of the same size in the same run (the baseline: no grid, no
// labels, no clipping). The last benchmark lets the window roll against the
// controller emulator over TCP and counts records received and drawn.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <array>
#include <clocale>
#include <cmath>
#include <memory>
#include <vector>

#include "link/VKComm.h"
#include "models/VantikTypes.h"
#include "scope/Oszi.h"
#include "scope/PlotGeometry.h"
#include "scope/ui/PlotForm.h"
#include "scope/ui/PlotPainter.h"
#include "support/EmuProcess.h"

namespace {

using namespace ortax;

constexpr int kWidth = 1000;
constexpr int kHeight = 600;

struct Traces {
  std::array<std::vector<double>, 4> samples;
  TPlotInput in;
  explicit Traces(int n) {
    for (int c = 0; c < 4; ++c) {
      samples[c].resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        samples[c][static_cast<size_t>(i)] = 3.0 * std::sin(i * (0.01 + 0.003 * c)) + 0.3 * std::sin(i * 0.9);
    }
    in.Width = kWidth;
    in.Height = kHeight;
    in.FontHeight = QFontMetrics(QFont()).height();
    in.TimeDiv = n * 62.5 / 8.0;
    in.TimeUnit = 1;
    in.Header.Valid = true;
    in.Header.Prescale = 1;
    in.Header.Position = 1;
    for (int c = 0; c < 4; ++c) {
      in.Channels[c].Signal = c;
      in.Channels[c].ValDiv = 1.0;
      in.Channels[c].Color = scope::DefaultChanelColor(c);
      in.Channels[c].Samples = &samples[c];
      in.Header.Signal[c] = c;
    }
  }
};

void BM_ScopeRedraw(benchmark::State& state) {
  Traces t(static_cast<int>(state.range(0)));
  const QFont font;
  for (auto _ : state) {
    const TPlotScene scene = BuildPlotScene(t.in);
    QImage img = RenderPlotScene(scene, kWidth, kHeight, font);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_ScopeRedraw)->Arg(512)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same points (as the geometry places them, before clipping) drawn as
// they are: one polyline a channel.
void BM_PlainPolyline(benchmark::State& state) {
  Traces t(static_cast<int>(state.range(0)));
  const TPlotFrame f = PlotFrame(t.in);
  std::array<std::vector<QPoint>, 4> points;
  const double dx = 62.5 * f.PxPerUs, ppu = (f.B - f.T) / 8.0;
  for (int c = 0; c < 4; ++c)
    for (size_t i = 0; i < t.samples[c].size(); ++i)
      points[c].emplace_back(static_cast<int>(std::lround(i * dx)) + f.L,
                             f.ZeroY - static_cast<int>(std::lround(t.samples[c][i] * ppu)));
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&img);
    p.fillRect(img.rect(), PlotColor(t.in.BackColor));
    for (int c = 0; c < 4; ++c) {
      p.setPen(QPen(PlotColor(t.in.Channels[c].Color), 0));
      p.drawPolyline(points[c].data(), static_cast<int>(points[c].size()));
    }
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_PlainPolyline)->Arg(512)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Rolling against the emulator: one iteration is one record drawn; the
// counters give records received and drawn per second.
void BM_RollingFromEmulator(benchmark::State& state) {
  test::EmuProcess emu(test::EmuFrontEnd::Tcp, {"--axes", "2", "--identity", "PE"});
  TVantikControl api;
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceEthernet;
  p.ComName = "127.0.0.1:" + std::to_string(emu.port());
  p.BaudRate = 9600;
  if (api.Connect(p) != 0) {
    state.SkipWithError("no connection to the emulator");
    return;
  }
  auto form = std::make_unique<TPlotForm>(api, nullptr);
  form->ShowWarning = [](const QString&, const QString&) {};
  api.SetOsziCallback([f = form.get()](int32_t code, const std::string& text) { f->Feed().MessageReceived(code, text); });
  form->resize(1100, 760);
  form->show();
  form->SpinEdit_rolldelay->setValue(0);
  form->cbx_Rollen->setChecked(true);
  form->GetData_speedBtn->click();
  const uint64_t shown0 = form->RecordsShown(), received0 = form->RecordsReceived();
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    const uint64_t before = form->RecordsShown();
    QElapsedTimer t;
    t.start();
    while (form->RecordsShown() == before && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (form->RecordsShown() == before) {
      state.SkipWithError("no record within 10 s");
      break;
    }
  }
  const double seconds = std::max(1e-9, clock.elapsed() / 1000.0);
  state.counters["received_per_s"] = static_cast<double>(form->RecordsReceived() - received0) / seconds;
  state.counters["drawn_per_s"] = static_cast<double>(form->RecordsShown() - shown0) / seconds;
  form->close();
  api.SetOsziCallback({});
  form.reset();
  api.Disconnect();
}
BENCHMARK(BM_RollingFromEmulator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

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
