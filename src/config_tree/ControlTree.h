// The parameter tree of one controller, built from the tables of
// ControlTables.h: a root for the controller type, four axis nodes on the
// roots that have axes (their class by linear/rotary and servo/stepper),
// and under each axis its motor, encoders, regulators, limits and
// supervision nodes.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_tree/ComboEntry.h"
#include "config_tree/ControlTables.h"
#include "config_tree/NodeEntry.h"

namespace ortax {

enum class TRootKind { Old, PP, PCIe, PCIeEnhanced };

// What decides which rows of a table exist.
struct TTreeContext {
  TRootKind Root = TRootKind::PCIe;
  bool Linear = false;
  bool Servo = false;
  bool DC = false;
};
bool RowApplies(uint32_t when, const TTreeContext& context);

// What the node-specific exchange may ask of a node made from a table: the
// generic rules of its base class.
class TControlNodeHooks {
 public:
  virtual ~TControlNodeHooks() = default;
  virtual TNodeEntry& Node() = 0;
  virtual TEntryResult GenericReadAll() = 0;
  virtual TEntryResult GenericWriteAll(bool configPass, int& maxLevel, bool onlyModified) = 0;
  virtual int GenericSaveParamList(TParamList& list) = 0;
  virtual int GenericLoadParamList(TLoadContext& context) = 0;
  virtual int32_t GenericRefreshActivation() = 0;
};

// The exchange of a node class that has controller commands of its own
// (packed values, special keys in keyword lists). Every operation defaults
// to the generic rule. The classes and what they do are in
// ControlExchange.cpp.
struct TNodeExchange {
  virtual ~TNodeExchange() = default;
  virtual TEntryResult Read(TControlNodeHooks& n) const { return n.GenericReadAll(); }
  virtual TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const {
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }
  virtual int Save(TControlNodeHooks& n, TParamList& list) const { return n.GenericSaveParamList(list); }
  virtual int Load(TControlNodeHooks& n, TLoadContext& context) const { return n.GenericLoadParamList(context); }
  virtual int32_t Refresh(TControlNodeHooks& n) const { return n.GenericRefreshActivation(); }
  // A child without keyword asks to be saved or loaded: 1 = not handled.
  virtual int SaveUp(TControlNodeHooks&, const TTreeEntry&, TParamList&) const { return 1; }
  virtual int LoadUp(TControlNodeHooks&, TTreeEntry&, const TParamList&) const { return 1; }
};
// The exchange of class `className`; null for the classes that follow the
// generic rules.
const TNodeExchange* FindNodeExchange(const std::string& className);

// Nodes made from a table answer the table's class name and run the
// exchange of their class (FindNodeExchange) around the generic rules of
// `TBase`.
template <class TBase>
class TControlNodeOf : public TBase, public TControlNodeHooks {
 public:
  template <class... A>
  explicit TControlNodeOf(std::string className, A&&... args)
      : TBase(std::forward<A>(args)...), class_(std::move(className)), exchange_(FindNodeExchange(class_)) {}
  const char* ClassName() const override { return class_.c_str(); }

  TEntryResult ReadAll() override;
  TEntryResult WriteAll(bool configPass, int& maxLevel, bool onlyModified) override;
  int SaveParamList(TParamList& list) override;
  int LoadParamList(TLoadContext& context) override;
  int32_t RefreshActivation() override;
  int SaveParamUp(const TTreeEntry& asker, TParamList& list) override;
  int LoadParamUp(TTreeEntry& asker, const TParamList& list) override;

  TNodeEntry& Node() override { return *this; }
  TEntryResult GenericReadAll() override { return TBase::ReadAll(); }
  TEntryResult GenericWriteAll(bool configPass, int& maxLevel, bool onlyModified) override {
    return TBase::WriteAll(configPass, maxLevel, onlyModified);
  }
  int GenericSaveParamList(TParamList& list) override { return TBase::SaveParamList(list); }
  int GenericLoadParamList(TLoadContext& context) override { return TBase::LoadParamList(context); }
  int32_t GenericRefreshActivation() override { return TBase::RefreshActivation(); }

