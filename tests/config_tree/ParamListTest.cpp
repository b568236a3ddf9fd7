// Saving trees to name=value lists and loading them back, including lists
// that are damaged, and the byte comparison of files.
#include <gtest/gtest.h>

#include <algorithm>

#include "config_tree/FileCompare.h"
#include "config_tree/ParamList.h"
#include "config_tree/TreeFixture.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::TestTree;

// Every entry's path and raw value, in tree order.
std::string Snapshot(const TTreeEntry& root) {
  // WriteValues adds one pair per entry, with the path as key and the raw value; Text turns the
  // list into a string, so two trees compare as strings.
  TParamList list;
  root.WriteValues(list);
  return list.Text();
}

// Every leaf is moved off its start value and both activators are switched off (EncAct false, Mode
// index 1), so a round trip has to carry both values and activation.
void ChangeEverything(TestTree& t) {
  t.Kommentar->SetValueText("Achse y, Tisch 3");
  t.Pitch->SetValueText("2.75");
  t.Pole->SetValueText("12");
  t.Dir->SetItemIndex(1);
  t.Type->SetValueText("1");
  t.EncAct->SetValue(false);
  t.EncRes->SetValueText("4096");
  t.EncSig->SetValueText("sin");
  t.Mode->SetItemIndex(1);
  t.Kp->SetValueText("0.1");
  t.Freq->SetValueText("2000");
}

TEST(PathList, WritesEveryEntryInTreeOrder) {
  TestTree t;
  TParamList list;
  t.Root.WriteValues(list);
  // Nodes are listed too, with empty values: root, Kommentar, Axis, Motor and its 5 leaves,
  // Encoder and its 3, and Regler and its 3 make 17.
  ASSERT_EQ(list.Count(), 17);
  EXPECT_EQ(list[0].Key, "CONTROL");
  EXPECT_EQ(list[0].Value, "");
  EXPECT_EQ(list[2].Key, "CONTROL-Achse(y)");
  EXPECT_EQ(list.Value("control-achse(y)-motor-spindelsteigung"), "0");  // keys ignore case
  EXPECT_EQ(list.Value("CONTROL-Achse(y)-Encoder-Signal"), "ttl");
  EXPECT_EQ(list.Value("CONTROL-nichts"), "");
}

TEST(PathList, RoundTripRestoresEveryValueAndTheActivation) {
  TestTree source;
  ChangeEverything(source);
  source.Axis->ApplyDimension(1, 0);  // floats are saved in their own unit
  const std::string text = Snapshot(source.Root);

  TestTree target;
  // The target gets the same dimension, so the µm texts saved from the source are read in µm.
  target.Axis->ApplyDimension(1, 0);
  std::vector<TListIssue> issues;
  // Parse reports problems in the text itself; LoadValuesFromList separately reports what the tree
  // refuses.
  const TParamList list = TParamList::Parse(text, issues);
  EXPECT_TRUE(issues.empty());
  const TLoadReport report = target.Root.LoadValuesFromList(list);
  EXPECT_TRUE(report.Clean()) << report.Issues.front().Line << " " << report.Issues.front().Text;
  // Only the 12 leaves carry values; the 5 nodes are not counted.
  EXPECT_EQ(report.Loaded, 12);
  EXPECT_EQ(Snapshot(target.Root), text);
  EXPECT_DOUBLE_EQ(target.Pitch->Value, 2.75);
  EXPECT_FALSE(target.Encoder->Active);  // the loaded activators switch again
  EXPECT_FALSE(target.EncRes->Enabled);
  EXPECT_FALSE(target.Regler->Active);
}

