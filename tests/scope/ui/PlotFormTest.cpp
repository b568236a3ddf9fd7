// The oscilloscope window on the offscreen platform: what the picture shows
// (pixel probes of traces, cursors, trigger markers, XY points), the rules
// of its controls (cursors wait for the first request, dragging an offset
// ends autoscale, a drawing asked for while one runs ends rolling), export,
// and records from the emulator over TCP and card, drawn end to end.
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "link/VKComm.h"
#include "models/VantikTypes.h"
#include "scope/Oszi.h"
#include "scope/ui/PlotForm.h"
#include "scope/ui/PlotPainter.h"
#include "settings/MyIniFile.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

using test::EmuFrontEnd;
using test::EmuProcess;
using test::WaitFor;

// Header: 512 samples, 4 channels, 62.5 µs, prescale 1, trigger position 1,
// mode 0, channel 0, level 0; channels carry signals 0..3 with scale 1.
std::string Header(int32_t position = 1) {
  return "512\t4\t62.5\t1\t" + std::to_string(position) + "\t0\t0\t0\t0;X;1;Pos [um]\t1" +
         ";X;1;Vel [um/s]\t2;X;1;A [mA]\t3;X;1;B [mA]";
}

// `rows` rows whose channel values come from the function.
std::string Block(int rows, const std::function<std::array<double, 4>(int)>& f) {
  std::string b;
  for (int i = 0; i < rows; ++i) {
    const auto v = f(i);
    for (int c = 0; c < 4; ++c) b += std::to_string(v[c]) + (c < 3 ? "\t" : "\r\n");
  }
  return b;
}

QRgb Rgb(uint32_t bgr) { return PlotColor(bgr).rgb() | 0xFF000000u; }

class PlotFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = std::make_unique<TMyIniFile>((std::filesystem::path(dir.path()) / "scope.ini").string());
    form = std::make_unique<TPlotForm>(api, ini.get());
    form->ShowWarning = [this](const QString&, const QString& text) { warnings.push_back(text.toStdString()); };
    form->resize(1100, 760);
  }
  void TearDown() override {
    form.reset();
    api.Disconnect();
  }
  // Shows the window without a controller and lets records in as if it had
  // been shown with one.
  scope::TOszi& ShowOffline() {
    form->show();
    EXPECT_TRUE(WaitFor([&] { return form->Oszi() != nullptr; }));
    scope::TOszi& o = *form->Oszi();
    o.Online = true;
    form->Feed().SetOnline(true);
    return o;
  }
  // A record through the feed, as the transport's thread hands it over.
  void Deliver(const std::string& header, const std::string& block) {
    const uint64_t before = form->RecordsReceived();
    std::thread t([&] {
      form->Feed().MessageReceived(scope::kScopeMsgLine, header);
      form->Feed().MessageReceived(scope::kScopeMsgBlock, block);
    });
    t.join();
    ASSERT_TRUE(WaitFor([&] { return form->RecordsReceived() > before; }));
  }
  QImage Picture() { return form->Oszilloskop->Image(); }

  test::TempDir dir;
  TVantikControl api;
  std::unique_ptr<TMyIniFile> ini;
  std::unique_ptr<TPlotForm> form;
  std::vector<std::string> warnings;
};

