/*
 * Tests TVKLog, which sorts lines into protocol, command and last-error slots that each empty when
 * taken. It can also copy protocol and error lines into a UTF-16 LE file with a byte-order mark
 * and CR LF endings, and rotate it to a ".old" file once it grows past a line limit. Texts are
 * looked up by number in a language file, with built-in German defaults. The helpers decode the
 * file back into UTF-8 lines and check the "hh:mm:ss.zzz " stamp on plain protocol lines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "link/VKLog.h"
#include "settings/TextCodec.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// The lines of a UTF-16 LE log file, without the mark and the CR LF.
std::vector<std::string> LogFileLines(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  EXPECT_GE(bytes.size(), 2u);
  // The first two bytes must be the FF FE mark; they are cut off before decoding.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  std::string text = Utf16ToUtf8(bytes.substr(2), false);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    // A last line without CR LF fails the test and is left out of the result.
    EXPECT_NE(e, std::string::npos) << "every line ends in CR LF";
    if (e == std::string::npos) break;
    lines.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return lines;
}

// "hh:mm:ss.zzz " followed by the text.
bool LooksStamped(const std::string& line, const std::string& text) {
  // A 'd' must be a digit and every other character must match exactly. Because the length must
  // equal stamp plus text, nothing can follow the text.
  const std::string shape = "dd:dd:dd.ddd ";
  if (line.size() != shape.size() + text.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return line.compare(shape.size(), std::string::npos, text) == 0;
}

}  // namespace

TEST(VKLog, DataLinesShowControlBytesReadably) {
  // CR shows as "\r", while other control bytes, NUL included, show as their decimal value in
  // parentheses. Bytes from 0x80 up pass through, so UTF-8 text such as the degree sign stays
  // intact. Direction 0 is labelled In and 1 Out.
  EXPECT_EQ(TVKLog::FormatDataLine(0, "12\r"), "    In   12\\r");
  EXPECT_EQ(TVKLog::FormatDataLine(0, "\n"), "    In   (10)");
  EXPECT_EQ(TVKLog::FormatDataLine(1, "?pos\r"), "    Out ?pos\\r");
  EXPECT_EQ(TVKLog::FormatDataLine(1, std::string("a\0\t\x1b", 4)), "    Out a(0)(9)(27)");
  EXPECT_EQ(TVKLog::FormatDataLine(0, "\xC2\xB0"), "    In   \xC2\xB0");
}

// AddLine stamps the line and adds it to the protocol. AddError adds it unstamped and also makes
// it the last error. AddCmd goes only to the command list. Each Take returns its list once.
TEST(VKLog, LinesGoToTheirListsAndAreTakenOnce) {
  TVKLog log(1);
  log.AddLine("first");
  log.AddError("Fehler: boom");
  log.AddCmd("GetPos(=?, =?, =?, =?);");

  auto prot = log.TakeProtLines();
  ASSERT_EQ(prot.size(), 2u);
  EXPECT_TRUE(LooksStamped(prot[0], "first")) << prot[0];
  EXPECT_EQ(prot[1], "Fehler: boom") << "error lines carry no time stamp";
  EXPECT_TRUE(log.TakeProtLines().empty());

  EXPECT_EQ(log.TakeCmdLines(), std::vector<std::string>{"GetPos(=?, =?, =?, =?);"});
  EXPECT_TRUE(log.TakeCmdLines().empty());
  EXPECT_EQ(log.TakeLastError(), "Fehler: boom");
  EXPECT_EQ(log.TakeLastError(), "");
}

// With a cap of N, N+1 pending lines are all returned. In the second run the (N+2)th line finds
// the list over the cap, clears it and becomes its only entry.
TEST(VKLog, PendingListsAreClearedNotTrimmedAtTheirCap) {
  TVKLog log(1);
  for (size_t i = 0; i <= TVKLog::kMaxPendingProtLines; ++i) log.AddLine("x");
  EXPECT_EQ(log.TakeProtLines().size(), TVKLog::kMaxPendingProtLines + 1);
  for (size_t i = 0; i <= TVKLog::kMaxPendingProtLines + 1; ++i) log.AddLine("x");
  auto lines = log.TakeProtLines();
  EXPECT_EQ(lines.size(), 1u) << "the line after the cap starts a fresh list";
}

// Without a LineFilter an error-channel line reaches the protocol unchanged. With one, the
// filter's output replaces the input and may be longer than it.
TEST(VKLog, ErrorChannelLinesPassTheFilter) {
  TVKLog log(1);
  log.AddErrorChannel("raw1");
  EXPECT_EQ(log.TakeProtLines(), std::vector<std::string>{"raw1"});

  log.LineFilter = [](const std::vector<std::string>& in, std::vector<std::string>& out) {
    for (const auto& l : in) {
      out.push_back("Error channel: " + l);
      out.push_back("  detail");
    }
  };
  log.AddErrorChannel("E 12");
  EXPECT_EQ(log.TakeProtLines(), (std::vector<std::string>{"Error channel: E 12", "  detail"}));
}

// SetLinesKept(false) keeps the protocol list empty, but AddError still sets the last error.
// Wanted() turns true again once a file is open, and the file then gets the lines the list no
// longer keeps.
TEST(VKLog, LinesNobodyKeepsStillReachTheFileAndErrorsStillReachTheApplication) {
  TVKLog log(1);
  log.SetLinesKept(false);
  EXPECT_FALSE(log.Wanted()) << "no window, no file: callers skip formatting";
  log.AddLine("unseen");
  log.AddError("Fehler: boom");
  EXPECT_TRUE(log.TakeProtLines().empty());
  EXPECT_EQ(log.TakeLastError(), "Fehler: boom");

  TempDir dir;
  log.SetLogDir(dir.path());
  ASSERT_TRUE(log.EnableLogFile(true));
  EXPECT_TRUE(log.Wanted());
  log.AddLine("to the file");
  EXPECT_TRUE(log.TakeProtLines().empty());
  const auto lines = LogFileLines(log.LogFileName());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("to the file"), std::string::npos);

  log.EnableLogFile(false);
  log.SetLinesKept(true);
  log.AddLine("kept");
  EXPECT_EQ(log.TakeProtLines().size(), 1u);
}

TEST(VKLog, ManyThreadsLogWithoutLosingLines) {
  TVKLog log(1);
  TempDir dir;
  log.SetLogDir(dir.path());
  ASSERT_TRUE(log.EnableLogFile(true));
  // Four threads add 500 lines each at once; both the list and the file must hold all 2000.
  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.AddLine("t" + std::to_string(t) + " " + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(log.TakeProtLines().size(), size_t(kThreads * kLines));
  EXPECT_EQ(LogFileLines(log.LogFileName()).size(), size_t(kThreads * kLines));
}

TEST(VKLog, LogFileIsUtf16WithMarkInTheDefaultFolder) {
  TempDir data;
  // EnableLogFile fixes the file path, so the variable can be removed right after. The folder is
  // Brell/Vantik4 below it, and the file name carries the number given to the constructor, 7.
  setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
  TVKLog log(7);
  ASSERT_TRUE(log.EnableLogFile(true));
  unsetenv("ORTAX_DATA_DIR");
  EXPECT_EQ(log.LogFileName(), data.path() + "/Brell/Vantik4/Vantik4_7.log");
  // Non-ASCII text survives the UTF-8 to UTF-16 round trip. Command lines never reach the file.
  log.AddError("Gr\xC3\xB6\xC3\x9F" "e 5\xC2\xB0");
  log.AddCmd("not in the file");
  auto lines = LogFileLines(log.LogFileName());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Gr\xC3\xB6\xC3\x9F" "e 5\xC2\xB0");

  // Closing reports false, and later errors leave the closed file at one line.
  EXPECT_FALSE(log.EnableLogFile(false));
  log.AddError("after closing");
  EXPECT_EQ(LogFileLines(data.path() + "/Brell/Vantik4/Vantik4_7.log").size(), 1u);
}

TEST(VKLog, RotationMovesTheFullFileToOld) {
  TempDir dir;
  TVKLog log(1);
  log.SetLogDir(dir.path());
  // With a 3-line limit the file rotates once it holds four lines, so line1 to line4 move to
  // rot.old, replacing the stale file, and line5 starts a new rot.log.
  log.SetMaxFileLines(3);
  WriteFileBytes(dir.file("rot.old"), "stale");
  ASSERT_TRUE(log.EnableLogFileEx(true, "rot.log"));
  for (int i = 1; i <= 5; ++i) log.AddError("line" + std::to_string(i));
  EXPECT_EQ(LogFileLines(dir.file("rot.old")),
            (std::vector<std::string>{"line1", "line2", "line3", "line4"}));
  EXPECT_EQ(LogFileLines(dir.file("rot.log")), std::vector<std::string>{"line5"});
}

TEST(VKLog, AFolderThatCannotBeCreatedLeavesLoggingOff) {
  TempDir dir;
  // A plain file sits where the folder must be, so it cannot be created. File logging stays off
  // while the in-memory protocol keeps working.
  WriteFileBytes(dir.file("plainfile"), "x");
  TVKLog log(1);
  log.SetLogDir(dir.file("plainfile") + "/sub");
  EXPECT_FALSE(log.EnableLogFile(true));
  EXPECT_FALSE(log.FileLogging());
  log.AddLine("still works");
  EXPECT_EQ(log.TakeProtLines().size(), 1u);
}

TEST(VKLog, AFailingWriteStopsFileLoggingVisibly) {
  TempDir dir;
  TVKLog log(1);
  log.SetLogDir(dir.path());
  ASSERT_TRUE(log.EnableLogFile(true));
  log.AddError("kept");
  std::atomic<bool> full{true};
  // Every write fails with ENOSPC. The failure turns file logging off and adds a notice, so the
  // protocol holds "kept", the lost line and the notice, while the file keeps only "kept".
  log.SetWriteHookForTest([&](int fd, const void* d, size_t n) -> long {
    if (full) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, d, n);
  });
  log.AddError("lost to a full disk");
  EXPECT_FALSE(log.FileLogging());
  auto prot = log.TakeProtLines();
  ASSERT_EQ(prot.size(), 3u);
  EXPECT_NE(prot[2].find("could not be written"), std::string::npos) << prot[2];
  EXPECT_EQ(LogFileLines(log.LogFileName()), std::vector<std::string>{"kept"});
}

TEST(VKLog, TextsComeFromTheLanguageFileOrTheirDefaults) {
  TempDir dir;
  TVKLog log(3);
  // Without a language file, texts come from the German defaults, and unknown number 99 gives an
  // empty string.
  EXPECT_EQ(log.Text(4), "Fehler: Keine Verbindung zur Steuerung !!");
  EXPECT_EQ(log.Text(31), "Alles l\xC3\xB6schen");
  EXPECT_EQ(log.Text(99), "");

  WriteFileBytes(dir.file("Vantik4ENG.txt"),
                 "[Vantik]\r\n4=Error: no connection to the controller !!\r\n"
                 "[Errors]\r\n12=Limit switch active\r\n");
  int changed = 0;
  log.OnLanguageChanged = [&] { ++changed; };
  // SetLanguage reads Vantik4<code>.txt from the folder and fires OnLanguageChanged once. Only
  // listed entries change; Lookup reads other sections with a default.
  ASSERT_TRUE(log.SetLanguage("ENG", dir.path()));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(log.Text(4), "Error: no connection to the controller !!");
  EXPECT_EQ(log.Text(2), "Fehler:") << "a missing entry falls back to the default";
  EXPECT_EQ(log.Lookup("Errors", 12, "Endschalter"), "Limit switch active");

  // A missing file gives the defaults; a name that would leave the folder is refused.
  ASSERT_TRUE(log.SetLanguage("FRA", dir.path()));
  EXPECT_EQ(log.Text(4), "Fehler: Keine Verbindung zur Steuerung !!");
  EXPECT_FALSE(log.SetLanguage("../ENG", dir.path()));
  EXPECT_FALSE(log.SetLanguage("", dir.path()));
  EXPECT_EQ(log.Language(), "FRA");
}