TEST(PathList, BadLinesAreReportedByLineAndTheGoodOnesLoad) {
  const std::string text =
      "CONTROL=\n"                                                  // 1
      "CONTROL-Achse(y)-Motor-Polpaare=12\r\n"                      // 2 good, CR LF
      "CONTROL-Achse(y)-Motor-Unbekannt=5\n"                        // 3 unknown key
      "\n"                                                          // 4 empty: skipped
      "CONTROL-Achse(y)-Motor-Polpaare=13\n"                        // 5 second time
      "CONTROL-Achse(y)-Encoder-Aufloesung=100001\n"                // 6 above Max
      "CONTROL-Achse(y)-Motor-Spindelsteigung=2,5mm\n"              // 7 not a number
      "CONTROL-Achse(y)-Regler-Verstaerkung=\x01\x02\xff\xfe\n"     // 8 binary garbage
      "just some words\n"                                           // 9 no "="
      "=7\n"                                                        // 10 no key
      "CONTROL-Achse(y)-Motor-Drehrichtung=2\n"                     // 11 bool out of range
      "CONTROL-Achse(y)-Encoder-Signal=sinus\n"                     // 12 unknown item
      "CONTROL-Achse(y)-Regler-Frequenz=2000\n"                     // 13 good
      "CONTROL-Achse(y)-Regler-Mod";                                // 14 cut off
  struct Expect {
    int line;
    const char* words;
  };
  const Expect expected[] = {
      {3, "no entry of the tree"},      {5, "second time"},       {6, "out of range"},
      {7, "not a number"},              {8, "unreadable"},        {9, "no \"=\""},
      {10, "no key"},                   {11, "out of range"},     {12, "not one of"},
      {14, "without line end"},
  };

  TestTree t;
  t.Pitch->Value = 1.25;
  t.Kp->Value = 3.0;
  std::vector<TListIssue> issues;
  const TParamList list = TParamList::Parse(text, issues);
  TLoadReport report = t.Root.LoadValuesFromList(list);
  // The parse issues are merged into the load report, so each expected line can be searched for in
  // one list.
  report.Issues.insert(report.Issues.end(), issues.begin(), issues.end());

  for (const Expect& e : expected) {
    // An issue matches when its line number is equal and its text contains the expected words.
    const auto found = std::find_if(report.Issues.begin(), report.Issues.end(), [&](const TListIssue& i) {
      return i.Line == e.line && i.Text.find(e.words) != std::string::npos;
    });
    EXPECT_NE(found, report.Issues.end()) << "line " << e.line << ": " << e.words;
  }
  for (int good : {1, 2, 4, 13}) EXPECT_TRUE(report.IssuesOfLine(good).empty()) << "line " << good;

  EXPECT_EQ(t.Pole->Value, 12);                 // the first line of the key counts
  EXPECT_EQ(t.Freq->Value, 2000);
  EXPECT_DOUBLE_EQ(t.Pitch->Value, 1.25);       // refused values leave the entry
  EXPECT_DOUBLE_EQ(t.Kp->Value, 3.0);
  // A refused value is not a missing key, so no default applies: EncRes keeps 0 instead of its
  // default 1000, and Dir and EncSig stay at index 0.
  EXPECT_EQ(t.EncRes->Value, 0);
  EXPECT_EQ(t.Dir->GetItemIndex(), 0);
  EXPECT_EQ(t.EncSig->GetItemIndex(), 0);
}

// Damaged files of every shape: pieces of a good list mixed with random
// bytes, cut anywhere. The load takes what it can and reports the rest.
TEST(PathList, ScrambledListsNeverBreakTheLoad) {
  TestTree source;
  ChangeEverything(source);
  const std::string good = Snapshot(source.Root);
  uint32_t seed = 12345;
  auto next = [&seed] {
    // A linear congruential step from a fixed seed makes every round repeatable; the shift drops
    // the low bits.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    // The good text is cut at any length from 0 to its full size, then up to 39 random bytes are
    // inserted at random places.
    std::string text = good.substr(0, next() % (good.size() + 1));
    const int noise = static_cast<int>(next() % 40);
    for (int i = 0; i < noise; ++i) {
      // On empty text the byte goes in at 0, which avoids a modulo by zero.
      const size_t at = text.empty() ? 0 : next() % text.size();
      text.insert(at, 1, static_cast<char>(next() & 0xFF));
    }
    TestTree t;
    std::vector<TListIssue> issues;
    const TParamList list = TParamList::Parse(text, issues);
    const TLoadReport report = t.Root.LoadValuesFromList(list);
    for (const TListIssue& i : issues) EXPECT_GE(i.Line, 1) << round;
    for (int k = 0; k < list.Count(); ++k) EXPECT_FALSE(list[k].Key.empty()) << round;
    EXPECT_LE(report.Loaded, 12) << round;
    // A fresh tree holds 0, which is below both minimums, so the lower bounds are 0; any loaded
    // value still has to stay within EncRes's 100000 and Pitch's 100.
    EXPECT_GE(t.EncRes->Value, 0) << round;
    EXPECT_LE(t.EncRes->Value, 100000) << round;
    EXPECT_GE(t.Pitch->Value, 0.0) << round;
    EXPECT_LE(t.Pitch->Value, 100.0) << round;
  }
}