TEST_F(PlotFormTest, TracesCursorsAndTriggerMarkersLandOnTheirPixels) {
  scope::TOszi& o = ShowOffline();
  o.TimeDiv = 4000.0;  // 8 divisions hold the 512 samples at 62.5 µs
  o.RecomputePrescale();
  o.UpdateTimeUnit();
  ASSERT_EQ(o.Prescale, 1);
  for (auto& c : o.Channels) {
    c.ValDiv = 1.0;
    c.Offset = 0.0;
  }
  o.Channels[1].Checked = false;
  o.Trigger.Position = 256;
  // Channel 0 holds 2 units (two divisions up); channel 2 steps from -1 to 1
  // at the middle sample.
  // Recorded with the same trigger position: no shift.
  Deliver(Header(256), Block(512, [](int i) { return std::array<double, 4>{2.0, 0.0, i < 256 ? -1.0 : 1.0, -3.0}; }));
  ASSERT_EQ(form->RecordsShown(), 1u);
  ASSERT_EQ(form->Scene().Traces.size(), 3u) << form->edt_Ready->text().toStdString();
  const TPlotFrame f = form->Scene().Frame;
  const QImage img = Picture();
  const int twoUp = f.ZeroY - static_cast<int>(std::lround(2 * f.DivHeight));
  const int oneDown = f.ZeroY + static_cast<int>(std::lround(f.DivHeight));
  const int oneUp = f.ZeroY - static_cast<int>(std::lround(f.DivHeight));
  const QRgb green = Rgb(o.Channels[0].Color), ch2 = Rgb(o.Channels[2].Color);
  for (int x : {f.L + 30, (f.L + f.R) / 2, f.R - 30}) {
    EXPECT_EQ(img.pixel(x, twoUp), green) << x;
    EXPECT_NE(img.pixel(x, twoUp - 3), green) << x;
  }
  EXPECT_EQ(img.pixel(f.L + 30, oneDown), ch2);
  EXPECT_EQ(img.pixel(f.R - 30, oneUp), ch2);
  // Channel 1 is unticked: nothing of its colour on its level (0).
  EXPECT_NE(img.pixel(f.L + 30, f.ZeroY), Rgb(o.Channels[1].Color));

  // The trigger position marker sits above the frame at the position's x
  // (256 samples = half the width).
  const int px = f.L + static_cast<int>(std::lround(256 * 62.5 * f.PxPerUs));
  EXPECT_EQ(form->Scene().PositionX, px);
  // Channel 2's step crosses the zero line next to the trigger point.
  EXPECT_TRUE(img.pixel(px, f.ZeroY) == ch2 || img.pixel(px - 1, f.ZeroY) == ch2);
  EXPECT_EQ(img.pixel(px, f.T - 3), Rgb(o.Trigger.Color));
  // The level marker of trigger channel 0 (level 0) left of the frame.
  EXPECT_EQ(img.pixel(f.L - 3, f.ZeroY), Rgb(o.Trigger.Color));

  // A cursor after the first request: its line at its x, its value read out.
  o.Requested = true;
  form->cbx_Cursor1Active->setChecked(true);
  const int cx = static_cast<int>(std::lround(o.Cursor1.X));
  const QImage withCursor = Picture();
  EXPECT_EQ(withCursor.pixel(cx, f.B - 5), Rgb(o.Cursor1.Color));
  EXPECT_EQ(form->edt_Cursor1ValueCh[0]->text(), "2");
  EXPECT_EQ(form->edt_Cursor1ValueCh[1]->text(), "");  // unticked channel
  form->cbx_Cursor2Active->setChecked(true);
  o.Cursor1.PlaceAt(f.L + (f.R - f.L) / 4);
  o.Cursor2.PlaceAt(f.L + (f.R - f.L) * 3 / 4);
  form->Redraw();
  EXPECT_EQ(form->edt_Cursor1ValueCh[2]->text(), "-1");
  EXPECT_EQ(form->edt_Cursor2ValueCh[2]->text(), "1");
  EXPECT_EQ(form->edt_DiffCh[2]->text(), "2");  // cursor 2 (right, 1) minus cursor 1 (left, -1)
}

