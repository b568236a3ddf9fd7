// The emulator's parameter tree: what the program's trees read is answered
// in a form their entries take, and what is written is kept per axis or for
// the whole controller.
#include "EmuController.h"

#include "config_tree/ControlTree.h"
#include "config_tree/TreeEntry.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace ortax::test {
namespace {

// The controller in this process, one line at a time.
class Emu {
 public:
  explicit Emu(int axes = 4) : ctl_(Config(axes)) {}

  // The first line a command produces: a query's reply, "" after a setter.
  std::string Line(const std::string& line) {
    std::vector<std::string> out;
    ctl_.HandleLine(line, out);
    return out.empty() ? std::string() : out.front();
  }
  std::string Err() { return Line("?err"); }

 private:
  static emu::EmuConfig Config(int axes) {
    emu::EmuConfig c;
    c.axes = axes;
    return c;
  }
  emu::EmuController ctl_;
};

// ---------------------------------------------------------------------------
// The program's trees against the emulator

// Queries every leaf with a keyword below `entry` as the program does
// ("?" + keyword, + " " + axis letter inside an axis), hands the reply to the
// leaf, and writes the leaf's value back as the program would.
void CheckLeaves(Emu& emu, TTreeEntry& entry, const std::string& letter, const std::string& where,
                 std::set<std::string>& seen) {
  std::string axis = letter;
  if (auto* a = dynamic_cast<TControlAxis*>(&entry)) axis = a->Letter();
  for (const auto& child : entry) {
    if (child->IsNode()) {
      CheckLeaves(emu, *child, axis, where, seen);
      continue;
    }
    auto* leaf = dynamic_cast<TTreeEntryBlatt*>(child.get());
    const std::string kw = child->GetKeyword();
    if (!leaf || kw.empty()) continue;
    seen.insert(kw);
    const std::string target = kw + (axis.empty() ? "" : " " + axis);
    const std::string context = where + " " + child->GetPath() + ": " + target;
    const std::string reply = emu.Line("?" + target);
    EXPECT_FALSE(reply.empty() || reply.rfind("ERR", 0) == 0) << context << " answered \"" << reply << "\"";
    EXPECT_EQ(leaf->SetValueText(reply), TValueError::None) << context << " answered \"" << reply << "\"";
    if (leaf->ReadOnly) continue;
    const std::string write = "!" + target + " " + leaf->WriteValue();
    emu.Line(write);
    EXPECT_EQ(emu.Err(), "0") << context << " refused " << write;
  }
}

TEST(EmuTree, AnswersEveryKeywordOfTheProgramsTreesInAFormItsEntryTakes) {
  struct Tree {
    TRootKind kind;
    const char* name;
    std::array<int, 4> codes;
  };
  // Every motor type code on every root that allows it; the old root has no axes.
  const Tree trees[] = {
      {TRootKind::Old, "Old", {0, 0, 0, 0}},
      {TRootKind::PP, "PP", {0, 1, 2, 3}},
      {TRootKind::PP, "PP", {4, 5, 6, 7}},
      {TRootKind::PCIe, "PCIe", {0, 1, 2, 3}},
      {TRootKind::PCIe, "PCIe", {4, 5, 6, 7}},
      {TRootKind::PCIe, "PCIe", {8, 8, 8, 8}},
      {TRootKind::PCIeEnhanced, "PCIeEnhanced", {0, 1, 2, 3}},
      {TRootKind::PCIeEnhanced, "PCIeEnhanced", {4, 5, 6, 7}},
      {TRootKind::PCIeEnhanced, "PCIeEnhanced", {8, 8, 8, 8}},
  };
  std::set<std::string> seen;
  for (const Tree& t : trees) {
    std::array<TAxisSetup, 4> axes{};
    for (std::size_t i = 0; i < 4; ++i) axes[i] = {true, t.codes[i]};
    auto root = CreateControlTree(t.kind, axes, 4);
    ASSERT_TRUE(root);
    if (t.kind != TRootKind::Old) {
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(root->GetAxisByIndex(i)->MotorTypeCode(), t.codes[static_cast<std::size_t>(i)]);
    }
    Emu emu;
    const std::string where = std::string(t.name) + " codes " + std::to_string(t.codes[0]) + ".." +
                              std::to_string(t.codes[3]);
    CheckLeaves(emu, *root, "", where, seen);
  }
  // The walk reached the axes, the motors, the regulators and the root's nodes.
  for (const char* kw : {"axis", "motorcurrent", "motorcommutateangle", "motortemptimeconstant", "enctwotoaxis",
                         "speedcontn", "curconkp", "actaccelfilterconst", "snssource X", "anaoutpreset c 1",
                         "digoutlinktosignal 31", "invertdigoutsignal 205", "axismap a", "roomvel"}) {
    EXPECT_TRUE(seen.count(kw)) << kw << " was not in any tree";
  }
}

// ---------------------------------------------------------------------------
// Values kept as written

TEST(EmuTree, AWriteChangesItsAxisOrItsSlotOnly) {
  struct Row {
    const char* target;  // what is written and read back
    const char* other;   // stays as it was
    const char* value;
  };
  const Row rows[] = {
      // Per axis: new keywords of every kind, and older ones in their axis form.
      {"motorautokommspeedscale z", "motorautokommspeedscale x", "2.5"},
      {"motorautokommdelay z", "motorautokommdelay x", "250"},
      {"motorbrakeswitchondelay z", "motorbrakeswitchondelay x", "-120"},
      {"motorpolepairres z", "motorpolepairres x", "32768"},
      {"encemphasismode z", "encemphasismode x", "2"},
      {"encdependency z", "encdependency x", "a"},
      {"kommmode z", "kommmode x", "1"},
      {"poswindowrange z", "poswindowrange x", "0.000125"},
      {"calibrmoffsetswact z", "calibrmoffsetswact x", "0"},
      {"axismap z", "axismap x", "1"},
      {"snssource Z", "snssource X", "1"},
      {"motorcurrent z", "motorcurrent x", "2.25"},
      {"joywindow z", "joywindow x", "12"},
      {"limctr z", "limctr x", "2"},
      {"joyenable z", "joyenable x", "2"},
      {"needautokomm z", "needautokomm x", "1"},
      // The whole controller, and slots of indexed keywords.
      {"trig", "trig_two", "2"},
      {"trigh", "trigh_two", "0.5"},
      {"trigs_two", "trigs", "40"},
      {"trigd_two", "trigd", "2.5"},
      {"trigm_two", "trigm", "7"},
      {"trigsource_two", "trigsource", "1"},
      {"roomvel", "roomaccel", "250"},
      {"stopswitchoffdelay", "stopmode", "500"},
      {"anaoutpreset c 1", "anaoutpreset c 0", "40"},
      {"digoutlinktosignal 31", "digoutlinktosignal 0", "205"},
      {"invertdigoutsignal 100", "invertdigoutsignal 101", "1"},
  };
  for (const Row& r : rows) {
    Emu emu;
    const std::string target = r.target, other = r.other;
    const std::string before = emu.Line("?" + other);
    ASSERT_NE(before.rfind("ERR", 0), 0u) << other;
    emu.Line("!" + target + " " + r.value);
    EXPECT_EQ(emu.Err(), "0") << target;
    EXPECT_EQ(emu.Line("?" + target), r.value) << target;
    EXPECT_EQ(emu.Line("?" + other), before) << target;
  }
}

TEST(EmuTree, PackedAndSpecialForms) {
  struct Step {
    const char* send;  // a setter, or "" for none
    const char* query;
    const char* expect;
  };
  Emu emu;
  // In order, on one controller of four axes.
  const Step steps[] = {
      // The tree's defaults before anything is written.
      {"", "?axismap", "1 2 3 4"},
      {"", "?motorpolepairres a", "500"},
      {"", "?calibrmoffsetswact x", "1"},
      {"", "?encdependency y", "x"},
      {"", "?trigs_two", "3"},
      {"", "?trigd_two", "1"},
      {"", "?trigh", "0.25"},
      {"", "?roomstopdecel", "1000"},
      {"", "?speedcontn z", "12.5"},
      {"", "?speedcontv x", "0.5"},
      {"", "?configmaxaxis", "4"},
      {"", "?configurated a", "1"},
      // Limit switches and ranges: three values (minimum, 0, maximum), two.
      {"!swact z 1 0 0", "?swact z", "1 0 0"},
      {"!swpol z 0 0 1", "?swpol z", "0 0 1"},
      {"", "?swpol y", "0 0 0"},
      {"!lim z -10 90.5", "?lim z", "-10 90.5"},
      {"!enctwoemphasispos z 1.25 -3", "?enctwoemphasispos z", "1.25 -3"},
      {"", "?enctwoemphasispos x", "0 0"},
      // Integers and codes of the axis commands.
      {"!minextload z 2500", "?minextload z", "2500"},
      {"!maxextload y 70000", "?maxextload y", "70000"},
      {"!enctype z 5", "?enctype z", "5"},
      {"!komm_enctype z 9", "?komm_enctype z", "9"},
      {"!enctoaxis z 14", "?enctoaxis z", "14"},
      {"!encpolepairs z 50", "?encpolepairs z", "50"},
      {"!encperiod z 0.02", "?encperiod z", "0.02"},
      {"!motortype z 8", "?motortype", "0 0 8 0"},
      {"!dim z 4", "?dim z", "4"},
      {"!axis z 0", "?axis", "1 1 0 1"},
      {"!pa z 0", "?pa z", "0"},
      {"!limctr y 1", "?limctr y", "1"},
      // The whole controller.
      {"!poscon 1", "?poscon", "1"},
      {"!sns 1", "?sns", "1"},
      {"!triga y", "?triga", "y"},
      {"!triga_two a", "?triga_two", "a"},
      {"", "?triga", "y"},
      {"!configmaxaxis 2", "?configmaxaxis", "2"},
      {"!configurated z 0", "?configurated z", "0"},
      // Without an axis letter "joywindow" is one value for every axis.
      {"!joywindow 9", "?joywindow", "9"},
      {"", "?joywindow y", "9"},
      {"!joywindow a 3", "?joywindow a", "3"},
      {"", "?joywindow", "9"},
  };
  for (const Step& s : steps) {
    if (*s.send) {
      emu.Line(s.send);
      EXPECT_EQ(emu.Err(), "0") << s.send;
    }
    EXPECT_EQ(emu.Line(s.query), s.expect) << s.send << " / " << s.query;
  }
}

TEST(EmuTree, ARefusedValueKeepsTheOldOne) {
  struct Row {
    const char* send;
    const char* query;
    const char* error;
  };
  const Row rows[] = {
      {"!motorcurrent z abc", "?motorcurrent z", "5"},        // no number
      {"!motorautokommdelay z 2.5", "?motorautokommdelay z", "5"},  // no integer
      {"!gearnumerator z 3000000000", "?gearnumerator z", "5"},    // beyond 32 bits
      {"!encdir z 2", "?encdir z", "5"},                          // a bool is 0 or 1
      {"!encdependency z q", "?encdependency z", "5"},            // no axis letter
      {"!axismap x 5", "?axismap x", "5"},                        // no axis number
      {"!digoutlinktosignal 3 7", "?digoutlinktosignal 3", "5"},  // no such signal
      {"!trigh x", "?trigh", "5"},
      {"!joywindow 1.5", "?joywindow", "5"},
      {"!speedcontn z 3", "?speedcontn z", "4"},                  // computed by the controller
      {"!enctwoemphasispos z 1", "?enctwoemphasispos z", "6"},    // two values
      {"!lim z 1 x", "?lim z", "5"},
      {"!anaoutpreset 1 5", "?anaoutpreset c 1", "6"},            // without "c"
      {"!invertdigoutsignal 300 1", "?invertdigoutsignal 205", "5"},
      {"!motorcurrent q 1", "?motorcurrent", "5"},
  };
  for (const Row& r : rows) {
    Emu emu;
    const std::string before = emu.Line(r.query);
    emu.Line(r.send);
    EXPECT_EQ(emu.Err(), r.error) << r.send;
    EXPECT_EQ(emu.Line(r.query), before) << r.send;
  }
  // An axis the controller lacks.
  Emu three(3);
  EXPECT_EQ(three.Line("?motorbrake a"), "ERR 1");
  EXPECT_EQ(three.Line("?motorbrake"), "0 0 0");
}

}  // namespace
}  // namespace ortax::test
