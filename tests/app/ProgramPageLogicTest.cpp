// The rules of the "Programm" page without a window: editor text and
// program lines, box texts, what the controls allow, the end report and the
// space key.
#include "app/ProgramPageLogic.h"

#include <gtest/gtest.h>

#include "automation/ProgLanguage.h"

namespace ortax {
namespace {

using Lines = std::vector<std::string>;

TEST(ProgramPageLogicTest, EditorTextAndProgramLinesRoundTrip) {
  struct Case {
    const char* text;
    Lines program;  // as run and saved
    Lines editing;  // as the editing aids see it
  };
  const Case cases[] = {
      {"", {}, {""}},  // an empty editor is an empty program, but has its one line to edit
      {"MoveAbs X 1", {"MoveAbs X 1"}, {"MoveAbs X 1"}},
      {"Loop 2\n\tDelay 10\nEndLoop", {"Loop 2", "\tDelay 10", "EndLoop"}, {"Loop 2", "\tDelay 10", "EndLoop"}},
      {"a\n", {"a", ""}, {"a", ""}},          // a line break at the end leaves an empty last line
      {"a\r\nb", {"a", "b"}, {"a", "b"}},     // a CR before the line feed is no part of the line
      {"\n\n", {"", "", ""}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramLinesOf(c.text), c.program) << c.text;
    EXPECT_EQ(EditingLinesOf(c.text), c.editing) << c.text;
    if (std::string(c.text).find('\r') == std::string::npos) {
      EXPECT_EQ(EditorTextOf(c.program), c.text);
    }
  }
}

TEST(ProgramPageLogicTest, BoxTextsBreakLinesWhereverAFileOrTheInterpreterDid) {
  EXPECT_EQ(BoxText("Zeile 3: \rFehler (-5002)"), "Zeile 3: \nFehler (-5002)");
  EXPECT_EQ(BoxText("a\r\nb\nc\r\rd"), "a\nb\nc\n\nd");
  EXPECT_EQ(BoxText("<b>kein Markup</b>"), "<b>kein Markup</b>");
  // The syntax box: explanation, hint, an empty line, the errors.
  EXPECT_EQ(BoxText(SyntaxErrorBody("Fehlerhaft.", "Fehler", "[Syntax-Fehler] (1) x\n[Syntax-Fehler] (2) y")),
            "Fehlerhaft.\nFehler\n\n[Syntax-Fehler] (1) x\n[Syntax-Fehler] (2) y");
}

TEST(ProgramPageLogicTest, ARunAndTheLockTakeAwayWhatChangesTheProgram) {
  const TProgControls idle = ProgControlsOf(false, false);
  EXPECT_TRUE(idle.StartEnabled && idle.LineButtons && idle.TeachIn && idle.CommandList && idle.SyntaxCheck &&
              idle.Documents);
  EXPECT_FALSE(idle.EditorReadOnly || idle.BreakEnabled || idle.StartIsStop);

  for (bool locked : {false, true}) {
    const TProgControls running = ProgControlsOf(true, locked);
    EXPECT_TRUE(running.StartEnabled && running.StartIsStop && running.BreakEnabled) << locked;
    EXPECT_TRUE(running.EditorReadOnly) << locked;
    EXPECT_FALSE(running.LineButtons || running.TeachIn || running.CommandList || running.SyntaxCheck ||
                 running.Documents)
        << locked;
  }

  // The lock keeps start, check and documents; only editing goes.
  const TProgControls locked = ProgControlsOf(false, true);
  EXPECT_TRUE(locked.EditorReadOnly);
  EXPECT_FALSE(locked.LineButtons || locked.TeachIn || locked.CommandList);
  EXPECT_TRUE(locked.StartEnabled && locked.SyntaxCheck && locked.Documents);
  EXPECT_FALSE(locked.BreakEnabled);
}

TEST(ProgramPageLogicTest, TheEndOfARunIsToldByHowItEnded) {
  struct Case {
    TProgEnd end;
    bool stopped;
    TEndBox box;
    int text;
    int status;
  };
  const Case cases[] = {
      {TProgEnd::Normal, false, TEndBox::Information, ptEnded, 0},
      {TProgEnd::Stopped, true, TEndBox::Warning, ptStopped, 0},
      {TProgEnd::Stopped, false, TEndBox::Warning, ptStopped, 0},
      // A stop by the operator wins over the failure of the command it aborted.
      {TProgEnd::Failed, true, TEndBox::Warning, ptStopped, 0},
      // A failure has shown its error box already.
      {TProgEnd::Failed, false, TEndBox::None, 0, ptFailed},
      {TProgEnd::Normal, true, TEndBox::Warning, ptStopped, 0},
  };
  for (const Case& c : cases) {
    const TEndReport r = EndReportOf(c.end, c.stopped);
    EXPECT_EQ(r.Box, c.box) << static_cast<int>(c.end) << c.stopped;
    EXPECT_EQ(r.Text, c.text) << static_cast<int>(c.end) << c.stopped;
    EXPECT_EQ(r.StatusText, c.status) << static_cast<int>(c.end) << c.stopped;
  }
}

TEST(ProgramPageLogicTest, SpaceBreaksARunningProgramOnlyOnItsPage) {
  EXPECT_EQ(SpaceKeyAction(false, false, true), TSpaceAction::PassOn);
  EXPECT_EQ(SpaceKeyAction(false, true, true), TSpaceAction::PassOn);
  EXPECT_EQ(SpaceKeyAction(true, true, true), TSpaceAction::ClickBreak);
  // While a program runs the key never types a blank, wherever it is.
  EXPECT_EQ(SpaceKeyAction(true, true, false), TSpaceAction::Consume);
  EXPECT_EQ(SpaceKeyAction(true, false, true), TSpaceAction::Consume);
}

}  // namespace
}  // namespace ortax
