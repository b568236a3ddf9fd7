// "Vantik Info": the labels made from the connection record, texts from the
// language file, and the dialog against a controller emulator.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ui/VKInfoForm.h"
#include "link/VKComm.h"
#include "link/ApiTypes.h"
#include "settings/Language.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// Each case runs without a language file: the designed texts.
class VKInfoFormTest : public ::testing::Test {
 protected:
  // The language singleton is rebuilt for every case and reset in TearDown, so a language file
  // loaded by one case cannot leak into the next; the empty language name selects the texts built
  // into the form.
  void SetUp() override {
    TLanguage::CreateInstance(dir.file("Ortax"));
    TLanguage::Instance().SetLanguage("", 0, true, false);
  }
  void TearDown() override { TLanguage::ResetInstance(); }

  // Holds the language files a case writes; SetUp passes its "Ortax" base name, and only a case
  // that writes a file there gets translated texts.
  test::TempDir dir;
};

// Controller type 9 has a name, so it shows "VANTIK Ethernet"; NewCommandSet and each detection
// flag are read as -1 true and 0 false; the version loses its "Vers:" prefix and trailing carriage
// return.
TEST_F(VKInfoFormTest, LabelsShowTheRecordWithTheirNames) {
  TConnectPars p;
  p.ControllerType = 9;
  p.AxisCount = 3;
  p.InterfaceType = kIfaceEthernet;
  p.NewCommandSet = -1;
  p.DetInfo = 5;
  p.DetFlags = {-1, 0, -1, 0, 0, -1};
  p.Version = "Vers:PE3-EMU 1.00\r";
  TVKInfoForm f;
  f.FillLabels(p);
  EXPECT_EQ(f.lbl_Typ->text(), QStringLiteral("Typ: VANTIK Ethernet"));
  EXPECT_EQ(f.lbl_Achsen->text(), QStringLiteral("Achsen: 3"));
  EXPECT_EQ(f.lbl_Schnittstelle->text(), QStringLiteral("Schnittstelle: Ethernet"));
  EXPECT_EQ(f.lbl_Befehlssatz->text(), QStringLiteral("Neuer Befehlssatz"));
  EXPECT_EQ(f.lbl_Encoder->text(), QStringLiteral("Encoder: 5"));
  const char* flags[6] = {"Display: ja",  "SpeedPoti: nein", "HandWheel: ja",
                          "Snapshot: nein", "TVR: nein",       "TriggerOut: ja"};
  // Streaming the index names which of the six flag labels failed.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(f.lbl_Flags[i]->text(), QString::fromUtf8(flags[i])) << i;
  EXPECT_EQ(f.lbl_Version->text(), QStringLiteral("Version: PE3-EMU 1.00"));

  // A type without a name shows its number; a version without "Vers:" stays whole.
  p.ControllerType = 7;
  // The same form is filled a second time, so FillLabels has to overwrite every label and not only
  // set the ones it has values for.
  p.InterfaceType = kIfaceSerialHandshake;
  p.NewCommandSet = 0;
  p.Version = "VK3 2.10";
  f.FillLabels(p);
  EXPECT_EQ(f.lbl_Typ->text(), QStringLiteral("Typ: 7"));
  EXPECT_EQ(f.lbl_Schnittstelle->text(), QStringLiteral("Schnittstelle: RS-232 mit Handshake"));
  EXPECT_EQ(f.lbl_Befehlssatz->text(), QStringLiteral("Alter Befehlssatz"));
  EXPECT_EQ(f.lbl_Version->text(), QStringLiteral("Version: VK3 2.10"));
}

// Value texts are looked up by number, so a type or interface from -2 to 20 must never map onto a
// label or button text number in this set; otherwise a value could read like "Typ:". The three
// fixed numbers pin down a few known mappings.
TEST_F(VKInfoFormTest, ValueTextsNeverBorrowTheNumberOfALabel) {
  const std::set<int> labels{100, 200, 210, 211, 218, 219, 220, 221, 223, 224,
                             225, 226, 227, 228, 229, 240, 241, 242};
  for (int v = -2; v <= 20; ++v) {
    EXPECT_EQ(labels.count(TVKInfoForm::ControllerTypeTextNumber(v)), 0u) << "type " << v;
    EXPECT_EQ(labels.count(TVKInfoForm::InterfaceTextNumber(v)), 0u) << "interface " << v;
  }
  EXPECT_EQ(TVKInfoForm::InterfaceTextNumber(kIfaceSerial), 212);
  EXPECT_EQ(TVKInfoForm::InterfaceTextNumber(kIfacePPCard), 216);
  EXPECT_EQ(TVKInfoForm::ControllerTypeTextNumber(2), 202);
}

// The English file defines only some entries; an entry it lacks, such as the SpeedPoti label,
// keeps its designed text while its value still comes from the file.
TEST_F(VKInfoFormTest, TextsComeFromTheLanguageFile) {
  test::WriteFileBytes(dir.file("Ortaxeng.txt"),
                       "[VersionInfo]\nLanguage=English\n\n[TVKInfoForm]\nCaption=Vantik Info\n100=Close\n"
                       "200=Type:\n209=Ethernet controller\n219=yes\n220=no\n228=Display:\n");
  TLanguage::CreateInstance(dir.file("Ortax"));
  // Returns true only if the English file is found and read; the instance made here replaces the
  // one from SetUp.
  ASSERT_TRUE(TLanguage::Instance().SetLanguage("English", 0, false, false));
  TConnectPars p;
  p.ControllerType = 9;
  p.DetFlags = {-1, 0, 0, 0, 0, 0};
  TVKInfoForm f;
  // Translate runs before FillLabels so that the label prefixes and yes/no texts come from the
  // file.
  f.Translate();
  f.FillLabels(p);
  EXPECT_EQ(f.lbl_Typ->text(), QStringLiteral("Type: Ethernet controller"));
  EXPECT_EQ(f.lbl_Flags[0]->text(), QStringLiteral("Display: yes"));
  EXPECT_EQ(f.lbl_Flags[1]->text(), QStringLiteral("SpeedPoti: no"));  // label missing: designed
  EXPECT_EQ(f.btn_Close->text(), QStringLiteral("Close"));
}

TEST_F(VKInfoFormTest, ShowsTheConnectedController) {
  // An emulator with two axes is started, and the API connects to it at 115200 baud over the
  // serial path it exposes.
  test::EmuProcess emu({"--axes", "2"});
  TVantikControl api;
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceSerial;
  p.ComName = emu.path();
  p.BaudRate = 115200;
  ASSERT_EQ(api.Connect(p), 0);
  TVKInfoForm f;
  f.Api = &api;
  QString achsen, version;
  // The zero-delay timer fires only once ShowModal's event loop runs, so the labels are read after
  // the form has filled them from Api; clicking Close then ends the loop with mrOk.
  QTimer::singleShot(0, &f, [&] {
    achsen = f.lbl_Achsen->text();
    version = f.lbl_Version->text();
    f.btn_Close->click();
  });
  EXPECT_EQ(f.ShowModal(), TBForm::mrOk);
  EXPECT_EQ(achsen, QStringLiteral("Achsen: 2"));
  EXPECT_TRUE(version.startsWith(QStringLiteral("Version: "))) << version.toStdString();
  EXPECT_FALSE(version.contains(QStringLiteral("Vers:"))) << version.toStdString();
  // "Version: " alone is 9 characters, so a longer text proves the version is not empty.
  EXPECT_GT(version.size(), 9);
  api.Disconnect();
}

}  // namespace
}  // namespace ortax
