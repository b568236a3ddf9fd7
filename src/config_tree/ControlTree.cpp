/*
 * Builds the controller parameter tree from the node tables and keeps its dependent entries
 * consistent. BuildControlNode makes a node of the table's base class and fills it through
 * BuildRows, which skips rows whose conditions fail for the context, builds leaves with BuildLeaf,
 * builds child nodes recursively and builds the motor row from the TMotor table renamed for the
 * axis class. Each build entry point first runs the cached table check and throws while any fault
 * exists. Encoder, trigger and switching nodes recompute enable states or values when a child
 * changes or values load. Axes are addressed by their position letter, and the root can replace an
 * axis in place when its kind changes, carrying values over by rewriting their paths.
 */
#include "config_tree/ControlTree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "config_tree/StringEntry.h"
#include "config_tree/ValueEntry.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

using K = TRowKind;

// An empty keyword gives a null object, which makes the entry local with no controller keyword.
std::unique_ptr<TVK_RWObj> KeywordOf(const TTableRow& r) { return r.Keyword.empty() ? nullptr : RW(r.Keyword); }

// Only the exact text "true" gives true; an empty or any other Default gives false.
bool BoolDefault(const TTableRow& r) { return r.Default == "true"; }

void CheckTablesOnce() {
  // The static is computed on the first call only, so the tables are checked once per process;
  // every later call reuses the same list and throws again while it holds faults.
  static const std::vector<std::string> faults = CheckControlTables();
  if (faults.empty()) return;
  std::string text = "controller tree tables are unsound:";
  for (const std::string& f : faults) text += "\n  " + f;
  throw std::logic_error(text);
}

// A combo that answers the class name of its table row.
template <class TBase>
class TNamedCombo : public TBase {
 public:
  // All arguments after the class name go unchanged to the base combo's constructor; only the
  // class name is kept here.
  template <class... A>
  explicit TNamedCombo(std::string className, A&&... args)
      : TBase(std::forward<A>(args)...), class_(std::move(className)) {}
  // Answers the row's Class instead of the base combo's own class name.
  const char* ClassName() const override { return class_.c_str(); }

 private:
  std::string class_;
};

// The Class checks run before the switch, so a Combo row whose Class starts with "TLimitSwitch"
// becomes a TLimitSwitchCombo without keyword or level, and other classed Combo or TranslationList
// rows become named combos; the switch handles unclassed rows and all other kinds whatever their
// Class.
std::unique_ptr<TTreeEntry> BuildLeaf(const TTableRow& r) {
  const bool byClass = (r.When & kByClass) != 0;
  if (r.Class.starts_with("TLimitSwitch") && r.Kind == K::Combo)
    return std::make_unique<TLimitSwitchCombo>(r.Class, r.Name, r.Items, r.Index);
  if (!r.Class.empty() && r.Kind == K::Combo)
    return std::make_unique<TNamedCombo<TTreeEntryCombo>>(r.Class, KeywordOf(r), r.Level, r.Name, r.Items, r.Index,
                                                          byClass);
  if (!r.Class.empty() && r.Kind == K::TranslationList)
    return std::make_unique<TNamedCombo<TTreeEntryComboTranslationList>>(r.Class, KeywordOf(r), r.Level, r.Name,
                                                                         r.Items, r.Values, r.Index, byClass);
  switch (r.Kind) {
    case K::Combo:
      return std::make_unique<TTreeEntryCombo>(KeywordOf(r), r.Level, r.Name, r.Items, r.Index, byClass);
    case K::ComboEvent:
      return std::make_unique<TTreeEntryComboEvent>(KeywordOf(r), r.Level, r.Activating, r.Name, r.Items, r.Index,
                                                    byClass);
    case K::Bool:
      return std::make_unique<TTreeEntryBoolCombo>(KeywordOf(r), r.Level, r.Name, r.Items, BoolDefault(r));
    case K::BoolEvent:
      return std::make_unique<TTreeEntryBoolComboEvent>(KeywordOf(r), r.Level, r.Name, r.Items, BoolDefault(r));
    case K::BoolInverse:
      return std::make_unique<TTreeEntryBoolComboInverse>(KeywordOf(r), r.Level, r.Name, BoolDefault(r));
    case K::BoolEventInverse:
      return std::make_unique<TTreeEntryBoolComboEventInverse>(KeywordOf(r), r.Level, r.Name, r.Items,
                                                               BoolDefault(r));
    case K::Int:
      return std::make_unique<TTreeEntryInteger>(KeywordOf(r), r.Level, r.Unit, r.Range, r.Name, r.Default);
    case K::IntNeg:
      return std::make_unique<TTreeEntryIntegerNeg>(KeywordOf(r), r.Level, r.Unit, r.Range, r.Name, r.Default);
    case K::Float:
      return std::make_unique<TTreeEntryFloat>(KeywordOf(r), r.Level, r.Unit, r.Range, r.Name, r.Default,
                                               r.Decimals);
    case K::StringUnit:
      return std::make_unique<TTreeEntryReadOnlyStringWithUnit>(KeywordOf(r), r.Name, r.Level);
    case K::IntCombo:
      return std::make_unique<TTreeEntryIntCombo>(KeywordOf(r), r.Level, r.Name, r.Items, r.Index, byClass);
    case K::StringCombo:
      return std::make_unique<TTreeEntryStringCombo>(KeywordOf(r), r.Level, r.Name, r.Items, r.Index, byClass);
    case K::TranslationList:
      return std::make_unique<TTreeEntryComboTranslationList>(KeywordOf(r), r.Level, r.Name, r.Items, r.Values,
                                                              r.Index, byClass);
    case K::SafeCombo:
      // The safe combo takes Default as its safe value and gets no Level from the row.
      return std::make_unique<TTreeEntrySafeCombo>(KeywordOf(r), r.Default, r.Name, r.Items, r.Index, byClass);
    case K::AxisKindCombo:
      return std::make_unique<TAxisKindCombo>(KeywordOf(r), r.Level, r.Name, r.Items, r.Index, byClass);
    case K::StrgTypeCombo:
      return std::make_unique<TTreeEntryStrgCombo>(KeywordOf(r), r.Level, r.Name, r.Items, r.Index, byClass);
    case K::Node:
    case K::Motor:
      break;
  }
  // Reached by Node and Motor rows, which BuildRows builds itself and never passes here.
  return nullptr;
}

