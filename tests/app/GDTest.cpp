// Global program data: the installation folder chosen on the command line,
// the settings files ensured at start, and refused installation names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/WithoutRoot.h"
#include "app/GD.h"
#include "app/MainSettings.h"
#include "settings/MyIniFile.h"

namespace ortax {
namespace {

// Each test gets fresh data and program folders. The environment variable is set before and
// removed after every test, which is how the installation folders end up under data.path(). The
// callback keeps only the warning text, so tests can check how many warnings came and what they
// say, in order.
class GDTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("ORTAX_DATA_DIR"); }
  test::TempDir data;
  test::TempDir prog;
  std::vector<std::string> warnings;
  TGDWarning warn = [this](const std::string&, const std::string& text) { warnings.push_back(text); };
};

// The upper-case "/KENNUNG=Lab1" picks the installation, and the unrelated "-x" does not get in
// the way. The program folder is empty, so nothing can be copied: both files are made fresh and
// each brings one warning. The data folder path ends in a slash, which the file names appended
// below rely on.
TEST_F(GDTest, KennungSelectsTheInstallationFolderAndMissingFilesAreCreated) {
  TGD gd({"-x", "/KENNUNG=Lab1"}, warn, prog.path());
  EXPECT_EQ(gd.InstallationId, "Lab1");
  EXPECT_EQ(gd.DataDir, data.path() + "/Brell/Lab1/");
  EXPECT_TRUE(std::filesystem::exists(gd.DataDir + "Ortax6.ini"));
  EXPECT_TRUE(std::filesystem::exists(gd.DataDir + "Ortax6_saveFile.txt"));
  ASSERT_EQ(warnings.size(), 2u);
  // The file is made in the installation's data folder, and the warning
  // says so.
  EXPECT_EQ(warnings[0], "Datei fehlt: Ortax6.ini\r\nDatei wird im Installationsordner erzeugt: " + gd.DataDir);
  EXPECT_EQ(warnings[1], "Datei fehlt: Ortax6_saveFile.txt\r\nDatei wird im Installationsordner erzeugt: " + gd.DataDir);
  ASSERT_NE(gd.Settings, nullptr);
  // The newly made settings give no TempPath, so the temporary folder is the data folder itself.
  EXPECT_EQ(gd.TempDir, gd.DataDir);
}

// Both files exist in the program folder, so they are copied and no warning is given. With no
// /kennung argument, the id falls back to "Ortax6_DevelWorkingDir".
TEST_F(GDTest, ShippedSettingsAreCopiedFromTheProgramFolder) {
  test::WriteFileBytes(prog.file("Ortax6.ini"), "[Ortax6]\nTempPath=" + data.path() + "/tmpx\n");
  test::WriteFileBytes(prog.file("Ortax6_saveFile.txt"), "saved\n");
  TGD gd({}, warn, prog.path());
  EXPECT_EQ(gd.InstallationId, "Ortax6_DevelWorkingDir");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(test::ReadFileBytes(gd.SaveFileName()), "saved\n");
  // TempPath from the copied settings gets a trailing slash and is created as a folder.
  EXPECT_EQ(gd.TempDir, data.path() + "/tmpx/");
  EXPECT_TRUE(std::filesystem::is_directory(gd.TempDir));
}

// The lower-case "/kennung" selects the installation too. The copy must keep every byte and the
// 0640 mode. Afterwards the data folder must hold exactly the two settings files, so no partial or
// helper file may be left behind.
TEST_F(GDTest, ShippedFilesArriveWholeWithTheirPermissionsAndNothingBeside) {
  const std::string big(300000, 'b');  // more than one piece of the copy
  test::WriteFileBytes(prog.file("Ortax6.ini"), "[Ortax6]\n");
  test::WriteFileBytes(prog.file("Ortax6_saveFile.txt"), big);
  ASSERT_EQ(::chmod(prog.file("Ortax6_saveFile.txt").c_str(), 0640), 0);
  TGD gd({"/kennung=P"}, warn, prog.path());
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(test::ReadFileBytes(gd.SaveFileName()), big);
  struct stat st {};
  ASSERT_EQ(::stat(gd.SaveFileName().c_str(), &st), 0);
  // Masking with 0777 compares only the permission bits; the file-type bits are left out.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(gd.DataDir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ortax6.ini", "Ortax6_saveFile.txt"}));
}