 private:
  std::string class_;
  const TNodeExchange* exchange_;
};

template <class TBase>
TEntryResult TControlNodeOf<TBase>::ReadAll() {
  return exchange_ ? exchange_->Read(*this) : TBase::ReadAll();
}
template <class TBase>
TEntryResult TControlNodeOf<TBase>::WriteAll(bool configPass, int& maxLevel, bool onlyModified) {
  return exchange_ ? exchange_->Write(*this, configPass, maxLevel, onlyModified)
                   : TBase::WriteAll(configPass, maxLevel, onlyModified);
}
template <class TBase>
int TControlNodeOf<TBase>::SaveParamList(TParamList& list) {
  return exchange_ ? exchange_->Save(*this, list) : TBase::SaveParamList(list);
}
template <class TBase>
int TControlNodeOf<TBase>::LoadParamList(TLoadContext& context) {
  return exchange_ ? exchange_->Load(*this, context) : TBase::LoadParamList(context);
}
template <class TBase>
int32_t TControlNodeOf<TBase>::RefreshActivation() {
  return exchange_ ? exchange_->Refresh(*this) : TBase::RefreshActivation();
}
template <class TBase>
int TControlNodeOf<TBase>::SaveParamUp(const TTreeEntry& asker, TParamList& list) {
  return exchange_ ? exchange_->SaveUp(*this, asker, list) : TBase::SaveParamUp(asker, list);
}
template <class TBase>
int TControlNodeOf<TBase>::LoadParamUp(TTreeEntry& asker, const TParamList& list) {
  return exchange_ ? exchange_->LoadUp(*this, asker, list) : TBase::LoadParamUp(asker, list);
}

using TControlNode = TControlNodeOf<TNodeEntry>;
using TControlActivatingNode = TControlNodeOf<TActivatingNodeEntry>;
using TControlActivatingComboNode = TControlNodeOf<TActivatingNodeComboEntry>;

// A node whose activator enables single entries by its index (the rules of
// its table); the other children keep their state.
class TControlSwitchNode : public TControlActivatingComboNode {
 public:
  TControlSwitchNode(std::string className, std::string caption, std::vector<TSwitchRule> rules)
      : TControlActivatingComboNode(std::move(className), std::move(caption), 0u), rules_(std::move(rules)) {}
  // A bool activator: false is index 0, true index 1.
  void SetActive(bool flag) override { SetActiveIndex(flag ? 1 : 0); }
  // Applies the rules; OnChange is raised when an entry changed its state.
  void SetActiveIndex(int index) override;

 private:
  std::vector<TSwitchRule> rules_;
};

// The encoder: present or not (its activator), and on a rotary axis the
// kind chooses between Polteilung (linear kinds, 4 to 7) and Polpaarzahl.
class TControlEncoderNode : public TControlActivatingNode {
 public:
  using TControlActivatingNode::TControlActivatingNode;
  void SetActive(bool flag) override;
  // Enables Polteilung or Polpaarzahl by the kind (rotary axes, encoder
  // present; OnChange when that changed); on a linear axis a kind above 3
  // becomes 0.
  void ApplyKind();
  void ChildChanged(TTreeEntry& child) override;
  void LoadValues(TLoadContext& context) override;
};

// A trigger: Trigmode is Direction + 3 x Polarity + 6 x SpecialFunct.
class TControlTriggerNode : public TControlNode {
 public:
  using TControlNode::TControlNode;
  // Trigmode from the three combos.
  void ComputeTrigmode();
  // The three combos from Trigmode when it is below 18, else Trigmode 99.
  void ApplyTrigmode();
  void ChildChanged(TTreeEntry& child) override;
  // Distance and hysteresis go back to millimetres before the load.
  void LoadValues(TLoadContext& context) override;
  // Converts the subtree to the dimension of the axis its "axis" combo
  // selects (`toMillimetres`: to dimension 2 with that axis's basis).
  void ApplyAxisDimension(bool toMillimetres = false);
};

// The node of table `table` with the rows that apply in `context`. Throws
// std::logic_error naming the faults when any table is unsound.
std::unique_ptr<TNodeEntry> BuildControlNode(const TNodeTable& table, const TTreeContext& context);

// The child of `node` named `name`, null when there is none.
TTreeEntry* FindChild(const TTreeEntry& node, const std::string& name);
// The number of an integer, float or integer combo entry; 0 for others.
double NumberOf(const TTreeEntry* entry);
// The item index of a combo entry; `absent` when it is none.
int ComboIndex(const TTreeEntry* entry, int absent);
// A vector reply of the controller: four integers, words that are no
// number count 0 (as do missing ones; an empty reply is four zeros). False
// when there are words and none is a number.
bool ParseIntVector(std::string_view reply, std::array<int, 4>& values);

// The controller type combo: it takes only the indexes 9 and 10.
class TTreeEntryStrgCombo : public TTreeEntryCombo {
 public:
  using TTreeEntryCombo::TTreeEntryCombo;
  const char* ClassName() const override { return "TTreeEntryStrgCombo"; }
  void SetItemIndex(int index) override;
  TValueError SetValueText(std::string_view text) override;
  TValueError TestValue(std::string_view value, bool raw) const override;
  // The root's type code after a read; codes other than 9 and 10 change
  // nothing. Clears Modified.
  void TakeRootCode(int code);
};

// Linear/Rotativ and Servo/Stepper of an axis: a change asks the root and,
// when allowed, makes the root rebuild the axis (this entry is then gone).
class TAxisKindCombo : public TTreeEntryCombo {
 public:
  using TTreeEntryCombo::TTreeEntryCombo;
  const char* ClassName() const override { return "TAxisKindCombo"; }
  bool EditorChanged(int index) override;
};

// The four limit-switch combos of the calibration node. Loading a path
// list, a line of the older entry ("LimitSwitchMin" or "LimitSwitchMax" in
// place of the entry's name) wins over the entry's own line.
class TLimitSwitchCombo : public TTreeEntryCombo {
 public:
  TLimitSwitchCombo(std::string className, std::string caption, std::vector<std::string> items, int index);
  const char* ClassName() const override { return class_.c_str(); }
  void LoadValues(TLoadContext& context) override;