TEST_F(PlotFormTest, XYDisplayPlotsPointsInTheTriggerColour) {
  scope::TOszi& o = ShowOffline();
  o.TimeDivNum = 10;
  o.PowerDivNum = 8;
  for (auto& c : o.Channels) c.ValDiv = 1.0;
  o.XChanel = 0;
  o.YChanel = 1;
  form->XY_CheckBox->setChecked(true);
  EXPECT_EQ(form->Y_ComboBox->currentIndex(), 1);
  EXPECT_TRUE(form->XY_Panel->isVisible());
  Deliver(Header(), Block(4, [](int i) { return std::array<double, 4>{static_cast<double>(i), -i * 0.5, 0, 0}; }));
  const TPlotScene& s = form->Scene();
  ASSERT_EQ(s.XYPoints.size(), 4u);
  const QImage img = Picture();
  const int w = s.Frame.R - s.Frame.L, h = s.Frame.B - s.Frame.T;
  // Both axes scale by the 8 divisions: one unit is w / 8 and h / 8.
  const int cx = static_cast<int>(std::lround(w / 2.0)) + s.Frame.L;
  const QPoint third(cx + static_cast<int>(std::lround(2 * w / 8.0)), s.Frame.ZeroY + static_cast<int>(std::lround(1 * h / 8.0)));
  EXPECT_EQ(s.XYPoints[2], (TPlotPoint{third.x(), third.y()}));
  EXPECT_EQ(img.pixel(third), Rgb(o.Trigger.Color));
  EXPECT_FALSE(s.HasPositionMarker);
}

TEST_F(PlotFormTest, CursorsWaitForTheFirstRequest) {
  ShowOffline();
  form->cbx_Cursor1Active->click();
  EXPECT_FALSE(form->cbx_Cursor1Active->isChecked());
  EXPECT_FALSE(form->Oszi()->Cursor1.Active);
  // Pressing the request button without a controller still counts as the
  // first request; the button comes up again and says why.
  form->GetData_speedBtn->click();
  EXPECT_FALSE(form->GetData_speedBtn->isChecked());
  EXPECT_TRUE(form->edt_Ready->isVisible());
  form->cbx_Cursor1Active->click();
  EXPECT_TRUE(form->cbx_Cursor1Active->isChecked());
  EXPECT_TRUE(form->Oszi()->Cursor1.Active);
}

TEST_F(PlotFormTest, DraggingAnOffsetSwitchesAutoscaleOff) {
  scope::TOszi& o = ShowOffline();
  form->cbx_TrAutoscale->setChecked(true);
  EXPECT_FALSE(form->edt_ChOffs[0]->isEnabled());
  Deliver(Header(), Block(16, [](int i) { return std::array<double, 4>{double(i), double(-i), 1.0, 2.0}; }));
  ASSERT_TRUE(o.Autoscale);
  const TPlotMarker& m = form->Scene().ChannelMarkers[0];
  ASSERT_FALSE(m.Polygon.empty());
  const QPoint grab((m.HitArea.Left + m.HitArea.Right) / 2, (m.HitArea.Top + m.HitArea.Bottom) / 2);
  const double before = o.Channels[0].Offset;
  QTest::mousePress(form->Oszilloskop, Qt::LeftButton, Qt::NoModifier, grab);
  QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(0, -20)), form->Oszilloskop->mapToGlobal(QPointF(grab + QPoint(0, -20))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Oszilloskop, &move);
  QTest::mouseRelease(form->Oszilloskop, Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, -20));
  EXPECT_FALSE(o.Autoscale);
  EXPECT_FALSE(form->cbx_TrAutoscale->isChecked());
  EXPECT_TRUE(form->edt_ChOffs[0]->isEnabled());
  EXPECT_NEAR(o.Channels[0].Offset, before + 20 / o.Channels[0].PixelsPerUnit, 1e-9);
}

TEST_F(PlotFormTest, ADrawingAskedForWhileOneRunsEndsRolling) {
  scope::TOszi& o = ShowOffline();
  form->cbx_Rollen->setChecked(true);
  ASSERT_TRUE(o.RollMode);
  o.Busy = true;  // a drawing is running
  Deliver(Header(), Block(8, [](int) { return std::array<double, 4>{}; }));
  EXPECT_FALSE(o.RollMode);
  EXPECT_FALSE(form->cbx_Rollen->isChecked());
  EXPECT_EQ(form->RecordsShown(), 0u);
  o.Busy = false;
  EXPECT_TRUE(form->Draw());
}

