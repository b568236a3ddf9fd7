// The "Zusätze" page against the controller emulator: command lines read
// their answers with the time-out their kind asks for, refused texts never
// reach the controller, the history keeps its order without repeats and
// lives in the settings file, and the time-outs reach the API.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CmdLine.h"
#include "app/ui/ExtrasPage.h"
#include "app/ui/FakeMainContext.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "settings/MyIniFile.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

class ExtrasPageTest : public ::testing::Test {
 protected:
  void SetUp() override { page->show(); }

  void Connect(std::vector<std::string> options = {"--axes", "3"}) {
    options.insert(options.end(), {"--log", logFile});
    emu = std::make_unique<test::EmuProcess>(options);
    ASSERT_EQ(ctx.ConnectSerial(emu->path()), 0);
  }
  // Types the text into the command line and presses Enter, as the keys
  // arrive: at the combo box, which has the focus.
  void Enter(const QString& text) {
    page->cbo_CmdLine->lineEdit()->clear();
    QTest::keyClicks(page->cbo_CmdLine, text);
    QTest::keyClick(page->cbo_CmdLine, Qt::Key_Return);
  }
  QStringList MemoLines() const { return page->mem_Answer->toPlainText().split(QLatin1Char('\n')); }
  void SetInt(TVKEdit* e, int64_t v) { e->SetIntValue(v); }

  test::TempDir dir;
  const std::string logFile = dir.file("emu.log");
  std::unique_ptr<test::EmuProcess> emu;
  test::FakeMainContext ctx;
  TMyIniFile ini{dir.file("Ortax6.ini")};
  std::unique_ptr<TExtrasPage> page = std::make_unique<TExtrasPage>(ctx, &ini);
};

TEST_F(ExtrasPageTest, DesignedDefaultsAndRanges) {
  struct Case {
    TVKEdit* edit;
    int64_t value;
    double max;
  };
  for (const Case& c : {Case{page->edt_TimeOut, 1000, 30000}, Case{page->lse_TimOutRead, 1000, 30000},
                        Case{page->lse_TimOutMove, 90000, 30000000}, Case{page->lse_TimOutCal, 120000, 30000000}}) {
    EXPECT_EQ(c.edit->IntValue(), c.value) << c.edit->objectName().toStdString();
    EXPECT_EQ(c.edit->MinRange(), 0);
    EXPECT_EQ(c.edit->MaxRange(), c.max);
  }
  EXPECT_TRUE(page->cbo_CmdLine->isEditable());
  EXPECT_TRUE(page->cbo_CmdLine->font().bold());
}

TEST_F(ExtrasPageTest, QueriesReadWithTheTimeoutAndMovesWithTheMoveTimeout) {
  Connect();
  // Every reply comes 1.5 s late: only the time-out that is used decides.
  ASSERT_TRUE(emu->ControlOk("delay 1500"));
  SetInt(page->edt_TimeOut, 6000);
  SetInt(page->lse_TimOutMove, 300);
  Enter(QStringLiteral("?ver"));
  EXPECT_EQ(MemoLines(), (QStringList{QStringLiteral("?ver"), QStringLiteral("Vers:VK3-EMU 1.00")}));

  page->btn_ClearList->click();
  EXPECT_TRUE(page->mem_Answer->toPlainText().isEmpty());
  SetInt(page->edt_TimeOut, 300);
  SetInt(page->lse_TimOutMove, 6000);
  Enter(QStringLiteral("  !moa 1 2  "));
  const QStringList lines = MemoLines();
  ASSERT_EQ(lines.size(), 2) << page->mem_Answer->toPlainText().toStdString() << ctx.status.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("!moa 1 2"));
  EXPECT_FALSE(lines[1].isEmpty());  // the end-of-move line
  ASSERT_TRUE(emu->ControlOk("delay 0"));
  TAxisVector pos{};
  ASSERT_EQ(ctx.api.GetPos(pos), 0);
  EXPECT_NEAR(pos[0], 1.0, 1e-6);
  EXPECT_NEAR(pos[1], 2.0, 1e-6);

  // A query whose answer is too late fails visibly and shows no answer.
  ASSERT_TRUE(emu->ControlOk("delay 1500"));
  page->btn_ClearList->click();
  Enter(QStringLiteral("?ver"));
  EXPECT_EQ(MemoLines(), QStringList{QStringLiteral("?ver")});
  EXPECT_TRUE(ctx.status.contains(QStringLiteral("Fehler"))) << ctx.status.toStdString();
}

