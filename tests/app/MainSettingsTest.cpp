// The main window's settings: defaults for missing keys, a full round trip
// through the file, the upgrade rule for old files and the placement rules.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "app/MainSettings.h"
#include "settings/MyIniFile.h"

namespace ortax {
namespace {

// An empty file supplies every value from the defaults. The seventh function key, FKeys[6], reads
// back named F7 with velocity 7 on all four axes.
TEST(MainSettings, MissingKeysGiveTheDefaults) {
  test::TempDir dir;
  TMyIniFile ini(dir.file("empty.ini"));
  const TMainSettings s = ReadMainSettings(ini);
  EXPECT_EQ(s.InterfaceType, 1);
  EXPECT_EQ(s.ComName, "COM2");
  EXPECT_EQ(s.BaudRate, 9600);
  EXPECT_EQ(s.IOAdress, 832);
  EXPECT_EQ(s.DisplayVelUnit, (std::array<int32_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(s.MaeCountX, 5);
  EXPECT_TRUE(s.MaeUpdateStatusPos);
  EXPECT_TRUE(s.ChainComplete);
  EXPECT_EQ(s.ChainValFromPos, 1);
  EXPECT_TRUE(s.AnalogJSConnected);
  EXPECT_EQ(s.CalibStep, (std::array<int32_t, 4>{15, 0, 0, 0}));
  EXPECT_EQ(s.AKStep, (std::array<int32_t, 4>{15, 0, 0, 0}));
  EXPECT_EQ(s.FKeys[6].FKeyName, "F7");
  EXPECT_EQ(s.FKeys[6].Vel, (std::array<double, 4>{7, 7, 7, 7}));
  EXPECT_TRUE(s.FKeys[0].ShowFKeyName);
}

TEST(MainSettings, EveryKeyRoundTripsThroughTheFile) {
  test::TempDir dir;
  TMainSettings s;
  s.LanguageKey = "English";
  s.InterfaceType = 12;
  s.ComName = "192.168.1.17";
  s.BaudRate = 115200;
  s.ShowProt = true;
  s.Demo = true;
  s.DisplayVelUnit = {0, 2, 1, 0};
  s.SendPars = 2;
  s.EditPosVec = {1.25, -3.5, 1e-7, 123456.789};
  s.MaeLenX = 0.125;
  s.MaeCountY = 17;
  s.MaeUnidir = true;
  s.ChainPause = 2.5;
  s.ChainValToPos = 9;
  s.KeyJSVec = {0.5, -1, 2, 3};
  s.PosSource = {true, false, true, false};
  s.DigInNames[31] = "Tür offen";
  s.DigOutNames[0] = "Lampe";
  s.WriteLogText = true;
  s.InkerOffsetY = -0.75;
  s.FKeys[9].Macro = "!moa 1 2\r?pos\r";
  s.FKeys[9].FKeyType = 3;
  s.FKeys[2].KeyJSVec = {9, 8, 7, 6};
  s.ProtMoveFilter = true;
  s.CalibStep = {4, 3, 0, 0};
  s.RMStep = {1, 2, 4, 8};
  {
    TMyIniFile ini(dir.file("o.ini"));
    WriteMainSettings(ini, s, "6.0.8.0");
    // The reading TMyIniFile below opens the file anew, so the written values have to be saved
    // first.
    ASSERT_TRUE(ini.UpdateFile());
  }
  TMyIniFile ini(dir.file("o.ini"));
  const TMainSettings r = ReadMainSettings(ini);
  // The version comes from the argument given to WriteMainSettings, not from a field of s.
  EXPECT_EQ(r.Version, "6.0.8.0");
  EXPECT_EQ(r.LanguageKey, s.LanguageKey);
  EXPECT_EQ(r.InterfaceType, 12);
  EXPECT_EQ(r.ComName, s.ComName);
  EXPECT_EQ(r.BaudRate, 115200);
  EXPECT_TRUE(r.ShowProt);
  EXPECT_TRUE(r.Demo);
  EXPECT_EQ(r.DisplayVelUnit, s.DisplayVelUnit);
  EXPECT_EQ(r.SendPars, 2);
  EXPECT_EQ(r.EditPosVec, s.EditPosVec);  // exact, not rounded to a few decimals
  EXPECT_EQ(r.MaeLenX, 0.125);
  EXPECT_EQ(r.MaeCountY, 17);
  EXPECT_TRUE(r.MaeUnidir);
  EXPECT_EQ(r.ChainPause, 2.5);
  EXPECT_EQ(r.ChainValToPos, 9);
  EXPECT_EQ(r.KeyJSVec, s.KeyJSVec);
  EXPECT_EQ(r.PosSource, s.PosSource);
  // The "ü" in the input name must come back unchanged.
  EXPECT_EQ(r.DigInNames[31], "Tür offen");
  EXPECT_EQ(r.DigOutNames[0], "Lampe");
  EXPECT_TRUE(r.WriteLogText);
  EXPECT_EQ(r.InkerOffsetY, -0.75);
  EXPECT_EQ(r.FKeys[9].Macro, "!moa 1 2\r?pos\r");
  EXPECT_EQ(r.FKeys[9].FKeyType, 3);
  EXPECT_EQ(r.FKeys[2].KeyJSVec, s.FKeys[2].KeyJSVec);
  EXPECT_TRUE(r.ProtMoveFilter);
  EXPECT_EQ(r.CalibStep, s.CalibStep);
  EXPECT_EQ(r.RMStep, s.RMStep);
  // The macro's line breaks are stored as "~" on one line.
  EXPECT_EQ(ini.ReadString("FKeys\\10", "Macro", ""), "!moa 1 2~?pos~");
}

TEST(MainSettings, AnOverlongPortNameIsCut) {
  test::TempDir dir;
  TMyIniFile ini(dir.file("o.ini"));
  ini.WriteString("Vantik", "ComName", std::string(40, 'x'));
  // A 40-character name is cut to kComNameMax characters.
  EXPECT_EQ(ReadMainSettings(ini).ComName.size(), kComNameMax);
}

TEST(MainSettings, CompareVersionsPartByPartAsNumbers) {
  struct Case { const char* a; const char* b; int sign; };
  for (const Case& c : {Case{"5.1.1.50", "5.1.1.103", -1}, Case{"5.1.1.103", "5.1.1.103", 0},
                        Case{"5.10.0.0", "5.9.9.9", 1}, Case{"6", "5.99.99.99", 1}, Case{"5.1.x.1", "5.1.0.1", 0}}) {
    const int r = CompareVersions(c.a, c.b);
    // Only the sign of the result is checked.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(MainSettings, UpgradeWidensNarrowWindowsOfOldFilesOnly) {
  struct Case { const char* version; int width; int expected; };
  for (const Case& c : {Case{"5.1.1.50", 800, 945}, Case{"5.1.1.103", 800, 800}, Case{nullptr, 800, 945},
                        Case{"5.1.1.50", 0, 0}, Case{"5.1.1.50", 1000, 1000}}) {
    // Each case gets a new directory, so no key from an earlier case is read.
    test::TempDir dir;
    TMyIniFile ini(dir.file("o.ini"));
    if (c.version) ini.WriteString("Ortax5", "Version", c.version);
    ini.WriteInteger("TMainForm", "Window.Width", c.width);
    UpgradeIniFile(ini);
    EXPECT_EQ(ini.ReadInteger("TMainForm", "Window.Width", -1), c.expected)
        << (c.version ? c.version : "(none)") << " " << c.width;
  }
}

// A stored placement is centred when missing: (1920-945)/2 = 487 and (1040-700)/2 = 170. Otherwise
// the size is cut to the area, the top is held at 0 or more, and the left edge is kept between
// -Width/3 and area width - Width/3 in integer steps: -(900/3) = -300, 1920 - 1000/3 = 1587, and
// for the shrunk 1920-wide window 1920 - 640 = 1280. The shrunk window's top follows the same
// rule: 1040 - 1040/3 = 694.
TEST(MainSettings, PlacementStaysOnTheWorkArea) {
  const TWorkArea area{0, 0, 1920, 1040};
  const TPlacement designed{0, 0, 945, 700};
  const TPlacement none{kNoPlacement, kNoPlacement, 0, 0};
  struct Case { TPlacement stored; TPlacement expected; };
  for (const Case& c : {
           // nothing stored: designed size, centred
           Case{none, {487, 170, 945, 700}},
           // a window larger than the screen shrinks to it, two thirds stay visible
           Case{{3000, 2000, 4000, 3000}, {1280, 694, 1920, 1040}},
           // an ordinary stored placement is kept
           Case{{100, 50, 1000, 800}, {100, 50, 1000, 800}},
           // negative top becomes 0; far right is pulled back
           Case{{5000, -40, 1000, 800}, {1587, 0, 1000, 800}},
           // far left keeps two thirds on the screen
           Case{{-5000, 10, 900, 600}, {-300, 10, 900, 600}},
       }) {
    const TPlacement p = ClampMainPlacement(c.stored, designed, area);
    EXPECT_EQ(p.Left, c.expected.Left);
    EXPECT_EQ(p.Top, c.expected.Top);
    EXPECT_EQ(p.Width, c.expected.Width);
    EXPECT_EQ(p.Height, c.expected.Height);
  }
}

}  // namespace
}  // namespace ortax
