// The page rules of the meander and chain pages: only one motion run at a
// time, the end reports, Space and the arrows, the save names, the limit
// question and the trigger mode note.
#include <gtest/gtest.h>

#include "app/AutomationPages.h"

namespace ortax {
namespace {

TEST(AutomationPagesTest, NoSecondMotionRunWhileOneExists) {
  struct Case {
    TMotionRun Wanted;
    bool Mae, Chain, Prog;
    TMotionRun Blocking;
  };
  const Case cases[] = {
      {TMotionRun::Chain, false, false, false, TMotionRun::None},
      {TMotionRun::Chain, false, true, false, TMotionRun::Chain},  // a second start of the same kind
      {TMotionRun::Chain, true, false, false, TMotionRun::Meander},
      {TMotionRun::Chain, false, false, true, TMotionRun::Program},
      {TMotionRun::Meander, false, false, true, TMotionRun::Program},
      {TMotionRun::Meander, true, false, false, TMotionRun::Meander},
      {TMotionRun::Program, false, true, false, TMotionRun::Chain},
      {TMotionRun::Program, true, false, false, TMotionRun::Meander},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockingRun(c.Wanted, c.Mae, c.Chain, c.Prog), c.Blocking)
        << static_cast<int>(c.Wanted) << c.Mae << c.Chain << c.Prog;
  }
}

TEST(AutomationPagesTest, EndReportsTellStoppedEndedAndFailedApart) {
  EXPECT_EQ(ChainEndReport(TChainEnd::Completed, false, false).Box, TEndBox::Information);
  EXPECT_EQ(ChainEndReport(TChainEnd::Completed, false, false).Text, ctEnded);
  // Stopped by the operator wins over whatever the thread saw last (a move
  // the stop aborted fails) ...
  EXPECT_EQ(ChainEndReport(TChainEnd::Failed, true, false).Box, TEndBox::Warning);
  EXPECT_EQ(ChainEndReport(TChainEnd::Stopped, false, false).Text, ctStopped);
  const TEndReport failed = ChainEndReport(TChainEnd::Failed, false, true);
  EXPECT_EQ(failed.Box, TEndBox::None);  // its error box came from the thread
  EXPECT_EQ(failed.StatusText, ctFailed);
  // ... unless the failure's box was shown: a lost link fails the move and
  // then stops everything, and one box says it.
  EXPECT_EQ(ChainEndReport(TChainEnd::Failed, true, true).Box, TEndBox::None);
  EXPECT_EQ(MaeanderEndReport(TMaeEnd::Failed, true, true).Box, TEndBox::None);
  EXPECT_EQ(MaeanderEndReport(TMaeEnd::Stopped, true, false).Text, mtStopped);
  EXPECT_EQ(MaeanderEndReport(TMaeEnd::Completed, false, false).Text, mtEnded);
  EXPECT_EQ(MaeanderEndReport(TMaeEnd::Failed, false, true).StatusText, mtFailed);
}

TEST(AutomationPagesTest, SpaceAndArrowsDriveTheRunOfTheShownPage) {
  TRunKeyState s;
  EXPECT_EQ(SpaceKeyTarget(s), TKeyTarget::PassOn);
  EXPECT_EQ(ArrowKeyTarget(s, true), TKeyTarget::PassOn);
  s.MaeRunning = s.MaeBreakEnabled = s.MaeNextEnabled = true;
  s.ProgRunning = s.ProgBreakEnabled = true;
  s.Page = 1;
  EXPECT_EQ(SpaceKeyTarget(s), TKeyTarget::MaeBreak);
  s.Page = 3;
  EXPECT_EQ(SpaceKeyTarget(s), TKeyTarget::ProgBreak);
  // On the meander page with only a program running, Space does nothing
  // to the program.
  s.MaeRunning = false;
  s.Page = 1;
  EXPECT_EQ(SpaceKeyTarget(s), TKeyTarget::Consume);
  s.ProgRunning = false;
  s.ChainRunning = s.ChainBreakEnabled = s.ChainPrevEnabled = true;
  EXPECT_EQ(SpaceKeyTarget(s), TKeyTarget::PassOn);
  s.Page = 2;
  EXPECT_EQ(SpaceKeyTarget(s), TKeyTarget::ChainBreak);
  // The arrows follow a running chain on any page; a disabled button
  // swallows the key.
  s.Page = 0;
  EXPECT_EQ(ArrowKeyTarget(s, false), TKeyTarget::ChainPrev);
  EXPECT_EQ(ArrowKeyTarget(s, true), TKeyTarget::Consume);
  s.MaeRunning = true;
  EXPECT_EQ(ArrowKeyTarget(s, true), TKeyTarget::MaeNext);
}

TEST(AutomationPagesTest, SaveNamesAndFileKinds) {
  std::string proposal;
  EXPECT_EQ(ChainSaveName("/d/a.oxc", proposal), "/d/a.oxc");
  EXPECT_TRUE(proposal.empty());
  EXPECT_EQ(ChainSaveName("/d/a.OXC", proposal), "/d/a.OXC");
  EXPECT_EQ(ChainSaveName("/d/points.bg1", proposal), "");
  EXPECT_EQ(proposal, "/d/points.oxc");
  EXPECT_EQ(ChainSaveName("/d.x/noext", proposal), "");
  EXPECT_EQ(proposal, "/d.x/noext.oxc");
  EXPECT_EQ(ChainSaveName("", proposal), "");
  EXPECT_TRUE(proposal.empty());

  EXPECT_EQ(ChainFileKindOf("a.Bg1"), TChainFileKind::Bg1);
  EXPECT_EQ(ChainFileKindOf("a.oxc"), TChainFileKind::Oxc);
  EXPECT_EQ(ChainFileKindOf("a.oxp"), TChainFileKind::Other);

  EXPECT_EQ(MaeanderSaveName("/d/m.mdr", true), "/d/m.mdr");
  EXPECT_EQ(MaeanderSaveName("/d/m.mdr", false), "");
  EXPECT_EQ(WithDefaultExtension("/d/m", ".mdr"), "/d/m.mdr");
  EXPECT_EQ(WithDefaultExtension("/d/m.txt", ".mdr"), "/d/m.txt");
}

TEST(AutomationPagesTest, LimitQuestionAndTriggerNoteFillTheirPlaces) {
  const TChainLimitViolation v{12, 2, 120.5, -10, 100};
  EXPECT_EQ(ChainLimitQuestion("Zeile %5: %1 (%2) [%3 .. %4]", v), "Zeile 12: 120.5 (Y) [-10 .. 100]");
  EXPECT_EQ(TriggerModeNote("Modus %1 -> %2", 10), "");
  EXPECT_EQ(TriggerModeNote("Modus %1 -> %2", 17), "Modus 17 -> 11");
  EXPECT_EQ(TriggerModeNote("Modus %1 -> %2", -3), "Modus -3 -> 0");
}

}  // namespace
}  // namespace ortax
