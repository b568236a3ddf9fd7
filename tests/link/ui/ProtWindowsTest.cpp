// The protocol window and the API command list on their own: the line caps
// (cleared, never trimmed), batches, auto scroll, saving (every line, and
// nothing half-written on failure), stay on top, and the protocol window's
// settings file with its placement rules.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/VKLog.h"
#include "link/ui/CmdListFrm.h"
#include "link/ui/ProtU.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Builds n strings of the prefix followed by a running index that starts at `from`, so
// Numbered("a", 3) gives a0, a1, a2 and Numbered("c", 2, 5) gives c5, c6.
std::vector<std::string> Numbered(const std::string& prefix, size_t n, size_t from = 0) {
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(from + i));
  return out;
}

// Sorts the names so that a listing taken before a save and one taken after compare equal whatever
// order the directory iterator returns.
std::vector<std::string> FolderListing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One window as the line tests see it.
struct LineWindow {
  // Label passed to SCOPED_TRACE, so a failure names the window it came from.
  const char* name;
  // The window's own line limit (its kMaxLines), which the cap tests compute their expected lines
  // from.
  size_t cap;
  std::function<void(const std::vector<std::string>&)> add;
  std::function<int()> count;
  std::function<QStringList()> lines;
  std::function<void()> clear;
  std::function<bool(const QString&)> save;
  // Points at the fixture's one reports vector, which both windows' ReportError hooks append to.
  std::vector<QString>* reports;
};

// Both windows read from one TVKLog built with 7, and that number shows up in their captions ("-
// 7").
class WindowsFixture : public ::testing::Test {
 protected:
  WindowsFixture() : log(7), prot(log), cmdList(log) {
    // Error reports are collected instead of shown, so the save tests can count them and check
    // that their text names the target.
    prot.ReportError = [this](const QString&, const QString& text) { reports.push_back(text); };
    cmdList.ReportError = [this](const QString&, const QString& text) { reports.push_back(text); };
  }
  // Describes both windows in the same shape so each line test runs its checks once per window;
  // the lambdas capture this, so the entries must not outlive the fixture.
  std::vector<LineWindow> Windows() {
    return {
        {"protocol", TProt::kMaxLines, [this](const auto& l) { prot.AddLines(l); },
         [this] { return prot.LineCount(); }, [this] { return prot.Lines(); },
         [this] { prot.tbtn_ClearList->click(); }, [this](const QString& f) { return prot.SaveToFile(f); },
         &reports},
        {"command list", TCmdListForm::kMaxLines, [this](const auto& l) { cmdList.AddLines(l); },
         [this] { return cmdList.LineCount(); }, [this] { return cmdList.Lines(); },
         [this] { cmdList.btn_Clear->click(); }, [this](const QString& f) { return cmdList.SaveToFile(f); },
         &reports},
    };
  }

  TVKLog log;
  TProt prot;
  TCmdListForm cmdList;
  std::vector<QString> reports;
};

}  // namespace

// ---------------------------------------------------------------------------
// caps and batches

TEST(ProtBatchCap, LastClearInsideTheBatchDecidesWhatStays) {
  struct Case {
    // count is the number of lines already shown, batch the number being added, start the expected
    // index of the first kept batch line, and clear whether the window must be emptied first.
    size_t count, batch, cap;
    size_t start;
    bool clear;
  } cases[] = {
      {0, 3, 3, 0, false},   // up to the cap and one more stay
      {0, 4, 3, 0, false},   // 4 lines: "more than 3" is checked before each line
      {0, 5, 3, 4, true},    // the fifth line finds 4 lines and clears them
      {4, 1, 3, 0, true},    // a full window clears before the batch
      {3, 1, 3, 0, false},
      {0, 9, 3, 8, true},    // longer than two windows: only the last part stays
      {2, 0, 3, 0, false},   // nothing to add
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so each case proves that BatchStartAfterCap
    // writes the flag instead of leaving it unchanged.
    bool clear = !c.clear;
    EXPECT_EQ(BatchStartAfterCap(c.count, c.batch, c.cap, clear), c.start)
        << c.count << " shown, " << c.batch << " added, cap " << c.cap;
    EXPECT_EQ(clear, c.clear) << c.count << " shown, " << c.batch << " added, cap " << c.cap;
  }
}