// Any class other than the four named, including TRotStepAxis and an empty name, maps to
// TRotStepMotor.
const char* MotorClassOf(const std::string& axisClass) {
  if (axisClass == "TLinServoAxis") return "TLinServoMotor";
  if (axisClass == "TRotServoAxis") return "TRotServoMotor";
  if (axisClass == "TRotDCServoAxis") return "TRotDCServoMotor";
  if (axisClass == "TLinStepAxis") return "TLinStepMotor";
  return "TRotStepMotor";
}

// Builds the rows of `table` that apply into `node`.
void BuildRows(TNodeEntry& node, const TNodeTable& table, const TTreeContext& context,
               const std::string& axisClass = {}) {
  // Children are added in table order. A row whose When fails RowApplies is left out entirely, so
  // code looking entries up by name must tolerate its absence. The flag bits kDisabledDC,
  // kReadOnly and kByClass lie outside the bits RowApplies tests and never hide a row.
  for (const TTableRow& r : table.Rows) {
    if (!RowApplies(r.When, context)) continue;
    std::unique_ptr<TTreeEntry> child;
    if (r.Kind == K::Node) {
      // The dereference relies on the table check, which requires every Node row to name a known
      // table; the child node is built with the same context.
      child = BuildControlNode(*FindNodeTable(r.Name), context);
    } else if (r.Kind == K::Motor) {
      // A copy, so renaming the class and picture leaves the shared TMotor table untouched; with
      // an empty Caption the motor's name becomes the renamed class. Only BuildControlAxis passes
      // axisClass, so elsewhere the class falls to TRotStepMotor.
      TNodeTable motor = *FindNodeTable("TMotor");
      motor.ClassName = MotorClassOf(axisClass);
      motor.Picture = context.Linear ? "linmot.JPG" : "rotmot.JPG";
      child = BuildControlNode(motor, context);
    } else {
      child = BuildLeaf(r);
      if (r.When & kReadOnly) child->ReadOnly = true;
      // Numbers keep their default for loads that lack a value; a bool's
      // default is its initial index, a safe combo's its safe value.
      const bool number = r.Kind == K::Int || r.Kind == K::IntNeg || r.Kind == K::Float;
      // Only rows with default text set DefaultValue; without it a load lacking the value keeps no
      // default.
      if (number && !r.Default.empty()) child->DefaultValue = r.Default;
      // A new entry holds its default, or the value of its range nearest
      // to 0, so that a tree never read still saves values it can load.
      if (number && (r.Default.empty() || child->SetValueRaw(r.Default) != TValueError::None)) {
        if (auto* f = dynamic_cast<TTreeEntryFloat*>(child.get())) f->Value = std::clamp(0.0, f->Min, f->Max);
        if (auto* i = dynamic_cast<TTreeEntryInteger*>(child.get()))
          i->Value = static_cast<int32_t>(std::clamp(0.0, std::ceil(i->Min), std::floor(i->Max)));
      }
    }
    // Applies to child nodes and motors too, not only to leaves.
    if ((r.When & kDisabledDC) && context.DC) child->SetEnabled(false);
    node.Add(std::move(child));
  }
}

std::string Lower(std::string s) {
  // Each char goes through unsigned char so that bytes above 127 do not reach tolower as negative
  // values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Every occurrence of `from` in `text` (ASCII case ignored) becomes `to`.
std::string ReplaceAllNoCase(const std::string& text, const std::string& from, const std::string& to) {
  // An empty `from` would match at every position, so the text is returned unchanged.
  if (from.empty()) return text;
  // Matching runs on lowercased copies while the output is cut from the original, which keeps the
  // case of unmatched text; the positions agree because tolower maps byte to byte. Example:
  // "CONTROL-TAxis(x)-A" with from "taxis(x)" and to "TAxis(y)" gives "CONTROL-TAxis(y)-A".
  const std::string lowText = Lower(text), lowFrom = Lower(from);
  std::string out;
  size_t pos = 0;
  // The search resumes after each match, so matches never overlap and inserted `to` text is not
  // searched again.
  for (size_t hit; (hit = lowText.find(lowFrom, pos)) != std::string::npos; pos = hit + from.size())
    out += text.substr(pos, hit - pos) + to;
  return out + text.substr(pos);
}

}  // namespace

// Reads float, integer and int-combo values; any other entry, and a null one, since dynamic_cast
// of null yields null, gives 0.
double NumberOf(const TTreeEntry* entry) {
  if (const auto* f = dynamic_cast<const TTreeEntryFloat*>(entry)) return f->Value;
  if (const auto* i = dynamic_cast<const TTreeEntryInteger*>(entry)) return i->Value;
  if (const auto* c = dynamic_cast<const TTreeEntryIntCombo*>(entry)) return c->Value;
  return 0.0;
}

