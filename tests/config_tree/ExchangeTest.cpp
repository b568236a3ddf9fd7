// The controller tree's exchanges with a recording channel: which lines a
// write of all or of the changes sends and in which order, the validation,
// the export, failures, and the keyword and path lists across axes.
#include <gtest/gtest.h>

#include <algorithm>

#include "config_tree/ControlSequences.h"
#include "config_tree/TreeFixture.h"

namespace ortax {
namespace {

using test::At;
using test::ClampIntoRange;
using test::Codes;

// A PCIe tree with two linear stepper axes configured (x, y); z and a are
// beyond the axis count.
struct TwoAxes {
  // ClearModified runs after ClampIntoRange, so values changed by the clamping do not count as
  // operator changes. The "1" reply to "?validconfig" lets every validation succeed unless a test
  // overrides it.
  TwoAxes() {
    ClampIntoRange(*Tree);
    Tree->SetChannel(&Channel);
    Tree->ClearModified(false);
    Channel.Replies["?validconfig"] = "1";
  }
  TTreeEntryBlatt& Leaf(const std::string& path) { return dynamic_cast<TTreeEntryBlatt&>(At(*Tree, "CONTROL-" + path)); }
  // Gives the position of the first exactly equal sent line, or -1 when there is none.
  int IndexOf(const std::string& line) const {
    const auto& s = Channel.Sent;
    const auto it = std::find(s.begin(), s.end(), line);
    return it == s.end() ? -1 : static_cast<int>(it - s.begin());
  }
  int CountStarting(const std::string& prefix) const {
    return static_cast<int>(std::count_if(Channel.Sent.begin(), Channel.Sent.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  // A line of the sequence that addresses axis z or a.
  std::string LineForUnconfiguredAxis() const {
    // Looks at the text after the first blank. A line matches when " z " or " a " follows the
    // command, or when that remainder is exactly " z" or " a". So "!dim z 0" is returned, but
    // "!triga z" is skipped.
    for (const std::string& l : Channel.Sent) {
      const auto blank = l.find(' ');
      if (blank != std::string::npos && (l.compare(blank, 3, " z ") == 0 || l.compare(blank, 3, " a ") == 0 ||
                                         l.substr(blank) == " z" || l.substr(blank) == " a"))
        if (l.rfind("!triga", 0) != 0 && l.rfind("!axismap", 0) != 0) return l;  // root lines naming an axis
    }
    return {};
  }

  // The tree is built before the constructor body runs, so it is ready when ClampIntoRange is
  // called.
  std::unique_ptr<TControlTree> Tree = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 2);
  test::FakeParamChannel Channel;
};

const TValidateTiming kQuick{200, 5};

// A change as the operator makes it (a combo through its item index).
void Change(TTreeEntry& entry, const std::string& value) {
  // Inside a void helper, a failing ASSERT ends only this function, not the test that called it.
  if (auto* combo = dynamic_cast<TTreeEntryCombo*>(&entry))
    ASSERT_TRUE(combo->EditorChanged(std::stoi(value))) << entry.GetPath();
  else
    ASSERT_EQ(entry.SetValueText(value), TValueError::None) << entry.GetPath();
}

TEST(TreeWrite, ChangesOnlySendWhatChangedAndTheValidationItsLevelNeeds) {
  struct Case {
    const char* path;
    const char* value;
    std::vector<std::string> lines;  // "=" stands for the entry's own line
  };
  // In each case's lines, "=" stands for the changed entry's own line and "<clear input>" is the
  // fake channel's record of a clearing.
  const Case cases[] = {
      {"TLinStepAxis(x)-TManualControl-TJoystick-Richtungsumkehr", "1", {"="}},
      {"TLinStepAxis(y)-TSpeedLimits-MonitoringVelFilter", "7", {"=", "!validpar x", "!validpar y"}},
      {"TLinStepAxis(x)-DirChange", "1", {"=", "!validconfig", "<clear input>"}},
      // A power stage goes out as it is, after the passes; the others stay.
      {"TLinStepAxis(y)-powerAmplifier", "2", {"="}},
      // The trigger's combos reach the controller as its Trigmode.
      {"TTrigger-Polarity", "1", {"!trigm 3"}},
  };
  for (const Case& c : cases) {
    TwoAxes t;
    TTreeEntryBlatt& leaf = t.Leaf(c.path);
    Change(leaf, c.value);
    const TEntryResult r = WriteChangedSequence(*t.Tree, kQuick);
    ASSERT_TRUE(r.Ok()) << DescribeResult(r);
    std::vector<std::string> expected;
    for (const std::string& l : c.lines)
      expected.push_back(l == "=" ? "!" + leaf.GetKeywordWithSuffix() + " " + leaf.WriteValue() : l);
    EXPECT_EQ(t.Channel.Sent, expected) << c.path;
    // Once a write has succeeded, no entry in the tree is left flagged as modified.
    EXPECT_FALSE(t.Tree->IsModified()) << c.path;
  }
}

TEST(TreeWrite, FullWriteGoesThroughBothPassesForTheConfiguredAxesOnly) {
  TwoAxes t;
  const TEntryResult r = WriteFullSequence(*t.Tree, kQuick);
  ASSERT_TRUE(r.Ok()) << DescribeResult(r);
  const auto& sent = t.Channel.Sent;
  ASSERT_GE(sent.size(), 10u);
  // Power stages off first and back on last, on x and y only.
  EXPECT_EQ(sent[0], "!pa x 0");
  EXPECT_EQ(sent[1], "!pa y 0");
  EXPECT_EQ(sent[sent.size() - 2], "!pa x 0");
  EXPECT_EQ(sent.back(), "!pa y 0");
  EXPECT_EQ(t.LineForUnconfiguredAxis(), "");

  // Each index is asserted to be present before any order is compared, so a missing line, reported
  // as -1, cannot pass an ordering check by accident.
  const int maxAxes = t.IndexOf("!configmaxaxis 2");
  const int typeX = t.IndexOf("!motortype x 1"), typeY = t.IndexOf("!motortype y 1");
  const int dim = t.IndexOf("!dim x 0"), swpol = t.IndexOf("!swpol x 1 0 1");
  const int confX = t.IndexOf("!configurated x 1"), confY = t.IndexOf("!configurated y 1");
  const int valid = t.IndexOf("!validconfig");
  const int active = t.IndexOf("!axis x 1"), swact = t.IndexOf("!swact x 1 0 1");
  for (int i : {maxAxes, typeX, typeY, dim, swpol, confX, confY, valid, active, swact}) ASSERT_GE(i, 0);
  // Configuration pass, then the axes are declared configured and
  // validated, then the normal pass.
  for (int configLine : {maxAxes, typeX, typeY, dim, swpol}) EXPECT_LT(configLine, confX);
  EXPECT_LT(confY, valid);
  for (int normalLine : {active, swact}) EXPECT_GT(normalLine, valid);
  // A full write validates once with "!validconfig" and never sends "!validpar".
  EXPECT_EQ(t.CountStarting("!validconfig"), 1);
  EXPECT_EQ(t.CountStarting("!validpar"), 0);
}

TEST(TreeWrite, AFailedLineEndsTheSequenceNamesTheEntryAndKeepsTheFlags) {
  TwoAxes t;
  TTreeEntryBlatt& changed = t.Leaf("TLinStepAxis(y)-DirChange");
  Change(changed, "1");
  // FailOn matches any sent line that contains the text. The failure must come back as code 4008,
  // attributed to the entry that produced the line.
  t.Channel.FailOn = "!axisdir y";
  const TEntryResult r = WriteChangedSequence(*t.Tree, kQuick);
  EXPECT_EQ(r.Code, 4008);
  EXPECT_EQ(r.Entry, &changed);
  EXPECT_NE(DescribeResult(r).find("CONTROL-TLinStepAxis(y)-DirChange"), std::string::npos);
  EXPECT_EQ(t.CountStarting("!validconfig"), 0);  // nothing to validate after a failure
  EXPECT_TRUE(changed.Modified);

  // A packed line names the entry it carries.
  TwoAxes u;
  u.Channel.FailOn = "!swpol y";
  const TEntryResult full = WriteFullSequence(*u.Tree, kQuick);
  // The failing "!swpol y" line is attributed to LimitSwitchMinPol. The sequence also stops before
  // the axes are declared configured.
  EXPECT_EQ(full.Entry, &u.Leaf("TLinStepAxis(y)-TCalibSetting-LimitSwitchMinPol"));
  EXPECT_EQ(u.IndexOf("!configurated x 1"), -1);
}

TEST(TreeWrite, ValidationClearsInputBeforeEachQueryAndGivesUpAtItsBound) {
  TwoAxes t;
  t.Channel.Replies["?validconfig"] = "0";
  // A reply of "0" keeps the validation from being confirmed, so it returns kTreeNotConfirmed once
  // the timing {60, 5} runs out.
  EXPECT_EQ(Validate(*t.Tree, 2, 0, {60, 5}), kTreeNotConfirmed);
  ASSERT_GE(t.Channel.Queries.size(), 2u);
  // Every query follows its own clearing of the input.
  const int clears = t.CountStarting("<clear input>");
  // Equal counts show that every query was preceded by its own clearing of the input.
  EXPECT_EQ(clears, static_cast<int>(t.Channel.Queries.size()));

  TwoAxes u;
  u.Channel.Replies.erase("?validconfig");  // no answer at all
  EXPECT_EQ(Validate(*u.Tree, 2, 0, {30, 5}), kTreeNotConfirmed);
  // With 0 as the second argument, Validate returns kTreeOk even though the channel gives no
  // answer.
  EXPECT_EQ(Validate(*u.Tree, 0, 0), kTreeOk);
  EXPECT_TRUE(u.Channel.Queries.size() >= 1u);

  TwoAxes v;
  ASSERT_EQ(Validate(*v.Tree, 1, 0), kTreeOk);
  ASSERT_EQ(Validate(*v.Tree, 1, 4), kTreeOk);
  // The two calls produce the lines "!validpar 1 1" and "!validpar a", and nothing else.
  EXPECT_EQ(v.Channel.Sent, (std::vector<std::string>{"!validpar 1 1", "!validpar a"}));
}

TEST(TreeExport, RecordsBothPassesWithTheAxisCountOnly) {
  TwoAxes t;
  std::string error;
  ASSERT_TRUE(RecordConfiguration(*t.Tree, "/tmp/x.VKControl", error)) << error;
  const auto& sent = t.Channel.Sent;
  ASSERT_GE(sent.size(), 4u);
  // The recording opens with the "<record>" marker, sends the axis count second, and ends with the
  // save marker carrying the file name.
  EXPECT_EQ(sent[0], "<record>");
  EXPECT_EQ(sent[1], "!configmaxaxis 2");
  EXPECT_EQ(sent.back(), "<save /tmp/x.VKControl>");
  EXPECT_EQ(t.CountStarting("!configurated"), 2);
  EXPECT_LT(t.IndexOf("!configurated x 1"), t.IndexOf("!configurated y 1"));
  EXPECT_EQ(t.CountStarting("!validconfig"), 1);
  EXPECT_EQ(t.CountStarting("!configmaxaxis"), 1);
  EXPECT_EQ(t.CountStarting("!pa "), 0);  // no safe values in a file
  EXPECT_EQ(t.CountStarting("!poscon "), 0);  // the root's leaves are not part of it
  EXPECT_LT(t.IndexOf("!swpol x 1 0 1"), t.IndexOf("!validconfig"));
  EXPECT_GT(t.IndexOf("!swact x 1 0 1"), t.IndexOf("!validconfig"));
  EXPECT_EQ(t.LineForUnconfiguredAxis(), "");
  EXPECT_TRUE(t.Channel.Queries.empty());

  // A failing line saves nothing and names the entry.
  TwoAxes u;
  // When recording fails, the error text names the axis, and the closing save marker is still sent
  // but with an empty name.
  u.Channel.FailOn = "!motortype y";
  EXPECT_FALSE(RecordConfiguration(*u.Tree, "/tmp/y.VKControl", error));
  EXPECT_NE(error.find("TLinStepAxis(y)"), std::string::npos) << error;
  EXPECT_EQ(u.Channel.Sent.back(), "<save >");
}

TEST(TreeWrite, RecordingOnlyKeepsTheFlags) {
  TwoAxes t;
  TTreeEntryBlatt& leaf = t.Leaf("TLinStepAxis(x)-TManualControl-TJoystick-Richtungsumkehr");
  Change(leaf, "1");
  // While the channel records, a successful write leaves Modified set on the changed leaf.
  t.Channel.Recording = true;
  ASSERT_TRUE(WriteChangedSequence(*t.Tree, kQuick).Ok());
  EXPECT_TRUE(leaf.Modified);
}

TEST(KeywordList, ListFromOneAxisLoadsIntoAnotherAndChangesOnlyThat) {
  auto tree = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  ClampIntoRange(*tree);
  TControlAxis& x = *tree->GetAxisByIndex(0);
  At(*tree, "CONTROL-TLinStepAxis(x)-TManualControl-TJoystick-MaxSpeed").SetValueRaw("12.5");
  At(*tree, "CONTROL-TLinStepAxis(x)-TCalibSetting-LimitSwitchMaxPol").SetValueRaw("0");
  At(*tree, "CONTROL-TLinStepAxis(x)-TSoftlim-TAutoRange-maxrange").SetValueRaw("321");
  TParamList fromX;
  x.SaveParamList(fromX);
  // MaxPol travels under the key "swact_maxpol" and maxrange under "lim_max".
  EXPECT_EQ(fromX.Value("swact_maxpol"), "0");
  EXPECT_EQ(fromX.Value("lim_max"), "321");
  EXPECT_EQ(fromX.IndexOf("joyvel x"), -1);  // keys carry no axis letter

  TParamList before;
  tree->WriteValues(before);
  const TLoadReport report = LoadAxisParamList(*tree, 2, fromX);
  EXPECT_TRUE(report.Clean()) << report.Issues.front().Key << ": " << report.Issues.front().Text;
  TParamList after;
  tree->WriteValues(after);
  // Equal counts allow comparing by position. Exactly the three values set on x may differ
  // afterwards, and all of them under z, the axis at index 2.
  ASSERT_EQ(before.Count(), after.Count());
  int changed = 0;
  for (int i = 0; i < before.Count(); ++i) {
    if (before[i].Value == after[i].Value) continue;
    ++changed;
    EXPECT_NE(before[i].Key.find("TLinStepAxis(z)"), std::string::npos) << before[i].Key;
  }
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(At(*tree, "CONTROL-TLinStepAxis(z)-TSoftlim-TAutoRange-maxrange").GetValueRaw(), "321");
}

TEST(KeywordList, AListOfAnotherAxisKindRebuildsTheAxisFirst) {
  auto tree = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  ClampIntoRange(*tree);
  auto servo = CreateControlTree(TRootKind::PCIe, Codes(4, 4, 4, 4), 4);
  ClampIntoRange(*servo);
  At(*servo, "CONTROL-TRotServoAxis(x)-TEncoder-vorhanden").SetValueText("1");
  At(*servo, "CONTROL-TRotServoAxis(x)-TEncoder-EncoderKind").SetValueText("5");
  TParamList list;
  servo->GetAxisByIndex(0)->SaveParamList(list);
  // The list carries the controller's code "6" for enctype rather than the entry's "5", and "0"
  // for axisstepper.
  EXPECT_EQ(list.Value("enctype"), "6");
  EXPECT_EQ(list.Value("axisstepper"), "0");

  // Loading into index 1 replaces y with the list's axis kind and motor type code 4, while x stays
  // a TLinStepAxis.
  const TLoadReport report = LoadAxisParamList(*tree, 1, list);
  EXPECT_TRUE(report.Clean()) << report.Issues.front().Key << ": " << report.Issues.front().Text;
  TControlAxis& y = *tree->GetAxisByIndex(1);
  EXPECT_STREQ(y.ClassName(), "TRotServoAxis");
  EXPECT_EQ(y.MotorTypeCode(), 4);
  EXPECT_EQ(At(*tree, "CONTROL-TRotServoAxis(y)-TEncoder-EncoderKind").GetValueRaw(), "5");
  EXPECT_STREQ(tree->GetAxisByIndex(0)->ClassName(), "TLinStepAxis");

  // Loaded into the axis itself, a list of another kind loads nothing.
  TControlAxis& x = *tree->GetAxisByIndex(0);
  TParamList xBefore;
  x.WriteValues(xBefore);
  // Loaded directly into x, whose kind differs, the report is not clean and every value of x stays
  // as it was.
  EXPECT_FALSE(x.LoadParamListFromList(list).Clean());
  TParamList xAfter;
  x.WriteValues(xAfter);
  EXPECT_EQ(xAfter.Text(), xBefore.Text());
}

TEST(PathList, MotorTypesBuildTheAxesAndOlderLimitSwitchLinesWin) {
  auto tree = CreateControlTree(TRootKind::PCIe, Codes(5, 8, 3, 0), 4);
  ClampIntoRange(*tree);
  TParamList list;
  tree->WriteValues(list);
  EXPECT_EQ(list[0].Key, "CONTROL-motortype");
  // The first line carries all four motor codes, each followed by a blank, trailing blank
  // included.
  EXPECT_EQ(list[0].Value, "5 8 3 0 ");

  auto other = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  // A tree built with other codes takes the list cleanly and then writes out the identical text,
  // so the motor types rebuilt its axes.
  EXPECT_TRUE(other->LoadValuesFromList(list).Clean());
  TParamList again;
  other->WriteValues(again);
  EXPECT_EQ(again.Text(), list.Text());

  // A list of the older form: one limit-switch line per side.
  TParamList old;
  // Drops the LimitSwitchM entries of TLinServoAxis(x) and appends one line per side instead. Min
  // "2" must give Min0 "1" and MinPol "1", and Max "0" must give "0" and "0".
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& key = list[i].Key;
    if (key.find("LimitSwitchM") != std::string::npos && key.find("TLinServoAxis(x)") != std::string::npos) continue;
    old.Append(key, list[i].Value);
  }
  old.Append("CONTROL-TLinServoAxis(x)-TCalibSetting-LimitSwitchMin", "2");
  old.Append("CONTROL-TLinServoAxis(x)-TCalibSetting-LimitSwitchMax", "0");
  auto fromOld = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  const TLoadReport report = fromOld->LoadValuesFromList(old);
  EXPECT_TRUE(report.Clean()) << report.Issues.front().Key << ": " << report.Issues.front().Text;
  const std::string calib = "CONTROL-TLinServoAxis(x)-TCalibSetting-";
  EXPECT_EQ(At(*fromOld, calib + "LimitSwitchMin0").GetValueRaw(), "1");
  EXPECT_EQ(At(*fromOld, calib + "LimitSwitchMinPol").GetValueRaw(), "1");
  EXPECT_EQ(At(*fromOld, calib + "LimitSwitchMax0").GetValueRaw(), "0");
  EXPECT_EQ(At(*fromOld, calib + "LimitSwitchMaxPol").GetValueRaw(), "0");
}

}  // namespace
}  // namespace ortax