 private:
  std::string class_;
};

class TControlTree;

class TControlAxis : public TNodeEntry {
 public:
  TControlAxis(std::string className, bool linear, bool servo, bool dc);
  const char* ClassName() const override { return class_.c_str(); }

  // Position among the root's axes (0 to 3), -1 outside a root.
  int Position() const;
  // "x", "y", "z", "a", "?" beyond.
  std::string Letter() const;
  std::string GetPath() const override;
  // The caption names the axis: "TLinStepAxis (x)".
  std::string GetCaption() const override { return TNodeEntry::GetCaption() + " (" + Letter() + ")"; }
  std::string GetKeywordWithSuffix() const override { return " " + Letter(); }
  int GetAxisNumber() const override { return Position() + 1; }
  int32_t SendQuery(const std::string& command, std::string& reply) override;
  int32_t SendWrite(const std::string& command, const std::string& value) override;

  int MotorTypeCode() const;
  bool IsLinear() const;
  bool IsServo() const;
  int GetDimension() const;
  TNodeEntry* Motor() const;
  // Microsteps of one pole pitch (or pole pair): motor pole value times
  // StepsPerPolePair.
  double MicrostepScale() const;
  // Microsteps per length unit: the microstep scale over the pitch (pitch
  // below 0.0001 counts as 1).
  double DimensionBasis() const;
  // Switches every float below, and the triggers set to this axis, to the
  // axis's Dimension.
  void ApplyDimensionConversion();
  // A new Dimension from the operator converts the subtree.
  void ChildChanged(TTreeEntry& child) override;

  // True while the axis is among the root's configured axes (AxisCount);
  // the others are neither read nor written.
  bool WithinAxisCount() const;
  // Exchange of the axis: "active" ("axis") and Dimension ("dim") go their
  // own way, then the generic rules.
  TEntryResult ReadAll() override;
  TEntryResult WriteAll(bool configPass, int& maxLevel, bool onlyModified) override;
  int32_t RefreshActivation() override;
  // Safe values ("!pa" with 0) only for axes within the axis count.
  TEntryResult SendSafeValues() override;
  TEntryResult RestoreSafeValues() override;
  // "!motortype" with the axis's code.
  int32_t WriteMotorType();
  // Keyword lists carry the axis kind ("axislin", "axisstepper",
  // "motortype", "motorphasen"). A list of another kind loads nothing here
  // (LoadAxisParamList rebuilds the axis first).
  int SaveParamList(TParamList& list) override;
  int LoadParamList(TLoadContext& context) override;

