// The guided set-up: which step a controller state chooses, the state read
// from the axis states and "?statuslimit", and the run of dialogs from the
// first check to the end.
#include "app/GuidedSetup.h"

#include <gtest/gtest.h>

namespace ortax {
namespace {

// A state is {EmergencyStop, LimitSwitch, PowerStagesOff, NotCalibrated}, in the order printed on
// failure. The rows show a priority: the first set flag in that order chooses the step, so an
// emergency stop outranks everything and calibration is asked for only when nothing else is set.
// All false means ready.
TEST(GuidedSetup, StepChoiceTable) {
  struct TCase {
    TGuidedState state;
    int step;
  };
  const TCase cases[] = {
      {{false, false, false, false}, gsReady},
      {{true, true, true, true}, gsEmergencyStop},
      {{false, true, true, true}, gsLimitSwitch},
      {{false, false, true, true}, gsPowerOff},
      {{false, false, false, true}, gsCalibrate},
      {{true, false, false, false}, gsEmergencyStop},
      {{false, true, false, false}, gsLimitSwitch},
      {{false, false, true, false}, gsPowerOff},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GuidedSetupStep(c.state), c.step)
        << c.state.EmergencyStop << c.state.LimitSwitch << c.state.PowerStagesOff << c.state.NotCalibrated;
  }
}

// The rows map axis state values and the limit reply to steps. With 3 axes, the fourth state and a
// 1 at the fourth place of the limit digits are both ignored. A reply lacking an axis's A, or an
// empty reply, leaves the controller not known to be calibrated.
TEST(GuidedSetup, StateFromAxisStatesAndLimitReply) {
  struct TCase {
    TAxisStates states;
    const char* limits;
    int32_t axes;
    int step;
  };
  const TCase cases[] = {
      {{6, 6, 6, 16}, "AAA-DDD-000-000-", 3, gsReady},
      {{6, 6, 12, 16}, "AAA-DDD-000-000-", 3, gsEmergencyStop},
      {{6, 6, 6, 16}, "AAA-DDD-010-000-", 3, gsLimitSwitch},
      {{6, 6, 6, 16}, "AAA-DDD-000-001-", 3, gsLimitSwitch},
      {{6, 10, 6, 16}, "AAA-DDD-000-000-", 3, gsPowerOff},
      {{5, 6, 6, 16}, "AAA-DDD-000-000-", 3, gsPowerOff},
      {{6, 6, 6, 16}, "A-A-DDD-000-000-", 3, gsCalibrate},
      {{6, 6, 6, 12}, "AAA-DDD-0001000-", 3, gsReady},  // the fourth axis is not there
      {{6, 6, 6, 6}, "", 3, gsCalibrate},               // no reply: not known to be calibrated
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GuidedSetupStep(GuidedStateOf(c.states, c.limits, c.axes)), c.step) << c.limits;
  }
}

// Start needs both WizardMode and a current controller. While a dialog is open, Check returns 0. A
// Continue answer gives the action to carry out and asks for a recheck. Continue() closes the open
// dialog so the next Check shows it again. Reaching ready after at least one step opens a closing
// dialog, and answering it ends the set-up without a recheck.
TEST(GuidedSetup, RunsFromStepToStepUntilReady) {
  TGuidedSetup setup;
  EXPECT_FALSE(setup.Start(false, true)) << "only with WizardMode";
  EXPECT_FALSE(setup.Start(true, false)) << "only for current controllers";
  ASSERT_TRUE(setup.Start(true, true));

  const TGuidedState off{false, false, true, true};
  EXPECT_EQ(setup.Check(off), gsPowerOff);
  EXPECT_TRUE(setup.DialogOpen());
  EXPECT_EQ(setup.Check(off), 0) << "one dialog at a time";
  TGuidedNext next = setup.Answer(TGuidedAnswer::Continue);
  EXPECT_EQ(next.Action, TGuidedAction::SwitchPowerOn);
  EXPECT_TRUE(next.Recheck);

  EXPECT_EQ(setup.Check({false, false, false, true}), gsCalibrate);
  // "Quit Error" meanwhile: the dialog goes, the next check is due.
  EXPECT_TRUE(setup.Continue());
  EXPECT_FALSE(setup.DialogOpen());
  EXPECT_EQ(setup.Check({false, false, false, true}), gsCalibrate);
  next = setup.Answer(TGuidedAnswer::Continue);
  EXPECT_EQ(next.Action, TGuidedAction::Calibrate);

  EXPECT_EQ(setup.Check({}), gsReady) << "ready after steps: the closing dialog";
  next = setup.Answer(TGuidedAnswer::Continue);
  EXPECT_FALSE(next.Recheck);
  EXPECT_FALSE(setup.Active());
  EXPECT_FALSE(setup.Continue());
}

// A controller that is ready at the first check ends the set-up with no dialog, and Check returns
// 0. The CloseProgram and EndSetup answers end it as well. After Stop, Check returns 0 even for an
// emergency stop.
TEST(GuidedSetup, EndsSilentlyOnAReadyControllerOrByTheOperator) {
  TGuidedSetup setup;
  ASSERT_TRUE(setup.Start(true, true));
  EXPECT_EQ(setup.Check({}), 0);
  EXPECT_FALSE(setup.Active());

  ASSERT_TRUE(setup.Start(true, true));
  EXPECT_EQ(setup.Check({true, false, false, false}), gsEmergencyStop);
  const TGuidedNext close = setup.Answer(TGuidedAnswer::CloseProgram);
  EXPECT_TRUE(close.CloseProgram);
  EXPECT_FALSE(setup.Active());

  ASSERT_TRUE(setup.Start(true, true));
  EXPECT_EQ(setup.Check({false, true, false, false}), gsLimitSwitch);
  const TGuidedNext end = setup.Answer(TGuidedAnswer::EndSetup);
  EXPECT_FALSE(end.Recheck);
  EXPECT_EQ(end.Action, TGuidedAction::None);
  EXPECT_FALSE(setup.Active());
  setup.Stop();
  EXPECT_EQ(setup.Check({true, false, false, false}), 0);
}

}  // namespace
}  // namespace ortax