TEST_F(WindowsFixture, AFullWindowIsClearedNotTrimmed) {
  for (const auto& w : Windows()) {
    SCOPED_TRACE(w.name);
    // cap + 1 lines fit: the rule clears only a window holding more.
    w.add(Numbered("a", w.cap + 1));
    ASSERT_EQ(w.count(), static_cast<int>(w.cap + 1));
    // The window now holds cap + 1 lines, so b0 finds more than the cap and the window is emptied
    // before b0 and b1 go in.
    w.add({"b0", "b1"});
    EXPECT_EQ(w.lines(), (QStringList{"b0", "b1"})) << "cleared, then the new lines";

    // A batch that crosses the cap in its middle keeps what follows the
    // clear: with 2 lines shown, line c<cap-1> finds cap + 1 lines.
    w.add(Numbered("c", w.cap + 2));
    // With cap 3: b0 and b1 plus c0 and c1 make 4 lines before c2, so c2 clears the window and c2,
    // c3, c4 remain.
    const auto c = [](size_t i) { return QString("c%1").arg(i); };
    EXPECT_EQ(w.lines(), (QStringList{c(w.cap - 1), c(w.cap), c(w.cap + 1)}));

    // Clears through the window's own button, the same way the operator would.
    w.clear();
    EXPECT_EQ(w.count(), 0);
    EXPECT_TRUE(w.lines().isEmpty());
    w.add({"", "after"});
    EXPECT_EQ(w.lines(), (QStringList{"", "after"})) << "an empty first line is kept";
  }
}

TEST_F(WindowsFixture, AutoScrollFollowsTheEndOrKeepsTheView) {
  // 300 lines in a window of this size overflow the view, so the scrollbar gets a range; the check
  // on its maximum guards this.
  prot.resize(332, 200);
  prot.show();
  prot.AddLines(Numbered("line ", 300));
  QScrollBar* bar = prot.ProtokollText->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 20);
  EXPECT_EQ(bar->value(), bar->maximum()) << "auto scroll is on by default";

  // The first click turns auto scroll off; the view is then moved by hand to show that new lines
  // leave it in place.
  prot.tbtn_AutoScroll->click();
  ASSERT_FALSE(prot.AutoScroll());
  bar->setValue(10);
  const int oldMax = bar->maximum();
  prot.AddLines(Numbered("more ", 50));
  EXPECT_GT(bar->maximum(), oldMax);
  EXPECT_EQ(bar->value(), 10) << "the view stays where the operator left it";

  // The second click turns it back on, and a single added line then moves the view to the end
  // again.
  prot.tbtn_AutoScroll->click();
  prot.AddLine("last");
  EXPECT_EQ(bar->value(), bar->maximum());
  prot.hide();
}

// ---------------------------------------------------------------------------
// saving

