// Calibration and range-measure order, its run through the API, the
// controller modes afterwards, and the axis-state checks around them.
#include <gtest/gtest.h>

#include "app/AxisStates.h"
#include "app/CalibPlan.h"
#include "link/VantikConfigFakeApi.h"

namespace ortax {
namespace {

// MakeCalibPlan numbers the four masks as steps 1 to 4 and drops steps whose mask is 0 or
// negative. For example, {0,-1,2,8} gives steps 3 and 4 with masks 2 and 8.
TEST(CalibPlan, StepsKeepTheirOrderAndSkipEmptyMasks) {
  struct Case {
    std::array<int32_t, 4> masks;
    TCalibPlan plan;
  };
  for (const Case& c : {
           Case{{4, 3, 0, 0}, {{1, 4}, {2, 3}}},
           Case{{15, 0, 0, 0}, {{1, 15}}},
           Case{{0, 0, 0, 0}, {}},
           Case{{0, -1, 2, 8}, {{3, 2}, {4, 8}}},
       }) {
    EXPECT_EQ(MakeCalibPlan(c.masks), c.plan) << c.masks[0] << c.masks[1] << c.masks[2] << c.masks[3];
  }
  // PlanMask ORs the masks of all steps: 4 | 3 = 7.
  EXPECT_EQ(PlanMask({{1, 4}, {2, 3}}), 7);

  TCalibPars pars{};
  pars.Size = kCalibParsSize;
  pars.CalibStep[0] = 4;
  pars.CalibStep[1] = 3;
  pars.RMStep[2] = 9;
  // Calibration takes CalibStep and ignores RMStep, and range measurement does the reverse. Here
  // RMStep[2]=9 becomes step 3 with mask 9.
  EXPECT_EQ(CalibPlanOf(pars, false), (TCalibPlan{{1, 4}, {2, 3}}));
  EXPECT_EQ(CalibPlanOf(pars, true), (TCalibPlan{{3, 9}}));
}

// Fails the calibration or range measurement of one axis mask.
class FailingCalibApi : public test::TRecordingApi {
 public:
  // At -1, no mask matches, so every step succeeds.
  int32_t FailMask = -1;
  // Records the call, then returns a nonzero result only for FailMask. The two methods use
  // different codes, so a test can tell which one ran.
  int32_t CalibrateEx(int32_t n) override {
    Call("CalibrateEx", {test::FakeTxt(n)});
    return n == FailMask ? 4014 : 0;
  }
  int32_t RMeasureEx(int32_t n) override {
    Call("RMeasureEx", {test::FakeTxt(n)});
    return n == FailMask ? 4015 : 0;
  }
};

TEST(CalibPlan, ZFirstThenXAndYTogether) {
  FailingCalibApi api;
  const TCalibRunResult r = RunCalibration(api, MakeCalibPlan({4, 3, 0, 0}), false);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.FailedStep, 0);
  EXPECT_EQ(api.Calls, (std::vector<std::string>{"CalibrateEx(4)", "CalibrateEx(3)"}));

  // The same fake is reused; only the range flag switches the calls from CalibrateEx to
  // RMeasureEx.
  api.Calls.clear();
  RunCalibration(api, MakeCalibPlan({4, 3, 0, 0}), true);
  EXPECT_EQ(api.Calls, (std::vector<std::string>{"RMeasureEx(4)", "RMeasureEx(3)"}));
}

TEST(CalibPlan, StopsAtTheFirstFailedStep) {
  for (const bool range : {false, true}) {
    FailingCalibApi api;
    api.FailMask = 3;
    // Step 1 is skipped but keeps its number, so mask 3 is step 3. The run stops there, reports
    // the code, the step and the mask, and never reaches step 4 with mask 8.
    const TCalibRunResult r = RunCalibration(api, MakeCalibPlan({0, 4, 3, 8}), range);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Result, range ? 4015 : 4014);
    EXPECT_EQ(r.FailedStep, 3);
    EXPECT_EQ(r.FailedMask, 3);
    const std::string op = range ? "RMeasureEx" : "CalibrateEx";
    EXPECT_EQ(api.Calls, (std::vector<std::string>{op + "(4)", op + "(3)"})) << "step 4 must not run";
  }
}

class ModesApi : public test::TRecordingApi {
 public:
  void GetControlPars(TControlPars& pars) override {
    pars = TControlPars{};
    // Axis i gets controller mode 2+i, that is 2, 3, 4 and 5.
    for (int i = 0; i < 4; ++i) pars.Axis[i].ControllerMode = 2 + i;
  }
};

TEST(CalibPlan, ControllerModesOnlyForAxesWithEncoder) {
  ModesApi api;
  // Encoder mask 0b0101 selects axes 0 and 2. SetController gets their modes 2 and 4, and 0 for
  // the other two axes.
  api.EncoderMaskAnswer = 0b0101;
  EXPECT_EQ(RestoreControllerModes(api), 0);
  EXPECT_EQ(api.CallsOf("SetController"), (std::vector<std::string>{"SetController(2 0 4 0)"}));

  ModesApi failing;
  // When reading the encoder mask fails, its error code is returned and SetController is never
  // called.
  failing.Results["GetEncoderMask"] = 4002;
  EXPECT_EQ(RestoreControllerModes(failing), 4002);
  EXPECT_TRUE(failing.CallsOf("SetController").empty()) << "no guessed modes without the encoder mask";
}

