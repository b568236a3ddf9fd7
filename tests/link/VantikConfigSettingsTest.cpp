// The API settings file: defaults, round trips, the file's form, bad files,
// failed saves, raw init command lines; velocity quantisation and the
// single-axis ceilings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

#include "link/VantikConfig.h"
#include "settings/MyIniFile.h"
#include "settings/TextCodec.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A raw byte comparison of whole records, so reserved and unused bytes must match as well as the
// named fields.
bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// The file's text as UTF-8, whatever encoding it carries.
std::string FileText(const std::string& path) {
  // Receives the detected encoding, which these tests ignore.
  uint8_t enc = 0;
  return DecodeTextBytes(ReadFileBytes(path), enc);
}

TEST(VantikConfigDefaults, RecordsCarryTheDesignedDefaults) {
  const TControlPars c = DefaultControlPars();
  // The unary plus turns each field into a plain value before EXPECT_EQ takes it by reference.
  EXPECT_EQ(+c.Size, 1218);
  for (const auto& a : c.Axis) {
    EXPECT_EQ(+a.Size, 217);
    EXPECT_EQ(+a.Active, 1);
    EXPECT_EQ(+a.Pitch, 4);
    EXPECT_EQ(+a.CurrentReduction, 50);
    EXPECT_EQ(+a.LinearEncoder, 1);
    EXPECT_EQ(+a.SoftLimit, 1);
    EXPECT_EQ(+a.FactorTVR, 1);
    EXPECT_EQ(+a.VCal, 10);
    EXPECT_EQ(+a.ACal, 1);
    EXPECT_EQ(+a.VMax, 40);
    EXPECT_EQ(+a.AMax, 20);
    EXPECT_EQ(+a.Dimension, 2);
    EXPECT_EQ(+a.Gear, 1);
    EXPECT_EQ(+a.TargetWindow, 1);
    EXPECT_EQ(+a.ControllerSteps, 1);
    EXPECT_EQ(+a.ControllerFactor, 1);
    EXPECT_EQ(+a.JoystickDir, 1);
    EXPECT_EQ(+a.Accel, 1);
    EXPECT_EQ(+a.Vel, 10);
    for (uint8_t r : a.Reserved) EXPECT_EQ(r, 0);
  }
  EXPECT_EQ(+c.ControllerCall, 2);
  EXPECT_EQ(+c.ControllerTWDelay, 2);
  EXPECT_EQ(+c.ControllerTimeout, 0);
  for (int i = 0; i < 4; ++i) {  // packed fields: no references into them
    EXPECT_EQ(+c.FactorPitch[i], 4.0);
    EXPECT_EQ(+c.Digits[i], 4);
  }
  EXPECT_EQ(+c.TriggerAxis, 1);
  EXPECT_EQ(+c.TriggerSignal, 5);
  EXPECT_EQ(+c.TriggerDistance, 1);
  // The default correction file name is empty.
  EXPECT_EQ(GetCorrTblFN(c), "");

  const TCalibPars k = DefaultCalibPars();
  EXPECT_EQ(+k.Size, 116);
  EXPECT_EQ(+k.CalibStep[0], 15);
  EXPECT_EQ(+k.RMStep[0], 15);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(+k.CalibStep[i] + k.RMStep[i] + k.CalDir[i], 0);

  const TVantikSettings s;
  EXPECT_EQ(s.Connect.InterfaceType, 5);
  EXPECT_EQ(s.Connect.ComName, "COM1");
  EXPECT_EQ(s.Connect.BaudRate, 9600);
  EXPECT_EQ(s.Connect.IOAdress, 832);
  EXPECT_TRUE(s.InitCommands.empty());
}

TEST(VantikConfigDefaults, SizeChecksLookAtEveryAxisBlock) {
  TControlPars c = DefaultControlPars();
  EXPECT_TRUE(ControlParsSizeValid(c));
  // One less than the designed 217 in the last axis block alone fails the check, so every block's
  // Size is checked, not just the first.
  c.Axis[3].Size = 216;
  EXPECT_FALSE(ControlParsSizeValid(c));
  c = DefaultControlPars();
  c.Size = 1217;
  EXPECT_FALSE(ControlParsSizeValid(c));
  TCalibPars k = DefaultCalibPars();
  // A zero Size is refused, not treated as "use the default".
  k.Size = 0;
  EXPECT_FALSE(CalibParsSizeValid(k));
}

