// The error list window against the controller emulator: an axis that runs
// onto a limit switch during a move is reported by the controller on its
// own, and the hidden window pops up with the error's number, axis, text and
// time; clearing and copying.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "link/VKComm.h"
#include "link/ui/Error_form.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::EmuFrontEnd;
using ortax::test::EmuProcess;

namespace {

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return cond();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QString Cell(const QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* item = grid->item(row, col);
  return item ? item->text() : QString();
}

}  // namespace

TEST(ErrorForm, AnEmulatorErrorPopsUpWithItsTextAndTime) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/ErrorTexts");
  std::ofstream(dir.path() + "/ErrorTexts/Vantik4ENG.txt") << "[Errors]\r\n12=Limit switch reached\r\n";

  TVantikControl api;
  TForm_errorlist form(api.ErrorListFeed());
  form.LoadErrorTexts(dir.path(), "ENG");
  form.SetTimeBase(45429.0);  // the controller started at 2024-05-17 00:00
  int powerRefreshes = 0;
  form.OnErrorRows = [&] { ++powerRefreshes; };
  ASSERT_FALSE(form.isVisible());

  EmuProcess emu(EmuFrontEnd::Tcp, {"--axes", "3", "--identity", "PE", "--speed", "0"});
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceEthernet;
  p.ComName = "127.0.0.1:" + std::to_string(emu.port());
  p.BaudRate = 9600;
  ASSERT_EQ(api.Connect(p), 0);
  ASSERT_TRUE(emu.ControlOk("limit y"));
  api.MoveRel({0, 10, 0, 0}, true);

  // The controller reports what it refused on the way too (unknown
  // commands): the limit switch's row is looked up among them.
  auto rowOf = [&](const char* first) {
    for (int r = 0; r < form.StringGrid1->rowCount(); ++r)
      if (Cell(form.StringGrid1, r, 1) == first) return r;
    return -1;
  };
  ASSERT_TRUE(PumpUntil([&] { return rowOf("12") >= 0; }));
  const int row = rowOf("12");
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.TopMost());
  EXPECT_EQ(Cell(form.StringGrid1, row, 2), "y");
  EXPECT_EQ(Cell(form.StringGrid1, row, 3), "Limit switch reached");
  const std::string time = Cell(form.StringGrid1, row, 4).toStdString();
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(2024-05-17  00:0\d:\d\d:\d\d\d)"))) << time;
  const int rows = form.StringGrid1->rowCount();
  EXPECT_EQ(form.Label_errorcnt->text(), QString::number(rows));
  EXPECT_EQ(Cell(form.StringGrid1, 0, 0), QString::number(rows)) << "the newest row has the highest number";
  EXPECT_GE(powerRefreshes, 1);
  // After its moment on top it is an ordinary window that stays shown.
  EXPECT_TRUE(PumpUntil([&] { return !form.TopMost(); }));
  EXPECT_TRUE(form.isVisible());

  // A message goes on top with the next number.
  ASSERT_TRUE(emu.ControlOk("message hello operator"));
  ASSERT_TRUE(PumpUntil([&] { return rowOf("hello") == 0; }));
  EXPECT_EQ(Cell(form.StringGrid1, 0, 0), QString::number(rows + 1));
  EXPECT_EQ(Cell(form.StringGrid1, 0, 3), "operator");
  api.Disconnect();

  form.ButtonCopyErrorlistClick();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(" \tNo.\taxis\ttext\ttime\r\n" + QString::number(rows + 1) + "\thello\t \toperator\r\n"))
      << copied.toStdString();
  EXPECT_TRUE(copied.contains("\t12\ty\tLimit switch reached\t2024-05-17  "));
  form.StringGrid1->selectRow(row + 1);
  EXPECT_TRUE(form.CopyText().endsWith("\t12\ty\tLimit switch reached\t" + QString::fromStdString(time) + "\r\n"))
      << form.CopyText().toStdString();

  form.ButtonClearErrorlistClick();
  EXPECT_EQ(form.StringGrid1->rowCount(), 0);
  EXPECT_EQ(form.Label_errorcnt->text(), "0");
  EXPECT_TRUE(form.isVisible()) << "clearing keeps the window";
}

// Messages fed before the window takes them over, and a damaged line among
// them, without a controller.
TEST(ErrorForm, FeedBeforeTheWindowAndADamagedLine) {
  TErrorListFeed feed;
  feed.AddMessage("early one");
  TForm_errorlist form(feed);
  std::vector<std::string> notes;
  form.SetLog([&](const std::string& n) { notes.push_back(n); });
  feed.AddMessage("error: 1 zz 3 4\r\nlate two");
  ASSERT_TRUE(PumpUntil([&] { return form.StringGrid1->rowCount() == 2; }));
  EXPECT_EQ(Cell(form.StringGrid1, 0, 1), "late");
  EXPECT_EQ(Cell(form.StringGrid1, 1, 1), "early");
  EXPECT_EQ(notes.size(), 1u);
}