TEST(AxisStates, ReadinessDecidesByTheFirstFailingAxisOfTheMask) {
  struct Case {
    TAxisStates states;
    int32_t mask;
    int32_t axisCount;
    bool ok;
    int32_t axis, status, message;
    bool pages, resume;
  };
  // Axes outside the mask or at or beyond axisCount are not checked. State 1 gives 701 for both
  // texts and disables the pages. States 10, 11 and 12 give status 714, keep the pages enabled and
  // resume the guided setup. State 13 gives 713 and 712.
  for (const Case& c : {
           Case{{6, 6, 6, 6}, 15, 4, true, -1, 0, 0, true, false},
           Case{{0, 16, 15, 9}, 15, 4, true, -1, 0, 0, true, false},   // other states pass
           Case{{1, 6, 6, 6}, 15, 4, false, 0, 701, 701, false, false},
           Case{{6, 11, 6, 6}, 1, 4, true, -1, 0, 0, true, false},     // Y not asked for
           Case{{6, 11, 6, 6}, 3, 4, false, 1, 714, 0, true, true},
           Case{{6, 6, 10, 6}, 4, 4, false, 2, 714, 0, true, true},
           Case{{6, 6, 12, 6}, 4, 4, false, 2, 714, 0, true, true},
           Case{{6, 6, 13, 1}, 12, 4, false, 2, 713, 712, false, false},  // Z before A
           Case{{6, 6, 6, 1}, 15, 3, true, -1, 0, 0, true, false},     // no A axis
       }) {
    const TReadiness r = CheckAxisReadiness(c.states, c.mask, c.axisCount);
    SCOPED_TRACE(testing::Message() << int(c.states[0]) << " " << int(c.states[1]) << " " << int(c.states[2])
                                    << " " << int(c.states[3]) << " mask " << c.mask);
    EXPECT_EQ(r.Ok, c.ok);
    EXPECT_EQ(r.Axis, c.axis);
    if (!c.ok) {
      // On failure, the state of the reported axis is returned with it.
      EXPECT_EQ(r.State, c.states[static_cast<size_t>(c.axis)]);
    }
    EXPECT_EQ(r.StatusText, c.status);
    EXPECT_EQ(r.MessageText, c.message);
    EXPECT_EQ(r.PagesEnabled, c.pages);
    EXPECT_EQ(r.ResumeGuidedSetup, c.resume);
  }
}

TEST(AxisStates, AfterCalibrationEveryAxisIsInPositionControlOrJoystick) {
  EXPECT_EQ(FirstAxisNotInControl({6, 8, 6, 6}, 4), -1);
  // The first failing axis is reported, here axis 2, even though axis 3 fails too. State 8 passes
  // as well as 6.
  EXPECT_EQ(FirstAxisNotInControl({6, 6, 9, 1}, 4), 2);
  EXPECT_EQ(FirstAxisNotInControl({6, 6, 6, 1}, 3), -1);
}

TEST(AxisStates, RepliesNamesAndMessage) {
  struct Case {
    const char* reply;
    bool ok;
    TAxisStates states;
  };
  for (const Case& c : {
           // States are separated by blanks or tabs. A missing or unknown field reads as 16
           // ("Undef"). An empty reply returns false but still fills all four with 16.
           Case{"6 6 1 13", true, {6, 6, 1, 13}},
           Case{"6\t8   3", true, {6, 8, 3, 16}},   // missing axis: undefined
           Case{"6 x 99 -1", true, {6, 16, 16, 16}},  // not a state: undefined
           Case{"", false, {16, 16, 16, 16}},
       }) {
    TAxisStates s{};
    EXPECT_EQ(ParseAxisStates(c.reply, s), c.ok) << c.reply;
    EXPECT_EQ(s, c.states) << c.reply;
  }

  // State 14 has an empty name. State 16 and values outside the table, such as 17 and -1, read
  // "Undef".
  EXPECT_EQ(AxisStateName(0), "Just turned On");
  EXPECT_EQ(AxisStateName(1), "not Konfigured");
  EXPECT_EQ(AxisStateName(12), "Error-Stop-On");
  EXPECT_EQ(AxisStateName(14), "");
  EXPECT_EQ(AxisStateName(16), "Undef");
  EXPECT_EQ(AxisStateName(17), "Undef");
  EXPECT_EQ(AxisStateName(-1), "Undef");
  // The prefix, the axis letter (index 1 is "y"), " - axis: ", the state name and the suffix are
  // joined with spaces.
  EXPECT_EQ(AxisStateMessage("Achse", 1, 10, "nicht bereit"), "Achse y - axis: Error-Power-Off nicht bereit");
}

}  // namespace
}  // namespace ortax