TEST_F(PlotFormTest, ABadRecordIsDroppedWithAReasonAndTheOldOneStays) {
  ShowOffline();
  Deliver(Header(), Block(8, [](int) { return std::array<double, 4>{1, 1, 1, 1}; }));
  const QString good = form->RecordText();
  ASSERT_TRUE(good.contains("Werte"));
  Deliver("not a header", "x\ty\r\n");
  EXPECT_EQ(form->RecordsShown(), 1u);
  EXPECT_EQ(form->RecordText().section('\n', 1), good.section('\n', 1));  // all but the time stamp
  EXPECT_TRUE(form->edt_Ready->text().contains("verworfen")) << form->edt_Ready->text().toStdString();
}

TEST_F(PlotFormTest, ExportWritesThePlotAndTheRecordOrNothing) {
  ShowOffline();
  QString error;
  EXPECT_FALSE(form->SaveRecordText(QString::fromStdString((std::filesystem::path(dir.path()) / "early.txt").string()), &error));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "early.txt"));
  Deliver(Header(), Block(8, [](int i) { return std::array<double, 4>{double(i), 0, 0, 0}; }));
  const auto png = std::filesystem::path(dir.path()) / "plot.png";
  ASSERT_TRUE(form->SavePlotPng(QString::fromStdString(png.string()), &error)) << error.toStdString();
  const QImage back(QString::fromStdString(png.string()));
  EXPECT_EQ(back.size(), Picture().size());
  const auto txt = std::filesystem::path(dir.path()) / "record.txt";
  ASSERT_TRUE(form->SaveRecordText(QString::fromStdString(txt.string()), &error));
  std::ifstream in(txt);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("Ortax\t", 0), 0u) << text;
  EXPECT_NE(text.find("Werte"), std::string::npos);
  // Names typed without an extension get the one of their kind.
  form->AskSaveFile = [this](const QString&, const QString&) {
    return QString::fromStdString((std::filesystem::path(dir.path()) / "typed").string());
  };
  form->BildSpeichern1->trigger();
  form->DatenSpeichern1->trigger();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path()) / "typed.png"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path()) / "typed.txt"));
  // A folder that does not exist: a clear error, no file.
  const auto bad = std::filesystem::path(dir.path()) / "missing" / "plot.png";
  EXPECT_FALSE(form->SavePlotPng(QString::fromStdString(bad.string()), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(PlotFormTest, SettingsOfTheWindowAreKept) {
  form->SpinEdit_rolldelay->setValue(35);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->Oszi() != nullptr; }));
  form->cbx_DatenZeigen->setChecked(true);
  form->close();
  EXPECT_EQ(form->Oszi(), nullptr);
  form.reset();
  EXPECT_EQ(ini->ReadInteger("Oszi", "Delay", 0), 35);
  EXPECT_TRUE(ini->ReadBool("Oszi", "DatenZeigen", false));
  EXPECT_GT(ini->ReadInteger("Oszi", "Width", 0), 0);
  TPlotForm again(api, ini.get());
  EXPECT_EQ(again.SpinEdit_rolldelay->value(), 35);
}

// Records from the emulator: connected over TCP or card, the window asks
// for one record with its button and draws it; rolling keeps asking until
// the link drops. Over TCP the next request fails; the card does not notice
// the loss, so no record within the time-out ends requesting. Either way the
// button comes up with a word in the status field.
struct TEndCase {
  const char* name;
  EmuFrontEnd frontEnd;
  int32_t interfaceType;
  const char* identity;
};