// A null or non-combo entry gives `absent`, letting callers choose the fallback index.
int ComboIndex(const TTreeEntry* entry, int absent) {
  const auto* combo = dynamic_cast<const TTreeEntryCombo*>(entry);
  return combo ? combo->GetItemIndex() : absent;
}

// The root bits are alternatives, and any one that matches suffices: kPCIe passes on PCIe and PCIe
// Enhanced, kEnhanced only on PCIe Enhanced, and kPP|kPCIe on all but the old root. Every other
// set bit must hold on its own; kServoOnly needs a servo that is not DC.
bool RowApplies(uint32_t when, const TTreeContext& c) {
  const uint32_t roots = when & (kPP | kPCIe | kEnhanced);
  if (roots) {
    const bool ok = ((roots & kPP) && c.Root == TRootKind::PP) ||
                    ((roots & kPCIe) && (c.Root == TRootKind::PCIe || c.Root == TRootKind::PCIeEnhanced)) ||
                    ((roots & kEnhanced) && c.Root == TRootKind::PCIeEnhanced);
    if (!ok) return false;
  }
  if ((when & kAxisRoot) && c.Root == TRootKind::Old) return false;
  if ((when & kStepper) && c.Servo) return false;
  if ((when & kServo) && !c.Servo) return false;
  if ((when & kNotDC) && c.DC) return false;
  if ((when & kServoOnly) && (!c.Servo || c.DC)) return false;
  if ((when & kLinear) && !c.Linear) return false;
  if ((when & kRotary) && c.Linear) return false;
  return true;
}

std::unique_ptr<TNodeEntry> BuildControlNode(const TNodeTable& table, const TTreeContext& context) {
  CheckTablesOnce();
  // An empty Caption makes the node's name its class name.
  const std::string caption = table.Caption.empty() ? table.ClassName : table.Caption;
  std::unique_ptr<TNodeEntry> node;
  switch (table.Base) {
    case TNodeBase::Plain:
      node = std::make_unique<TControlNode>(table.ClassName, caption);
      break;
    case TNodeBase::Activating:
      node = std::make_unique<TControlActivatingNode>(table.ClassName, caption);
      break;
    case TNodeBase::ActivatingCombo:
      node = std::make_unique<TControlActivatingComboNode>(table.ClassName, caption, table.ActivationMask);
      break;
    case TNodeBase::Encoder:
      node = std::make_unique<TControlEncoderNode>(table.ClassName, caption);
      break;
    case TNodeBase::Trigger:
      node = std::make_unique<TControlTriggerNode>(table.ClassName, caption);
      break;
    case TNodeBase::Switching:
      node = std::make_unique<TControlSwitchNode>(table.ClassName, caption, table.Switches);
      break;
  }
  if (!table.Picture.empty()) node->Picture = table.Picture;
  // Set after Picture, so the stepper picture wins whenever the context is not servo.
  if (!table.StepperPicture.empty() && !context.Servo) node->Picture = table.StepperPicture;
  BuildRows(*node, table, context);
  // Runs after the rows are built because the activator is one of the children: the first
  // TActivatorEntry in child order becomes the activator, and its state is then applied to the
  // node.
  if (auto* act = dynamic_cast<TActivatingNodeEntry*>(node.get())) {
    for (const auto& child : *act)
      if (dynamic_cast<TActivatorEntry*>(child.get())) {
        act->Activator = child.get();
        break;
      }
    act->ReapplyActivator();
  }
  return node;
}

// An entry is enabled exactly when `index` is in its rule's EnabledFor; with EnabledFor {1, 2},
// index 2 enables it and index 0 disables it. ActivatorIndex and Active are updated in every case,
// but OnChange fires once, and only when some entry's enabled state flipped.
void TControlSwitchNode::SetActiveIndex(int index) {
  bool changed = false;
  for (const TSwitchRule& rule : rules_) {
    TTreeEntry* entry = FindChild(*this, rule.Entry);
    if (!entry) continue;  // a row this axis kind lacks
    const bool on = std::find(rule.EnabledFor.begin(), rule.EnabledFor.end(), index) != rule.EnabledFor.end();
    // Compared before SetEnabled, so `changed` reflects the state before this call.
    changed = changed || entry->Enabled != on;
    entry->SetEnabled(on);
  }
  ActivatorIndex = index;
  Active = true;
  if (changed && OnChange) OnChange(*this);
}

// ---- encoder ----

void TControlEncoderNode::SetActive(bool flag) {
  // The base runs first so that ApplyKind reads the new Active.
  TActivatingNodeEntry::SetActive(flag);
  ApplyKind();
}

// Inside an axis, the axis decides linear or rotary; without one, four items or fewer are taken as
// linear. On linear axes an index above 3 resets to 0 and Polpaarzahl is disabled. On rotary axes,
// and only while active, kinds 4 to 7 enable Polteilung and disable Polpaarzahl, and other kinds
// the reverse: index 5 enables Polteilung.
void TControlEncoderNode::ApplyKind() {
  auto* kind = dynamic_cast<TTreeEntryCombo*>(FindChild(*this, "EncoderKind"));
  if (!kind) return;
  const auto* axis = dynamic_cast<const TControlAxis*>(Parent());
  const bool linearAxis = axis ? axis->Linear : kind->Items.size() <= 4;
  const int index = kind->GetItemIndex();
  if (linearAxis) {
    if (index > 3) kind->ItemIndex = 0;
    // A linear encoder has a pole pitch only.
    if (TTreeEntry* poles = FindChild(*this, "Polpaarzahl"); poles && poles->Enabled) {
      poles->SetEnabled(false);
      if (OnChange) OnChange(*this);
    }
    return;
  }
  // An inactive rotary encoder keeps its enable states as they are.
  if (!Active) return;
  const bool linearKind = index >= 4 && index <= 7;
  TTreeEntry* period = FindChild(*this, "Polteilung");
  TTreeEntry* poles = FindChild(*this, "Polpaarzahl");
  if (!period || !poles) return;
  // Compared before either SetEnabled call, so OnChange fires only on a real flip.
  const bool changed = period->Enabled != linearKind || poles->Enabled != !linearKind;
  period->SetEnabled(linearKind);
  poles->SetEnabled(!linearKind);
  if (changed && OnChange) OnChange(*this);
}