TEST(PathList, MissingKeysTakeTheDefaultOrKeepTheValue) {
  TestTree t;
  t.Kp->Value = 3.0;
  t.Pitch->Value = 7.0;
  std::vector<TListIssue> issues;
  // Only the root line is given, so every keyed entry is missing.
  const TLoadReport report = t.Root.LoadValuesFromList(TParamList::Parse("CONTROL=\n", issues));
  EXPECT_DOUBLE_EQ(t.Pitch->Value, 1.0);  // default "1"
  EXPECT_EQ(t.Pole->Value, 50);
  EXPECT_EQ(t.EncRes->Value, 1000);
  EXPECT_DOUBLE_EQ(t.Kp->Value, 3.0);     // no default: kept
  ASSERT_FALSE(report.Clean());
  for (const TListIssue& i : report.Issues) {
    EXPECT_EQ(i.Line, 0) << i.Key;
    EXPECT_NE(i.Text.find("missing"), std::string::npos) << i.Key;
  }
}

TEST(KeywordList, ASubtreeOfOneAxisLoadsIntoAnother) {
  TestTree y;
  ChangeEverything(y);
  TParamList list;
  // Keys are bare keywords, without the axis suffix; the returned count is 0 because every entry
  // under the axis has a keyword.
  EXPECT_EQ(y.Axis->SaveParamList(list), 0);
  EXPECT_EQ(list.Value("encres"), "4096");
  EXPECT_EQ(list.Value("pitch"), "2.75");
  EXPECT_EQ(y.Root.SaveParamList(list), 1);  // the local comment has no keyword

  TestTree x;
  // The keys carry no axis letter, so the list loads into another tree's axis node unchanged.
  const TLoadReport report = x.Axis->LoadParamListFromList(list);
  EXPECT_TRUE(report.Clean());
  EXPECT_EQ(x.EncRes->Value, 4096);
  EXPECT_DOUBLE_EQ(x.Pitch->Value, 2.75);
  EXPECT_FALSE(x.Encoder->Active);

  std::vector<TListIssue> issues;
  // 500 is above Pitch's Max of 100, encres sits under Encoder and not under Motor, and foo
  // matches nothing.
  const TParamList bad = TParamList::Parse("pitch=500\nencres=12\nfoo=1\n", issues);
  TestTree z;
  const TLoadReport r = z.Motor->LoadParamListFromList(bad);
  EXPECT_EQ(r.IssuesOfLine(1).size(), 1u);  // above Max
  EXPECT_EQ(r.IssuesOfLine(2).size(), 1u);  // no such keyword under Motor
  EXPECT_EQ(r.IssuesOfLine(3).size(), 1u);
  EXPECT_DOUBLE_EQ(z.Pitch->Value, 0.0);

  TParamList one;
  // SaveParam writes one entry and returns 0 when that entry has a keyword.
  EXPECT_EQ(z.Pole->SaveParam(one), 0);
  EXPECT_EQ(one.Value("motorpol"), "0");
  EXPECT_EQ(z.Kommentar->SaveParam(one), 1);  // no keyword, nobody above takes it
}

TEST(ParamListFile, SavesWholeAndReadsBack) {
  test::TempDir dir;
  TestTree t;
  ChangeEverything(t);
  TParamList list;
  t.Root.WriteValues(list);
  std::string error;
  ASSERT_TRUE(list.SaveToFile(dir.file("achse.txt"), error)) << error;

  TParamList back;
  std::vector<TListIssue> issues;
  ASSERT_TRUE(TParamList::LoadFromFile(dir.file("achse.txt"), back, issues, error));
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(back.Text(), list.Text());

  EXPECT_FALSE(list.SaveToFile(dir.file("fehlt/achse.txt"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(TParamList::LoadFromFile(dir.file("nichts.txt"), back, issues, error));
  EXPECT_EQ(back.Count(), 0);
}

TEST(FileCompare, ShareOfDifferingBytes) {
  test::TempDir dir;
  const std::string big(20000, 'a');
  std::string bigChanged = big;
  bigChanged[9000] = 'b';  // in the second block
  struct Case {
    std::string a, b;
    double percent;
  };
  const Case cases[] = {
      {"abcd", "abcd", 0.0},
      {"abcd", "abXd", 25.0},
      {"abcd", "abcdefgh", 50.0},  // the missing tail differs; the longer length divides
      {"abcdefgh", "abXd", 62.5},
      {"", "", 0.0},
      {big, bigChanged, 100.0 / 20000.0},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(dir.file("a"), c.a);
    test::WriteFileBytes(dir.file("b"), c.b);
    EXPECT_DOUBLE_EQ(FileDifferencePercent(dir.file("a"), dir.file("b")), c.percent) << c.a.size();
  }
  // A missing file counts as entirely different.
  EXPECT_DOUBLE_EQ(FileDifferencePercent(dir.file("a"), dir.file("fehlt")), 100.0);
  EXPECT_TRUE(FilesIdentical(dir.file("a"), dir.file("a")));
}

}  // namespace
}  // namespace ortax
