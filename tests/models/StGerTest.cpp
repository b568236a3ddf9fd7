// Model base: defaults, status letters, error texts, unit factors.
#include "models/st_ger.h"

#include <gtest/gtest.h>

#include "models/FakeTransport.h"

using namespace ortax;
using ortax::test::FakeTransport;

namespace {
// A model whose GetError answers a fixed number, to exercise the "F" letter.
class ErrorModel : public Tst_ger {
 public:
  // error and active are what GetError and GetActiveAxes answer. activeSets records every mask
  // passed to SetActiveAxes, in order.
  int32_t error = 0;
  int32_t active = 15;
  std::vector<int32_t> activeSets;
  int calibrations = 0;
  // When set, each Calibrate call is counted first and then throws error 4014.
  bool failCalibration = false;
  int32_t GetError() override { return error; }
  int32_t GetActiveAxes() override { return active; }
  void SetActiveAxes(int32_t mask) override { activeSets.push_back(mask); }
  void Calibrate(bool check) override {
    ++calibrations;
    if (failCalibration) throw EVKCmdError("calibration failed", 4014);
  }
};

// Returns the ErrorNumber of the EVKCmdError that CheckAxisStatus raises for the text and mask, or
// 0 when none is raised. Other exceptions pass through.
int CodeOf(Tst_ger& m, const std::string& text, uint32_t mask) {
  try {
    m.CheckAxisStatus(text, mask);
  } catch (const EVKCmdError& e) {
    return e.ErrorNumber;
  }
  return 0;
}
}  // namespace

TEST(StGer, DefaultsOfTheBase) {
  Tst_ger m;
  EXPECT_EQ(m.ControlKind, 0);
  EXPECT_EQ(m.AutoStatusCache, -1);
  EXPECT_EQ(m.ReadTimeout, 1000);
  EXPECT_EQ(m.MoveTimeout, 2000000);
  EXPECT_EQ(m.CalibTimeout, 120000);
  EXPECT_EQ(m.GetStatusAxis(), "@@@@.");
  EXPECT_EQ(m.GetStatusLimit(), "@@@@.");
  EXPECT_EQ(m.GetVel(), (TAxisVector{}));
  EXPECT_EQ(m.GetVersionStr(), "");
  EXPECT_TRUE(m.SetProcessMessages(false));  // no transport: nothing to change
  m.SetAutoStatus(3);
  EXPECT_EQ(m.GetAutoStatus(), 3);
  m.SetSpeedPoti(true);
  EXPECT_TRUE(m.GetSpeedPoti());
  m.SetDimensions({1, 9, 2, 5});
  EXPECT_EQ(m.GetDimensions(), (TAxisIntVector{1, 9, 2, 5}));
}

TEST(StGer, TransportHelpersOfTheBase) {
  Tst_ger m;
  FakeTransport t;
  m.Transport = &t;
  m.ClearBuffers();
  m.AbortWait();
  EXPECT_EQ(t.purges, 1);
  ASSERT_EQ(t.aborts.size(), 1u);
  EXPECT_TRUE(t.aborts[0]);
  // SetProcessMessages returns the setting in force before the call: true after the earlier false
  // call found the default, false here.
  EXPECT_TRUE(m.SetProcessMessages(false));
  EXPECT_FALSE(m.SetProcessMessages(true));
  m.SendCommand("!any 1\r");
  EXPECT_EQ(t.Joined(), "!any 1\r");
  t.Reply("hello\r");
  m.ReadTimeout = 333;
  std::string answer;
  // ReadAnswer hands the model's ReadTimeout to the transport and returns the reply untrimmed,
  // carriage return included.
  m.ReadAnswer(answer);
  EXPECT_EQ(answer, "hello\r");
  EXPECT_EQ(t.readTimeouts.back(), 333);
}

TEST(StGer, StatusLettersRaiseTheirErrorNumbers) {
  ErrorModel m;
  // Only axes in the mask are checked: the T on axis 2 is ignored for mask 1 and raises 4013 for
  // mask 2.
  EXPECT_EQ(CodeOf(m, "@T@.", 1), 0);
  EXPECT_EQ(CodeOf(m, "@T@.", 2), 4013);
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"J@@.", 4012}, {"S.", 4015}, {"E@.", 4014}, {"@@@@.", 0}, {"ADM-.x", 0},
               {"TTT", 0},  // no "." : nothing to check
               {"", 0},     {".", 0},      {"JS.", 4012}};
  // The first bad letter decides, so "JS." gives J's 4012, not S's 4015. Letters such as A, D, M
  // and - raise nothing.
  for (const auto& c : cases) EXPECT_EQ(CodeOf(m, c.text, 0xFFFFFFFFu), c.code) << c.text;
  // characters after the "." are not axis letters
  EXPECT_NO_THROW(m.CheckAllAxes("@@.T"));
  EXPECT_THROW(m.CheckAllAxes("@@S."), EVKCmdError);
  // a long status text with letters beyond 32 positions is safe
  std::string longText(100, '@');
  longText[60] = 'T';
  // A 32-bit mask cannot reach the T at position 61, while CheckAllAxes still finds it.
  EXPECT_NO_THROW(m.CheckAxisStatus(longText + ".", 0xFFFFFFFFu));
  EXPECT_THROW(m.CheckAllAxes(longText + "."), EVKCmdError);
}