void TControlEncoderNode::ChildChanged(TTreeEntry& child) {
  // ApplyKind runs before the base handling of the change.
  if (child.GetName() == "EncoderKind") ApplyKind();
  TActivatingNodeEntry::ChildChanged(child);
}

void TControlEncoderNode::LoadValues(TLoadContext& context) {
  TActivatingNodeEntry::LoadValues(context);
  // After loading, so the loaded EncoderKind decides which of the two entries is enabled.
  ApplyKind();
}

// ---- trigger ----

void TControlTriggerNode::ComputeTrigmode() {
  // Encodes the three combos as Direction + 3·Polarity + 6·SpecialFunct, a missing combo counting
  // as 0: indices 2, 1 and 2 give 2 + 3 + 12 = 17. Modified is set only when the value changes and
  // is never cleared here.
  auto* mode = dynamic_cast<TTreeEntryInteger*>(FindChild(*this, "Trigmode"));
  if (!mode) return;
  const int value = ComboIndex(FindChild(*this, "Direction"), 0) + 3 * ComboIndex(FindChild(*this, "Polarity"), 0) +
                    6 * ComboIndex(FindChild(*this, "SpecialFunct"), 0);
  // The controller gets the combos as Trigmode: a change of them is one of it.
  if (value != mode->Value) mode->Modified = true;
  mode->Value = value;
}

// Decodes Trigmode into the combos, which fits values 0 to 17: 17 gives SpecialFunct 17/6 = 2,
// Polarity (17%6)/3 = 1 and Direction 17%3 = 2. A value outside that range becomes 99 and leaves
// the combos unchanged.
void TControlTriggerNode::ApplyTrigmode() {
  auto* mode = dynamic_cast<TTreeEntryInteger*>(FindChild(*this, "Trigmode"));
  if (!mode) return;
  if (mode->Value < 0 || mode->Value >= 18) {
    mode->Value = 99;
    return;
  }
  const int m = mode->Value;
  if (auto* c = dynamic_cast<TTreeEntryCombo*>(FindChild(*this, "SpecialFunct"))) c->ItemIndex = m / 6;
  if (auto* c = dynamic_cast<TTreeEntryCombo*>(FindChild(*this, "Polarity"))) c->ItemIndex = (m % 6) / 3;
  if (auto* c = dynamic_cast<TTreeEntryCombo*>(FindChild(*this, "Direction"))) c->ItemIndex = m % 3;
}

// The trigger's parent must be the root and its "axis" combo must pick an existing axis, or
// nothing happens. toMillimetres passes dimension index 2 instead of the axis's own; the basis is
// always the axis's DimensionBasis.
void TControlTriggerNode::ApplyAxisDimension(bool toMillimetres) {
  const auto* root = dynamic_cast<const TControlTree*>(Parent());
  const TControlAxis* axis = root ? root->GetAxisByIndex(ComboIndex(FindChild(*this, "axis"), -1)) : nullptr;
  if (!axis) return;
  ApplyDimension(toMillimetres ? 2 : axis->GetDimension(), axis->DimensionBasis());
}

void TControlTriggerNode::ChildChanged(TTreeEntry& child) {
  // An axis change rescales; a Trigmode change is decoded into the combos, while a combo change is
  // encoded into Trigmode, so neither path triggers the other here.
  const std::string name = child.GetName();
  if (name == "axis") ApplyAxisDimension();
  if (name == "Trigmode")
    ApplyTrigmode();
  else if (name == "Direction" || name == "Polarity" || name == "SpecialFunct")
    ComputeTrigmode();
  TControlNode::ChildChanged(child);
}

void TControlTriggerNode::LoadValues(TLoadContext& context) {
  // The dimension is set before loading; after it, ComputeTrigmode replaces any loaded Trigmode
  // with the encoding of the loaded combos.
  ApplyAxisDimension(true);
  TControlNode::LoadValues(context);
  ComputeTrigmode();
}

// Searches direct children only and returns the first whose name matches exactly, case included.
TTreeEntry* FindChild(const TTreeEntry& node, const std::string& name) {
  for (const auto& child : node)
    if (child->GetName() == name) return child.get();
  return nullptr;
}

// ---- controller type combo ----

void TTreeEntryStrgCombo::SetItemIndex(int index) {
  // Any index other than 9 or 10 is ignored without error.
  if (index == 9 || index == 10) TTreeEntryCombo::SetItemIndex(index);
}

TValueError TTreeEntryStrgCombo::SetValueText(std::string_view text) {
  // The text is validated as a raw value before the base combo takes it.
  const TValueError error = TestValue(text, true);
  if (error != TValueError::None) return error;
  return TTreeEntryCombo::SetValueText(text);
}