  const bool Linear;
  const bool Servo;
  const bool DC;

 private:
  std::string class_;
};

// The axis the entry lies in (the entry itself when it is one), null when
// it lies in none.
TControlAxis* AxisOf(const TTreeEntry& entry);

// The axis class of a motor type code (0 to 8), null outside.
const char* AxisClassOfCode(int code);
// An axis of class `className` with its subtree for a root of `kind`;
// null for an unknown class.
std::unique_ptr<TControlAxis> BuildControlAxis(TRootKind kind, const std::string& className, bool active,
                                               int phases);

class TControlTree : public TNodeEntry {
 public:
  explicit TControlTree(TRootKind kind);
  const char* ClassName() const override;
  std::string GetName() const override;
  std::string GetPath() const override { return "CONTROL"; }
  TRootKind Kind() const { return kind_; }
  bool HasAxes() const { return kind_ != TRootKind::Old; }

  std::vector<TControlAxis*> Axes() const;
  TControlAxis* GetAxisByIndex(int index) const;
  TControlAxis* GetAxisByLetter(const std::string& letter) const;
  int AxisCount() const;
  // Enables and activates the axes 0 to `index`, disables the rest.
  void ApplyAxisCount(int index);

  // The controller type code of the root: 8 PP, 9 PCIe, 10 PCIe Enhanced,
  // the code it was made for on an old root.
  int TypeCode() const;
  int OldTypeCode = 0;
  // Sets an axis's "active" bool and hands it to the axis again.
  void SetAxisActive(TControlAxis& axis, bool flag);
  // Reads the tree; then the controller type combo takes the root's code
  // and every axis converts to its dimension.
  TEntryResult ReadAll() override;
  // The root's own leaves are not written: the axis count goes out as
  // "!configmaxaxis", THWConfig first, the axes' motor types in the
  // configuration pass; then the other child nodes.
  TEntryResult WriteAll(bool configPass, int& maxLevel, bool onlyModified) override;
  int32_t RefreshActivation() override;
  // Path lists of roots with axes start with "CONTROL-motortype=" and the
  // four codes; loading builds the axes from them first.
  void WriteValues(TParamList& list) const override;
  void LoadValues(TLoadContext& context) override;
  // Puts `axis` in the place of the axis at `index` (the old one is freed).
  TControlAxis& ReplaceAxis(int index, std::unique_ptr<TControlAxis> axis);
  // A new AxisCount from the operator enables that many axes.
  void ChildChanged(TTreeEntry& child) override;

  bool CanEdit() const override { return !CanEditHandler || CanEditHandler(); }
  // Makes the axis anew from its two kind combos, carries its values over
  // and puts it in the old one's place (the old one is freed).
  TControlAxis& RebuildAxis(TControlAxis& old);

  std::function<bool()> CanEditHandler;
  std::function<void(TControlAxis&)> OnAxisRebuilt;

 private:
  TRootKind kind_;
};

// What the controller reports of one axis.
struct TAxisSetup {
  bool Active = false;
  int Code = 0;
};

// A root of `kind` with its axes made from `axes` (PP: active flags and
// codes; PCIe: codes, the first `configMaxAxis` axes configured).
std::unique_ptr<TControlTree> CreateControlTree(TRootKind kind, const std::array<TAxisSetup, 4>& axes = {},
                                                int configMaxAxis = 0);

// The root for a connected controller of type `typeCode`: 1, 2, 4 and 6
// give the old root, 8 the PP root, 9 and 10 the PCIe Enhanced root when
// `requested` is 10 and the PCIe root otherwise. False for any other type
// (no tree).
bool RootKindForController(int typeCode, int requested, TRootKind& kind);

// A tree made from a saved path list.
struct TTreeFromList {
  std::unique_ptr<TControlTree> Tree;
  // "CONTROL-StrgType" was neither 9 nor 10 and was taken as 9; the caller
  // shows message 218.
  bool TypeReplaced = false;
  TLoadReport Report;
};
// Builds the PCIe (9) or PCIe Enhanced (10) root the list's
// "CONTROL-StrgType" names and loads the list into it.
TTreeFromList CreateControlTreeFromList(const TParamList& list);

}  // namespace ortax
