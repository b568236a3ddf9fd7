// The controller tree against the emulated controller in this process:
// the lines the controller receives and what it holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_tree/EmuChannel.h"
#include "config_tree/ControlSequences.h"
#include "config_tree/ValueEntry.h"
#include "settings/Numbers.h"

namespace ortax {
namespace {

using test::TEmuChannel;

// Builds a tree from the emulator with 9 for both type arguments, then reads every entry from it.
// Failures use EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
// returning void. Callers must therefore check for nullptr themselves.
std::unique_ptr<TControlTree> Read(TEmuChannel& emu) {
  TEntryResult r;
  auto tree = CreateControlTreeFromController(emu, 9, 9, r);
  EXPECT_TRUE(tree) << r.Code;
  if (!tree) return nullptr;
  r = tree->ReadAll();
  EXPECT_TRUE(r.Ok()) << DescribeResult(r);
  return tree;
}

// Gives x non-default values and copies x's keyword list into axis index 2 (z). It then writes
// only the changes and checks three things: every line sent addresses z or is a validation line, z
// now answers like x, and y keeps its value.
TEST(EmuExchange, AKeywordListFromXLoadedIntoZChangesOnlyZOnTheController) {
  TEmuChannel emu(3);
  // These are sent before the tree is read so that x's list carries them. Each must return 0,
  // which means the emulator's "?err" reply was empty or "0".
  for (const char* line : {"!joyvel x 12.5", "!swpol x 1 0 0", "!caldir x 1", "!enctype x 2", "!lim x -5 250"})
    ASSERT_EQ(emu.Send(line), 0) << line;
  auto tree = Read(emu);
  ASSERT_TRUE(tree);
  TParamList fromX;
  tree->GetAxisByIndex(0)->SaveParamList(fromX);

  // Taken before the load and the write, so the last check can show that neither touched y.
  const std::string yBefore = emu.Ask("?joyvel y");
  ASSERT_TRUE(LoadAxisParamList(*tree, 2, fromX).Clean());
  // Drops the setup lines so that only lines from the changed-write are inspected below.
  emu.Received.clear();
  const TEntryResult r = WriteChangedSequence(*tree, {200, 5});
  ASSERT_TRUE(r.Ok()) << DescribeResult(r);
  ASSERT_FALSE(emu.Received.empty());
  for (const std::string& line : emu.Received) {
    // A line counts as addressing z when " z " appears in it or it ends in " z", as in "!joyvel z
    // 12.5". Any line starting with "!valid" is also allowed, since validation commands need not
    // name z.
    const bool forZ = line.find(" z ") != std::string::npos || line.ends_with(" z");
    EXPECT_TRUE(forZ || line.rfind("!valid", 0) == 0) << line;
  }
  EXPECT_EQ(emu.Ask("?joyvel z"), emu.Ask("?joyvel x"));
  EXPECT_EQ(emu.Ask("?swpol z"), emu.Ask("?swpol x"));
  EXPECT_EQ(emu.Ask("?caldir z"), "1");
  EXPECT_EQ(emu.Ask("?enctype z"), "2");
  EXPECT_EQ(emu.Ask("?lim z"), emu.Ask("?lim x"));
  EXPECT_EQ(emu.Ask("?joyvel y"), yBefore);

  // Read back, z holds what x holds.
  auto again = Read(emu);
  ASSERT_TRUE(again);
  TParamList x, z;
  again->GetAxisByIndex(0)->SaveParamList(x);
  again->GetAxisByIndex(2)->SaveParamList(z);
  EXPECT_EQ(z.Text(), x.Text());
}

// Some controller lines carry several values, such as "!swpol y 0 0 1". The test checks that
// reading splits them into separate entries and that a full write joins them back into the same
// lines.
TEST(EmuExchange, PackedValuesReadAndWriteTheirEntries) {
  TEmuChannel emu(2);
  for (const char* line : {"!swact y 1 0 0", "!swpol y 0 0 1", "!enctype y 7", "!enctoaxis y 3", "!limctr y 2",
                           "!trigm 14", "!triga y", "!minextload x 1500"})
    ASSERT_EQ(emu.Send(line), 0) << line;
  auto tree = Read(emu);
  ASSERT_TRUE(tree);
  const auto raw = [&](const std::string& path) {
    for (TTreeEntry* e = tree.get(); e;) {
      if (e->GetPath() == path) return e->GetValueRaw();
      TTreeEntry* next = nullptr;
      for (const auto& child : *e)
        if (path.rfind(child->GetPath(), 0) == 0) next = child.get();
      e = next;
    }
    return std::string("<none>");
  };
  const std::string y = "CONTROL-TRotStepAxis(y)-";
  // Traced from the expectations: "!swact y 1 0 0" gives Min0 "1" and Max0 "0", and "!swpol y 0 0
  // 1" gives MinPol "0" and MaxPol "1". So the Min side takes the first number and the Max side
  // the third.
  EXPECT_EQ(raw(y + "TCalibSetting-LimitSwitchMin0"), "1");
  EXPECT_EQ(raw(y + "TCalibSetting-LimitSwitchMax0"), "0");
  EXPECT_EQ(raw(y + "TCalibSetting-LimitSwitchMinPol"), "0");
  EXPECT_EQ(raw(y + "TCalibSetting-LimitSwitchMaxPol"), "1");
  EXPECT_EQ(raw(y + "TEncoder-vorhanden"), "1");
  EXPECT_EQ(raw(y + "TEncoder-EncoderKind"), "6");  // code 7 on a rotary axis
  EXPECT_EQ(raw(y + "TEncoder-EncoderInterface"), "3");
  EXPECT_EQ(raw(y + "TSoftlim-Active"), "2");
  // "!trigm 14" spreads over five trigger entries, and "!triga y" comes back as axis "1", y's
  // index.
  EXPECT_EQ(raw("CONTROL-TTrigger-Trigmode"), "14");
  EXPECT_EQ(raw("CONTROL-TTrigger-SpecialFunct"), "2");
  EXPECT_EQ(raw("CONTROL-TTrigger-Polarity"), "0");
  EXPECT_EQ(raw("CONTROL-TTrigger-Direction"), "2");
  EXPECT_EQ(raw("CONTROL-TTrigger-axis"), "1");

  // Written back in full, the controller holds the same packed values.
  emu.Received.clear();
  const TEntryResult full = WriteFullSequence(*tree, {200, 5});
  ASSERT_TRUE(full.Ok()) << DescribeResult(full) << " after " << emu.Received.back();
  // The expected replies are the very strings sent during setup, so the split entries must rebuild
  // each packed line exactly.
  EXPECT_EQ(emu.Ask("?swact y"), "1 0 0");
  EXPECT_EQ(emu.Ask("?swpol y"), "0 0 1");
  EXPECT_EQ(emu.Ask("?enctype y"), "7");
  EXPECT_EQ(emu.Ask("?trigm"), "14");
  EXPECT_EQ(emu.Ask("?triga"), "y");
}

// Keyword-less entries that their nodes send in commands of their own.
bool SentByItsNode(const std::string& name) {
  // Matched by exact name, including case and inner blanks. A keyword-less entry not named here is
  // skipped by ChangeEverything.
  static const std::vector<std::string> names = {
      "LimitSwitchMin0", "LimitSwitchMinPol", "LimitSwitchMax0", "LimitSwitchMaxPol", "EncoderKind", "vorhanden",
      "Emphasis pos enc 1", "Emphasis pos enc 2", "MinRange", "maxrange", "minload", "maxload", "Activate", "axis",
      "signalLength", "Triggersource", "TrigDistance", "TriggerHysterese", "Polarity", "Direction", "SpecialFunct"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Changes what an operator could change and the controller keeps: every
// switch on first (the activator is a node's first child), then every
// other enabled, writable entry to a neighbouring valid value, each as
// the editor would (the node hears of it).
void ChangeEverything(TTreeEntry& node, bool root = true) {
  // Nodes are always descended with root false, so only the leaves directly under the top node are
  // skipped by the root test.
  for (const auto& child : node) {
    TTreeEntry& e = *child;
    if (e.IsNode()) {
      ChangeEverything(e, false);
      continue;
    }
    if (root || !e.Enabled || e.ReadOnly || e.GetName() == "Dimension" || e.GetName() == "Phasen") continue;
    if (e.GetKeyword().empty() && !SentByItsNode(e.GetName())) continue;
    // The casts are tried in this order and the first match wins.
    if (auto* boolSwitch = dynamic_cast<TTreeEntryBoolComboEvent*>(&e)) {
      // A boolean switch is only ever switched on. Flipping the index (1 - ItemIndex) turns index
      // 0 into 1, while an entry already true is left alone.
      if (!boolSwitch->Value()) boolSwitch->EditorChanged(1 - boolSwitch->ItemIndex);
    } else if (auto* comboSwitch = dynamic_cast<TTreeEntryComboEvent*>(&e)) {
      comboSwitch->EditorChanged(comboSwitch->ActivatingIndex);
    } else if (auto* combo = dynamic_cast<TTreeEntryCombo*>(&e)) {
      const int n = static_cast<int>(combo->Items.size());
      // Steps to the next item and wraps around: with 3 items, index 2 becomes 0. A combo with one
      // item or none stays as it is.
      if (n > 1) combo->EditorChanged((combo->ItemIndex + 1) % n);
    } else if (auto* value = dynamic_cast<TValueEntry*>(&e)) {
      // Takes v+1 clamped to Max, or v-1 clamped to Min when v already sits at Max; for example
      // v=100 with Max=100 gives 99. A float instead takes v+0.5 clamped to Max, replacing that
      // choice, so a float already at Max keeps its value.
      const double v = std::stod(e.GetValueRaw());
      double next = std::min(v + 1, value->Max);
      if (next == v) next = std::max(v - 1, value->Min);
      if (dynamic_cast<TTreeEntryFloat*>(&e)) next = std::min(v + 0.5, value->Max);
      // The parent hears of the change only when SetValueRaw accepted the value, as it would from
      // the editor.
      if (e.SetValueRaw(FormatGeneral(next)) == TValueError::None && e.Parent()) e.Parent()->ChildChanged(e);
    }
  }
}

// For two root types, every changeable entry is altered and the changes are written. A tree read
// afresh from the emulator must then list the same values, key by key.
TEST(EmuExchange, ChangedValuesOfEveryKindReachTheControllerAndReadBackTheSame) {
  struct Case {
    int type;
    const char* codes;
  };
  for (const Case& c : {Case{9, "1 4 8 3"}, Case{8, "5 0 7 2"}}) {
    SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + ", codes " + c.codes);
    TEmuChannel emu(4);
    ASSERT_EQ(emu.Send(std::string("!motortype ") + c.codes), 0);
    TEntryResult r;
    auto tree = CreateControlTreeFromController(emu, c.type, c.type, r);
    // r is assigned inside the assertion so that a failure message describes the ReadAll result.
    // If the tree is null, the && short-circuits and r still holds the creation result.
    ASSERT_TRUE(tree && (r = tree->ReadAll()).Ok()) << DescribeResult(r);
    ChangeEverything(*tree);
    TParamList changed;
    tree->WriteValues(changed);

    r = WriteChangedSequence(*tree, {200, 5});
    ASSERT_TRUE(r.Ok()) << DescribeResult(r) << " after " << (emu.Received.empty() ? "" : emu.Received.back());
    auto again = CreateControlTreeFromController(emu, c.type, c.type, r);
    ASSERT_TRUE(again && (r = again->ReadAll()).Ok()) << DescribeResult(r);
    TParamList back;
    again->WriteValues(back);
    // The counts are compared first so the loop below cannot index past either list. The values
    // are then paired by position, so both lists must keep the same key order.
    ASSERT_EQ(back.Count(), changed.Count());
    for (int i = 0; i < back.Count(); ++i) EXPECT_EQ(back[i].Value, changed[i].Value) << back[i].Key;
  }
}

// Each case builds a four-axis emulator with its motor codes, reads the tree, writes it all back
// and reads it again. The two value lists must have identical text.
TEST(EmuExchange, EveryRootAndAxisKindWritesWhatItReadsAndReadsItBack) {
  struct Case {
    int type, requested;
    const char* codes;  // "!motortype" for x, y, z, a
  };
  const Case cases[] = {
      {9, 9, "0 1 2 3"}, {9, 9, "4 5 6 7"}, {10, 10, "8 5 1 4"}, {8, 8, "7 6 3 0"}, {2, 2, "0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + std::to_string(c.requested) + ", codes " + c.codes);
    TEmuChannel emu(4);
    ASSERT_EQ(emu.Send(std::string("!motortype ") + c.codes), 0);
    TEntryResult r;
    auto tree = CreateControlTreeFromController(emu, c.type, c.requested, r);
    ASSERT_TRUE(tree) << r.Code;
    ASSERT_TRUE((r = tree->ReadAll()).Ok()) << DescribeResult(r);
    TParamList first;
    tree->WriteValues(first);

    emu.Received.clear();
    r = WriteFullSequence(*tree, {200, 5});
    ASSERT_TRUE(r.Ok()) << DescribeResult(r) << " after " << (emu.Received.empty() ? "" : emu.Received.back());
    // More than 20 lines is required, so a full write that sends next to nothing fails here even
    // if the read-back would still match.
    EXPECT_GT(emu.Received.size(), 20u);

    auto again = CreateControlTreeFromController(emu, c.type, c.requested, r);
    ASSERT_TRUE(again);
    ASSERT_TRUE((r = again->ReadAll()).Ok()) << DescribeResult(r);
    TParamList second;
    again->WriteValues(second);
    EXPECT_EQ(second.Text(), first.Text());
  }
}

}  // namespace
}  // namespace ortax