// The installation folder already has a settings file, so the program folder's copy is not used
// and ComName keeps the local value.
TEST_F(GDTest, AnExistingSettingsFileIsNotTouched) {
  std::filesystem::create_directories(data.path() + "/Brell/A");
  test::WriteFileBytes(data.path() + "/Brell/A/Ortax6.ini", "[Vantik]\nComName=/dev/ttyUSB0\n");
  test::WriteFileBytes(prog.file("Ortax6.ini"), "[Vantik]\nComName=COM9\n");
  TGD gd({"/kennung=A"}, warn, prog.path());
  EXPECT_EQ(gd.Settings->ReadString("Vantik", "ComName", ""), "/dev/ttyUSB0");
}

// This test reads the real shipped files from the source tree. The defaults must pass the text
// judgement, report no settings problem, need no upgrade and set a control type in the save file.
TEST_F(GDTest, ANewInstallationTakesTheShippedDefaultsWithoutAWarning) {
  // The files the program ships beside itself.
  TGD gd({"/kennung=New"}, warn, std::string(ORTAX_SOURCE_DIR) + "/data");
  // gtest builds the streamed text only when the expectation fails, so front() is read only when
  // there is a warning.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_NE(gd.Settings, nullptr);
  EXPECT_EQ(gd.Settings->TextVerdict(), TSettingsText::Ok);
  EXPECT_EQ(TGD::SettingsProblem(*gd.Settings), "");
  const TMainSettings s = ReadMainSettings(*gd.Settings);
  EXPECT_EQ(s.InterfaceType, 11);  // a serial port, as the connect dialog offers it
  EXPECT_FALSE(s.AutoConnect);
  EXPECT_EQ(s.SendPars, 2);  // nothing set in the program yet: read the controller's parameters
  EXPECT_FALSE(UpgradeIniFile(*gd.Settings));
  EXPECT_TRUE(gd.Settings->ReadBool("Options", "ShowSplash", false));
  // No password ships: the first login chooses one.
  EXPECT_FALSE(gd.Settings->ValueExists("TConnectForm", "LoginPassword"));
  EXPECT_FALSE(gd.Settings->ValueExists("Options", "MasterPassword"));
  const std::string saved = test::ReadFileBytes(gd.SaveFileName());
  EXPECT_NE(saved.find("CONTROL-StrgType=9"), std::string::npos) << saved;
}

// Settings files that cannot be read as settings, as a new user may find
// them: each is reported with its name, kept aside byte for byte and
// replaced by the shipped defaults.
TEST_F(GDTest, ASettingsFileThatIsNoTextIsKeptAsideAndReplacedByTheDefaults) {
  std::string random;
  unsigned x = 12345;
  // The seed and the recurrence are fixed, so every run produces the same 4096 bytes. Each byte is
  // the state shifted right by 24 after one step, with unsigned wrap-around.
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  // The length 10 is passed explicitly because the literal contains zero bytes, and those would
  // otherwise end the string early.
  const std::string utf16Broken = std::string("\xFF\xFE[\0S\0]\0\x01\xDC", 10);
  test::WriteFileBytes(prog.file("Ortax6.ini"), "[Vantik]\nComName=/dev/ttyUSB0\n");
  test::WriteFileBytes(prog.file("Ortax6_saveFile.txt"), "");
  const std::string dir = data.path() + "/Brell/A/";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "Ortax6.ini";
  int round = 0;
  // Three rounds write different unreadable content into the same settings file. Files put aside
  // in earlier rounds stay in the folder, so round 1 uses ".unreadable" and later rounds must pick
  // ".unreadable.2" and ".unreadable.3".
  for (const std::string& bytes : {random, std::string(4096, '\0'), utf16Broken}) {
    SCOPED_TRACE(++round);
    warnings.clear();
    test::WriteFileBytes(file, bytes);
    {
      // gd lives only in this block, so whatever the run saves is on disk before the file is read
      // back below.
      TGD gd({"/kennung=A"}, warn, prog.path());
      ASSERT_EQ(warnings.size(), 1u);
      const std::string kept = file + ".unreadable" + (round == 1 ? "" : "." + std::to_string(round));
      EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find(kept), std::string::npos) << warnings[0];
      EXPECT_EQ(test::ReadFileBytes(kept), bytes) << "kept whole, and an earlier one is not replaced";
      EXPECT_EQ(gd.Settings->TextVerdict(), TSettingsText::Ok);
      // The replacement comes from the program folder's settings, which is why the shipped ComName
      // appears.
      EXPECT_EQ(gd.Settings->ReadString("Vantik", "ComName", ""), "/dev/ttyUSB0");
      gd.Settings->WriteString("Options", "Demo", "1");
    }
    // What the run saved holds settings only, none of the bytes put aside.
    const std::string saved = test::ReadFileBytes(file);
    // The saved file must pass the same text judgement, contain no zero byte and stay under 100
    // bytes, which is too small to hold any of the 4096 bytes put aside.
    EXPECT_EQ(JudgeSettingsText(saved), TSettingsText::Ok);
    EXPECT_EQ(saved.find('\0'), std::string::npos);
    EXPECT_LT(saved.size(), 100u);
  }
  // After all three rounds, the first kept file still holds the round-1 bytes, so later rounds
  // chose new names instead of writing over it.
  EXPECT_EQ(test::ReadFileBytes(file + ".unreadable"), random);
}