TEST(VantikConfigDefaults, CorrectionFileNameIsAShortString) {
  TControlPars c = DefaultControlPars();
  SetCorrTblFN(c, "/data/corr.txt");
  // The first byte holds the length: "/data/corr.txt" is 14 characters.
  EXPECT_EQ(+c.CorrTblFN[0], 14);
  EXPECT_EQ(GetCorrTblFN(c), "/data/corr.txt");
  SetCorrTblFN(c, std::string(300, 'x'));
  // The one length byte limits the name to 255 characters, so 300 are cut to 255.
  EXPECT_EQ(GetCorrTblFN(c).size(), 255u);
  // A cut never splits a UTF-8 character.
  SetCorrTblFN(c, std::string(254, 'x') + "\xC3\xA4");
  EXPECT_EQ(GetCorrTblFN(c), std::string(254, 'x'));
}

class VantikSettingsFile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.file("Vantik4.ini");
};

TEST_F(VantikSettingsFile, MissingOrUnnamedFileGivesAllDefaults) {
  for (const std::string& name : {std::string(), dir.file("none.ini")}) {
    // Empty name and missing file are both a success that resets every field, including ones
    // changed beforehand, and clears the init commands.
    TVantikSettings s;
    s.Connect.BaudRate = 1;
    s.ControlPars.Axis[2].Vel = 99;
    s.InitCommands = {"!a", "!b", "!c"};
    std::string err = "x";
    EXPECT_TRUE(LoadSettings(name, s, &err));
    const TVantikSettings d;
    EXPECT_TRUE(SameBytes(&s.ControlPars, &d.ControlPars, sizeof d.ControlPars));
    EXPECT_TRUE(SameBytes(&s.CalibPars, &d.CalibPars, sizeof d.CalibPars));
    EXPECT_EQ(s.Connect.BaudRate, 9600);
    EXPECT_TRUE(s.InitCommands.empty());
  }
}

TEST_F(VantikSettingsFile, DefaultsSurviveASaveAndLoad) {
  const TVantikSettings d;
  std::string err;
  ASSERT_TRUE(SaveSettings(file, d, &err)) << err;
  TVantikSettings back;
  // A non-default value set before the load shows that loading overwrites the record, not that the
  // record was already at defaults.
  back.ControlPars.Axis[0].FactorTVR = 7;
  ASSERT_TRUE(LoadSettings(file, back));
  EXPECT_TRUE(SameBytes(&back.ControlPars, &d.ControlPars, sizeof d.ControlPars));
  EXPECT_TRUE(SameBytes(&back.CalibPars, &d.CalibPars, sizeof d.CalibPars));
}

