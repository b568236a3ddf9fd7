// The function keys: captions by name and kind (also from a settings file
// that lacks keys), groups, the exchanges a macro plans, and step widths
// that keep the direction reversal.
#include <gtest/gtest.h>

#include "app/FKeys.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

TFKeySettings Key(int32_t kind, bool showName, double x = 0) {
  TFKeySettings f;
  f.FKeyType = kind;
  f.ShowFKeyName = showName;
  f.FKeyName = "Name";
  f.Vel = {x, 9, 9, 9};
  f.KeyJSVec = {-x, 9, 9, 9};
  return f;
}

TEST(FKeys, CaptionByNameOrKind) {
  struct Case {
    TFKeySettings key;
    int k;
    std::string caption;
  };
  const Case cases[] = {
      {Key(fkVelocity, true, 2.5), 1, "Name"},
      {Key(fkVelocity, false, 2.5), 1, "2.5000"},
      {Key(fkStepWidth, false, 0.125), 2, "-0.1250"},
      {Key(fkMacro, false), 3, "Makro 3"},
      {Key(fkProgram, false), 4, "Program 4"},
      {Key(fkProgram, false), 10, "Program 10"},
      {Key(7, false), 5, "Name"},  // a kind the program does not know
  };
  for (const Case& c : cases) EXPECT_EQ(FKeyCaption(c.key, c.k, "Makro"), c.caption) << c.caption;
  for (int kind : {0, 1, 2, 3, 9})
    EXPECT_EQ(FKeyGroup(kind), kind == fkVelocity ? 1 : kind == fkStepWidth ? 2 : 0) << kind;
}

TEST(FKeys, KeyWithoutShowNameSettingShowsItsDefaultName) {
  test::TempDir dir;
  TMyIniFile ini(dir.file("Ortax6.ini"));
  ini.WriteInteger("FKeys\\4", "FKeyType", fkProgram);
  ini.WriteString("FKeys\\4", "ProgramFN", "a.oxp");
  const TMainSettings s = ReadMainSettings(ini);
  EXPECT_EQ(FKeyCaption(s.FKeys[3], 4, "Makro"), "F4");
  TFKeySettings named = s.FKeys[3];
  named.ShowFKeyName = false;
  EXPECT_EQ(FKeyCaption(named, 4, "Makro"), "Program 4");
}

TEST(FKeys, MacroPlansSendsAndAnswers) {
  using Steps = std::vector<TMacroStep>;
  struct Case {
    std::string macro;
    Steps steps;
  };
  const Case cases[] = {
      {"?ver\r?", {{"?ver\r", true}}},                       // one answer read after the line
      {"?", {{"", true}}},                                    // a lone "?" only reads
      {"!pos x 1\r!pos y 2", {{"!pos x 1\r", false}, {"!pos y 2\r", false}}},
      {"  !pos x 0 \r ? \r?", {{"  !pos x 0 \r", true}, {"", true}}},  // sent as written
      {"\r?\r!a", {{"!a\r", false}}},                         // an empty line's "?" is used up
      {"?ver\n?\r\n?err", {{"?ver\r", true}, {"?err\r", true}}},  // LF and CR LF separate too
      // Answered anyway: a query, and a move with its end-of-move line.
      {"?ver\r!mor x 2\r!moa x 1\r?", {{"?ver\r", true}, {"!mor x 2\r", true}, {"!moa x 1\r", true}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanMacro(c.macro), c.steps) << c.macro;
  EXPECT_EQ(MacroFromLines(MacroLines("a\r\nb\nc")), "a\rb\rc");
}

TEST(FKeys, StepWidthKeysKeepTheReversal) {
  EXPECT_EQ(StepWidthsKeepingReversal({-1, 2, 0, -0.5}, {3, 4, 5, 6}), (TAxisVector{-3, 4, 5, -6}));
}

}  // namespace
}  // namespace ortax
