// A fake controller channel and a small parameter tree with one axis node,
// shared by the tree tests.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "config_tree/ComboEntry.h"
#include "config_tree/ControlTree.h"
#include "config_tree/NodeEntry.h"
#include "config_tree/ParamChannel.h"
#include "config_tree/StringEntry.h"
#include "config_tree/ValueEntry.h"

namespace ortax::test {

// Answers queries from a table and records every line. A query or line
// that contains FailOn fails with FailCode.
class FakeParamChannel : public TParamChannel {
 public:
  int32_t Query(const std::string& command, std::string& reply, int timeoutMs) override {
    Queries.push_back(command);
    if (!FailOn.empty() && command.find(FailOn) != std::string::npos) return FailCode;
    const auto it = Replies.find(command);
    if (it == Replies.end()) return 4007;
    reply = it->second;
    return 0;
  }
  int32_t Send(const std::string& line) override {
    Sent.push_back(line);
    if (!FailOn.empty() && line.find(FailOn) != std::string::npos) return FailCode;
    return 0;
  }
  bool RecordOnly() const override { return Recording; }
  bool IsConnected() const override { return Connected; }
  void ClearInput() override { Sent.push_back("<clear input>"); }
  bool StartRecording() override {
    Recording = true;
    Sent.push_back("<record>");
    return true;
  }
  bool StopRecording(const std::string& fileName, std::string& error) override {
    Recording = false;
    Sent.push_back("<save " + fileName + ">");
    return true;
  }

  std::map<std::string, std::string> Replies;
  std::vector<std::string> Queries;
  std::vector<std::string> Sent;
  std::string FailOn;
  int32_t FailCode = 4008;
  bool Recording = false;
  bool Connected = true;
};

// An axis node as the controller tree has them: its path carries the axis
// letter, its descendants' keywords get " " + letter, and single queries
// and writes from below get the letter on the way up.
class TTestAxis : public TNodeEntry {
 public:
  TTestAxis(std::string caption, int axis) : TNodeEntry(std::move(caption)), axis_(axis) {}
  const char* ClassName() const override { return "TTestAxis"; }
  std::string Letter() const { return std::string(1, "xyza"[axis_ - 1]); }
  std::string GetPath() const override { return TNodeEntry::GetPath() + "(" + Letter() + ")"; }
  std::string GetKeywordWithSuffix() const override { return " " + Letter(); }
  int GetAxisNumber() const override { return axis_; }
  int32_t SendQuery(const std::string& command, std::string& reply) override {
    return TNodeEntry::SendQuery(command + " " + Letter(), reply);
  }
  int32_t SendWrite(const std::string& command, const std::string& value) override {
    return TNodeEntry::SendWrite(command + " " + Letter(), value);
  }

