// Page rules of the main window, its caption and the start-up check of the
// API's parameter block.
#include <gtest/gtest.h>

#include <cstring>

#include "app/MainPages.h"
#include "models/ControlPars.h"

namespace ortax {
namespace {

// Each case pairs a page and an interface type with the expected rules; the interface type changes
// the result only on two pages here: on the command page only interface 1 runs the power stage
// timer, and on the chain page only interface 12 turns on the chain axis actions.
TEST(MainPages, DocumentActionsTimersAndChainActionsFollowThePage) {
  struct Case { int page; int32_t iface; bool newOn, openOn, timer, chainAxes, focusCmd; };
  for (const Case& c : {
           Case{pgBefehle, 1, false, false, true, false, false},
           Case{pgBefehle, 5, false, false, false, false, false},
           Case{pgBefehle, 12, false, false, false, false, false},
           Case{pgMaeander, 1, false, true, false, false, false},
           Case{pgKette, 1, true, true, false, false, false},
           Case{pgKette, 12, true, true, false, true, false},
           Case{pgProgramm, 11, true, true, false, false, false},
           Case{pgIO, 1, false, false, false, false, false},
           Case{pgZusaetze, 1, false, false, false, false, true},
       }) {
    // The failure messages name the page, and the interface too where it can change the result, so
    // a failing row can be found in the list.
    const TPageRules r = RulesForPage(c.page, c.iface);
    EXPECT_EQ(r.NewEnabled, c.newOn) << c.page;
    EXPECT_EQ(r.OpenSaveEnabled, c.openOn) << c.page;
    EXPECT_EQ(r.PowerStageTimer, c.timer) << c.page << "/" << c.iface;
    EXPECT_EQ(r.ChainAxisActions, c.chainAxes) << c.page << "/" << c.iface;
    EXPECT_EQ(r.FocusCommandLine, c.focusCmd) << c.page;
  }
}

// The caption takes only the file name, after either a slash or a backslash. It uses the first
// entry on the meander page and the third on the program page. The chain and command pages get the
// bare caption.
TEST(MainPages, CaptionNamesTheFileOfTheDocumentPagesOnly) {
  const std::array<std::string, 3> files{"/home/op/scan.mdr", "", "C:\\prog\\a.oxp"};
  EXPECT_EQ(BuildCaption("Ortax 6.0.8.0", pgMaeander, files), "Ortax 6.0.8.0 - scan.mdr");
  EXPECT_EQ(BuildCaption("Ortax 6.0.8.0", pgKette, files), "Ortax 6.0.8.0");
  EXPECT_EQ(BuildCaption("Ortax 6.0.8.0", pgProgramm, files), "Ortax 6.0.8.0 - a.oxp");
  EXPECT_EQ(BuildCaption("Ortax 6.0.8.0", pgBefehle, files), "Ortax 6.0.8.0");
}

// The header passes only with Size 1218, Axis[0].Size 217 and the full struct length. A change to
// either record size, a 4-byte length or a null pointer is rejected.
TEST(MainPages, ParameterBlockHeaderIsCheckedAgainstTheRecordSizes) {
  TControlPars pars{};
  pars.Size = 1218;
  pars.Axis[0].Size = 217;
  EXPECT_TRUE(ControlParsHeaderOk(&pars, sizeof pars));
  pars.Axis[0].Size = 216;
  EXPECT_FALSE(ControlParsHeaderOk(&pars, sizeof pars));
  pars.Axis[0].Size = 217;
  pars.Size = 1200;
  EXPECT_FALSE(ControlParsHeaderOk(&pars, sizeof pars));
  EXPECT_FALSE(ControlParsHeaderOk(&pars, 4));
  EXPECT_FALSE(ControlParsHeaderOk(nullptr, 0));
}

}  // namespace
}  // namespace ortax
