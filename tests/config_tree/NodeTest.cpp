// Nodes: paths, activation, change flags and the traffic with the
// controller through a fake channel.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_tree/TreeFixture.h"
#include "settings/Language.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::TestTree;

// Each case checks the path built from the parents' captions joined by "-" and the keyword with
// its suffix; the axis node adds "(y)" to its path and gives " y" to everything below it, and
// entries without a keyword, such as the root and Kommentar, answer only that suffix or nothing.
TEST(TreePath, PathsAndKeywordsFollowTheParents) {
  TestTree t;
  struct Case {
    const TTreeEntry* entry;
    const char* path;
    const char* keyword;
  };
  const Case cases[] = {
      {&t.Root, "CONTROL", ""},
      {t.Kommentar, "CONTROL-Kommentar", ""},  // local: no keyword
      {t.Axis, "CONTROL-Achse(y)", " y"},      // a node answers the suffix of its children
      {t.Motor, "CONTROL-Achse(y)-Motor", " y"},
      {t.Pitch, "CONTROL-Achse(y)-Motor-Spindelsteigung", "pitch y"},
      {t.EncRes, "CONTROL-Achse(y)-Encoder-Aufloesung", "encres y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry->GetPath(), c.path);
    EXPECT_EQ(c.entry->GetKeywordWithSuffix(), c.keyword) << c.path;
  }
  EXPECT_EQ(t.Pitch->GetKeyword(), "pitch");
  // Pitch has no axis of its own: it answers 2 from the axis node two levels above it, while
  // Kommentar has no axis node above it and answers 0.
  EXPECT_EQ(t.Pitch->GetAxisNumber(), 2);
  EXPECT_EQ(t.Kommentar->GetAxisNumber(), 0);
  // Pitch has no picture of its own and takes its parent Motor's; nothing above Kp has a picture,
  // so it falls back to "default.JPG".
  t.Motor->Picture = "motor.JPG";
  EXPECT_EQ(t.Pitch->GetPicture(), "motor.JPG");
  EXPECT_EQ(t.Kp->GetPicture(), "default.JPG");
}

TEST(TreeActivation, BoolEventSwitchesTheSiblingsButNotItself) {
  TestTree t;
  int changes = 0;
  t.Encoder->OnChange = [&](TTreeEntry&) { ++changes; };
  // Switching the activator off deactivates the Encoder node and disables its other children, but
  // the activator stays enabled so it can be switched back on.
  t.EncAct->SetValue(false);
  EXPECT_FALSE(t.Encoder->Active);
  EXPECT_FALSE(t.EncRes->Enabled);
  EXPECT_FALSE(t.EncSig->Enabled);
  EXPECT_TRUE(t.EncAct->Enabled);
  EXPECT_EQ(changes, 1);
  // Setting the value it already holds must not fire OnChange again, so the counter stays at 1.
  t.EncAct->SetValue(false);  // the same state again: nothing
  EXPECT_EQ(changes, 1);
  t.EncAct->SetValue(true);
  EXPECT_TRUE(t.EncRes->Enabled);
  EXPECT_EQ(changes, 2);
}

TEST(TreeActivation, ComboNodeFollowsItsMask) {
  TestTree t;  // mask 0b101: items 0 and 2 mean active
  struct Step {
    int index;
    bool active;
  };
  // The node is active when the item's bit is set in mask 0b101: index 1 gives off, and 2 and 0
  // give on; index 40 lies past the three items and is expected to be inactive.
  for (const Step s : {Step{1, false}, Step{2, true}, Step{0, true}, Step{1, false}, Step{40, false}}) {
    t.Mode->SetItemIndex(s.index);
    EXPECT_EQ(t.Regler->Active, s.active) << s.index;
    EXPECT_EQ(t.Kp->Enabled, s.active) << s.index;
    EXPECT_EQ(t.Freq->Enabled, s.active) << s.index;
    EXPECT_TRUE(t.Mode->Enabled);
    // ActivatorIndex keeps the index exactly as set, even 40.
    EXPECT_EQ(t.Regler->ActivatorIndex, s.index);
  }

  // Under a plain activating node a combo event compares with its index.
  TActivatingNodeEntry node("Knoten");
  auto& sw = node.New<TTreeEntryComboEvent>(RW("sw"), 0, 2, "Schalter", TItemList{"a", "b", "c"}, 2);
  auto& leaf = node.New<TTreeEntryInteger>(RW("v"), 0, "", std::vector<double>{}, "Wert");
  node.Activator = &sw;
  // Only index 2 enables the leaf; index 0 leaves it disabled.
  sw.SetItemIndex(0);
  EXPECT_FALSE(leaf.Enabled);
  sw.SetItemIndex(2);
  EXPECT_TRUE(leaf.Enabled);
}

TEST(TreeModified, FlagsGrowUntilClearedAndNodesSeeThemBelow) {
  TestTree t;
  EXPECT_FALSE(t.Root.IsModified());
  // A change in one leaf makes IsModified true on every node above it, but not on the sibling node
  // Encoder.
  t.Pole->SetValueText("7");
  EXPECT_TRUE(t.Axis->IsModified());
  EXPECT_FALSE(t.Encoder->IsModified());
  t.Root.ClearModified(true);  // marks the nodes, keeps the leaves' flags
  EXPECT_TRUE(t.Motor->SubtreeFlag);
  EXPECT_TRUE(t.Pole->Modified);
  // With false, both the leaves' Modified flags and the nodes' SubtreeFlag are cleared, so nothing
  // reads as modified any more.
  t.Root.ClearModified(false);
  EXPECT_FALSE(t.Root.IsModified());
  EXPECT_FALSE(t.Motor->SubtreeFlag);
}

TEST(TreeRead, ReadAllQueriesEveryKeywordWithTheAxisSuffix) {
  TestTree t;
  // Replies is keyed by the exact query text, "?" plus keyword plus axis suffix; the fake answers
  // 4007 to any query missing from the table.
  auto& r = t.Channel.Replies;
  r = {{"?pitch y", "2.5"}, {"?motorpol y", "60"}, {"?motordir y", "1"}, {"?motortype y", "1"},
       {"?brake y", "0"},   {"?encact y", "0"},    {"?encres y", "2048"}, {"?encsig y", "sin"},
       {"?ctrmode y", "1"}, {"?kp y", "0.125"},    {"?ctrfreq y", "2000"}};
  t.Pole->SetValueText("3");  // an old change that the read makes void

  const TEntryResult res = t.Root.ReadAll();
  ASSERT_TRUE(res.Ok()) << res.Code;
  // One query goes out per keyworded leaf, 11 in all; the nodes and the local Kommentar are never
  // queried.
  EXPECT_EQ(t.Channel.Queries.size(), r.size());
  EXPECT_DOUBLE_EQ(t.Pitch->Value, 2.5);
  EXPECT_EQ(t.Pole->Value, 60);
  // Combo replies become item indexes: "1" gives motortype index 1, "sin" matches EncSig's second
  // file item and gives index 1, and "2000" matches Freq's third item and gives index 2.
  EXPECT_EQ(t.Type->GetItemIndex(), 1);
  EXPECT_EQ(t.EncRes->Value, 2048);
  EXPECT_EQ(t.EncSig->GetItemIndex(), 1);
  EXPECT_EQ(t.Freq->GetItemIndex(), 2);
  EXPECT_FALSE(t.Root.IsModified());  // a read from the root leaves no flag
  // The activators' read values switch their nodes.
  EXPECT_FALSE(t.Encoder->Active);
  EXPECT_FALSE(t.EncRes->Enabled);
  EXPECT_FALSE(t.Regler->Active);

  // Reading one node alone marks what changed in it.
  r["?motorpol y"] = "61";
  // A read started below the root sets Modified on Pole, whose value moved from 60 to 61, but not
  // on Pitch, which stayed at 2.5.
  ASSERT_TRUE(t.Motor->ReadAll().Ok());
  EXPECT_TRUE(t.Pole->Modified);
  EXPECT_FALSE(t.Pitch->Modified);
}

TEST(TreeRead, AFailedOrUnreadableQueryNamesTheEntryAndKeepsItsValue) {
  TestTree t;
  // "kaputt" is not a number, so the result is kTreeBadReply with Pole as the entry, and Pole
  // keeps its 0.
  t.Channel.Replies = {{"?pitch y", "2.5"}, {"?motorpol y", "kaputt"}};
  TEntryResult res = t.Motor->ReadAll();
  EXPECT_EQ(res.Code, kTreeBadReply);
  EXPECT_EQ(res.Entry, t.Pole);
  EXPECT_EQ(t.Pole->Value, 0);

  t.Channel.Replies["?motorpol y"] = "60";
  // For any query containing "?motordir" the fake returns FailCode; ReadAll passes 4006 through
  // unchanged and names Dir.
  t.Channel.FailOn = "?motordir";
  t.Channel.FailCode = 4006;
  res = t.Root.ReadAll();
  EXPECT_EQ(res.Code, 4006);
  EXPECT_EQ(res.Entry, t.Dir);

  // With no channel the result names Pitch, the first entry in tree order that has a keyword, with
  // kTreeNoLink.
  TestTree alone;
  alone.Root.SetChannel(nullptr);
  res = alone.Root.ReadAll();
  EXPECT_EQ(res.Code, kTreeNoLink);
  EXPECT_EQ(res.Entry, alone.Pitch);
  EXPECT_EQ(alone.Pitch->ReadFromController(), kTreeNoLink);
}

TEST(TreeWrite, PassesLevelsFlagsAndWhatIsNeverWritten) {
  TestTree t;
  t.Pitch->SetValueText("2.5");
  t.Pole->SetValueText("60");
  t.Dir->SetItemIndex(1);
  t.Mode->SetItemIndex(1);  // switches Regler off: Kp and Freq disabled
  t.Kp->SetValueText("9");

  int maxLevel = 0;
  // In the configuration pass (first argument true) only Pole, at level 1, is sent, and maxLevel
  // comes back as 1.
  TEntryResult res = t.Root.WriteAll(true, maxLevel, true);
  ASSERT_TRUE(res.Ok());
  EXPECT_EQ(t.Channel.Sent, (std::vector<std::string>{"!motorpol y 60"}));
  EXPECT_EQ(maxLevel, 1);
  EXPECT_TRUE(t.Pitch->Modified);  // the configuration pass clears only what it wrote

  t.Channel.Sent.clear();
  res = t.Root.WriteAll(false, maxLevel, true);
  ASSERT_TRUE(res.Ok());
  // Modified, enabled, level 0; not the read-only type, the safe brake, the
  // local comment or the disabled Kp.
  EXPECT_EQ(t.Channel.Sent, (std::vector<std::string>{"!pitch y 2.5", "!motordir y 1", "!ctrmode y 1"}));
  EXPECT_FALSE(t.Root.IsModified());

  t.Channel.Sent.clear();
  // With the last argument false the flags no longer choose: the unchanged encoder leaves are sent
  // with their current values, while Pole at level 1, the disabled Kp and Freq, Type and Brake
  // stay out.
  res = t.Root.WriteAll(false, maxLevel, false);
  ASSERT_TRUE(res.Ok());
  EXPECT_EQ(t.Channel.Sent,
            (std::vector<std::string>{"!pitch y 2.5", "!motordir y 1", "!encact y 1", "!encres y 0",
                                      "!encsig y ttl", "!ctrmode y 1"}));
}

TEST(TreeWrite, AFailingLineStopsTheWriteAndKeepsTheFlags) {
  TestTree t;
  t.Pitch->SetValueText("2.5");
  t.EncRes->SetValueText("4096");
  t.Kp->SetValueText("1.5");
  // FailOn matches only the encres line, so the write proceeds in tree order, stops at that line
  // and returns 4008 with EncRes as the entry.
  t.Channel.FailOn = "!encres";
  int maxLevel = 0;
  const TEntryResult res = t.Root.WriteAll(false, maxLevel, true);
  EXPECT_EQ(res.Code, 4008);
  EXPECT_EQ(res.Entry, t.EncRes);
  EXPECT_FALSE(t.Pitch->Modified);  // it did reach the controller
  EXPECT_TRUE(t.EncRes->Modified);
  EXPECT_TRUE(t.Kp->Modified);      // never sent
  EXPECT_EQ(t.Channel.Sent.back(), "!encres y 4096");

  // Writing the entry alone reports the same code and still leaves its flag set.
  EXPECT_EQ(t.EncRes->WriteToController(), 4008);
  EXPECT_TRUE(t.EncRes->Modified);
}

TEST(TreeWrite, RecordingOnlyOrDisconnectedKeepsTheFlags) {
  for (const bool recording : {true, false}) {
    TestTree t;
    t.Channel.Recording = recording;
    // In the recording round the channel is connected but only records; in the other round it is
    // disconnected and not recording. In both, the line still lands in Sent.
    t.Channel.Connected = recording;  // the other case: not connected
    t.Pitch->SetValueText("2.5");
    int maxLevel = 0;
    ASSERT_TRUE(t.Root.WriteAll(false, maxLevel, true).Ok());
    EXPECT_EQ(t.Channel.Sent, (std::vector<std::string>{"!pitch y 2.5"}));
    EXPECT_TRUE(t.Pitch->Modified) << recording;
  }
}

TEST(TreeWrite, ConvertedFloatsSendTheirShownUnit) {
  TestTree t;
  t.Pitch->Value = 1.5;
  // The µm dimension gives Pitch factor 0.001, so 1.5 mm goes out as 1500, and a reply of 2000 µm
  // is stored as 2.0 mm.
  t.Axis->ApplyDimension(1, 0);  // µm
  int maxLevel = 0;
  ASSERT_TRUE(t.Motor->WriteAll(false, maxLevel, false).Ok());
  EXPECT_EQ(t.Channel.Sent.front(), "!pitch y 1500");
  t.Channel.Replies["?pitch y"] = "2000";
  ASSERT_EQ(t.Pitch->ReadFromController(), kTreeOk);
  EXPECT_DOUBLE_EQ(t.Pitch->Value, 2.0);
  EXPECT_EQ(t.Channel.Queries.back(), "?pitch y");
}

TEST(TreeWrite, SafeValuesAreSentAndRestored) {
  TestTree t;
  // The brake is the only safe combo: SendSafeValues writes its safe value "0", and
  // RestoreSafeValues writes back its current index 1.
  ASSERT_TRUE(t.Root.SendSafeValues().Ok());
  EXPECT_EQ(t.Channel.Sent, (std::vector<std::string>{"!brake y 0"}));
  ASSERT_TRUE(t.Root.RestoreSafeValues().Ok());
  EXPECT_EQ(t.Channel.Sent.back(), "!brake y 1");
}

TEST(TreeTranslation, CaptionsAndItemsComeFromTheLanguageFile) {
  test::TempDir dir;
  const std::string prog = dir.file("prog");
  std::filesystem::create_directories(prog);
  test::WriteFileBytes(prog + "/Ortaxdeu.txt", "[VersionInfo]\r\nLanguage=deutsch\r\n");
  test::WriteFileBytes(prog + "/Ortaxeng.txt",
                       "[VersionInfo]\r\nLanguage=English\r\n"
                       "[ParamTree]\r\nMotor=Motor\r\nSpindelsteigung=Spindle pitch\r\nDrehrichtung=Direction\r\n"
                       "[TTreeEntryBoolCombo]\r\nfalse=no\r\ntrue=yes\r\n"
                       "[Signal]\r\nRechteck=Square\r\n");
  test::WriteFileBytes(prog + "/Ortaxfra.txt",
                       "[VersionInfo]\r\nLanguage=Fran\xC3\xA7" "ais\r\n"
                       "[ParamTree]\r\nSpindelsteigung=Pas de vis\r\n");
  // All three files share the prefix passed here; SetLanguage below picks a file by the name in
  // its Language= line.
  TLanguage lang(prog + "/Ortax");
  TestTree t;

  ASSERT_TRUE(lang.SetLanguage("English", 0, false, false));
  t.Root.TranslateFromLanguage(lang, "ParamTree");
  EXPECT_EQ(t.Pitch->GetCaption(), "Spindle pitch");
  EXPECT_EQ(t.Pole->GetCaption(), "Polpaare");  // no translation: the German name
  EXPECT_EQ(t.Dir->GetValueText(), "no");       // bool combos by class
  EXPECT_EQ(t.EncSig->GetValueText(), "Square");  // others by their name
  EXPECT_EQ(t.EncSig->GetValueRaw(), "ttl");    // files do not change with the language
  EXPECT_EQ(t.Pitch->GetPath(), "CONTROL-Achse(y)-Motor-Spindelsteigung");

  ASSERT_TRUE(lang.SetLanguage("Fran\xC3\xA7" "ais", 0, false, false));
  t.Root.TranslateFromLanguage(lang, "ParamTree");
  EXPECT_EQ(t.Pitch->GetCaption(), "Pas de vis");
  // The French file has no [TTreeEntryBoolCombo] section, so Dir shows its item as built, "false".
  EXPECT_EQ(t.Dir->GetValueText(), "false");

  ASSERT_TRUE(lang.SetLanguage("deutsch", 0, false, false));
  t.Root.TranslateFromLanguage(lang, "ParamTree");
  EXPECT_EQ(t.Pitch->GetCaption(), "Spindelsteigung");
  // Translate with no language gives back the items as the fixture built them, as EncSig's
  // "Rechteck" shows.
  t.Root.Translate(nullptr, "ParamTree");
  EXPECT_EQ(t.EncSig->GetValueText(), "Rechteck");
}

}  // namespace
}  // namespace ortax