TEST_F(WindowsFixture, SaveWritesEveryLine) {
  TempDir dir;
  // The second line holds a backslash followed by r, not a carriage return; the split literal
  // keeps \x9F from taking the following 'e' as a hex digit, so the UTF-8 bytes must be written
  // unchanged.
  const std::vector<std::string> lines = {"10:00:00.000 GetPos(=?, =?, =?, =?);",
                                          "    In   1\\r", "", "Au\xC3\x9F" "erhalb"};
  for (const auto& w : Windows()) {
    SCOPED_TRACE(w.name);
    // Empties the window so the file holds exactly these four lines.
    w.clear();
    w.add(lines);
    const std::string file = dir.file(std::string(w.name) + ".txt");
    // The old content is longer than the new, so the exact byte check proves the file is replaced
    // and no old tail is left behind.
    WriteFileBytes(file, "old contents that are longer than the new ones ............................");
    ASSERT_TRUE(w.save(QString::fromStdString(file)));
    // Every line, the empty one and the last one included, ends in CRLF.
    EXPECT_EQ(ReadFileBytes(file),
              "10:00:00.000 GetPos(=?, =?, =?, =?);\r\n    In   1\\r\r\n\r\nAu\xC3\x9F" "erhalb\r\n");
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowsFixture, AFailedSaveIsReportedAndLeavesNoFile) {
  TempDir dir;
  WriteFileBytes(dir.file("plainfile"), "x");
  fs::create_directory(dir.file("folder.txt"));
  // Listing taken before any save attempt; every failed target must leave it exactly as it is.
  const std::vector<std::string> before = FolderListing(dir.path());
  const std::string targets[] = {
      dir.file("plainfile/prot.txt"),     // the "folder" is a file
      dir.file("folder.txt"),             // the target is a folder
      dir.file("missing/sub/prot.txt"),   // the folder does not exist
  };
  for (const auto& w : Windows()) {
    SCOPED_TRACE(w.name);
    w.add({"one", "two"});
    for (const auto& target : targets) {
      // Emptied for each target, so each failed save must produce exactly one report.
      reports.clear();
      EXPECT_FALSE(w.save(QString::fromStdString(target))) << target;
      ASSERT_EQ(reports.size(), 1u) << target;
      EXPECT_TRUE(reports[0].contains(QString::fromStdString(target))) << reports[0].toStdString();
      EXPECT_EQ(FolderListing(dir.path()), before) << "nothing half-written, no temporary file";
    }
  }
  // The file that stood in as a folder keeps its content after the failed saves.
  EXPECT_EQ(ReadFileBytes(dir.file("plainfile")), "x");
}

TEST_F(WindowsFixture, SaveDialogsAndCaptionsAsTheOperatorSeesThem) {
  // Windows built straight on a log show these fixed sizes and the German captions, each with the
  // log's number 7.
  EXPECT_EQ(prot.size(), QSize(332, 456));
  EXPECT_EQ(cmdList.size(), QSize(239, 451));
  EXPECT_EQ(prot.windowTitle(), "Vantik Protokoll - 7");
  EXPECT_EQ(cmdList.windowTitle(), "Vantik API Befehlsliste - 7");
  EXPECT_EQ(cmdList.btn_Clear->text(), "Alles l\u00f6schen");
  EXPECT_EQ(cmdList.btn_InDateiSpeichern->text(), "In Datei speichern...");
  EXPECT_TRUE(cmdList.lbx_Protokoll->font().bold());
  EXPECT_TRUE(prot.ProtokollText->isReadOnly());
  EXPECT_EQ(prot.ProtokollText->lineWrapMode(), QPlainTextEdit::NoWrap);

  struct Dialog {
    QFileDialog* dlg;
    const char* title;
    const char* file;
  } dialogs[] = {{prot.dlg_SaveProt, "Vantik Protokolldatei speichern", "prot.txt"},
                 {cmdList.dlg_SaveProt, "Vantik API Befehlsliste speichern", "vantikcmd.txt"}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.file);
    EXPECT_EQ(d.dlg->windowTitle(), d.title);
    EXPECT_EQ(d.dlg->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d.dlg->defaultSuffix(), "txt");
    EXPECT_EQ(d.dlg->nameFilters(), QStringList{"*.txt"});
    ASSERT_FALSE(d.dlg->selectedFiles().isEmpty());
    // Only the file name is compared, so the check does not depend on which folder the dialog
    // starts in.
    EXPECT_EQ(QFileInfo(d.dlg->selectedFiles().first()).fileName(), d.file);
  }

  const std::pair<QToolButton*, const char*> hints[] = {{prot.tbtn_SaveLogList, "Save log list..."},
                                                        {prot.tbtn_ClearList, "Clear list"},
                                                        {prot.tbtn_StayOnTop, "Stay on top"},
                                                        {prot.tbtn_AutoScroll, "Auto scroll"}};
  for (const auto& [button, hint] : hints) EXPECT_EQ(button->toolTip(), hint);
}