// Blank text keeps the base result; any other text that passes the base check is parsed as a
// number, and a number other than 9 or 10 is OutOfRange.
TValueError TTreeEntryStrgCombo::TestValue(std::string_view value, bool raw) const {
  const TValueError error = TTreeEntryCombo::TestValue(value, raw);
  if (error != TValueError::None || TrimBlanks(value).empty()) return error;
  int32_t index = 0;
  TryParseInt32(value, index);
  return (index == 9 || index == 10) ? TValueError::None : TValueError::OutOfRange;
}

// A code other than 9 or 10 is not stored, but Modified is cleared in every case, so taking the
// root's code never counts as an operator's change.
void TTreeEntryStrgCombo::TakeRootCode(int code) {
  if (code == 9 || code == 10) StoreIndex(code);
  Modified = false;
}

// ---- axis kind combos ----

bool TAxisKindCombo::EditorChanged(int index) {
  auto* axis = dynamic_cast<TControlAxis*>(Parent());
  auto* root = axis ? dynamic_cast<TControlTree*>(axis->Parent()) : nullptr;
  if (!root || !CanEdit() || !ValidItem(index)) return false;
  if (GetName() == "Servo/Stepper" && !root->HasAxes()) return false;
  if (index == ItemIndex) return true;
  SetItemIndex(index);
  root->RebuildAxis(*axis);  // frees this entry
  return true;
}

// ---- axes ----

TControlAxis::TControlAxis(std::string className, bool linear, bool servo, bool dc)
    : TNodeEntry(className), Linear(linear), Servo(servo), DC(dc), class_(std::move(className)) {
  // The base is constructed before class_, so it receives className before the move empties it.
  Picture = linear ? "linmot.JPG" : "rotmot.JPG";
}

// Counts only the axis siblings before this one, so other children of the root do not shift
// positions; -1 without parent or when not found.
int TControlAxis::Position() const {
  const TTreeEntry* root = Parent();
  if (!root) return -1;
  int n = 0;
  for (const auto& child : *root) {
    if (child.get() == this) return n;
    if (dynamic_cast<const TControlAxis*>(child.get())) ++n;
  }
  return -1;
}

std::string TControlAxis::Letter() const {
  const int p = Position();
  // Positions 0 to 3 give x, y, z and a; any other gives "?".
  return p >= 0 && p <= 3 ? std::string(1, "xyza"[p]) : std::string("?");
}

// The letter suffix makes the path depend on position, which RebuildAxis relies on by inserting
// the new axis at the old position.
std::string TControlAxis::GetPath() const { return TNodeEntry::GetPath() + "(" + Letter() + ")"; }

// The axis letter is appended to the command, separated by a space, before the base sends it.
int32_t TControlAxis::SendQuery(const std::string& command, std::string& reply) {
  return TNodeEntry::SendQuery(command + " " + Letter(), reply);
}

int32_t TControlAxis::SendWrite(const std::string& command, const std::string& value) {
  return TNodeEntry::SendWrite(command + " " + Letter(), value);
}

// DC axes give 8; otherwise linear adds 1, servo adds 4 and a Phasen value other than 2, a missing
// Phasen included, adds 2. TLinServoAxis with 3 phases gives 1 + 4 + 2 = 7, and AxisClassOfCode(7)
// gives TLinServoAxis back.
int TControlAxis::MotorTypeCode() const {
  if (class_ == "TRotDCServoAxis") return 8;
  int code = 0;
  if (class_ == "TLinStepAxis" || class_ == "TLinServoAxis") code += 1;
  if (class_ == "TLinServoAxis" || class_ == "TRotServoAxis") code += 4;
  if (NumberOf(FindChild(*this, "Phasen")) != 2) code += 2;
  return code;
}

// Index 0 means linear; without the combo the axis counts as linear.
bool TControlAxis::IsLinear() const { return ComboIndex(FindChild(*this, "Linear/Rotativ"), 0) == 0; }

bool TControlAxis::IsServo() const {
  // With a motor node the constructor's flag decides; without one, Servo/Stepper index 0 or 2
  // counts as servo, and a missing combo reads as 0.
  if (Motor()) return Servo;
  const int index = ComboIndex(FindChild(*this, "Servo/Stepper"), 0);
  return index == 0 || index == 2;
}

int TControlAxis::GetDimension() const { return ComboIndex(FindChild(*this, "Dimension"), 2); }

// The first child whose class name ends in "Motor"; null if it is not a node.
TNodeEntry* TControlAxis::Motor() const {
  for (const auto& child : *this)
    if (std::string(child->ClassName()).ends_with("Motor")) return dynamic_cast<TNodeEntry*>(child.get());
  return nullptr;
}

// Linear axes use Polteilung, rotary axes Polpaarzahl, times StepsPerPolePair: 50 pole pairs at 4
// steps give 200. Without a motor the scale is 0.
double TControlAxis::MicrostepScale() const {
  const TNodeEntry* motor = Motor();
  if (!motor) return 0.0;
  const TTreeEntry* pole = FindChild(*motor, Linear ? "Polteilung" : "Polpaarzahl");
  return NumberOf(pole) * NumberOf(FindChild(*motor, "StepsPerPolePair"));
}

double TControlAxis::DimensionBasis() const {
  const double pitch = NumberOf(FindChild(*this, "Spindelsteigung"));
  // A pitch below 0.0001, zero or negative included, leaves the ratio 1 instead of dividing: scale
  // 200 at pitch 5 gives a basis of 40.
  const double ratio = pitch >= 0.0001 ? 1.0 / pitch : 1.0;
  return MicrostepScale() * ratio;
}