TEST_F(VantikSettingsFile, EveryFieldSurvivesASaveAndLoad) {
  TVantikSettings s;
  s.Connect = {11, "/dev/ttyUSB0", 115200, 832, 0, true, true, true};
  s.Protfile = true;
  s.CalibRMIfRequired = true;
  TControlPars& c = s.ControlPars;
  for (int i = 0; i < 4; ++i) {
    TAxisPars& a = c.Axis[i];
    // The values differ between axes so that sections read into the wrong axis would show up in
    // the byte comparison.
    a.Active = i % 2;
    a.Pitch = 1.25 + i;
    a.MotorCurrent = 0.8;
    a.CurrentReduction = 30 + i;
    a.EncoderPeriod = 0.0005;
    a.LinearEncoder = 0;
    a.LimitMin = -12.5;
    a.LimitMax = 150.75;
    a.SoftLimit = 2;
    a.LimitSw0Active = 1;
    a.LimitSw0Polarity = 1;
    a.LimitSwRefActive = 1;
    a.LimitSwRefPolarity = 0;
    a.LimitSwEndActive = 1;
    a.LimitSwEndPolarity = 1;
    a.TVRMode = 3;
    a.FactorTVR = 2.5;
    a.VCal = 5.5;
    a.ACal = 0.3;
    a.VMax = 33;
    a.AMax = 11;
    a.LinearMotor = 1;
    a.HomePos = -3.25;
    a.Dimension = static_cast<uint8_t>(i + 1);
    a.Gear = 3.5;
    a.Encoder = 1;
    a.EncoderRefSignal = 1;
    a.TargetWindow = 0.02;
    a.ControllerMode = 2;
    a.ControllerSteps = 4;
    a.ControllerFactor = 0.5;
    a.DisplayVelUnit = 1;
    a.JoystickDir = -1;
    a.Accel = 0.75;
    a.Vel = 12.5;
    a.AxisDirection = 1;
  }
  c.ControllerCall = 7;
  c.ControllerTWDelay = 9;
  c.ControllerTimeout = 1000;
  c.FactorMode = 1;
  c.FactorPitch[2] = 0.5;
  c.CorrTbl = 1;
  // A non-ASCII name checks that text survives the file's encoding on a round trip.
  SetCorrTblFN(c, "/home/op/Korrektur ä.txt");
  c.Digits[1] = 2;
  c.XYAxisComp = 1;
  c.Trigger = 1;
  c.TriggerAxis = 3;
  c.TriggerMode = 2;
  c.TriggerSignal = 1;
  c.TriggerDistance = 0.125;
  c.Snapshot = 1;
  c.SnapshotHigh = 1;
  c.SnapshotAuto = 1;
  TCalibPars& k = s.CalibPars;
  for (int i = 0; i < 4; ++i) {
    // CalibStep becomes 1, 2, 4, 8 and RMStep 8, 4, 2, 1, so each axis has different numbers.
    k.CalibStep[i] = 1 << i;
    k.RMStep[i] = 8 >> i;
    k.CalDir[i] = i % 2;
    k.CalibOffset[i] = 0.5 * i;
    k.RMOffset[i] = -1.5 * (i + 1);
  }

  std::string err;
  ASSERT_TRUE(SaveSettings(file, s, &err)) << err;
  TVantikSettings back;
  ASSERT_TRUE(LoadSettings(file, back, &err)) << err;
  // The byte comparison needs every double to come back exactly, so the text form must not lose
  // precision for these values.
  EXPECT_TRUE(SameBytes(&back.ControlPars, &c, sizeof c));
  EXPECT_TRUE(SameBytes(&back.CalibPars, &k, sizeof k));
  EXPECT_EQ(back.Connect.InterfaceType, 11);
  EXPECT_EQ(back.Connect.ComName, "/dev/ttyUSB0");
  EXPECT_EQ(back.Connect.BaudRate, 115200);
  EXPECT_TRUE(back.Connect.ShowProt);
  EXPECT_TRUE(back.Connect.ShowCmdList);
  EXPECT_TRUE(back.Connect.Demo);
  EXPECT_TRUE(back.Protfile);
  EXPECT_TRUE(back.CalibRMIfRequired);
}