// The F letter makes the model ask GetError and raise 4100 plus that number, with a built-in text
// for some numbers.
TEST(StGer, ControllerErrorLetterAsksForTheNumber) {
  ErrorModel m;
  struct Case {
    int n;
    int code;
    std::string text;
  } cases[] = {
      {12, 4112, "Endschalter betätigt"},
      {27, 4127, "Not-STOP"},
      {5, 4105, "Vantik-Fehlermeldung:  "},  // no built-in text for the other numbers
  };
  for (const auto& c : cases) {
    m.error = c.n;
    try {
      m.CheckAllAxes("F.");
      ADD_FAILURE() << "no exception for " << c.n;
    } catch (const EVKCmdError& e) {
      EXPECT_EQ(e.ErrorNumber, c.code);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
  m.error = 2147483647;  // absurd numbers do not overflow
  try {
    // The huge number becomes the ErrorNumber as it is, without 4100 added.
    m.CheckStatusChar('F');
  } catch (const EVKCmdError& e) {
    EXPECT_EQ(e.ErrorNumber, 2147483647);
  }
}

TEST(StGer, MessagesComeFromTheLookupOfTheModelElseTheProcess) {
  ErrorModel m;
  // The process-wide lookup serves the T text from section "Vantik" with key 11, while the model's
  // own MessageLookup, once set, takes precedence. The F text joins the lookups of section
  // "Vantik" key 1 and section "Errors" key 5.
  SetGlobalMessageLookup([](const std::string& section, int key, const std::string& def) {
    return section == "Vantik" && key == 11 ? std::string("controller timeout") : def;
  });
  try {
    m.CheckStatusChar('T');
  } catch (const EVKCmdError& e) {
    EXPECT_EQ(std::string(e.what()), "controller timeout");
  }
  m.MessageLookup = [](const std::string& section, int key, const std::string& def) {
    return section + "/" + std::to_string(key);
  };
  m.error = 5;
  try {
    m.CheckStatusChar('F');
  } catch (const EVKCmdError& e) {
    EXPECT_EQ(std::string(e.what()), "Vantik/1 Errors/5");
  }
  // Clearing the global lookup keeps it from leaking into other tests; afterwards the default text
  // is returned.
  SetGlobalMessageLookup(nullptr);
  EXPECT_EQ(LookupGlobalMessage("Vantik", 11, "d"), "d");
}

TEST(StGer, ControllerErrorTexts) {
  // Numbers 0, 33 and -1 have no built-in text and give an empty string.
  EXPECT_EQ(ControllerErrorText(1), "Angegebene Achse nicht vorhanden");
  EXPECT_EQ(ControllerErrorText(32), "Vektor außerhalb des Verfahrbereiches");
  EXPECT_EQ(ControllerErrorText(0), "");
  EXPECT_EQ(ControllerErrorText(33), "");
  EXPECT_EQ(ControllerErrorText(-1), "");
}

TEST(StGer, AxisFactorsFromPitchFactorModeAndDimension) {
  Tst_ger m;
  m.Pitch = {2, 1, 1, 0};
  // With factor mode on, the factors themselves are sent. AxisFactor is factor divided by pitch:
  // 4/2 = 2 on axis 1, and 3/1 times 0.000001 for dimension 5 on axis 3. A pitch of 0 gives 1.
  // With factor mode off, the pitch is sent and axis 1's factor is 1.
  m.SetFactorMode(true, {4, 1, 3, 5});
  m.Dimension = {2, 2, 5, 2};
  TAxisVector sent{};
  m.RecalcAxisFactors(sent);
  EXPECT_EQ(sent, (TAxisVector{4, 1, 3, 5}));
  EXPECT_DOUBLE_EQ(m.AxisFactor[0], 2.0);
  EXPECT_DOUBLE_EQ(m.AxisFactor[1], 1.0);
  EXPECT_DOUBLE_EQ(m.AxisFactor[2], 3.0 * 0.000001);
  EXPECT_DOUBLE_EQ(m.AxisFactor[3], 1.0);  // pitch 0: factor 1
  m.SetFactorMode(false, {4, 1, 3, 5});
  m.RecalcAxisFactors(sent);
  EXPECT_EQ(sent, m.Pitch);
  EXPECT_DOUBLE_EQ(m.AxisFactor[0], 1.0);
}

TEST(StGer, CalibrateExRestrictsAndRestoresTheActiveAxes) {
  ErrorModel m;
  m.active = 7;
  // CalibrateEx narrows the active axes to the requested mask, calibrates, and restores the
  // earlier mask, even when Calibrate throws. When the request covers every active axis,
  // SetActiveAxes is not called.
  m.CalibrateEx(5);
  EXPECT_EQ(m.calibrations, 1);
  EXPECT_EQ(m.activeSets, (std::vector<int32_t>{5, 7}));

  m.activeSets.clear();
  m.CalibrateEx(15);  // all active axes selected: nothing to change
  EXPECT_EQ(m.calibrations, 2);
  EXPECT_TRUE(m.activeSets.empty());

  m.failCalibration = true;
  EXPECT_THROW(m.CalibrateEx(1), EVKCmdError);
  EXPECT_EQ(m.activeSets, (std::vector<int32_t>{1, 7}));
}