// After rescaling itself, the axis rescales each trigger of the root whose "axis" combo index
// equals this axis's position.
void TControlAxis::ApplyDimensionConversion() {
  ApplyDimension(GetDimension(), DimensionBasis());
  if (!Parent()) return;
  const int position = Position();
  for (const auto& child : *Parent())
    if (auto* trigger = dynamic_cast<TControlTriggerNode*>(child.get()))
      if (ComboIndex(FindChild(*trigger, "axis"), -1) == position) trigger->ApplyAxisDimension();
}

void TControlAxis::ChildChanged(TTreeEntry& child) {
  // Matched by identity against the Dimension child, not by name.
  if (&child == FindChild(*this, "Dimension")) ApplyDimensionConversion();
  TNodeEntry::ChildChanged(child);
}

// Starts at the entry itself, so an axis returns itself; the const_cast hands back a mutable axis.
TControlAxis* AxisOf(const TTreeEntry& entry) {
  for (const TTreeEntry* e = &entry; e; e = e->Parent())
    if (auto* axis = dynamic_cast<const TControlAxis*>(e)) return const_cast<TControlAxis*>(axis);
  return nullptr;
}

const char* AxisClassOfCode(int code) {
  // The code's bit 0 means linear, bit 2 servo and 8 DC servo; bit 1, the phase count, does not
  // change the class. Codes outside 0 to 8 give null.
  static const char* const classes[] = {"TRotStepAxis",  "TLinStepAxis",  "TRotStepAxis",
                                        "TLinStepAxis",  "TRotServoAxis", "TLinServoAxis",
                                        "TRotServoAxis", "TLinServoAxis", "TRotDCServoAxis"};
  return code >= 0 && code <= 8 ? classes[code] : nullptr;
}

std::unique_ptr<TControlAxis> BuildControlAxis(TRootKind kind, const std::string& className, bool active,
                                               int phases) {
  // The context flags follow from the class name; an unknown class returns null before the tables
  // are checked.
  TTreeContext c{kind, false, false, false};
  if (className == "TLinServoAxis") {
    c.Linear = c.Servo = true;
  } else if (className == "TRotServoAxis") {
    c.Servo = true;
  } else if (className == "TRotDCServoAxis") {
    c.Servo = c.DC = true;
  } else if (className == "TLinStepAxis") {
    c.Linear = true;
  } else if (className != "TRotStepAxis") {
    return nullptr;
  }
  CheckTablesOnce();
  auto axis = std::make_unique<TControlAxis>(className, c.Linear, c.Servo, c.DC);
  // The class name lets the Motor row build the matching motor class.
  BuildRows(*axis, *FindNodeTable("TAxis"), c, className);
  // The kind combos are set to match the class: Linear/Rotativ 0 linear, 1 rotary; Servo/Stepper 0
  // servo, 1 stepper, 2 DC, the same mapping RebuildAxis reads back.
  if (auto* lr = dynamic_cast<TTreeEntryCombo*>(FindChild(*axis, "Linear/Rotativ"))) lr->ItemIndex = c.Linear ? 0 : 1;
  if (auto* ss = dynamic_cast<TTreeEntryCombo*>(FindChild(*axis, "Servo/Stepper")))
    ss->ItemIndex = c.DC ? 2 : (c.Servo ? 0 : 1);
  if (auto* ph = dynamic_cast<TTreeEntryInteger*>(FindChild(*axis, "Phasen"))) ph->Value = phases;
  // Active is set only when the axis has an "active" bool combo.
  if (auto* act = dynamic_cast<TTreeEntryBoolCombo*>(FindChild(*axis, "active"))) {
    act->ItemIndex = active ? 1 : 0;
    axis->Active = active;
  }
  return axis;
}

// ---- root ----

TControlTree::TControlTree(TRootKind kind) : TNodeEntry("CONTROL"), kind_(kind) {
  CheckTablesOnce();
  const TNodeTable& table = *FindNodeTable("TVK_ControlTree");
  Picture = table.Picture;
  // Root rows get a context carrying the root kind only, with no axis flags set.
  BuildRows(*this, table, TTreeContext{kind});
}

const char* TControlTree::ClassName() const {
  switch (kind_) {
    case TRootKind::Old: return "TVK_ControlTreeOld";
    case TRootKind::PP: return "TVK_ControlTreePP";
    case TRootKind::PCIe: return "TVK_ControlTreePCIe";
    case TRootKind::PCIeEnhanced: return "TVK_ControlTreePCIeEnhanced";
  }
  // Reached only by a kind outside the four named.
  return "TVK_ControlTree";
}

std::string TControlTree::GetName() const {
  // Both PCIe kinds answer the same name; only ClassName tells them apart.
  return kind_ == TRootKind::PCIeEnhanced ? std::string("TVK_ControlTreePCIe") : std::string(ClassName());
}

std::vector<TControlAxis*> TControlTree::Axes() const {
  std::vector<TControlAxis*> axes;
  for (const auto& child : *this)
    if (auto* axis = dynamic_cast<TControlAxis*>(child.get())) axes.push_back(axis);
  return axes;
}

TControlAxis* TControlTree::GetAxisByIndex(int index) const {
  const auto axes = Axes();
  return index >= 0 && index < static_cast<int>(axes.size()) ? axes[static_cast<size_t>(index)] : nullptr;
}

// x, y and z map to 0, 1 and 2, and "a" to 3; any other text falls to index 0.
TControlAxis* TControlTree::GetAxisByLetter(const std::string& letter) const {
  int index = 0;
  if (letter == "a") index = 3;
  else if (letter == "x" || letter == "y" || letter == "z") index = letter[0] - 'x';
  return GetAxisByIndex(index);
}