TEST_F(VantikSettingsFile, NewFileIsUtf16WithMarkAndDesignedKeys) {
  TVantikSettings s;
  s.ControlPars.Axis[1].LimitSwRefPolarity = 1;
  ASSERT_TRUE(SaveSettings(file, s));
  const std::string bytes = ReadFileBytes(file);
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the UTF-16 little-endian byte order mark.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
  // A first save of a new file leaves no backup file beside it.
  EXPECT_FALSE(FileIdentityOf(dir.file("Vantik4_bak.ini")).exists);

  const std::string text = FileText(file);
  // Axis sections are named X, Y and so on. Polarity values carry a bracketed note after spaces,
  // decimals are written with four places, and calibration keys are numbered from 1.
  for (const char* line :
       {"[Vantik]\r\n", "InterfaceType=5\r\n", "ComName=COM1\r\n", "BaudRate=9600\r\n", "[Options]\r\n",
        "Demo=0\r\n", "CalibRMIfRequired=0\r\n", "[Vantik\\X]\r\n", "Pitch=4.0000\r\n",
        "LimitSw0Polarity=0            [High active]\r\n", "[Vantik\\Y]\r\n",
        "LimitSwRefPolarity=1            [Low active]\r\n", "FactorTVR=1.0000\r\n", "[Vantik\\FactorPitch]\r\n",
        "DigitsA=4\r\n", "TriggerDistance=1.0000\r\n", "Protfile=0\r\n", "[Vantik\\CalibPar]\r\n",
        "CalibStep1=15\r\n", "CalDir4=0\r\n", "[Vantik\\CalibPar\\RMOffset]\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // Interface type 5 writes no IOAdress key, and reserved bytes are never written.
  EXPECT_EQ(text.find("IOAdress"), std::string::npos);
  EXPECT_EQ(text.find("Reserved"), std::string::npos);
}

TEST_F(VantikSettingsFile, InterfaceTypeDecidesTheConnectionKeys) {
  struct Case {
    int32_t type;
    bool comName, ioAdress, cardIndex;
  };
  // Types 1, 5 and 11 write the serial keys, 3 writes IOAdress, 4 writes CardIndex and 12 writes
  // none of them.
  for (const Case& k : {Case{1, true, false, false}, Case{5, true, false, false}, Case{11, true, false, false},
                        Case{3, false, true, false}, Case{4, false, false, true}, Case{12, false, false, false}}) {
    // A fresh folder for each case, so no file left by an earlier case can shape the output.
    TempDir d;
    TVantikSettings s;
    s.Connect.InterfaceType = k.type;
    ASSERT_TRUE(SaveSettings(d.file("s.ini"), s));
    const std::string text = FileText(d.file("s.ini"));
    EXPECT_EQ(text.find("ComName=") != std::string::npos, k.comName) << k.type;
    EXPECT_EQ(text.find("BaudRate=") != std::string::npos, k.comName) << k.type;
    EXPECT_EQ(text.find("IOAdress=") != std::string::npos, k.ioAdress) << k.type;
    EXPECT_EQ(text.find("CardIndex=") != std::string::npos, k.cardIndex) << k.type;
  }
}

TEST_F(VantikSettingsFile, ExistingFileKeepsEncodingCommentsAndCommandLines) {
  const std::string original =
      "; Werkseinstellung\r\n[Vantik]\r\nInterfaceType=1\r\nComName=COM3\r\n!autostatus 3\r\n"
      "[Vantik\\X]\r\n!pitch x 2\r\n!vel x 5\r\nPitch=2\r\n";
  // EF BB BF is the UTF-8 byte order mark. The test checks below that a save keeps it.
  WriteFileBytes(file, "\xEF\xBB\xBF" + original);
  TVantikSettings s;
  ASSERT_TRUE(LoadSettings(file, s));
  EXPECT_EQ(s.Connect.ComName, "COM3");
  EXPECT_EQ(+s.ControlPars.Axis[0].Pitch, 2);
  // The three '!' lines are collected across both sections.
  ASSERT_EQ(s.InitCommands.size(), 3u);
  s.ControlPars.Axis[0].Pitch = 3;
  ASSERT_TRUE(SaveSettings(file, s));

  const std::string bytes = ReadFileBytes(file);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\xEF\xBB\xBF"));
  const std::string text = FileText(file);
  for (const char* kept : {"; Werkseinstellung", "!autostatus 3", "!pitch x 2", "!vel x 5", "Pitch=3.0000"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  TVantikSettings back;
  ASSERT_TRUE(LoadSettings(file, back));
  // Init commands read from the rewritten file match the ones loaded first, so the save keeps them
  // in place and in order.
  EXPECT_EQ(back.InitCommands, s.InitCommands);
}

TEST_F(VantikSettingsFile, ValuesThatDoNotConvertGiveTheKeysDefault) {
  // Each key that fails to convert falls back to its own default while good keys in the same file,
  // such as TriggerAxis=3, are still read. Per the checks below, "nan", "inf", "1e3", out-of-range
  // 300, "x" and "1.0" for a polarity are refused. "2,5" reads as 2.5, "0x3" as 3, and " 1   [Low
  // active]" as 1.
  WriteFileBytes(file,
                 "[Vantik]\nBaudRate=schnell\nTriggerDistance=nan\nTriggerAxis=3\nFactorMode=vielleicht\n"
                 "[Vantik\\X]\nPitch=abc\nVel=inf\nDimension=300\nCurrentReduction=1e3\nAccel=2,5\n"
                 "LimitSw0Polarity=x  [Low active]\nLimitSwRefPolarity= 1   [Low active]\n"
                 "LimitSwEndPolarity=1.0\n"
                 "[Vantik\\CalibPar]\nCalibStep1=\nRMStep1=0x3\n");
  TVantikSettings s;
  ASSERT_TRUE(LoadSettings(file, s));
  const TAxisPars& x = s.ControlPars.Axis[0];
  EXPECT_EQ(s.Connect.BaudRate, 9600);
  EXPECT_EQ(+s.ControlPars.TriggerDistance, 1);
  EXPECT_EQ(+s.ControlPars.TriggerAxis, 3);
  EXPECT_EQ(+s.ControlPars.FactorMode, 0);
  EXPECT_EQ(+x.Pitch, 4);
  EXPECT_EQ(+x.Vel, 10);
  EXPECT_EQ(+x.Dimension, 2);
  EXPECT_EQ(+x.CurrentReduction, 50);
  EXPECT_EQ(+x.Accel, 2.5);
  EXPECT_EQ(+x.LimitSw0Polarity, 0);
  EXPECT_EQ(+x.LimitSwRefPolarity, 1);
  EXPECT_EQ(+x.LimitSwEndPolarity, 0);
  EXPECT_EQ(+s.CalibPars.CalibStep[0], 15);
  EXPECT_EQ(+s.CalibPars.RMStep[0], 3);
  // The Size fields keep their designed values whatever the file holds.
  EXPECT_EQ(+s.ControlPars.Size, 1218);
  EXPECT_EQ(+s.CalibPars.Size, 116);
}

TEST_F(VantikSettingsFile, GarbageAndTruncatedFilesGiveDefaultsWithoutCrashing) {
  std::string binary;
  // A fixed byte pattern, (i*131+7)&0xFF, so every run feeds the same garbage.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  const TVantikSettings d;
  // Covers a UTF-16 mark with an odd byte count, a big-endian mark with cut-off text, unclosed
  // section headers, a key with no "=", NUL bytes, an empty file and a bare UTF-8 mark.
  for (const std::string& bytes :
       {binary, std::string("\xFF\xFE[\0V\0a\0", 7), std::string("\xFE\xFF\0[\0V\0a\0n", 9),
        std::string("[Vantik\\X"), std::string("[Vantik\\X]\nPitch"), std::string("\0\0\0\0", 4),
        std::string(), std::string("\xEF\xBB\xBF")}) {
    WriteFileBytes(file, bytes);
    TVantikSettings s;
    EXPECT_TRUE(LoadSettings(file, s));
    EXPECT_TRUE(SameBytes(&s.ControlPars, &d.ControlPars, sizeof d.ControlPars));
    EXPECT_TRUE(SameBytes(&s.CalibPars, &d.CalibPars, sizeof d.CalibPars));
  }
}

TEST_F(VantikSettingsFile, UnreadableFileGivesDefaultsAndIsNeverOverwritten) {
  // A folder in place of the file cannot be read (root reads any file).
  ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  TVantikSettings s;
  s.ControlPars.Axis[0].Vel = 3;
  std::string err, logged;
  // Failure to read returns false, fills err, sends a log line naming the defaults and still
  // resets the record: Vel goes from 3 back to 10.
  EXPECT_FALSE(LoadSettings(file, s, &err, [&](const std::string& l) { logged += l; }));
  EXPECT_FALSE(err.empty());
  EXPECT_NE(logged.find("defaults"), std::string::npos);
  EXPECT_EQ(+s.ControlPars.Axis[0].Vel, 10);
  // Saving over the folder fails as well and is reported.
  EXPECT_FALSE(SaveSettings(file, s, &err));
  EXPECT_FALSE(err.empty());
}

TEST_F(VantikSettingsFile, FailedSaveIsReportedAndLeavesNoPartialFile) {
  // The store first removes a "<name>_new.ini" left by a crash; a folder
  // there that cannot be removed makes every save fail.
  const std::string blocker = dir.file("Vantik4_new.ini");
  ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
  // The file inside keeps the folder from being removed as an empty one.
  WriteFileBytes(blocker + "/keep", "x");

  TVantikSettings s;
  std::string err;
  EXPECT_FALSE(SaveSettings(file, s, &err));
  EXPECT_FALSE(err.empty());
  // On the first failing save no target file existed, and none may be created.
  EXPECT_FALSE(FileIdentityOf(file).exists) << "no half-made new file may stay";

  const std::string before = "[Vantik]\r\nInterfaceType=1\r\n";
  WriteFileBytes(file, before);
  err.clear();
  EXPECT_FALSE(SaveSettings(file, s, &err));
  EXPECT_FALSE(err.empty());
  // An existing file stays byte for byte as it was when the save fails.
  EXPECT_EQ(ReadFileBytes(file), before);

  // No folder for the file at all.
  EXPECT_FALSE(SaveSettings(dir.file("nofolder/s.ini"), s, &err));
  EXPECT_FALSE(FileIdentityOf(dir.file("nofolder/s.ini")).exists);
}

TEST_F(VantikSettingsFile, RecordWithWrongSizeIsNotSaved) {
  TVantikSettings s;
  // Each of the three wrong sizes is refused before anything is written, and the error names the
  // size.
  s.ControlPars.Size = 1000;
  std::string err;
  EXPECT_FALSE(SaveSettings(file, s, &err));
  EXPECT_NE(err.find("size"), std::string::npos);
  s = TVantikSettings();
  s.ControlPars.Axis[2].Size = 0;
  EXPECT_FALSE(SaveSettings(file, s));
  s = TVantikSettings();
  s.CalibPars.Size = 117;
  EXPECT_FALSE(SaveSettings(file, s));
  // None of the three refused saves created the file.
  EXPECT_FALSE(FileIdentityOf(file).exists);
}

TEST_F(VantikSettingsFile, SixteenBitFileNameWritesTheSameFile) {
  TVantikSettings s;
  s.ControlPars.Axis[3].Vel = 1.5;
  const std::u16string name = u"/Vantik\u00e4.ini";
  std::u16string full(dir.path().begin(), dir.path().end());
  ASSERT_TRUE(SaveSettings(full + name, s));
  TVantikSettings back;
  // The 16-bit name with "ä" must reach the disk as the UTF-8 bytes C3 A4, since the narrow name
  // reads the same file back.
  ASSERT_TRUE(LoadSettings(dir.path() + "/Vantik\xC3\xA4.ini", back));
  EXPECT_EQ(+back.ControlPars.Axis[3].Vel, 1.5);
}

TEST_F(VantikSettingsFile, InitCommandsNeedThreeLinesStartingWithBang) {
  // Only "!autostatus 3" and "!vel 5 5 5 5" qualify, because "  ! " and "!" have nothing after the
  // bang. Two lines are fewer than three, so none are kept.
  WriteFileBytes(file, "[Vantik]\n!autostatus 3\n  ! \n!\nInterfaceType=1\n!vel 5 5 5 5\n");
  TVantikSettings s;
  ASSERT_TRUE(LoadSettings(file, s));
  EXPECT_TRUE(s.InitCommands.empty());

  // "?pos" does not start with '!' and is skipped. The CR before the newline is removed from "!vel
  // 5 5 5 5".
  WriteFileBytes(file, "[Vantik]\n!autostatus 3\n  !accel 1 1 1 1\nInterfaceType=1\n!vel 5 5 5 5\r\n?pos\n");
  ASSERT_TRUE(LoadSettings(file, s));
  ASSERT_EQ(s.InitCommands.size(), 3u);
  EXPECT_EQ(s.InitCommands[0], "!autostatus 3");
  EXPECT_EQ(s.InitCommands[1], "  !accel 1 1 1 1");  // kept as it stands
  EXPECT_EQ(s.InitCommands[2], "!vel 5 5 5 5");

  // The same lines in a UTF-16 file.
  WriteFileBytes(file, "\xFF\xFE" + Utf8ToUtf16("!a 1\r\n!b 2\r\n!c 3\r\n", false));
  ASSERT_TRUE(LoadSettings(file, s));
  EXPECT_EQ(s.InitCommands, (std::vector<std::string>{"!a 1", "!b 2", "!c 3"}));
}

TEST(VantikConfigInitLines, LineBreaksControlCharactersAndLongLinesAreRefused) {
  std::string reason;
  // Leading and trailing spaces and tabs are trimmed. A CR or LF inside the line refuses the whole
  // line with an empty result and a reason.
  EXPECT_EQ(CheckInitCommandLine("  !vel 1 1 1 1 \t", &reason), "!vel 1 1 1 1");
  EXPECT_EQ(CheckInitCommandLine("!vel 1\r!reset", &reason), "");
  EXPECT_NE(reason.find("line break"), std::string::npos);
  EXPECT_EQ(CheckInitCommandLine("!vel 1\n!reset", &reason), "");
  // An embedded NUL counts as a control character.
  EXPECT_EQ(CheckInitCommandLine(std::string("!vel\0 1", 7), &reason), "");
  EXPECT_NE(reason.find("control"), std::string::npos);
  // 125 characters and the CR make the longest line a transport writes.
  const std::string ok = "!" + std::string(124, 'x');
  EXPECT_EQ(CheckInitCommandLine(ok + "\r"), ok);  // the final CR is trimmed
  // 126 characters are refused, and the reason gives both the actual length and the limit of 125.
  EXPECT_EQ(CheckInitCommandLine(ok + "y", &reason), "");
  EXPECT_NE(reason.find("126"), std::string::npos);
  EXPECT_NE(reason.find("125"), std::string::npos);
}

TEST(VantikConfigVelocity, QuantisationKeepsOneDecimalAndAFactor) {
  struct Case {
    double v, vel, factor;
  };
  // Values below 1 get scaled up with a factor of 0.1 or 0.01 so that the sent value has one
  // decimal: 0.25 gives 2.5 × 0.1 and 0.125 gives 12.5 × 0.01. Values with too many digits lose
  // them, so 12.34 becomes 12.3 × 1 and 0.0005 becomes 0 × 1.
  for (const Case& c : {Case{0.25, 2.5, 0.1}, Case{0.125, 12.5, 0.01}, Case{2.5, 2.5, 1}, Case{1.25, 12.5, 0.1},
                        Case{12.34, 12.3, 1}, Case{0.3, 0.3, 1}, Case{0.29, 2.9, 0.1}, Case{0.1234, 12.3, 0.01},
                        Case{3.999, 4, 1}, Case{0.0005, 0, 1}, Case{10, 10, 1},
                        Case{12.25, 12.2, 1}, Case{0.4, 0.4, 1}, Case{3.14159, 31.4, 0.1}}) {
    const TVelQuant q = QuantiseVelocity(c.v);
    EXPECT_DOUBLE_EQ(q.Vel, c.vel) << c.v;
    EXPECT_EQ(q.Factor, c.factor) << c.v;
    // The value the controller receives has one decimal at most.
    EXPECT_EQ(q.Vel, std::round(q.Vel * 10) / 10) << c.v;
  }
}

TEST(VantikConfigVelocity, SingleAxisCeilings) {
  TControlPars c = DefaultControlPars();
  c.Axis[1].VMax = 25;
  c.Axis[1].AMax = 5;
  // Axis numbers start at 1, so axis 2 uses Axis[1] with VMax 25 and axis 1 uses the default 40.
  // Axes 0 and 5 are outside the range and leave the value unchanged. The first argument decides
  // whether a ceiling applies: 2 and 10 cap, 8 and 9 do not. A NaN request gives the ceiling.
  EXPECT_EQ(LimitVelSingleAxis(c, 2, 2, 30), 25);
  EXPECT_EQ(LimitVelSingleAxis(c, 2, 2, 20), 20);
  EXPECT_EQ(LimitVelSingleAxis(c, 2, 1, 45), 40);
  EXPECT_EQ(LimitVelSingleAxis(c, 8, 2, 30), 30);
  EXPECT_EQ(LimitVelSingleAxis(c, 9, 2, 30), 30);
  EXPECT_EQ(LimitVelSingleAxis(c, 10, 2, 30), 25);
  EXPECT_EQ(LimitVelSingleAxis(c, 2, 0, 300), 300);
  EXPECT_EQ(LimitVelSingleAxis(c, 2, 5, 300), 300);
  EXPECT_EQ(LimitVelSingleAxis(c, 2, 2, std::nan("")), 25);
  // Acceleration follows the same pattern with AMax. A first argument of 1 caps at 5, 5 does not
  // cap, 12 on axis 4 caps at the default 20, and axis -1 leaves the value unchanged.
  EXPECT_EQ(LimitAccelSingleAxis(c, 1, 2, 9), 5);
  EXPECT_EQ(LimitAccelSingleAxis(c, 5, 2, 9), 9);
  EXPECT_EQ(LimitAccelSingleAxis(c, 12, 4, 21), 20);
  EXPECT_EQ(LimitAccelSingleAxis(c, 12, -1, 21), 21);
}

}  // namespace
}  // namespace ortax
