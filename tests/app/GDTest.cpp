// Global program data: the installation folder chosen on the command line,
// the settings files ensured at start, and refused installation names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "app/GD.h"
#include "settings/MyIniFile.h"

namespace ortax {
namespace {

class GDTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("ORTAX_DATA_DIR"); }
  test::TempDir data;
  test::TempDir prog;
  std::vector<std::string> warnings;
  TGDWarning warn = [this](const std::string&, const std::string& text) { warnings.push_back(text); };
};

TEST_F(GDTest, KennungSelectsTheInstallationFolderAndMissingFilesAreCreated) {
  TGD gd({"-x", "/KENNUNG=Lab1"}, warn, prog.path());
  EXPECT_EQ(gd.InstallationId, "Lab1");
  EXPECT_EQ(gd.DataDir, data.path() + "/Brell/Lab1/");
  EXPECT_TRUE(std::filesystem::exists(gd.DataDir + "Ortax6.ini"));
  EXPECT_TRUE(std::filesystem::exists(gd.DataDir + "Ortax6_saveFile.txt"));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Datei fehlt: Ortax6.ini\r\nDatei wird in Arbeitsverzeichnis Erzeugt");
  ASSERT_NE(gd.Settings, nullptr);
  EXPECT_EQ(gd.TempDir, gd.DataDir);
}

TEST_F(GDTest, ShippedSettingsAreCopiedFromTheProgramFolder) {
  test::WriteFileBytes(prog.file("Ortax6.ini"), "[Ortax6]\nTempPath=" + data.path() + "/tmpx\n");
  test::WriteFileBytes(prog.file("Ortax6_saveFile.txt"), "saved\n");
  TGD gd({}, warn, prog.path());
  EXPECT_EQ(gd.InstallationId, "Ortax6_DevelWorkingDir");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(test::ReadFileBytes(gd.SaveFileName()), "saved\n");
  EXPECT_EQ(gd.TempDir, data.path() + "/tmpx/");
  EXPECT_TRUE(std::filesystem::is_directory(gd.TempDir));
}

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
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(gd.DataDir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ortax6.ini", "Ortax6_saveFile.txt"}));
}

TEST_F(GDTest, AnExistingSettingsFileIsNotTouched) {
  std::filesystem::create_directories(data.path() + "/Brell/A");
  test::WriteFileBytes(data.path() + "/Brell/A/Ortax6.ini", "[Vantik]\nComName=/dev/ttyUSB0\n");
  test::WriteFileBytes(prog.file("Ortax6.ini"), "[Vantik]\nComName=COM9\n");
  TGD gd({"/kennung=A"}, warn, prog.path());
  EXPECT_EQ(gd.Settings->ReadString("Vantik", "ComName", ""), "/dev/ttyUSB0");
}

TEST_F(GDTest, InstallationNamesThatLeaveTheDataFolderAreRefused) {
  for (const char* arg : {"/kennung=../x", "/kennung=a/b", "/kennung=a\\b", "/kennung=..", "/kennung=",
                          "/kennung"}) {
    std::string id, error;
    EXPECT_FALSE(TGD::InstallationFromArgs({arg}, id, error)) << arg;
    EXPECT_FALSE(error.empty());
    EXPECT_THROW(TGD({arg}, warn, prog.path()), std::runtime_error) << arg;
  }
  EXPECT_FALSE(std::filesystem::exists(data.path() + "/x"));
  std::string id, error;
  EXPECT_TRUE(TGD::InstallationFromArgs({"/kennung=Lab 2.b"}, id, error));
  EXPECT_EQ(id, "Lab 2.b");
}

}  // namespace
}  // namespace ortax
