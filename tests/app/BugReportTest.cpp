// The bug report: its text byte for byte, the completeness check in its
// order, the file name and the atomic save, and the mail settings with the
// password sealed under a key file of the data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/BugReport.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

namespace ortax {
namespace {

// Builds a report with every checked field filled in. Each case below starts from it and clears
// only the fields it tests, so CheckBugReport on it returns None, as the "complete" case asserts.
TBugReportFields Complete() {
  TBugReportFields f;
  f.ProgramName = "Ortax";
  f.Maschine = "Wafer prober 3";
  f.Steuerung = "Vantik VK";
  f.Bugart = "Program Crashed";
  f.Dringlichkeit = "Immediately";
  f.OperatingSystem = "Debian 12";
  f.Reporter = "R. Tester";
  f.Text = "Crash after connect.\nSecond line";
  return f;
}

// Fixes the file text exactly. Labels are padded to the width of "Betriebssystem:" and followed by
// one or two tabs. Every line ends in CRLF, and an empty line stands before the description
// header.
TEST(BugReport, TextIsByteExactWithPaddedLabelsTabsAndAllDescriptionLines) {
  TBugReportFields f = Complete();
  // A CRLF, a lone CR and a lone LF each end a line, and the empty line between two LFs is kept.
  // The description therefore comes out as five lines, each ending in CRLF.
  f.Text = "Crash after connect.\r\nSecond line\rThird\n\nFifth";
  const std::string expected =
      "Programm:      \t\tOrtax\r\n"
      "Maschine:      \t\tWafer prober 3\r\n"
      "Steuerung:     \t\tVantik VK\r\n"
      "Bugart:        \t\tProgram Crashed\r\n"
      "Dringlichkeit: \t\tImmediately\r\n"
      "Datum:         \t\t14.12.2026 12:59:55\r\n"
      "Bug-Reporter:  \tR. Tester\r\n"
      "Betriebssystem:\tDebian 12\r\n"
      "\r\n"
      "DESCRIPTION:   \r\n"
      "Crash after connect.\r\n"
      "Second line\r\n"
      "Third\r\n"
      "\r\n"
      "Fifth\r\n";
  // The date string is passed in rather than read from the clock, so the expected text is fixed.
  EXPECT_EQ(BugReportFileText(BugReportLines(f, "14.12.2026 12:59:55")), expected);
  // Empty fields still give every label (saving needs no check).
  const std::vector<std::string> empty = BugReportLines(TBugReportFields{}, "");
  // Ten lines: eight labelled lines, the empty line and the description header. An empty Text adds
  // no description line after them.
  ASSERT_EQ(empty.size(), 10u);
  // A label keeps its padding and tab even with no value after it. Index 7 is the operating-system
  // line and index 9 the header.
  EXPECT_EQ(empty[7], "Betriebssystem:\t");
  EXPECT_EQ(empty[9], "DESCRIPTION:   ");
}

TEST(BugReport, DateIsTheLocalesShortDateAndTimeOfTheClockGiven) {
  // TZ is saved here and restored at the end so that later tests in the same process keep the
  // original zone. Each tzset call makes the new TZ take effect for the local-time conversion.
  const char* oldTz = getenv("TZ");
  const std::string keep = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const auto when = std::chrono::system_clock::from_time_t(1797253195);  // 2026-12-14 12:59:55 UTC
  // With TZ set to UTC, the classic locale's short date and time give month/day/two-digit year
  // followed by hh:mm:ss.
  EXPECT_EQ(BugReportDateText(when, std::locale::classic()), "12/14/26 12:59:55");
  setenv("TZ", "XYZ-1", 1);  // one hour east of UTC, no zone file needed
  tzset();
  // The same instant shows one hour later, so the text comes from the local zone rather than from
  // UTC.
  EXPECT_EQ(BugReportDateText(when, std::locale::classic()), "12/14/26 13:59:55");
  if (oldTz) setenv("TZ", keep.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// The check reports only the first gap, in this order: placeholder, text, machine, controller, bug
// type, urgency, reporter, operating system. Each case clears two fields to show that the earlier
// one wins. The placeholder counts only when it is the whole first line of Text.
TEST(BugReport, CompletenessIsCheckedInItsOrderWithThePlaceholderFirst) {
  struct Case {
    const char* name;
    void (*change)(TBugReportFields&);
    TBugReportGap gap;
  };
  const Case cases[] = {
      {"complete", [](TBugReportFields&) {}, TBugReportGap::None},
      {"untouched placeholder", [](TBugReportFields& f) { f.Text = kBugReportPlaceholder; }, TBugReportGap::Placeholder},
      {"placeholder first line, more lines",
       [](TBugReportFields& f) { f.Text = std::string(kBugReportPlaceholder) + "\nwhat happened"; },
       TBugReportGap::Placeholder},
      {"placeholder first, other fields empty too",
       [](TBugReportFields& f) { f = TBugReportFields{}; f.Text = kBugReportPlaceholder; }, TBugReportGap::Placeholder},
      {"placeholder kept on a later line",
       [](TBugReportFields& f) { f.Text = std::string("It hangs\n") + kBugReportPlaceholder; }, TBugReportGap::None},
      {"placeholder with more on its line",
       [](TBugReportFields& f) { f.Text = std::string(kBugReportPlaceholder) + " it hangs"; }, TBugReportGap::None},
      {"everything empty", [](TBugReportFields& f) { f = TBugReportFields{}; }, TBugReportGap::Text},
      {"machine before controller",
       [](TBugReportFields& f) { f.Maschine.clear(); f.Steuerung.clear(); }, TBugReportGap::Maschine},
      {"controller", [](TBugReportFields& f) { f.Steuerung.clear(); f.OperatingSystem.clear(); },
       TBugReportGap::Steuerung},
      {"bug type", [](TBugReportFields& f) { f.Bugart.clear(); f.Reporter.clear(); }, TBugReportGap::Bugart},
      {"urgency", [](TBugReportFields& f) { f.Dringlichkeit.clear(); f.Reporter.clear(); },
       TBugReportGap::Dringlichkeit},
      {"reporter before operating system",
       [](TBugReportFields& f) { f.Reporter.clear(); f.OperatingSystem.clear(); }, TBugReportGap::Reporter},
      {"operating system", [](TBugReportFields& f) { f.OperatingSystem.clear(); }, TBugReportGap::OperatingSystem},
      {"program name is not checked", [](TBugReportFields& f) { f.ProgramName.clear(); }, TBugReportGap::None},
  };
  // Every case starts from a fresh complete report, so no change leaks into the next case. The
  // case name labels any failure.
  for (const Case& c : cases) {
    TBugReportFields f = Complete();
    c.change(f);
    EXPECT_EQ(CheckBugReport(f), c.gap) << c.name;
  }
}

// Only the name after the last slash is looked at, so "a.b" in a folder adds ".txt". Only the last
// dot is replaced ("tar.gz" becomes "tar.txt"). A leading dot, as in ".report", is not an
// extension, and a trailing dot is replaced.
TEST(BugReport, ExtensionOfTheLastNamePartBecomesTxt) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/report.log", "/tmp/report.txt"},   {"/tmp/report", "/tmp/report.txt"},
      {"/tmp/report.txt", "/tmp/report.txt"},   {"/tmp/a.b/report", "/tmp/a.b/report.txt"},
      {"/tmp/report.tar.gz", "/tmp/report.tar.txt"}, {"/tmp/.report", "/tmp/.report.txt"},
      {"report.", "report.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ChangeFileExt(in, ".txt"), out) << in;
}

TEST(BugReport, SaveWritesTheWholeReportOrLeavesNothing) {
  test::TempDir dir;
  const std::vector<std::string> lines = BugReportLines(Complete(), "now");
  const std::string name = dir.file("report.txt");
  // An existing file is replaced, not appended to. After the save it holds exactly the report
  // text.
  test::WriteFileBytes(name, "old contents");
  ASSERT_TRUE(SaveBugReport(name, lines));
  EXPECT_EQ(test::ReadFileBytes(name), BugReportFileText(lines));

  // A folder the program may not write into: the failure names the file,
  // and no file, whole or partial, is left.
  const std::string locked = dir.file("locked");
  // mkdir's mode is reduced by the umask, so chmod afterwards sets 0555 exactly: readable and
  // searchable, but not writable.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the test's own folder is private
  // Root can write into a 0555 folder, so the check runs without root. The lambda returns an empty
  // string when the save fails as expected, and otherwise a text saying what went wrong.
  EXPECT_EQ(test::RunWithoutRoot([&]() -> std::string {
              const platform::TAtomicFileResult r = SaveBugReport(locked + "/report.txt", lines);
              if (r.Ok) return "saved into a read-only folder";
              if (r.Error.find("report.txt") == std::string::npos) return "error does not name the file: " + r.Error;
              return "";
            }),
            "");
  // The folder stays empty, so a failed save leaves neither the report nor any temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(BugMailSettings, DefaultsAreEmptyMailboxesAndStartTlsOn587) {
  test::TempDir dir;
  TMyIniFile ini(dir.file("Ortax6.ini"));
  // A new ini with no BugReport section gives these values. The key-file path is only computed
  // here.
  const TBugMailSettings s = ReadBugMailSettings(ini, BugMailKeyFile(dir.path()));
  EXPECT_EQ(s.Server, "");
  EXPECT_EQ(s.Sender, "");
  EXPECT_EQ(s.Recipient, "");
  EXPECT_EQ(s.Password, "");
  EXPECT_EQ(s.PasswordProblem, "");
  EXPECT_EQ(s.Port, 587);
  EXPECT_EQ(s.Tls, TMailTls::StartTls);
  EXPECT_EQ(s.TimeoutSeconds, 30);
  // Values out of range keep the defaults.
  ini.WriteInteger(kBugReportSection, "Port", 70000);
  ini.WriteInteger(kBugReportSection, "TimeoutSeconds", 0);
  // Unlike the two values above, this one is accepted: "smtps" selects implicit TLS.
  ini.WriteString(kBugReportSection, "TlsMode", "smtps");
  const TBugMailSettings t = ReadBugMailSettings(ini, BugMailKeyFile(dir.path()));
  EXPECT_EQ(t.Port, 587);
  EXPECT_EQ(t.TimeoutSeconds, 30);
  EXPECT_EQ(t.Tls, TMailTls::Implicit);
}

TEST(BugMailSettings, PasswordIsStoredSealedUnderAPrivateKeyFile) {
  test::TempDir dir;
  const std::string iniName = dir.file("Ortax6.ini");
  // Nothing in the test creates the "data" folder before the write below.
  const std::string keyFile = BugMailKeyFile(dir.path() + "/data");
  const std::string password = "s3cret-Mail-pw";
  TBugMailSettings s;
  s.Server = "mail.lab.example";
  s.Port = 465;
  s.Tls = TMailTls::Implicit;
  s.Sender = "bugs@lab.example";
  s.Recipient = "dev@lab.example";
  s.Login = "bugs";
  s.Password = password;
  s.CaFile = "/etc/lab-ca.pem";
  s.TimeoutSeconds = 12;
  {
    TMyIniFile ini(iniName);
    std::string error;
    ASSERT_TRUE(WriteBugMailSettings(ini, s, keyFile, error)) << error;
    // UpdateFile writes the values to disk. The block then ends this ini object before the file is
    // read back as bytes.
    ASSERT_TRUE(ini.UpdateFile());
  }
  struct stat st {};
  ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
  // The key file is readable and writable by its owner only and holds 32 bytes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  const std::string stored = test::ReadFileBytes(iniName);
  // The plain password appears nowhere in the ini; the stored value starts with "sb1:".
  EXPECT_EQ(stored.find(password), std::string::npos);
  EXPECT_NE(stored.find("Password=sb1:"), std::string::npos);

  // A new ini object reads the file from disk, so the round trip goes through the stored text.
  TMyIniFile ini(iniName);
  const TBugMailSettings r = ReadBugMailSettings(ini, keyFile);
  EXPECT_EQ(r.Server, s.Server);
  EXPECT_EQ(r.Port, 465);
  EXPECT_EQ(r.Tls, TMailTls::Implicit);
  EXPECT_EQ(r.Sender, s.Sender);
  EXPECT_EQ(r.Recipient, s.Recipient);
  EXPECT_EQ(r.Login, s.Login);
  EXPECT_EQ(r.CaFile, s.CaFile);
  EXPECT_EQ(r.TimeoutSeconds, 12);
  EXPECT_EQ(r.Password, password);
  EXPECT_EQ(r.PasswordProblem, "");

  // A second password reuses the key; the same password seals differently.
  std::string a, b, error;
  // Sealing the same password twice with the same key gives two different texts, so part of each
  // sealed value changes per call. The key file stays at 32 bytes, so no second key is made.
  ASSERT_TRUE(SealSecret(password, keyFile, a, error));
  ASSERT_TRUE(SealSecret(password, keyFile, b, error));
  EXPECT_NE(a, b);
  EXPECT_EQ(test::ReadFileBytes(keyFile).size(), 32u);

  // A damaged value or a lost key: the password is unreadable, said so,
  // and never taken for another.
  ini.WriteString(kBugReportSection, "Password", a.substr(0, a.size() - 4) + "AAAA");
  TBugMailSettings damaged = ReadBugMailSettings(ini, keyFile);
  EXPECT_EQ(damaged.Password, "");
  EXPECT_NE(damaged.PasswordProblem.find("BugReport/Password"), std::string::npos);
  ini.WriteString(kBugReportSection, "Password", a);
  // With the key deleted, the still well-formed sealed value cannot be opened.
  ASSERT_EQ(unlink(keyFile.c_str()), 0);
  TBugMailSettings lost = ReadBugMailSettings(ini, keyFile);
  EXPECT_EQ(lost.Password, "");
  EXPECT_NE(lost.PasswordProblem, "");
  // Reading never makes a key; writing a new password does.
  EXPECT_FALSE(std::filesystem::exists(keyFile));
  std::string error2;
  // Writing makes a new key and seals the password again under it, so the following read opens it.
  EXPECT_TRUE(WriteBugMailSettings(ini, s, keyFile, error2)) << error2;
  EXPECT_EQ(ReadBugMailSettings(ini, keyFile).Password, password);
}

}  // namespace
}  // namespace ortax