class PlotFormEmuTest : public PlotFormTest, public ::testing::WithParamInterface<TEndCase> {
 protected:
  void Connect(EmuProcess& emu) {
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = GetParam().interfaceType;
    if (GetParam().frontEnd == EmuFrontEnd::Tcp) {
      p.ComName = "127.0.0.1:" + std::to_string(emu.port());
      p.BaudRate = 9600;
    } else {
      p.ComName = emu.path();
      p.BaudRate = 115200;
    }
    ASSERT_EQ(api.Connect(p), 0);
    api.SetOsziCallback([this](int32_t code, const std::string& text) { form->Feed().MessageReceived(code, text); });
  }
};

TEST_P(PlotFormEmuTest, OneRecordIsAcquiredAndDrawnThenRollingStopsWithTheLink) {
  EmuProcess emu(GetParam().frontEnd, {"--axes", "2", "--identity", GetParam().identity});
  ASSERT_NO_FATAL_FAILURE(Connect(emu));
  form->SpinEdit_rolldelay->setValue(1);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->Oszi() != nullptr; }));
  scope::TOszi& o = *form->Oszi();
  ASSERT_TRUE(o.Online);
  EXPECT_EQ(o.SampleTime, 62.5);
  EXPECT_EQ(form->cbo_ChSignal[0]->count(), 4);  // the emulator reports signals 0..3

  form->GetData_speedBtn->click();
  ASSERT_TRUE(WaitFor([&] { return form->RecordsShown() >= 1; }, 20000)) << form->edt_Ready->text().toStdString();
  EXPECT_FALSE(form->GetData_speedBtn->isChecked());  // one record per press
  EXPECT_TRUE(o.Params.Valid());
  EXPECT_EQ(o.Channels[0].Samples.size(), static_cast<size_t>(o.Params.Header().DataSize));
  EXPECT_FALSE(form->Scene().Traces.empty());
  EXPECT_TRUE(form->RecordText().contains("Werte"));
  // Under a real display, a picture for people to look at.
  if (const char* shots = std::getenv("ORTAX_SHOT_DIR")) {
    form->cbx_TrAutoscale->setChecked(true);
    form->cbx_Cursor1Active->setChecked(true);
    form->cbx_Cursor2Active->setChecked(true);
    o.Cursor2.PlaceAt(o.Cursor2.Left + (o.Cursor2.Right - o.Cursor2.Left) * 0.6);
    form->Redraw();
    QCoreApplication::processEvents();
    form->grab().save(QStringLiteral("%1/scope_%2.png").arg(QString::fromLocal8Bit(shots), QString::fromLatin1(GetParam().name)));
  }

  // Alt+A: exactly one more record, the button stays up.
  QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return form->RecordsShown() >= 2; }, 20000)) << form->edt_Ready->text().toStdString();
  EXPECT_FALSE(form->GetData_speedBtn->isChecked());

  // Short records and a short time-out: a link that drops without telling
  // (the card) ends requesting as soon as no record comes.
  form->tb_TrTimeDiv->setValue(1);
  form->RecordTimeoutMs = 1000;
  form->cbx_Rollen->setChecked(true);
  form->GetData_speedBtn->click();
  ASSERT_TRUE(WaitFor([&] { return form->RecordsShown() >= 4; }, 30000)) << form->edt_Ready->text().toStdString();
  EXPECT_TRUE(form->GetData_speedBtn->isChecked());
  emu.Kill();
  ASSERT_TRUE(WaitFor([&] { return !form->GetData_speedBtn->isChecked(); }, 30000));
  EXPECT_FALSE(form->edt_Ready->text().isEmpty());
  form->close();
  api.SetOsziCallback({});
}

INSTANTIATE_TEST_SUITE_P(Links, PlotFormEmuTest,
                         ::testing::Values(TEndCase{"Ethernet", EmuFrontEnd::Tcp, kIfaceEthernet, "PE"},
                                           TEndCase{"Card", EmuFrontEnd::Card, kIfacePPCard, "PP"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ortax