 private:
  int axis_;
};

// CONTROL
//   Kommentar                 string, local
//   Achse(y)                  axis 2
//     Motor
//       Spindelsteigung       float "mm", 4 decimals, 0.01..100, level 0   pitch
//       Polpaare              integer 1..100, default "50", level 1        motorpol
//       Drehrichtung          bool combo, level 0                          motordir
//       Motortyp              read-only combo                              motortype
//       Bremse                safe combo, safe value "0"                   brake
//     Encoder                 activating node, activator "vorhanden"
//       vorhanden             bool event combo                             encact
//       Aufloesung            integer, default "1000"                      encres
//       Signal                translation list                             encsig
//     Regler                  activating combo node, mask 0b101
//       Modus                 combo event                                  ctrmode
//       Verstaerkung          float, no unit, 3 decimals                   kp
//       Frequenz              int combo                                    ctrfreq
struct TestTree {
  TestTree() {
    Root.SetChannel(&Channel);
    Kommentar = &Root.New<TTreeEntryString>(nullptr, 0, "Kommentar", "neu");
    Axis = &Root.New<TTestAxis>("Achse", 2);
    Motor = &Axis->New<TNodeEntry>("Motor");
    Pitch = &Motor->New<TTreeEntryFloat>(RW("pitch"), 0, "mm", std::vector<double>{0.01, 100}, "Spindelsteigung",
                                         "1", 4);
    Pole = &Motor->New<TTreeEntryInteger>(RW("motorpol"), 1, "", std::vector<double>{1, 100}, "Polpaare", "50");
    Dir = &Motor->New<TTreeEntryBoolCombo>(RW("motordir"), 0, "Drehrichtung", TItemList{"false", "true"}, false);
    Type = &Motor->New<TTreeEntryReadOnlyCombo>(RW("motortype"), 0, "Motortyp", TItemList{"Schritt", "Servo"}, 0);
    Brake = &Motor->New<TTreeEntrySafeCombo>(RW("brake"), "0", "Bremse", TItemList{"aus", "ein"}, 1);
    Encoder = &Axis->New<TActivatingNodeEntry>("Encoder");
    EncAct = &Encoder->New<TTreeEntryBoolComboEvent>(RW("encact"), 0, "vorhanden", TItemList{"false", "true"}, true);
    Encoder->Activator = EncAct;
    EncRes = &Encoder->New<TTreeEntryInteger>(RW("encres"), 0, "", std::vector<double>{1, 100000}, "Aufloesung",
                                              "1000");
    EncSig = &Encoder->New<TTreeEntryComboTranslationList>(RW("encsig"), 0, "Signal", TItemList{"Rechteck", "Sinus"},
                                                           TItemList{"ttl", "sin"}, 0);
    Regler = &Axis->New<TActivatingNodeComboEntry>("Regler", 0b101u);
    Mode = &Regler->New<TTreeEntryComboEvent>(RW("ctrmode"), 0, 0, "Modus", TItemList{"Lage", "aus", "Drehzahl"}, 0);
    Regler->Activator = Mode;
    Kp = &Regler->New<TTreeEntryFloat>(RW("kp"), 0, "", std::vector<double>{0, 1000}, "Verstaerkung", "", 3);
    Freq = &Regler->New<TTreeEntryIntCombo>(RW("ctrfreq"), 0, "Frequenz", TItemList{"500", "1000", "2000"}, 1);
  }

  FakeParamChannel Channel;
  TNodeEntry Root{"CONTROL"};
  TTreeEntryString* Kommentar;
  TTestAxis* Axis;
  TNodeEntry* Motor;
  TTreeEntryFloat* Pitch;
  TTreeEntryInteger* Pole;
  TTreeEntryBoolCombo* Dir;
  TTreeEntryReadOnlyCombo* Type;
  TTreeEntrySafeCombo* Brake;
  TActivatingNodeEntry* Encoder;
  TTreeEntryBoolComboEvent* EncAct;
  TTreeEntryInteger* EncRes;
  TTreeEntryComboTranslationList* EncSig;
  TActivatingNodeComboEntry* Regler;
  TTreeEntryComboEvent* Mode;
  TTreeEntryFloat* Kp;
  TTreeEntryIntCombo* Freq;
};

inline TTreeEntry* FindPath(TTreeEntry& entry, const std::string& path) {
  if (entry.GetPath() == path) return &entry;
  for (const auto& child : entry)
    if (TTreeEntry* hit = FindPath(*child, path)) return hit;
  return nullptr;
}

inline TTreeEntry& At(TTreeEntry& root, const std::string& path) {
  TTreeEntry* e = FindPath(root, path);
  if (!e) throw std::runtime_error("no entry " + path);
  return *e;
}

inline std::array<TAxisSetup, 4> Codes(int a, int b, int c, int d) {
  return {TAxisSetup{true, a}, TAxisSetup{true, b}, TAxisSetup{true, c}, TAxisSetup{true, d}};
}

// A new tree holds zeros that some ranges exclude.
inline void ClampIntoRange(TTreeEntry& entry) {
  if (auto* f = dynamic_cast<TTreeEntryFloat*>(&entry)) f->Value = std::clamp(f->Value, f->Min, f->Max);
  if (auto* i = dynamic_cast<TTreeEntryInteger*>(&entry))
    i->Value = std::clamp<int32_t>(i->Value, static_cast<int32_t>(std::ceil(i->Min)), static_cast<int32_t>(i->Max));
  for (const auto& child : entry) ClampIntoRange(*child);
}

}  // namespace ortax::test