// The combo index is the last axis's zero-based position, so a missing combo gives 0 axes.
int TControlTree::AxisCount() const { return ComboIndex(FindChild(*this, "AxisCount"), -1) + 1; }

// Axes at positions up to `index` are enabled, activated and rescaled, and the rest disabled and
// deactivated: index 1 turns on x and y. Snapshot position sources follow the same rule, and -1
// turns all of them off. OnChange fires once at the end.
void TControlTree::ApplyAxisCount(int index) {
  if (auto* count = dynamic_cast<TTreeEntryCombo*>(FindChild(*this, "AxisCount"))) count->ItemIndex = index;
  const auto axes = Axes();
  for (int i = 0; i < static_cast<int>(axes.size()); ++i) {
    TControlAxis& axis = *axes[static_cast<size_t>(i)];
    const bool on = i <= index;
    axis.SetEnabled(on);
    axis.SetActive(on);
    if (on) axis.ApplyDimensionConversion();
  }
  // The snapshot takes positions of the configured axes only.
  if (TTreeEntry* snap = FindChild(*this, "TSnapShot"))
    if (TTreeEntry* sources = FindChild(*snap, "TSnapShotPosSource"))
      for (int i = 0; i < sources->Count(); ++i) sources->Child(i).SetEnabled(i <= index);
  if (OnChange) OnChange(*this);
}

// The old root has no fixed code and answers OldTypeCode.
int TControlTree::TypeCode() const {
  switch (kind_) {
    case TRootKind::PP: return 8;
    case TRootKind::PCIe: return 9;
    case TRootKind::PCIeEnhanced: return 10;
    case TRootKind::Old: break;
  }
  return OldTypeCode;
}

// A no-op when the axis has no "active" bool event combo; otherwise it sets the index and applies
// the activation at once.
void TControlTree::SetAxisActive(TControlAxis& axis, bool flag) {
  auto* active = dynamic_cast<TTreeEntryBoolComboEvent*>(FindChild(axis, "active"));
  if (!active) return;
  active->ItemIndex = flag ? 1 : 0;
  active->ApplyActivation();
}

TEntryResult TControlTree::ReadAll() {
  // The root's own leaves are local or read by RefreshActivation.
  const TEntryResult result = ReadChildNodes();
  ClearModified(false);
  if (HasAxes()) {
    // Only 9 and 10 are stored, so on a PP root, code 8, this merely clears Modified.
    if (auto* strg = dynamic_cast<TTreeEntryStrgCombo*>(FindChild(*this, "StrgType"))) strg->TakeRootCode(TypeCode());
    for (TControlAxis* axis : Axes()) axis->ApplyDimensionConversion();
  }
  return result;
}

void TControlTree::ChildChanged(TTreeEntry& child) {
  // Handled before the base so the count's effect is applied first.
  if (&child == FindChild(*this, "AxisCount")) ApplyAxisCount(ComboIndex(&child, -1));
  TNodeEntry::ChildChanged(child);
}

// The new class follows the old combos: Servo/Stepper 0 servo, 1 stepper, 2 DC, with
// Linear/Rotativ 0 picking linear; any other kind gives TRotStepAxis, so `fresh` is never null.
// The new axis is built active, takes the old values under rewritten paths and replaces the old
// one at the same position, which `old` must be a child of.
TControlAxis& TControlTree::RebuildAxis(TControlAxis& old) {
  const int linrot = ComboIndex(FindChild(old, "Linear/Rotativ"), 0);
  const int kind = ComboIndex(FindChild(old, "Servo/Stepper"), 1);
  const char* cls = "TRotStepAxis";
  if (kind == 0) cls = linrot == 0 ? "TLinServoAxis" : "TRotServoAxis";
  else if (kind == 1) cls = linrot == 0 ? "TLinStepAxis" : "TRotStepAxis";
  else if (kind == 2) cls = "TRotDCServoAxis";
  // Phasen is truncated to an int.
  const int phases = static_cast<int>(NumberOf(FindChild(old, "Phasen")));
  std::unique_ptr<TControlAxis> fresh = BuildControlAxis(kind_, cls, true, phases);

  // The old values, their paths moved to the new axis and motor.
  TParamList values;
  old.WriteValues(values);
  const std::string oldPath = old.GetPath();
  const std::string oldMotor = old.Motor() ? old.Motor()->GetName() : std::string();
  const double oldPitch = NumberOf(FindChild(old, "Spindelsteigung"));
  const double oldPoles = old.Motor() ? NumberOf(FindChild(*old.Motor(), "Polpaarzahl")) : 0.0;
  // True only for a change from rotary to linear.
  const bool toLinear = fresh->Linear && !old.Linear;
  TChangeEvent event = old.OnChange;

  int position = 0;
  while (&Child(position) != &old) ++position;
  // `gone` keeps the old axis alive until the values are moved; after its reset `old` is freed,
  // along with any combo whose EditorChanged led here.
  std::unique_ptr<TTreeEntry> gone = Extract(position);
  TControlAxis& axis = Insert(position, std::move(fresh));
  const std::string newPath = axis.GetPath();
  const std::string newMotor = axis.Motor() ? axis.Motor()->GetName() : std::string();
  TParamList moved;
  for (int i = 0; i < values.Count(); ++i) {
    // A key oldPath + "-Spindelsteigung" becomes newPath + "-Spindelsteigung"; a motor key, after
    // this step newPath + "-" + oldMotor + "-…", then gets newMotor in place of oldMotor.
    std::string key = ReplaceAllNoCase(values[i].Key, oldPath, newPath);
    if (!oldMotor.empty() && !newMotor.empty())
      key = ReplaceAllNoCase(key, newPath + "-" + oldMotor, newPath + "-" + newMotor);
    moved.Append(std::move(key), values[i].Value);
  }
  axis.LoadValuesFromList(moved);

  // From rotary to linear, the pole pitch becomes the old spindle pitch per pole pair and the
  // spindle pitch 1: pitch 10 with 5 pole pairs gives Polteilung 2. oldPoles > 1 also skips an old
  // axis without a motor, whose oldPoles is 0.
  if (toLinear && oldPoles > 1 && axis.Motor()) {
    if (auto* pole = dynamic_cast<TTreeEntryFloat*>(FindChild(*axis.Motor(), "Polteilung")))
      pole->SetValue(oldPitch / oldPoles);
    if (auto* pitch = dynamic_cast<TTreeEntryFloat*>(FindChild(axis, "Spindelsteigung"))) pitch->SetValue(1.0);
  }
  gone.reset();
  // The new kind is the operator's change: a write of the changes sends it.
  for (const char* name : {"Linear/Rotativ", "Servo/Stepper"})
    if (auto* kindCombo = dynamic_cast<TTreeEntryBlatt*>(FindChild(axis, name))) kindCombo->Modified = true;
  // The old axis's handler is carried over so observers keep getting changes.
  axis.OnChange = std::move(event);
  if (OnAxisRebuilt) OnAxisRebuilt(axis);
  axis.SetEnabled(true);
  axis.SetActive(true);
  axis.ApplyDimensionConversion();
  if (OnChange) OnChange(*this);
  return axis;
}

