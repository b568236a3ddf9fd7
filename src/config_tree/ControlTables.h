// The controller parameter tree as data: one table per node class, listing
// the node's children in order with keyword, kind, write level, unit,
// range, default and items. The tree builder (ControlTree.h) makes the
// nodes from these tables; CheckControlTables finds every row it could not
// build faithfully, and the builder refuses to run while one exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ortax {

// What a row makes.
enum class TRowKind {
  Combo,             // item index
  ComboEvent,        // item index that switches the node
  Bool,              // "false", "true"
  BoolEvent,         // bool that switches the node
  BoolInverse,       // "true", "false"
  BoolEventInverse,  // bool that switches the node, items as given
  Int,
  IntNeg,            // integer that accepts a sign
  Float,
  StringUnit,        // read-only text with unit from the controller
  IntCombo,
  StringCombo,
  TranslationList,   // items with a controller value each
  SafeCombo,         // combo with a safe value (Default)
  AxisKindCombo,     // Linear/Rotativ or Servo/Stepper of an axis
  StrgTypeCombo,     // controller type of the root
  Node,              // a child node; Name is the id of its table
  Motor,             // the motor node of the axis kind
};

// Conditions under which a row exists (all set bits must hold) and flags.
enum TRowWhen : uint32_t {
  kAlways = 0,
  kPP = 1u << 0,          // PP root only
  kPCIe = 1u << 1,        // PCIe or PCIe Enhanced root only
  kEnhanced = 1u << 2,    // PCIe Enhanced root only
  kStepper = 1u << 3,     // stepper axes only
  kServo = 1u << 4,       // servo axes only (DC servo included)
  kNotDC = 1u << 5,       // not on DC-servo axes
  kLinear = 1u << 6,      // linear axes only
  kRotary = 1u << 7,      // rotary axes only
  kAxisRoot = 1u << 8,    // PP and PCIe roots only (roots with axes)
  kServoOnly = 1u << 9,   // TLinServoAxis and TRotServoAxis only
  kDisabledDC = 1u << 16, // flag: built disabled on DC-servo axes
  kReadOnly = 1u << 17,   // flag: ReadOnly
  kByClass = 1u << 18,    // flag: items translated by class
};

struct TTableRow {
  std::string Name;  // caption; for Node rows the id of the child table
  TRowKind Kind = TRowKind::Int;
  std::string Keyword;  // empty: local entry
  int Level = 0;
  std::string Unit;
  std::vector<double> Range;  // none: defaults, one: minimum, two: minimum and maximum
  std::string Default;        // numbers: default text; bools: "true"/"false"; safe combo: safe value
  std::vector<std::string> Items;
  std::vector<std::string> Values;  // translation lists only
  int Index = 0;                    // initial item index
  int Activating = 0;               // combo event: the activating index
  uint32_t When = kAlways;
  int Decimals = 4;
  std::string Class;  // combos: the class name the entry answers (and translates its items by)
};

// Switching: the node's activator enables single entries by its index
// (Switches) instead of switching all children.
// Encoder: activating; on rotary axes its EncoderKind enables Polteilung or
// Polpaarzahl. Trigger: Trigmode and its three combos follow each other.
enum class TNodeBase { Plain, Activating, ActivatingCombo, Switching, Encoder, Trigger };

// One entry of a switching node is enabled exactly while the activator's
// index is one of EnabledFor (a bool activator: 0 false, 1 true).
struct TSwitchRule {
  std::string Entry;
  std::vector<int> EnabledFor;
};

struct TNodeTable {
  std::string Id;         // key of the table (a Node row names it)
  std::string ClassName;  // the node's class name
  std::string Caption;    // the node's Name; empty: its class name
  TNodeBase Base = TNodeBase::Plain;
  uint32_t ActivationMask = 0;  // activating combo nodes
  std::string Picture;
  std::string StepperPicture;  // on stepper axes, when it differs
  std::vector<TTableRow> Rows;
  std::vector<TSwitchRule> Switches;  // switching nodes only
};

// Every table of the controller tree.
const std::vector<TNodeTable>& ControlNodeTables();
// The table with `id`, null when there is none.
const TNodeTable* FindNodeTable(const std::string& id);

// The faults of one table ("TMotor row 3 NennStrom: ..."); empty when it is
// sound. Node rows must name a table of `known`.
std::vector<std::string> CheckNodeTable(const TNodeTable& table, const std::vector<TNodeTable>& known);
// The faults of all tables.
std::vector<std::string> CheckControlTables();

// The interface list of the encoder interface combos (15 items).
const std::vector<std::string>& EncoderInterfaceItems();

}  // namespace ortax