// The folder is made read-only, so the unreadable file cannot be renamed aside. TGD must then warn
// once, read nothing from the file and, even after a setting is written, leave its bytes
// unchanged.
TEST_F(GDTest, ASettingsFileThatCannotBePutAsideIsNeitherUsedNorOverwritten) {
  const std::string dir = data.path() + "/Brell/B/";
  std::filesystem::create_directories(dir);
  const std::string garbage(512, '\x01');
  test::WriteFileBytes(dir + "Ortax6.ini", garbage);
  test::WriteFileBytes(dir + "Ortax6_saveFile.txt", "");
  // The parent folders are opened so a non-root user can reach the file. The file itself stays
  // writable, so an unchanged file shows that TGD chose not to write it, not that it was unable
  // to.
  for (const std::string& d : {data.path(), data.path() + "/Brell"}) ::chmod(d.c_str(), 0755);
  ::chmod((dir + "Ortax6.ini").c_str(), 0666);
  ::chmod(dir.c_str(), 0555);  // the folder refuses a new name
  // Root ignores folder permissions, so the checks run without root. The lambda returns an empty
  // text on success or describes the first failed check, and that text is compared here.
  const std::string complaint = test::RunWithoutRoot([&]() -> std::string {
    std::vector<std::string> seen;
    TGD gd({"/kennung=B"}, [&](const std::string&, const std::string& t) { seen.push_back(t); }, prog.path());
    if (seen.size() != 1) return "expected one warning, got " + std::to_string(seen.size());
    if (seen[0].find(dir + "Ortax6.ini") == std::string::npos) return "the file is not named: " + seen[0];
    if (gd.Settings->ReadString("Vantik", "ComName", "default") != "default") return "garbage was read";
    gd.Settings->WriteString("Options", "Demo", "1");
    return {};
  });
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(complaint, "");
  EXPECT_EQ(test::ReadFileBytes(dir + "Ortax6.ini"), garbage);
}

// A folder stands where the settings file should be. It must be reported by name, and it is
// neither renamed aside nor replaced.
TEST_F(GDTest, ASettingsFileThatCannotBeReadIsReportedAndLeftAlone) {
  const std::string dir = data.path() + "/Brell/C/";
  std::filesystem::create_directories(dir + "Ortax6.ini");  // a folder in its place
  test::WriteFileBytes(dir + "Ortax6_saveFile.txt", "");
  TGD gd({"/kennung=C"}, warn, prog.path());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(dir + "Ortax6.ini"), std::string::npos) << warnings[0];
  EXPECT_TRUE(std::filesystem::is_directory(dir + "Ortax6.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir + "Ortax6.ini.unreadable"));
}

// Each of these arguments climbs out of the data folder, contains a separator or gives no name at
// all. Each must be refused both by the parser, with an error text, and by the constructor, with
// std::runtime_error.
TEST_F(GDTest, InstallationNamesThatLeaveTheDataFolderAreRefused) {
  for (const char* arg : {"/kennung=../x", "/kennung=a/b", "/kennung=a\\b", "/kennung=..", "/kennung=",
                          "/kennung"}) {
    std::string id, error;
    EXPECT_FALSE(TGD::InstallationFromArgs({arg}, id, error)) << arg;
    EXPECT_FALSE(error.empty());
    EXPECT_THROW(TGD({arg}, warn, prog.path()), std::runtime_error) << arg;
  }
  // "../x" must not have created a folder next to the installation folders.
  EXPECT_FALSE(std::filesystem::exists(data.path() + "/x"));
  std::string id, error;
  // Blanks and a dot inside the name are accepted and kept exactly as written.
  EXPECT_TRUE(TGD::InstallationFromArgs({"/kennung=Lab 2.b"}, id, error));
  EXPECT_EQ(id, "Lab 2.b");
}

}  // namespace
}  // namespace ortax