// Roots without axes get none. Axes are built from 4 down to 1 and each is inserted at child index
// 2, so each pushes the later ones back and the final order is x, y, z, a from index 2 on. Setup
// bit 2 selects 3 phases, otherwise 2.
std::unique_ptr<TControlTree> CreateControlTree(TRootKind kind, const std::array<TAxisSetup, 4>& axes,
                                                int configMaxAxis) {
  auto root = std::make_unique<TControlTree>(kind);
  if (!root->HasAxes()) return root;
  int active = 0;
  for (int n = 4; n >= 1; --n) {
    const TAxisSetup& s = axes[static_cast<size_t>(n - 1)];
    std::unique_ptr<TControlAxis> axis;
    const int phases = (s.Code & 2) ? 3 : 2;
    // On PP an inactive setup or a code outside 0 to 7 gets an inactive TLinServoAxis with 0
    // phases; `active` counts active setups, not positions.
    if (kind == TRootKind::PP) {
      if (s.Active) ++active;
      if (!s.Active || s.Code < 0 || s.Code > 7)
        axis = BuildControlAxis(kind, "TLinServoAxis", false, 0);
      else
        axis = BuildControlAxis(kind, AxisClassOfCode(s.Code), true, phases);
    } else {
      // An axis beyond configMaxAxis or with a code outside 0 to 8 gets an inactive TRotStepAxis
      // with 2 phases; DC code 8 gets 0 phases.
      const bool configured = n <= configMaxAxis;
      if (!configured || s.Code < 0 || s.Code > 8)
        axis = BuildControlAxis(kind, "TRotStepAxis", false, 2);
      else
        axis = BuildControlAxis(kind, AxisClassOfCode(s.Code), true, s.Code == 8 ? 0 : phases);
    }
    root->Insert(2, std::move(axis));
  }
  // The count index is zero-based: two active PP setups give index 1, which enables x and y.
  root->ApplyAxisCount(kind == TRootKind::PP ? active - 1 : configMaxAxis - 1);
  return root;
}

// Codes 1, 2, 4 and 6 give the old root and 8 gives PP; for 9 and 10 `requested` alone picks
// Enhanced when it is 10. Other codes return false and leave `kind` unchanged.
bool RootKindForController(int typeCode, int requested, TRootKind& kind) {
  switch (typeCode) {
    case 1: case 2: case 4: case 6:
      kind = TRootKind::Old;
      return true;
    case 8:
      kind = TRootKind::PP;
      return true;
    case 9: case 10:
      kind = requested == 10 ? TRootKind::PCIeEnhanced : TRootKind::PCIe;
      return true;
    default:
      return false;
  }
}

TTreeFromList CreateControlTreeFromList(const TParamList& list) {
  TTreeFromList result;
  int32_t type = 0;
  // A StrgType that does not parse, or parses to anything but 9 or 10, is replaced by 9 and
  // reported through TypeReplaced.
  if (!TryParseInt32(list.Value("CONTROL-StrgType"), type) || (type != 9 && type != 10)) {
    result.TypeReplaced = true;
    type = 9;
  }
  result.Tree = CreateControlTree(type == 10 ? TRootKind::PCIeEnhanced : TRootKind::PCIe);
  if (result.TypeReplaced) {
    // The list's own type would be refused; the tree keeps the one it was made for.
    TParamList copy;
    // Every StrgType key is dropped whatever its case, and exactly one with "9" is appended.
    for (int i = 0; i < list.Count(); ++i)
      if (Lower(list[i].Key) != "control-strgtype") copy.Append(list[i].Key, list[i].Value);
    copy.Append("CONTROL-StrgType", "9");
    result.Report = result.Tree->LoadValuesFromList(copy);
  } else {
    result.Report = result.Tree->LoadValuesFromList(list);
  }
  return result;
}

}  // namespace ortax