TEST_F(WindowsFixture, StayOnTopFollowsItsButton) {
  prot.show();
  EXPECT_FALSE(prot.StayOnTop());
  // Each click toggles the window's stay-on-top hint.
  prot.tbtn_StayOnTop->click();
  EXPECT_TRUE(prot.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(prot.isVisible()) << "the change neither hides nor recreates the window";
  prot.tbtn_StayOnTop->click();
  EXPECT_FALSE(prot.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  prot.hide();
}

// ---------------------------------------------------------------------------
// settings

TEST(ProtPlaceRules, ClampedToTheScreen) {
  // Each case places a window on a 1920 by 1080 screen: x and y are clamped to at most the screen
  // size minus 20, so 5000 becomes 1900 and 1060, negative values become 0, the size is at least
  // 250 by 150, and it is never larger than the screen.
  struct Case {
    TProtPlace in;
    TProtPlace out;
    const char* what;
  } cases[] = {
      {{5000, 100, 400, 300}, {1900, 100, 400, 300}, "X beyond the screen keeps 20 pixels on it"},
      {{100, 5000, 400, 300}, {100, 1060, 400, 300}, "Y beyond the screen"},
      {{-50, -1, 400, 300}, {0, 0, 400, 300}, "negative positions"},
      {{10, 10, 100, 20}, {10, 10, 250, 150}, "minimum size"},
      {{10, 10, 9999999, 9999999}, {10, 10, 1920, 1080}, "no larger than the screen"},
      {{1900, 1060, 332, 456}, {1900, 1060, 332, 456}, "the last allowed position"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampProtPlace(c.in, 1920, 1080), c.out) << c.what;
  // The default place keeps the window's own size of 332 by 456.
  EXPECT_EQ(DefaultProtPlace(1920, 1080), (TProtPlace{128, 72, 332, 456}));
  EXPECT_EQ(ClampProtPlace({5, 5, 100, 100}, 100, 100), (TProtPlace{5, 5, 250, 150}))
      << "a tiny screen still gets the minimum size";
}

TEST(ProtSettings, StoredAndRestoredThroughTheSettingsFile) {
  TempDir dir;
  TVKLog log(1);
  const std::string file = dir.file("Vantik4Prot.ini");
  {
    TProt prot(log);
    // Only names and opens the file in the given folder; the file does not exist yet.
    prot.LoadSettings(dir.path());
    EXPECT_EQ(prot.SettingsFileName(), file);
    prot.show();  // applies the defaults from the (missing) file
    EXPECT_TRUE(prot.AutoScroll());
    EXPECT_FALSE(prot.StayOnTop());
    prot.SetStayOnTop(true);
    prot.tbtn_AutoScroll->click();
    prot.setGeometry(100, 120, 400, 300);
    // By the time the window is closed and destroyed, its state and geometry are in the file,
    // which is read back below.
    prot.close();
  }
  TMyIniFile ini(file);
  EXPECT_TRUE(ini.ReadBool("Vantik4Prot", "StayOnTop", false));
  EXPECT_FALSE(ini.ReadBool("Vantik4Prot", "AutoScroll", true));
  EXPECT_EQ(ini.ReadInteger("Vantik4Prot", "WindowX", -1), 100);
  EXPECT_EQ(ini.ReadInteger("Vantik4Prot", "WindowY", -1), 120);
  EXPECT_EQ(ini.ReadInteger("Vantik4Prot", "WindowWidth", -1), 400);
  EXPECT_EQ(ini.ReadInteger("Vantik4Prot", "WindowHeight", -1), 300);

  TProt again(log);
  again.LoadSettings(dir.path());
  EXPECT_FALSE(again.StayOnTop()) << "a hidden window only opens the file";
  again.show();
  EXPECT_TRUE(again.StayOnTop());
  EXPECT_TRUE(again.tbtn_StayOnTop->isChecked());
  EXPECT_FALSE(again.AutoScroll());
  EXPECT_FALSE(again.tbtn_AutoScroll->isChecked());
  // The stored place lies on the screen, so clamping leaves it unchanged.
  EXPECT_EQ(again.geometry(), QRect(100, 120, 400, 300));
  again.hide();
}

TEST(ProtSettings, StoredPlaceIsClampedToTheScreen) {
  TempDir dir;
  WriteFileBytes(dir.file("Vantik4Prot.ini"),
                 "[Vantik4Prot]\r\nWindowX=5000\r\nWindowY=-30\r\nWindowWidth=10\r\nWindowHeight=abc\r\n");
  TVKLog log(1);
  TProt prot(log);
  prot.LoadSettings(dir.path());
  prot.show();
  const QRect area = prot.screen()->availableGeometry();
  // X is clamped to the available width minus 20, the same rule ClampProtPlace applies.
  EXPECT_EQ(prot.geometry().x(), area.width() - 20);
  EXPECT_EQ(prot.geometry().y(), 0);
  EXPECT_EQ(prot.width(), 250);
  EXPECT_EQ(prot.height(), 456) << "an unreadable height keeps the window's own";
  prot.hide();
}

// The settings folder is chosen in this order: the folder passed to LoadSettings, then the log's
// folder (created if needed), then the API's default log folder.
TEST(ProtSettings, FolderChoice) {
  TVKLog log(1);
  {
    TProt prot(log);
    prot.show();  // no folder, no file open, no log folder: the API's default log folder
    EXPECT_EQ(prot.SettingsFileName(), TVKLog::DefaultLogDir() + "Vantik4Prot.ini");
    prot.hide();
  }
  TempDir dir;
  log.SetLogDir(dir.file("logs"));
  TProt prot(log);
  prot.show();
  EXPECT_EQ(prot.SettingsFileName(), dir.file("logs/Vantik4Prot.ini")) << "the log folder, created";
  EXPECT_TRUE(fs::is_directory(dir.file("logs")));
  // Loaded while the window is shown; the new folder is in effect after the hide and show that
  // follow.
  prot.LoadSettings(dir.file("other"));
  prot.hide();
  prot.show();
  EXPECT_EQ(prot.SettingsFileName(), dir.file("other/Vantik4Prot.ini")) << "the folder of the open file";
  prot.hide();
}

TEST(ProtSettings, AFileLeftInTheProgramFolderMovesOver) {
  // inFolder and inProgram say which copies exist beforehand; folderAfter and programAfter give
  // the contents expected afterwards.
  struct Case {
    bool inFolder, inProgram;
    std::string folderAfter, programAfter;  // "" = no file
  } cases[] = {
      {false, true, "program", ""},           // moved over
      {true, true, "folder", "program"},      // the folder's own file wins; the other stays
      {false, false, "", ""},
  };
  for (const auto& c : cases) {
    TempDir folder, program;
    if (c.inFolder) WriteFileBytes(folder.file("Vantik4Prot.ini"), "folder");
    if (c.inProgram) WriteFileBytes(program.file("Vantik4Prot.ini"), "program");
    // The returned path is always the one in the folder, whether the file was already there, was
    // moved over, or does not exist.
    EXPECT_EQ(TProt::SettingsFileIn(folder.path(), program.path()), folder.file("Vantik4Prot.ini"));
    EXPECT_EQ(ReadFileBytes(folder.file("Vantik4Prot.ini")), c.folderAfter);
    EXPECT_EQ(ReadFileBytes(program.file("Vantik4Prot.ini")), c.programAfter);
  }
  // A copy that fails leaves the program folder's file where it is.
  TempDir program;
  WriteFileBytes(program.file("Vantik4Prot.ini"), "program");
  // The target folder does not exist, so the copy fails and the program folder's file must stay
  // where it is.
  TProt::SettingsFileIn(program.file("no/such/folder"), program.path());
  EXPECT_EQ(ReadFileBytes(program.file("Vantik4Prot.ini")), "program");
}
