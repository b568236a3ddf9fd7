// The controller tree built from its tables: the tables' soundness, the
// shape per root and axis kind, sample entries, motor type codes and the
// rebuild of an axis when its kind changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "config_tree/ControlTree.h"
#include "config_tree/TreeFixture.h"
#include "config_tree/StringEntry.h"
#include "config_tree/ValueEntry.h"

namespace ortax {
namespace {

using test::At;
using test::ClampIntoRange;
using test::Codes;
using test::FindPath;

// Counts of leaf and node children of one entry. The defaulted == lets one EXPECT_EQ compare both.
struct TCounts {
  int Leaves = 0;
  int Nodes = 0;
  bool operator==(const TCounts&) const = default;
};

// Counts only direct children, split by IsNode. Grandchildren are not counted.
TCounts CountChildren(const TTreeEntry& node) {
  TCounts c;
  for (const auto& child : node) (child->IsNode() ? c.Nodes : c.Leaves)++;
  return c;
}

// An empty list of fault texts means every table passed. gtest evaluates the streamed message only
// on failure, so front() is reached only when faults is non-empty.
TEST(ControlTables, AllTablesAreSound) {
  const std::vector<std::string> faults = CheckControlTables();
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_EQ(EncoderInterfaceItems().size(), 15u);
  EXPECT_EQ(EncoderInterfaceItems()[14], "ENC8");
}

// Builds a table with one deliberately bad row per fault kind and finds each expected fault by
// substring. The row numbers in the texts are 1-based positions in table.Rows.
TEST(ControlTables, EveryKindOfBadRowIsNamed) {
  auto row = [](std::string name, TRowKind kind) {
    TTableRow r;
    r.Name = std::move(name);
    r.Kind = kind;
    return r;
  };
  TNodeTable table;
  table.Id = "TBad";
  table.ClassName = "TBad";
  table.Base = TNodeBase::ActivatingCombo;  // no mask, no activator row
  TTableRow index = row("IndexOutside", TRowKind::Combo);
  index.Items = {"a", "b"};
  index.Index = 2;
  TTableRow noItems = row("NoItems", TRowKind::Combo);
  TTableRow act = row("ActivatingOutside", TRowKind::Combo);
  act.Kind = TRowKind::Combo;
  TTableRow list = row("ValuesMissing", TRowKind::TranslationList);
  list.Items = {"a", "b"};
  list.Values = {"1"};
  TTableRow def = row("DefaultAbove", TRowKind::Int);
  def.Range = {0, 10};
  def.Default = "11";
  TTableRow notNumber = row("DefaultText", TRowKind::Float);
  notNumber.Default = "abc";
  TTableRow level = row("LevelThree", TRowKind::Int);
  level.Level = 3;
  TTableRow bounds = row("Bounds", TRowKind::Float);
  bounds.Range = {5, 1};
  TTableRow node = row("TNoSuchTable", TRowKind::Node);
  TTableRow twice = row("Bounds", TRowKind::Int);
  TTableRow intCombo = row("IntItems", TRowKind::IntCombo);
  intCombo.Items = {"500", "many"};
  intCombo.Class = "TNamed";
  // Row 10 is expected to raise two faults: one about an item and one about a class on a combo
  // that is not plain.
  table.Rows = {index, noItems, list, def, notNumber, level, bounds, node, twice, intCombo};

  // The table set is passed so node rows can be resolved. "TNoSuchTable" names no table in it and
  // must be reported.
  const std::vector<std::string> faults = CheckNodeTable(table, ControlNodeTables());
  auto named = [&](const std::string& text) {
    for (const std::string& f : faults)
      if (f.find(text) != std::string::npos) return true;
    return false;
  };
  // The last two texts are table-level faults that come from the ActivatingCombo base. They are
  // not tied to any row.
  for (const char* text : {"row 1 IndexOutside", "row 2 NoItems", "row 3 ValuesMissing", "row 4 DefaultAbove",
                           "row 5 DefaultText", "row 6 LevelThree", "row 7 Bounds: minimum above",
                           "row 8 TNoSuchTable", "row 9 Bounds: the name appears twice", "row 10 IntItems: item", "row 10 IntItems: only plain combos",
                           "without an activator row", "without an activation mask"})
    EXPECT_TRUE(named(text)) << text;
  // Switch rules only on switching nodes and only for plain rows.
  TNodeTable rules;
  // This table has no switching base, so any switch rule is a fault. "Missing" names no row, and
  // "DefaultAbove" is given an empty enable list.
  rules.Id = "TRules";
  rules.ClassName = "TRules";
  rules.Rows = {def};
  rules.Switches = {{"Missing", {1}}, {"DefaultAbove", {}}};
  const std::vector<std::string> ruleFaults = CheckNodeTable(rules, ControlNodeTables());
  for (const char* text : {"does not switch", "\"Missing\", which is no plain row", "\"DefaultAbove\" never enables"})
    EXPECT_TRUE(std::any_of(ruleFaults.begin(), ruleFaults.end(),
                            [&](const std::string& f) { return f.find(text) != std::string::npos; }))
        << text;
  // A sound table of the tree gives no fault.
  EXPECT_TRUE(CheckNodeTable(*FindNodeTable("TMotor"), ControlNodeTables()).empty());
}

// PCIeEnhanced keeps the PCIe name but reports its own class name. Every root's path is "CONTROL".
// The 4 extra nodes on the newer roots are the axes.
TEST(ControlTree, RootsHaveTheirChildrenInOrder) {
  struct Case {
    TRootKind kind;
    const char* className;
    const char* name;
    TCounts counts;
  };
  const Case cases[] = {
      {TRootKind::Old, "TVK_ControlTreeOld", "TVK_ControlTreeOld", {3, 7}},
      {TRootKind::PP, "TVK_ControlTreePP", "TVK_ControlTreePP", {3, 11}},
      {TRootKind::PCIe, "TVK_ControlTreePCIe", "TVK_ControlTreePCIe", {3, 11}},
      {TRootKind::PCIeEnhanced, "TVK_ControlTreePCIeEnhanced", "TVK_ControlTreePCIe", {3, 11}},
  };
  for (const Case& c : cases) {
    auto root = CreateControlTree(c.kind);
    EXPECT_STREQ(root->ClassName(), c.className);
    EXPECT_EQ(root->GetName(), c.name);
    EXPECT_EQ(root->GetPath(), "CONTROL");
    EXPECT_EQ(CountChildren(*root), c.counts) << c.className;
    // On roots with axes, the four axes sit at children 2 to 5, between AxisCount and
    // StepperControler, so later children shift by 4.
    const int axes = root->HasAxes() ? 4 : 0;
    EXPECT_EQ(root->Child(0).GetName(), "StrgType");
    EXPECT_EQ(root->Child(1).GetName(), "AxisCount");
    EXPECT_EQ(root->Child(2 + axes).GetName(), "StepperControler");
    EXPECT_EQ(root->Child(3 + axes).GetName(), "TSnapShot");
    EXPECT_EQ(root->Child(8 + axes).GetName(), "room kinematics");
    EXPECT_EQ(root->Child(9 + axes).GetName(), "THWConfig");
    EXPECT_EQ(static_cast<int>(root->Axes().size()), axes);
  }
}

// Each case builds a tree whose axis x has the given motor code, with the other axes at code 0 and
// all four configured. It then counts {leaves, nodes} at the axis path plus the '-'-joined node
// path.
TEST(ControlTree, AxisAndNodeShapesFollowRootAndAxisKind) {
  struct Case {
    TRootKind root;
    int code;
    const char* node;  // path below the axis; "" for the axis itself
    TCounts counts;
  };
  const Case cases[] = {
      // the axis
      {TRootKind::PCIe, 0, "", {13, 12}},  // stepper: position handling, current reduction
      {TRootKind::PCIe, 5, "", {10, 13}},  // servo: commutation encoder
      {TRootKind::PCIe, 8, "", {10, 13}},
      {TRootKind::PCIeEnhanced, 5, "", {10, 15}},  // second encoder, extended outputs
      {TRootKind::PCIeEnhanced, 1, "", {13, 13}},  // extended outputs only
      {TRootKind::PP, 5, "", {10, 13}},            // external load, no commutation encoder
      {TRootKind::PP, 1, "", {11, 13}},
      // the motor
      {TRootKind::PCIe, 0, "-TRotStepMotor", {7, 3}},
      {TRootKind::PCIe, 5, "-TLinServoMotor", {10, 4}},
      {TRootKind::PCIe, 8, "-TRotDCServoMotor", {7, 4}},
      {TRootKind::PP, 5, "-TLinServoMotor", {18, 3}},
      {TRootKind::PP, 4, "-TRotServoMotor", {18, 3}},
      {TRootKind::PP, 1, "-TLinStepMotor", {15, 2}},
      // regulators
      {TRootKind::PCIe, 5, "-TControlers", {0, 4}},
      {TRootKind::PCIe, 8, "-TControlers", {0, 3}},
      {TRootKind::PCIe, 0, "-TControlers", {0, 3}},
      {TRootKind::PP, 1, "-TControlers", {0, 4}},
      {TRootKind::PCIe, 0, "-TControlers-TLageRegler", {9, 0}},
      {TRootKind::PCIe, 5, "-TControlers-TLageRegler", {4, 0}},
      {TRootKind::PCIe, 5, "-TControlers-TSpeedRegler", {8, 1}},
      // encoders, limits, manual control
      {TRootKind::PCIe, 4, "-TEncoder", {8, 0}},
      {TRootKind::PCIe, 4, "-TKommEncoder", {5, 0}},
      {TRootKind::PCIeEnhanced, 7, "-TEncoderTwo", {8, 0}},
      {TRootKind::PCIe, 0, "-TCalibSetting", {14, 0}},
      {TRootKind::PCIe, 0, "-TSoftlim", {1, 1}},
      {TRootKind::PCIe, 0, "-TSoftlim-TAutoRange", {3, 0}},
      {TRootKind::PCIe, 0, "-TManualControl-TJoystick", {7, 0}},
      {TRootKind::PCIe, 5, "-TManualControl-TJoystick", {6, 0}},
  };
  for (const Case& c : cases) {
    // The trailing 4 is the number of configured axes.
    auto root = CreateControlTree(c.root, Codes(c.code, 0, 0, 0), 4);
    TControlAxis& axis = *root->GetAxisByIndex(0);
    const std::string path = axis.GetPath() + c.node;
    TTreeEntry* node = FindPath(*root, path);
    ASSERT_NE(node, nullptr) << path;
    EXPECT_EQ(CountChildren(*node), c.counts) << path << " on root " << root->ClassName();
  }
  // Root-level nodes.
  auto root = CreateControlTree(TRootKind::PCIe);
  const std::pair<const char*, TCounts> rootNodes[] = {
      {"CONTROL-TSnapShot", {4, 1}},          {"CONTROL-TSnapShot-TSnapShotPosSource", {4, 0}},
      {"CONTROL-TTrigger", {10, 0}},          {"CONTROL-TDigOut-TDigOutSignal", {32, 0}},
      {"CONTROL-TDigOut-TInvertDigOutSignals", {31, 0}}, {"CONTROL-THWConfig", {2, 2}},
      {"CONTROL-THWConfig-TAxisMap", {4, 0}}, {"CONTROL-room kinematics", {7, 0}},
  };
  for (const auto& [path, counts] : rootNodes) EXPECT_EQ(CountChildren(At(*root, path)), counts) << path;
  // Without axes the triggers lack the source and the hysteresis.
  EXPECT_EQ(CountChildren(At(*CreateControlTree(TRootKind::Old), "CONTROL-TTrigger")), (TCounts{8, 0}));
}

// Each case reads one leaf and checks its keyword with the axis suffix, its class, Level, unit
// text and default text.
TEST(ControlTree, SampleEntriesCarryTheirTableValues) {
  // x linear servo, y rotary stepper, z DC servo, a linear stepper with three phases
  auto root = CreateControlTree(TRootKind::PCIe, Codes(5, 0, 8, 3), 4);
  struct Case {
    const char* path;
    const char* keyword;
    const char* className;
    int level;
    const char* unit;
    const char* defaultValue;
  };
  // Units are compared character for character, so " mm" with its leading space must match the
  // table exactly.
  const Case cases[] = {
      {"CONTROL-TLinServoAxis(x)-TLinServoMotor-NennStrom", "motorcurrent x", "TTreeEntryFloat", 1, "A", ""},
      {"CONTROL-TLinServoAxis(x)-TLinServoMotor-Kraftkonstante", "motorforceconstant x", "TTreeEntryFloat", 1,
       "N/A", ""},
      {"CONTROL-TRotStepAxis(y)-Current reduction to", "reduction y", "TTreeEntryInteger", 0, "%", "50"},
      {"CONTROL-TRotStepAxis(y)-Current red. delay", "curdelay y", "TTreeEntryInteger", 0, "ms", "100"},
      {"CONTROL-TRotStepAxis(y)-Spindelsteigung", "pitch y", "TTreeEntryFloat", 2, " mm", ""},
      {"CONTROL-TRotStepAxis(y)-TRotStepMotor-Traegheitsmoment", "motormomentofinertia y", "TTreeEntryFloat", 1,
       "kg*cm²", ""},
      {"CONTROL-TRotStepAxis(y)-TRotStepMotor-TBremse-VerzoegerungEin", "motorbrakeswitchondelay y",
       "TTreeEntryIntegerNeg", 2, "ms", ""},
      {"CONTROL-TRotDCServoAxis(z)-TRotDCServoMotor-TISqrT-Impulsstrom", "motorpeakcurrent z", "TTreeEntryFloat",
       1, "%", ""},
      {"CONTROL-TLinStepAxis(a)-TKinematicRestrict-Accel", "accel a", "TTreeEntryFloat", 0, "m/s²", "1000"},
      {"CONTROL-TLinServoAxis(x)-TControlers-TSpeedRegler-Reset Time Tn", "speedcontn x",
       "TTreeEntryReadOnlyStringWithUnit", 0, "", ""},
      {"CONTROL-TLinServoAxis(x)-TControlers-TCurrentRegulator-Accel filter time konstant", "actaccelfilterconst x",
       "TTreeEntryInteger", 1, "ms", ""},
      {"CONTROL-TLinServoAxis(x)-TSoftlim-Active", "limctr x", "TTreeEntryComboEvent", 0, "", ""},
      {"CONTROL-TLinServoAxis(x)-TSoftlim-TAutoRange-maxrange", "", "TTreeEntryFloat", 0, "mm", "1000"},
      {"CONTROL-TLinServoAxis(x)-TKommEncoder-KommutierungsEncoder", "kommmode x", "TTreeEntryBoolComboInverse", 2,
       "", ""},
      {"CONTROL-TLinServoAxis(x)-Dimension", "dim x", "TTreeEntryCombo", 2, "", ""},
      {"CONTROL-room kinematics-Speed", "roomvel", "TTreeEntryFloat", 0, "mm/s", "1000"},
      {"CONTROL-THWConfig-TAxisMap-Axismap z", "axismap z", "TAxisMapAssignment", 2, "", ""},
      {"CONTROL-TDigOut-TDigOutSignal-Ausgang 31", "digoutlinktosignal 31", "TDigOutPortSignal", 0, "", ""},
      {"CONTROL-TLinServoAxis(x)-TCalibSetting-LimitSwitchMaxPol", "", "TLimitSwitchMaxPol", 0, "", ""},
      {"CONTROL-THWConfig-TStopInput-Stopmodus", "stopmode", "TTreeEntryComboEvent", 2, "", ""},
      {"CONTROL-TDigOut-TInvertDigOutSignals-Digitaler Eingang 0 (24V)", "invertdigoutsignal 100",
       "TInvertDigOutSignal", 0, "", ""},
      {"CONTROL-StepperControler", "poscon", "TTreeEntryCombo", 0, "", ""},
      {"CONTROL-StrgType", "", "TTreeEntryStrgCombo", 0, "", ""},
  };
  for (const Case& c : cases) {
    TTreeEntry* e = FindPath(*root, c.path);
    ASSERT_NE(e, nullptr) << c.path;
    // Every sampled path must be a TTreeEntryBlatt leaf. Otherwise the ASSERT stops the test
    // before Level is read.
    auto* leaf = dynamic_cast<TTreeEntryBlatt*>(e);
    ASSERT_NE(leaf, nullptr) << c.path;
    EXPECT_EQ(e->GetKeywordWithSuffix(), c.keyword) << c.path;
    EXPECT_STREQ(e->ClassName(), c.className) << c.path;
    EXPECT_EQ(leaf->Level, c.level) << c.path;
    // Only TValueEntry carries a unit text, so every other class is compared against an empty
    // string.
    const auto* value = dynamic_cast<const TValueEntry*>(e);
    EXPECT_EQ(value ? value->UnitText : std::string(), c.unit) << c.path;
    EXPECT_EQ(e->DefaultValue, c.defaultValue) << c.path;
  }
  // cases[0] is the linear servo's rated current, whose table range is 0.001 to 50.
  auto& nenn = dynamic_cast<TTreeEntryFloat&>(At(*root, cases[0].path));
  EXPECT_DOUBLE_EQ(nenn.Min, 0.001);
  EXPECT_DOUBLE_EQ(nenn.Max, 50);
  // The power amplifier combo is a safe combo with its SafeValue set to "0".
  auto& pa = dynamic_cast<TTreeEntryBlatt&>(At(*root, "CONTROL-TLinServoAxis(x)-powerAmplifier"));
  EXPECT_STREQ(pa.ClassName(), "TTreeEntrySafeCombo");
  EXPECT_EQ(pa.SafeValue, "0");
  EXPECT_EQ(dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinServoAxis(x)-TPosWindowSupervision-Range")).Decimals,
            6);
  // The output-signal combo holds 48 items with a parallel Values list. The stored value comes
  // from Values, not from the item position.
  auto& signal = dynamic_cast<TTreeEntryComboTranslationList&>(At(*root, "CONTROL-TDigOut-TDigOutSignal-Ausgang 7"));
  ASSERT_EQ(signal.Items.size(), 48u);
  EXPECT_EQ(signal.Items[10], "Digitaler Eingang 0 (24V)");
  EXPECT_EQ(signal.Values[10], "100");
  EXPECT_EQ(signal.Values[47], "205");
  // The axis map for z sits at item index 2 but its raw value is "3". The raw value comes from the
  // TAxisMapAssignment translation, not from the index.
  auto& map = dynamic_cast<TTreeEntryCombo&>(At(*root, "CONTROL-THWConfig-TAxisMap-Axismap z"));
  EXPECT_EQ(map.GetItemIndex(), 2);
  EXPECT_EQ(map.TranslationSection(), "TAxisMapAssignment");
  EXPECT_EQ(map.GetValueRaw(), "3");
  // DC-servo axes show their kind but do not let it be edited.
  for (const char* path : {"CONTROL-TRotDCServoAxis(z)-Linear/Rotativ", "CONTROL-TRotDCServoAxis(z)-Phasen",
                           "CONTROL-TRotDCServoAxis(z)-TRotDCServoMotor-Polpaarzahl"})
    EXPECT_FALSE(At(*root, path).Enabled) << path;
  EXPECT_TRUE(At(*root, "CONTROL-TRotStepAxis(y)-Phasen").Enabled);
  // A bool's default is its initial value.
  TTreeEntry& check = At(*root, "CONTROL-TRotStepAxis(y)-TCalibSetting-Check limitswitches during offsetdrive");
  EXPECT_EQ(check.GetValueRaw(), "1");
  EXPECT_EQ(check.DefaultValue, "");
  // The controller picture differs between stepper and servo axes. On the servo axis it hangs on
  // TControlers itself.
  EXPECT_EQ(At(*root, "CONTROL-TRotStepAxis(y)-TControlers-TLageRegler").GetPicture(),
            "VANTIK express - Reglerstruktur Stepper - Deutsch.jpg");
  EXPECT_EQ(At(*root, "CONTROL-TLinServoAxis(x)-TControlers").GetPicture(),
            "VANTIK express - Reglerstruktur Servo - Deutsch.jpg");
  EXPECT_EQ(At(*root, "CONTROL-TLinServoAxis(x)-TLinServoMotor").GetPicture(), "linmot.JPG");
  // Activating nodes start switched by their activator.
  EXPECT_FALSE(At(*root, "CONTROL-TLinServoAxis(x)-TModulo-modulo mode").Enabled);
}

// For each setup, every value is written to a list and each key is checked to be unique. The list
// is then loaded into a fresh tree of the same setup with no issues expected, and that tree must
// write out identical text.
TEST(ControlTree, EveryPathIsUniqueAndAListLoadsBackUnchanged) {
  struct Case {
    TRootKind kind;
    std::array<TAxisSetup, 4> axes;
    int configured;
  };
  const Case cases[] = {
      {TRootKind::PCIe, Codes(0, 5, 8, 3), 4},
      {TRootKind::PCIeEnhanced, Codes(4, 7, 1, 8), 3},
      {TRootKind::PP, Codes(2, 6, 5, 1), 0},
      {TRootKind::Old, {}, 0},
  };
  for (const Case& c : cases) {
    // The Old case passes empty axis codes and zero configured axes.
    auto root = CreateControlTree(c.kind, c.axes, c.configured);
    ClampIntoRange(*root);  // a new tree holds zeros that some ranges exclude
    TParamList list;
    root->WriteValues(list);
    std::set<std::string> seen;
    // set::insert returns false in .second for a key it already holds, which flags a duplicate
    // path.
    for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(seen.insert(list[i].Key).second) << list[i].Key;
    auto copy = CreateControlTree(c.kind, c.axes, c.configured);
    const TLoadReport report = copy->LoadValuesFromList(list);
    // Because the message is evaluated only on failure, front() is reached only when Issues is
    // non-empty.
    EXPECT_TRUE(report.Issues.empty()) << root->ClassName() << ": " << report.Issues.front().Key << " "
                                       << report.Issues.front().Text;
    TParamList again;
    copy->WriteValues(again);
    // Comparing whole texts checks both the values and their order after the round trip.
    EXPECT_EQ(again.Text(), list.Text()) << root->ClassName();
  }
}

// Codes 0 to 3 are expected to give steppers and 4 to 7 servos, with odd codes linear. For
// example, code 5 is a linear servo. Looking up each axis by its own letter must return that same
// object.
TEST(ControlTree, MotorTypeCodesGiveAxisClassesAndBack) {
  for (int first : {0, 4}) {
    auto root = CreateControlTree(TRootKind::PCIe, Codes(first, first + 1, first + 2, first + 3), 4);
    for (int i = 0; i < 4; ++i) {
      TControlAxis& axis = *root->GetAxisByIndex(i);
      EXPECT_STREQ(axis.ClassName(), AxisClassOfCode(first + i));
      EXPECT_EQ(axis.MotorTypeCode(), first + i);
      EXPECT_EQ(axis.IsLinear(), (first + i) % 2 == 1);
      EXPECT_EQ(axis.IsServo(), first == 4);
      EXPECT_EQ(root->GetAxisByLetter(axis.Letter()), &axis);
    }
  }
  // All four codes are 8, but only 2 axes are configured, so AxisCount reports 2 and axes 2 and 3
  // take the fallback class.
  auto dc = CreateControlTree(TRootKind::PCIeEnhanced, Codes(8, 8, 8, 8), 2);
  EXPECT_EQ(dc->GetAxisByIndex(0)->MotorTypeCode(), 8);
  EXPECT_EQ(dc->AxisCount(), 2);
  // Unconfigured axes fall back to an inactive rotary stepper.
  EXPECT_STREQ(dc->GetAxisByIndex(2)->ClassName(), "TRotStepAxis");
  EXPECT_FALSE(dc->GetAxisByIndex(2)->Active);
  EXPECT_FALSE(dc->GetAxisByIndex(2)->Enabled);
  // An unknown letter such as "q" is expected to return the first axis rather than null.
  EXPECT_EQ(dc->GetAxisByLetter("q"), dc->GetAxisByIndex(0));
  // Code 9 maps to no axis class and yields nullptr.
  EXPECT_EQ(AxisClassOfCode(9), nullptr);
}

// With no configured axes, the AxisCount combo has no selected item (index -1). Each axis's
// "active" bool also reads "0", matching its Active flag.
TEST(ControlTree, PPRootWithoutActiveAxesHasFourInactiveLinearServos) {
  auto root = CreateControlTree(TRootKind::PP, {}, 0);
  EXPECT_EQ(dynamic_cast<TTreeEntryCombo&>(*FindChild(*root, "AxisCount")).GetItemIndex(), -1);
  ASSERT_EQ(root->Axes().size(), 4u);
  for (TControlAxis* axis : root->Axes()) {
    EXPECT_STREQ(axis->ClassName(), "TLinServoAxis");
    EXPECT_FALSE(axis->Active);
    EXPECT_EQ(FindChild(*axis, "active")->GetValueRaw(), "0");
  }
  // A code above 7 on a PP root falls back the same way.
  auto bad = CreateControlTree(TRootKind::PP, Codes(8, 1, 1, 1), 0);
  // Code 1 is still valid on PP and keeps TLinStepAxis. Only the out-of-range first code falls
  // back.
  EXPECT_STREQ(bad->GetAxisByIndex(0)->ClassName(), "TLinServoAxis");
  EXPECT_STREQ(bad->GetAxisByIndex(1)->ClassName(), "TLinStepAxis");
}

// On a PCIe root the combo's item index equals the controller code and starts at 9.
// SetItemIndex(3) is ignored, "4" is refused as OutOfRange, and "10" is accepted.
TEST(ControlTree, ControllerTypeComboTakesOnlyThePCIeTypes) {
  auto root = CreateControlTree(TRootKind::PCIe);
  auto& strg = dynamic_cast<TTreeEntryStrgCombo&>(*FindChild(*root, "StrgType"));
  EXPECT_EQ(strg.GetItemIndex(), 9);
  strg.SetItemIndex(3);
  EXPECT_EQ(strg.GetItemIndex(), 9);
  EXPECT_EQ(strg.SetValueText("4"), TValueError::OutOfRange);
  EXPECT_EQ(strg.GetItemIndex(), 9);
  EXPECT_EQ(strg.SetValueText("10"), TValueError::None);
  EXPECT_EQ(strg.GetItemIndex(), 10);
  // TakeRootCode(8) is expected to leave index 9 and must not mark the combo Modified.
  strg.SetItemIndex(9);
  strg.TakeRootCode(8);
  EXPECT_EQ(strg.GetItemIndex(), 9);
  EXPECT_FALSE(strg.Modified);
}

// Sets values on axis y, which is child 3 (after StrgType, AxisCount and x). Flipping it from
// rotary to linear must replace it in place, fire OnAxisRebuilt once, carry over the OnChange
// handler, and move the values that exist in both kinds.
TEST(ControlTree, AxisKindChangeRebuildsTheAxisAndCarriesItsValues) {
  auto root = CreateControlTree(TRootKind::PCIe, Codes(0, 0, 0, 0), 4);
  TControlAxis* old = root->GetAxisByIndex(1);
  dynamic_cast<TTreeEntryInteger&>(At(*root, "CONTROL-TRotStepAxis(y)-TRotStepMotor-Polpaarzahl")).Value = 50;
  dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TRotStepAxis(y)-Spindelsteigung")).Value = 5;
  dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TRotStepAxis(y)-TRotStepMotor-NennStrom")).Value = 2.5;
  dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TRotStepAxis(y)-TKinematicRestrict-Speed")).Value = 77;
  int rebuilt = 0;
  root->OnAxisRebuilt = [&](TControlAxis&) { ++rebuilt; };
  int changed = 0;
  old->OnChange = [&](TTreeEntry&) { ++changed; };

  ASSERT_TRUE(FindChild(*old, "Linear/Rotativ")->EditorChanged(0));
  // The axis is fetched again because the rebuilt axis is a different object of another class.
  TControlAxis* axis = root->GetAxisByIndex(1);
  ASSERT_NE(axis, nullptr);
  EXPECT_STREQ(axis->ClassName(), "TLinStepAxis");
  EXPECT_EQ(axis->GetPath(), "CONTROL-TLinStepAxis(y)");
  EXPECT_EQ(&root->Child(3), axis);
  EXPECT_EQ(root->Axes().size(), 4u);
  EXPECT_EQ(rebuilt, 1);
  EXPECT_TRUE(axis->OnChange);
  EXPECT_DOUBLE_EQ(dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinStepAxis(y)-TLinStepMotor-NennStrom")).Value,
                   2.5);
  EXPECT_DOUBLE_EQ(dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinStepAxis(y)-TKinematicRestrict-Speed")).Value,
                   77);
  // Rotary to linear: the pole pitch comes from pitch and pole pairs.
  EXPECT_DOUBLE_EQ(dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinStepAxis(y)-TLinStepMotor-Polteilung")).Value,
                   0.1);
  EXPECT_DOUBLE_EQ(dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinStepAxis(y)-Spindelsteigung")).Value, 1);

  // Stepper to servo on the same axis.
  ASSERT_TRUE(FindChild(*axis, "Servo/Stepper")->EditorChanged(0));
  axis = root->GetAxisByIndex(1);
  EXPECT_STREQ(axis->ClassName(), "TLinServoAxis");
  EXPECT_EQ(axis->MotorTypeCode(), 5);
  EXPECT_NE(FindChild(*axis, "TKommEncoder"), nullptr);
  EXPECT_EQ(FindChild(*axis, "Sollposition-Handling"), nullptr);
  EXPECT_EQ(rebuilt, 2);
}

// A CanEditHandler that returns false refuses the change. The same axis object stays in place, the
// combo keeps index 1 (stepper), and it is not marked Modified.
TEST(ControlTree, RefusedAxisKindChangeKeepsTheOldAxis) {
  auto root = CreateControlTree(TRootKind::PCIe, Codes(0, 0, 0, 0), 4);
  bool allow = false;
  root->CanEditHandler = [&] { return allow; };
  TControlAxis* axis = root->GetAxisByIndex(0);
  auto& kind = dynamic_cast<TTreeEntryCombo&>(*FindChild(*axis, "Servo/Stepper"));
  EXPECT_FALSE(kind.EditorChanged(0));
  EXPECT_EQ(root->GetAxisByIndex(0), axis);
  EXPECT_EQ(kind.GetItemIndex(), 1);
  EXPECT_STREQ(axis->ClassName(), "TRotStepAxis");
  EXPECT_FALSE(kind.Modified);

  // A root without axes never lets an axis change between servo and stepper.
  auto old = CreateControlTree(TRootKind::Old);
  // The Old root is built without axes, so one is inserted by hand at child 2. GetAxisByIndex(0)
  // finding it shows that axes are looked up among the children. The servo/stepper switch is still
  // refused on this root kind.
  TControlAxis& stray = old->Insert(2, BuildControlAxis(TRootKind::Old, "TRotStepAxis", true, 2));
  auto& oldKind = dynamic_cast<TTreeEntryCombo&>(*FindChild(stray, "Servo/Stepper"));
  EXPECT_FALSE(oldKind.EditorChanged(0));
  EXPECT_EQ(oldKind.GetItemIndex(), 1);
  EXPECT_EQ(old->GetAxisByIndex(0), &stray);
}

// Each case sets the activator combo of a node with SetItemIndex and then checks Enabled on the
// named siblings. No editor call is needed for the switching to apply.
TEST(ControlTree, SwitchingNodesEnableSingleEntriesByTheirActivator) {
  // x rotary stepper, y linear servo
  auto root = CreateControlTree(TRootKind::PCIeEnhanced, Codes(0, 5, 0, 0), 4);
  struct Case {
    const char* node;
    const char* activator;
    int index;
    std::vector<std::pair<const char*, bool>> enabled;
  };
  const Case cases[] = {
      {"CONTROL-TRotStepAxis(x)-TRotStepMotor-TBremse", "usage", 0, {{"VerzoegerungEin", false}, {"VerzoegerungAus", false}}},
      {"CONTROL-TRotStepAxis(x)-TRotStepMotor-TBremse", "usage", 1, {{"VerzoegerungEin", true}, {"VerzoegerungAus", true}}},
      {"CONTROL-TRotStepAxis(x)-TRotStepMotor-TBremse", "usage", 2, {{"VerzoegerungEin", false}}},
      {"CONTROL-THWConfig-TStopInput", "Stopmodus", 1, {{"StopSwitchOffDelay", true}, {"Stoppol", true}}},
      {"CONTROL-THWConfig-TStopInput", "Stopmodus", 0, {{"StopSwitchOffDelay", false}, {"Stoppol", true}}},
      {"CONTROL-TRotStepAxis(x)-TControlers-TLageRegler", "active", 2,
       {{"KP", true}, {"Nominal speed", true}, {"Adaptive speed", true}}},
      {"CONTROL-TRotStepAxis(x)-TControlers-TLageRegler", "active", 1,
       {{"KP", true}, {"Nominal speed", false}, {"KI adaptive", false}, {"Adaptive speed", false}}},
      {"CONTROL-TLinServoAxis(y)-TControlers-TSpeedRegler", "Regler Typ", 0,
       {{"KP", true}, {"KD", false}, {"Lead Time Tv", false}, {"TBandsperre", true}}},
      {"CONTROL-TLinServoAxis(y)-TControlers-TSpeedRegler", "Regler Typ", 1, {{"KD", true}, {"Lead Time Tv", true}}},
      {"CONTROL-TLinServoAxis(y)-TEncoderTwo", "Emphasis mode", 0,
       {{"Richtungsumkehr", true}, {"Encoder emphasis", false}, {"Depending on axis", false}}},
      {"CONTROL-TLinServoAxis(y)-TEncoderTwo", "Emphasis mode", 1,
       {{"Encoder emphasis", true}, {"Depending on axis", false}, {"Emphasis pos enc 2", false}}},
      {"CONTROL-TLinServoAxis(y)-TEncoderTwo", "Emphasis mode", 2,
       {{"Encoder emphasis", false}, {"Depending on axis", true}, {"Emphasis pos enc 1", true}}},
  };
  // Cases on the same node run in order, so each case starts from the state the previous one left.
  for (const Case& c : cases) {
    TTreeEntry& node = At(*root, c.node);
    auto& activator = dynamic_cast<TTreeEntryCombo&>(*FindChild(node, c.activator));
    activator.SetItemIndex(c.index);
    for (const auto& [name, on] : c.enabled) {
      ASSERT_NE(FindChild(node, name), nullptr) << c.node << " " << name;
      EXPECT_EQ(FindChild(node, name)->Enabled, on) << c.node << " index " << c.index << " " << name;
    }
  }
  // A load re-applies the switching entry's index.
  TTreeEntry& brake = At(*root, "CONTROL-TRotStepAxis(x)-TRotStepMotor-TBremse");
  TParamList list;
  // List keys are full paths, even when the list is loaded into a single node.
  list.Append("CONTROL-TRotStepAxis(x)-TRotStepMotor-TBremse-usage", "1");
  brake.LoadValuesFromList(list);
  EXPECT_TRUE(FindChild(brake, "VerzoegerungAus")->Enabled);
}

// The rotary encoder is first made present (index 1 of "vorhanden"). Period kinds 5, 7 and 4 then
// enable Polteilung, while kinds 8 and 0 enable Polpaarzahl instead.
TEST(ControlTree, EncoderKindChoosesPolePitchOrPolePairsOnRotaryAxes) {
  auto root = CreateControlTree(TRootKind::PCIe, Codes(0, 1, 0, 0), 4);
  TTreeEntry& rotary = At(*root, "CONTROL-TRotStepAxis(x)-TEncoder");
  int changes = 0;
  rotary.OnChange = [&](TTreeEntry&) { ++changes; };
  ASSERT_TRUE(FindChild(rotary, "vorhanden")->EditorChanged(1));
  struct Case {
    int kind;
    bool period;
  };
  for (const Case c : {Case{5, true}, Case{7, true}, Case{8, false}, Case{0, false}, Case{4, true}}) {
    // OnChange is expected to fire only when the switch flips Polteilung's state. Kind 7 after 5
    // and kind 0 after 8 change nothing, so they must report no change.
    changes = 0;
    const bool before = FindChild(rotary, "Polteilung")->Enabled;
    ASSERT_TRUE(FindChild(rotary, "EncoderKind")->EditorChanged(c.kind));
    EXPECT_EQ(FindChild(rotary, "Polteilung")->Enabled, c.period) << c.kind;
    EXPECT_EQ(FindChild(rotary, "Polpaarzahl")->Enabled, !c.period) << c.kind;
    EXPECT_EQ(changes > 0, before != c.period) << c.kind;
  }
  // On a linear axis a kind of the rotary list does not stay.
  TTreeEntry& linear = At(*root, "CONTROL-TLinStepAxis(y)-TEncoder");
  TParamList list;
  list.Append("CONTROL-TLinStepAxis(y)-TEncoder-EncoderKind", "6");
  // Kind 6 is expected to be replaced by "0" on the linear axis's encoder.
  linear.LoadValuesFromList(list);
  EXPECT_EQ(FindChild(linear, "EncoderKind")->GetValueRaw(), "0");
}

// Trigmode combines the three combos as SpecialFunct x 6 + Polarity x 3 + Direction. Indices 2, 1
// and 2 give 12 + 3 + 2 = 17.
TEST(ControlTree, TriggerModeAndItsCombosFollowEachOther) {
  auto root = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  TTreeEntry& trigger = At(*root, "CONTROL-TTrigger");
  auto& mode = dynamic_cast<TTreeEntryInteger&>(*FindChild(trigger, "Trigmode"));
  auto index = [&](const char* name) { return dynamic_cast<TTreeEntryCombo&>(*FindChild(trigger, name)).GetItemIndex(); };
  ASSERT_TRUE(FindChild(trigger, "Direction")->EditorChanged(2));
  ASSERT_TRUE(FindChild(trigger, "Polarity")->EditorChanged(1));
  ASSERT_TRUE(FindChild(trigger, "SpecialFunct")->EditorChanged(2));
  EXPECT_EQ(mode.Value, 2 + 3 + 12);
  mode.Value = 10;  // 1 x 6 + 1 x 3 + 1
  trigger.ChildChanged(mode);
  EXPECT_EQ(index("SpecialFunct"), 1);
  EXPECT_EQ(index("Polarity"), 1);
  EXPECT_EQ(index("Direction"), 1);
  // A mode of 18 would need SpecialFunct index 3. The test expects the mode to become 99 and the
  // combos to keep their previous indices.
  mode.Value = 18;
  trigger.ChildChanged(mode);
  EXPECT_EQ(mode.Value, 99);
  EXPECT_EQ(index("Direction"), 1);
  // After the load, Trigmode is recomputed from the loaded combos rather than kept as loaded: 0 x
  // 6 + 1 x 3 + 1 = 4.
  TParamList list;
  list.Append("CONTROL-TTriggerTwo-Direction", "1");
  list.Append("CONTROL-TTriggerTwo-Polarity", "1");
  list.Append("CONTROL-TTriggerTwo-Trigmode", "0");
  At(*root, "CONTROL-TTriggerTwo").LoadValuesFromList(list);
  EXPECT_EQ(At(*root, "CONTROL-TTriggerTwo-Trigmode").GetValueRaw(), "4");
}

// Axis y is a linear stepper with pole pitch 2, 1000 steps per pole pair and pitch 4. The test
// expects 2000 for MicrostepScale and 500 for DimensionBasis, the microsteps per mm used below.
TEST(ControlTree, DimensionChangeConvertsTheAxisAndItsTriggers) {
  auto root = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  TControlAxis& y = *root->GetAxisByIndex(1);
  dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinStepAxis(y)-TLinStepMotor-Polteilung")).Value = 2;
  FindChild(*y.Motor(), "StepsPerPolePair")->SetValueText("1000");
  dynamic_cast<TTreeEntryFloat&>(At(*root, "CONTROL-TLinStepAxis(y)-Spindelsteigung")).Value = 4;
  EXPECT_DOUBLE_EQ(y.MicrostepScale(), 2000);
  EXPECT_DOUBLE_EQ(y.DimensionBasis(), 500);
  // The first trigger is set to axis y (index 1), while the second stays on axis x.
  ASSERT_TRUE(FindChild(At(*root, "CONTROL-TTrigger"), "axis")->EditorChanged(1));
  TTreeEntry& speed = At(*root, "CONTROL-TLinStepAxis(y)-TKinematicRestrict-Speed");
  TTreeEntry& distance = At(*root, "CONTROL-TTrigger-TrigDistance");
  TTreeEntry& otherDistance = At(*root, "CONTROL-TTriggerTwo-TrigDistance");  // set to axis x
  ASSERT_TRUE(FindChild(*root->GetAxisByIndex(0), "Dimension")->EditorChanged(2));  // x in mm
  dynamic_cast<TTreeEntryFloat&>(speed).Value = 1000;
  dynamic_cast<TTreeEntryFloat&>(distance).Value = 1;
  dynamic_cast<TTreeEntryFloat&>(otherDistance).Value = 1;

  // Switching y to µm multiplies its shown values by 1000: speed 1000 becomes 1000000 and distance
  // 1 becomes 1000. The trigger on x keeps showing 1.
  ASSERT_TRUE(FindChild(y, "Dimension")->EditorChanged(1));  // µm
  EXPECT_EQ(speed.GetValueText(), "1000000");
  EXPECT_EQ(distance.GetValueText(), "1000");
  EXPECT_EQ(otherDistance.GetValueText(), "1");
  // In microsteps, 1 mm shows as 1 x 500 = 500. Only the shown text converts, as the unchanged raw
  // speed demonstrates.
  ASSERT_TRUE(FindChild(y, "Dimension")->EditorChanged(0));  // microsteps: 500 per mm
  EXPECT_EQ(distance.GetValueText(), "500");
  EXPECT_EQ(speed.GetValueRaw(), "1000");  // the stored value stays in mm
  // A trigger set to another axis takes that axis's dimension.
  ASSERT_TRUE(FindChild(At(*root, "CONTROL-TTriggerTwo"), "axis")->EditorChanged(1));
  EXPECT_EQ(otherDistance.GetValueText(), "500");
  // A file holds millimetres: before loading, the trigger goes back to them.
  TParamList list;
  list.Append("CONTROL-TTriggerTwo-TrigDistance", "3");
  At(*root, "CONTROL-TTriggerTwo").LoadValuesFromList(list);
  // The loaded "3" lands as a raw value of 3 mm.
  EXPECT_EQ(otherDistance.GetValueRaw(), "3");
}

// RootKindForController reports whether the controller type has a tree and, if so, writes its
// kind. Type 9 gives PCIeEnhanced only when 10 is requested, while type 10 gives plain PCIe under
// a request of 9. Types 0, 3 and 11 have no tree, so their kind output is not checked.
TEST(ControlTree, ControllerTypeChoosesTheRoot) {
  struct Case {
    int type;
    int requested;
    bool tree;
    TRootKind kind;
  };
  const Case cases[] = {
      {1, 9, true, TRootKind::Old},  {6, 9, true, TRootKind::Old},  {8, 9, true, TRootKind::PP},
      {9, 9, true, TRootKind::PCIe}, {10, 9, true, TRootKind::PCIe}, {9, 10, true, TRootKind::PCIeEnhanced},
      {0, 9, false, TRootKind::Old}, {3, 9, false, TRootKind::Old}, {11, 10, false, TRootKind::Old},
  };
  for (const Case& c : cases) {
    TRootKind kind = TRootKind::Old;
    EXPECT_EQ(RootKindForController(c.type, c.requested, kind), c.tree) << c.type;
    if (c.tree) {
      EXPECT_EQ(kind, c.kind) << c.type;
    }
  }
}

// A StrgType of "10" or "9" picks its own root. A value of "8", a non-number or a missing key
// falls back to PCIe, sets TypeReplaced and stores "9".
TEST(ControlTree, TreeFromListTakesItsTypeOrFallsBackToPCIe) {
  struct Case {
    const char* type;
    bool replaced;
    const char* className;
    const char* strgType;
  };
  const Case cases[] = {{"10", false, "TVK_ControlTreePCIeEnhanced", "10"},
                        {"9", false, "TVK_ControlTreePCIe", "9"},
                        {"8", true, "TVK_ControlTreePCIe", "9"},
                        {"x", true, "TVK_ControlTreePCIe", "9"},
                        {nullptr, true, "TVK_ControlTreePCIe", "9"}};
  for (const Case& c : cases) {
    TParamList list;
    if (c.type) list.Append("CONTROL-StrgType", c.type);
    list.Append("CONTROL-room kinematics-Speed", "12.5");
    // The unknown key must appear in Report.Issues without stopping the other values from loading.
    list.Append("CONTROL-NoSuchEntry", "1");
    TTreeFromList made = CreateControlTreeFromList(list);
    ASSERT_NE(made.Tree, nullptr);
    EXPECT_STREQ(made.Tree->ClassName(), c.className);
    EXPECT_EQ(made.TypeReplaced, c.replaced) << (c.type ? c.type : "none");
    EXPECT_EQ(At(*made.Tree, "CONTROL-room kinematics-Speed").GetValueRaw(), "12.5");
    EXPECT_EQ(FindChild(*made.Tree, "StrgType")->GetValueRaw(), c.strgType);
    const bool reported = std::any_of(made.Report.Issues.begin(), made.Report.Issues.end(),
                                      [](const TListIssue& i) { return i.Key == "CONTROL-NoSuchEntry"; });
    EXPECT_TRUE(reported);
  }
}

// AxisCount index 1 means two axes. The change must raise exactly one OnChange on the root, and
// only axes 0 and 1 stay enabled and active.
TEST(ControlTree, AxisCountEnablesTheFirstAxes) {
  auto root = CreateControlTree(TRootKind::PCIe, Codes(1, 1, 1, 1), 4);
  int changes = 0;
  root->OnChange = [&](TTreeEntry&) { ++changes; };
  ASSERT_TRUE(FindChild(*root, "AxisCount")->EditorChanged(1));
  EXPECT_EQ(root->AxisCount(), 2);
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root->GetAxisByIndex(i)->Enabled, i <= 1) << i;
    EXPECT_EQ(root->GetAxisByIndex(i)->Active, i <= 1) << i;
  }
}

TEST(ControlTree, ReadGivesTheTypeComboTheRootCodeAndActivatesAxesByTheirBool) {
  auto root = CreateControlTree(TRootKind::PCIeEnhanced, Codes(1, 1, 1, 1), 4);
  // The fake channel answers "?poscon" with "1". ReadAll must still set StrgType to the enhanced
  // root's code 10 without marking the combo Modified.
  test::FakeParamChannel channel;
  channel.Replies["?poscon"] = "1";
  root->SetChannel(&channel);
  auto& strg = *FindChild(*root, "StrgType");
  EXPECT_EQ(strg.GetValueRaw(), "9");
  root->ReadAll();  // the fake answers few queries; the read stops early
  EXPECT_EQ(strg.GetValueRaw(), "10");
  EXPECT_FALSE(dynamic_cast<TTreeEntryBlatt&>(strg).Modified);

  TControlAxis& z = *root->GetAxisByIndex(2);
  // SetAxisActive updates both the axis's Active flag and its "active" bool entry.
  root->SetAxisActive(z, false);
  EXPECT_FALSE(z.Active);
  EXPECT_EQ(FindChild(z, "active")->GetValueRaw(), "0");
  EXPECT_TRUE(FindChild(z, "Dimension")->Enabled);  // the axis only records the flag
  root->SetAxisActive(z, true);
  EXPECT_TRUE(z.Active);
}

}  // namespace
}  // namespace ortax