TEST_F(ExtrasPageTest, OverlongAndMultiLineTextsAreRefusedAndNeverSent) {
  Connect();
  const QString overlong = QStringLiteral("?") + QString(kCmdLineMax, QLatin1Char('v'));
  struct Case {
    QString text;
    const char* message;
  };
  for (const Case& c : {Case{overlong, "zu lang"}, Case{QStringLiteral("?ver\n!moa 5 5"), "Zeilenumbruch"}}) {
    page->btn_ClearList->click();
    page->cbo_CmdLine->setEditText(c.text);
    page->btn_SendCmd->click();
    EXPECT_EQ(MemoLines().size(), 1);
    EXPECT_TRUE(page->mem_Answer->toPlainText().contains(QString::fromUtf8(c.message)))
        << page->mem_Answer->toPlainText().toStdString();
    EXPECT_EQ(ctx.status, page->mem_Answer->toPlainText());
    EXPECT_TRUE(page->History().Items().empty());
  }
  // Something sent afterwards arrives; the refused texts never did.
  Enter(QStringLiteral("?ver"));
  ASSERT_EQ(MemoLines().size(), 3);
  const std::string log = test::ReadFileBytes(logFile);
  EXPECT_NE(log.find("rx ?ver"), std::string::npos);
  EXPECT_EQ(log.find("vvvvvvvvvv"), std::string::npos);
  EXPECT_EQ(log.find("!moa 5 5"), std::string::npos);
}

TEST_F(ExtrasPageTest, HistoryNewestFirstWithoutRepeatsStoredInTheSettingsFile) {
  // Not connected: the commands fail, the history is kept all the same.
  for (const char* text : {"?ver", "?pos", "!moa 1 1", "?pos"}) Enter(QString::fromLatin1(text));
  const std::vector<std::string> expected{"?pos", "!moa 1 1", "?ver"};
  EXPECT_EQ(page->History().Items(), expected);
  ASSERT_EQ(page->cbo_CmdLine->count(), 3);
  EXPECT_EQ(page->cbo_CmdLine->itemText(0), QStringLiteral("?pos"));
  EXPECT_EQ(page->cbo_CmdLine->itemText(2), QStringLiteral("?ver"));
  Enter(QString());  // nothing to send: nothing changes
  EXPECT_EQ(page->History().Items(), expected);

  ASSERT_TRUE(page->SaveHistory());
  page.reset();
  TMyIniFile reread(dir.file("Ortax6.ini"));
  EXPECT_EQ(reread.ReadString("CmdHistory0", "0", ""), "?pos");
  EXPECT_EQ(reread.ReadString("CmdHistory0", "2", ""), "?ver");
  TExtrasPage again(ctx, &reread);
  EXPECT_EQ(again.History().Items(), expected);
  EXPECT_EQ(again.cbo_CmdLine->count(), 3);
  EXPECT_TRUE(again.cbo_CmdLine->currentText().isEmpty());
}

TEST_F(ExtrasPageTest, TimeoutsReachTheApiOnlyWhenConnected) {
  page->btn_SetTimeouts->click();
  EXPECT_TRUE(ctx.status.contains(QStringLiteral("nicht gesetzt"))) << ctx.status.toStdString();

  Connect();
  ASSERT_TRUE(emu->ControlOk("delay 1000"));
  TAxisVector pos{};
  SetInt(page->lse_TimOutRead, 5000);
  page->btn_SetTimeouts->click();
  EXPECT_EQ(ctx.api.GetPos(pos), 0);
  // The read time-out is the first one given to the API.
  SetInt(page->lse_TimOutRead, 200);
  page->btn_SetTimeouts->click();
  EXPECT_NE(ctx.api.GetPos(pos), 0);
}

}  // namespace
}  // namespace ortax
