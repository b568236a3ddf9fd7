// How the nodes of the controller tree talk to the controller beyond the
// generic rule (a "?"/"!" line per leaf with a keyword): packed commands,
// values the controller keeps in another form, the order some commands
// need, the axis and root commands, the special keys of keyword lists and
// the axis construction of path lists.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "config_tree/ControlTree.h"
#include "config_tree/StringEntry.h"
#include "config_tree/ValueEntry.h"
#include "models/CorrectionFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Null when no child has the name or the child is not a leaf, so each caller tests the pointer
// before use.
TTreeEntryBlatt* Leaf(const TTreeEntry& node, const std::string& name) {
  return dynamic_cast<TTreeEntryBlatt*>(FindChild(node, name));
}
// Like Leaf, but only for combos; used where the index (ItemIndex) is read or set directly.
TTreeEntryCombo* Combo(const TTreeEntry& node, const std::string& name) {
  return dynamic_cast<TTreeEntryCombo*>(FindChild(node, name));
}
// Like Leaf, but only for float entries; the external-load code needs their numeric Value.
TTreeEntryFloat* Float(const TTreeEntry& node, const std::string& name) {
  return dynamic_cast<TTreeEntryFloat*>(FindChild(node, name));
}

// A line of a node is sent when all is written or its entry is modified.
bool Due(const TTreeEntryBlatt* leaf, bool onlyModified) { return leaf && (!onlyModified || leaf->Modified); }
// True when at least one of the listed leaves is due; null pointers in the list never count as
// due.
bool AnyDue(std::initializer_list<const TTreeEntryBlatt*> leaves, bool onlyModified) {
  return std::any_of(leaves.begin(), leaves.end(), [&](const TTreeEntryBlatt* l) { return Due(l, onlyModified); });
}

// Queries through `from` (an axis on the way adds its letter).
int32_t QueryText(TTreeEntry& from, const std::string& keyword, std::string& reply) {
  // The keyword gets a "?" prefix, so "swact" goes out as "?swact".
  const int32_t code = from.SendQuery("?" + keyword, reply);
  // The reply is trimmed even when the query failed, so callers only look at it after a kTreeOk
  // code.
  reply = std::string(TrimBlanks(reply));
  return code;
}

// An empty reply gives no value: the entries stay as they are.
int32_t QueryInt(TTreeEntry& from, const std::string& keyword, std::optional<int>& value) {
  // Cleared first, so a failed or empty query never leaves an old value behind for the caller to
  // take.
  value.reset();
  std::string reply;
  if (const int32_t code = QueryText(from, keyword, reply); code != kTreeOk) return code;
  int32_t v = 0;
  // An empty reply is a success with no value, not a bad reply; the caller's `if (value)` then
  // skips the entry.
  if (reply.empty()) return kTreeOk;
  // Text that is not a 32-bit integer, such as "1.5", counts as kTreeBadReply.
  if (!TryParseInt32(reply, v)) return kTreeBadReply;
  value = v;
  return kTreeOk;
}

// Fills all four slots through ParseIntVector; a reply with no number at all is refused.
int32_t QueryVector(TTreeEntry& from, const std::string& keyword, std::array<int, 4>& values) {
  std::string reply;
  if (const int32_t code = QueryText(from, keyword, reply); code != kTreeOk) return code;
  return ParseIntVector(reply, values) ? kTreeOk : kTreeBadReply;
}

// Two numbers in text form, each as the controller wrote it; a "-.-" or a
// missing item leaves its text empty.
int32_t QueryPair(TTreeEntry& from, const std::string& keyword, std::array<std::string, 2>& texts) {
  std::string reply;
  if (const int32_t code = QueryText(from, keyword, reply); code != kTreeOk) return code;
  // Only the first two words count; for example "12.5 -.- 3" gives "12.5" and "" and drops the
  // third word.
  const std::vector<std::string_view> words = SplitWords(reply);
  for (size_t i = 0; i < 2; ++i) {
    double v = 0;
    // The original word is kept, not the parsed double, so the entry sees the controller's own
    // digits.
    texts[i] = i < words.size() && TryParseDouble(words[i], v) ? std::string(words[i]) : std::string();
  }
  return kTreeOk;
}

// Hands a reply to an entry: an empty text leaves it, a refused one ends
// the read with the entry.
TEntryResult Take(TTreeEntry* entry, const std::string& text, bool raw = false) {
  // A null entry or an empty text is a success, so a missing leaf or a blank reply never stops a
  // read.
  if (!entry || text.empty()) return {};
  // With raw set the text goes in as the file form, otherwise as the shown form; the callers here
  // use the shown form.
  const TValueError error = raw ? entry->SetValueRaw(text) : entry->SetValueText(text);
  return error == TValueError::None ? TEntryResult{} : TEntryResult{kTreeBadReply, entry};
}

// One leaf by its own keyword; a failure names it.
TEntryResult ReadLeaf(TTreeEntry* leaf) {
  // A missing leaf reads as success, so absent optional leaves do not end a node's read.
  if (!leaf) return {};
  // The leaf uses its own keyword; a non-kTreeOk code comes back paired with the leaf, for the
  // report.
  const int32_t code = leaf->ReadFromController();
  return code == kTreeOk ? TEntryResult{} : TEntryResult{code, leaf};
}

// Thin wrapper so every packed command in this file goes through the node's SendWrite.
int32_t SendLine(TTreeEntry& from, const std::string& command, const std::string& value) {
  return from.SendWrite(command, value);
}

// The text a float goes out with (its shown unit), or false.
bool TextOf(const TTreeEntry* entry, std::string& text) {
  // Null gives false, which the callers turn into kTreeBadValue.
  if (!entry) return false;
  // A runtime_error from the conversion becomes false instead of leaving the exchange.
  try {
    const auto* leaf = dynamic_cast<const TTreeEntryBlatt*>(entry);
    // Leaves give WriteValue (the value in the unit the controller gets); other entries fall back
    // to their shown text.
    text = leaf ? leaf->WriteValue() : entry->GetValueText();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Sends `command` + value of `entry` when it is due; a failure names it.
TEntryResult SendDue(TTreeEntry& from, const std::string& command, TTreeEntryBlatt* entry, const std::string& value,
                     bool onlyModified) {
  // A null entry or one not due sends nothing and succeeds.
  if (!Due(entry, onlyModified)) return {};
  const int32_t code = SendLine(from, command, value);
  return code == kTreeOk ? TEntryResult{} : TEntryResult{code, entry};
}

// False when the entry has no axis above it, so code outside an axis is treated as rotary.
bool OnLinearAxis(const TTreeEntry& entry) {
  const TControlAxis* axis = AxisOf(entry);
  return axis && axis->Linear;
}

// Walks up the parent chain from the entry itself and returns the first tree root found, or null.
const TControlTree* RootOf(const TTreeEntry& entry) {
  for (const TTreeEntry* e = &entry; e; e = e->Parent())
    if (const auto* root = dynamic_cast<const TControlTree*>(e)) return root;
  return nullptr;
}

// No root above the entry means no axes, so the axis-only trigger lines are left out.
bool RootHasAxes(const TTreeEntry& entry) {
  const TControlTree* root = RootOf(entry);
  return root && root->HasAxes();
}

// A key of a keyword list taken (so it is not reported as unknown); its
// value, or empty when the list lacks it.
std::string TakeKey(TLoadContext& context, const std::string& key, bool& present) {
  // Take marks the key as used and gives its line index, negative when the list has no such key.
  const int line = context.Take(key);
  // Set on every call, so callers may reuse one flag across keys.
  present = line >= 0;
  return present ? context.List[line].Value : std::string();
}

// Loads a value of a keyword list into an entry, reporting a refused value.
void LoadKey(TLoadContext& context, const std::string& key, TTreeEntry* entry) {
  // The key is taken before the entry test, so a key without an entry is still not reported as
  // unknown.
  bool present = false;
  const std::string value = TakeKey(context, key, present);
  // A missing key changes nothing and adds no issue.
  if (!entry || !present) return;
  // Tested in raw form first, so a refused value leaves the entry untouched and only yields an
  // issue.
  const TValueError error = entry->TestValue(value, true);
  if (error != TValueError::None) {
    context.Issue(context.List.IndexOf(key), key,
                  std::string(ValueErrorText(error)) + ": \"" + value + "\"; the value is kept");
    return;
  }
  // Only values that passed the test are loaded and counted in Report.Loaded.
  entry->LoadRaw(value);
  ++context.Report.Loaded;
}

// ---- calibration: the four limit-switch combos go out packed ----

struct TCalibExchange : TNodeExchange {
  // The generic per-leaf read runs first; the packed queries below then overwrite the four combos.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    TNodeEntry& node = n.Node();
    // The first pass reads the on/off states, the second the polarities.
    for (const char* kw : {"swact", "swpol"}) {
      std::array<int, 4> v{};
      // The third letter tells the keywords apart: 'a' in "swact", 'p' in "swpol".
      const bool act = kw[2] == 'a';
      TTreeEntryCombo* min = Combo(node, act ? "LimitSwitchMin0" : "LimitSwitchMinPol");
      TTreeEntryCombo* max = Combo(node, act ? "LimitSwitchMax0" : "LimitSwitchMaxPol");
      // A failed query names the min combo; missing combos still let the query run.
      if (const int32_t code = QueryVector(node, kw, v); code != kTreeOk) return {code, min};
      // Of the four numbers only slots 0 and 2 are used: for example a reply "1 0 0 0" sets the
      // min combo to 1 and the max combo to 0.
      if (!(r = Take(min, std::to_string(v[0]))).Ok()) return r;
      if (!(r = Take(max, std::to_string(v[2]))).Ok()) return r;
      // Values that came from the controller are not operator changes, so the modified flags are
      // cleared.
      if (min) min->Modified = false;
      if (max) max->Modified = false;
    }
    return {};
  }

  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TNodeEntry& node = n.Node();
    TTreeEntryCombo* min0 = Combo(node, "LimitSwitchMin0");
    TTreeEntryCombo* minPol = Combo(node, "LimitSwitchMinPol");
    TTreeEntryCombo* max0 = Combo(node, "LimitSwitchMax0");
    TTreeEntryCombo* maxPol = Combo(node, "LimitSwitchMaxPol");
    // All four combos must exist; then any one that is due sends the whole packed line.
    if (min0 && minPol && max0 && maxPol && AnyDue({min0, minPol, max0, maxPol}, onlyModified)) {
      // The config pass sends the polarities, the other pass the on/off states; the middle number
      // is always 0, for example "1 0 0".
      const std::string value = configPass
                                    ? std::to_string(minPol->ItemIndex) + " 0 " + std::to_string(maxPol->ItemIndex)
                                    : std::to_string(min0->ItemIndex) + " 0 " + std::to_string(max0->ItemIndex);
      const int32_t code = SendLine(node, configPass ? "!swpol" : "!swact", value);
      if (code != kTreeOk) return {code, configPass ? minPol : min0};
      // A polarity change raises maxLevel to 2; the on/off line leaves it as it is.
      if (configPass) maxLevel = 2;
    }
    // The generic write follows the packed line, whether or not that line was sent.
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }

  // List keys of the four combos, used by Save, Load, SaveUp and LoadUp alike.
  static constexpr std::array<std::pair<const char*, const char*>, 4> kKeys{{{"swact_min0", "LimitSwitchMin0"},
                                                                             {"swact_max0", "LimitSwitchMax0"},
                                                                             {"swact_minpol", "LimitSwitchMinPol"},
                                                                             {"swact_maxpol", "LimitSwitchMaxPol"}}};

  // The generic pass writes first; the four combos are then stored under their own keys in raw
  // form.
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    const int skipped = n.GenericSaveParamList(list);
    for (const auto& [key, name] : kKeys)
      if (TTreeEntry* e = FindChild(n.Node(), name)) list.SetValue(key, e->GetValueRaw());
    // The four keys written here come off the count returned by the generic pass.
    return skipped - 4;
  }

  // The generic load runs before the calibration keys.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    const int skipped = n.GenericLoadParamList(context);
    TNodeEntry& node = n.Node();
    // New lists: one key per combo, loaded through LoadKey.
    for (const auto& [key, name] : kKeys) LoadKey(context, key, FindChild(node, name));
    // Older lists: one value per switch, 0 off, 1 on, 2 on and low-active.
    for (const char* side : {"min", "max"}) {
      bool present = false;
      // The older key is taken, so it is not reported as unknown.
      const std::string value = TakeKey(context, std::string("swact_") + side, present);
      if (!present) continue;
      // The second letter tells "min" ('i') from "max" ('a').
      const bool isMin = side[1] == 'i';
      TTreeEntryCombo* on = Combo(node, isMin ? "LimitSwitchMin0" : "LimitSwitchMax0");
      TTreeEntryCombo* pol = Combo(node, isMin ? "LimitSwitchMinPol" : "LimitSwitchMaxPol");
      const std::string trimmed(TrimBlanks(value));
      // Any value but "0" switches the limit switch on: "1" and "2" both give index 1.
      if (on) on->SetItemIndex(trimmed != "0" ? 1 : 0);
      // Only "2" sets low-active; so "0" gives off/0, "1" on/0, "2" on/1.
      if (pol) pol->SetItemIndex(trimmed == "2" ? 1 : 0);
      ++context.Report.Loaded;
    }
    return skipped - 4;
  }

  // Returns 0 once one of the four combos has stored itself under its key, and 1 when the asker is
  // none of them.
  int SaveUp(TControlNodeHooks&, const TTreeEntry& asker, TParamList& list) const override {
    for (const auto& [key, name] : kKeys)
      if (asker.GetName() == name) {
        list.SetValue(key, asker.GetValueRaw());
        return 0;
      }
    return 1;
  }

  // Same lookup as SaveUp: 1 for a foreign asker, 0 for success, kTreeBadValue for a refused
  // value.
  int LoadUp(TControlNodeHooks&, TTreeEntry& asker, const TParamList& list) const override {
    for (const auto& [key, name] : kKeys)
      if (asker.GetName() == name) {
        const std::string value = list.Value(key);
        // An absent or empty key leaves the entry as it is and still counts as success.
        if (value.empty()) return 0;
        // The outcome of LoadRaw decides the result, so a refused value becomes kTreeBadValue.
        return asker.LoadRaw(value) == TValueError::None ? 0 : kTreeBadValue;
      }
    return 1;
  }
};

// ---- encoder: kind and interface as one code ----

// The controller's code of an encoder kind index (0 = no encoder).
int EncoderCode(int index, bool linearAxis) { return (linearAxis ? (index | 4) : index) + 1; }

// The kind index of a controller code above 0.
int EncoderIndex(int code, bool linearAxis) {
  // Code 0 and below are handled by the caller; code 6 on a linear axis gives 5 and then 5 & ~4 =
  // 1, the inverse of EncoderCode(1, true) = (1|4)+1 = 6.
  const int index = code - 1;
  // On a linear axis bit 4 is cleared, so codes 2 and 6 both map to index 1; rotary codes only
  // lose the offset of 1.
  return linearAxis ? (index & ~4) : index;
}

struct TEncoderExchange : TNodeExchange {
  static TTreeEntryCombo* Kind(TNodeEntry& node) { return Combo(node, "EncoderKind"); }

  // Takes a controller code (0 or below: no encoder).
  static void TakeCode(TNodeEntry& node, int code) {
    // Null when the child is missing or not a bool combo; then only the kind is set.
    auto* present = dynamic_cast<TTreeEntryBoolComboBase*>(FindChild(node, "vorhanden"));
    // For codes below 1 only the presence combo is switched off; the kind combo keeps its index.
    if (code < 1) {
      if (present) present->SetValue(false);
      return;
    }
    if (present) present->SetValue(true);
    // The kind index depends on the axis: code 6 gives 1 on a linear axis and 5 on a rotary one.
    if (TTreeEntryCombo* kind = Kind(node)) kind->SetItemIndex(EncoderIndex(code, OnLinearAxis(node)));
  }

  // Reads the child nodes first, then the encoder lines one by one in a fixed order, instead of
  // the generic per-leaf read.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TNodeEntry& node = n.Node();
    // Child nodes come first; their failure stops the read before any encoder line is queried.
    TEntryResult r = node.ReadChildNodes();
    if (!r.Ok()) return r;
    // Cleared so that only what the queries below set is fresh; TakeCode and Take may mark
    // entries.
    node.ClearModified(false);
    std::optional<int> code;
    // A failed enctype query is reported against the kind combo.
    if (const int32_t c = QueryInt(node, "enctype", code); c != kTreeOk) return {c, Kind(node)};
    if (code) TakeCode(node, *code);
    // The interface is only queried when an encoder is present (code 1 or above).
    if (code && *code >= 1) {
      std::optional<int> iface;
      TTreeEntryBlatt* ifaceEntry = Leaf(node, "EncoderInterface");
      if (const int32_t c = QueryInt(node, "enctoaxis", iface); c != kTreeOk) return {c, ifaceEntry};
      // Interface 0 and below is not taken, so the combo keeps its index.
      if (iface && *iface > 0 && !(r = Take(ifaceEntry, std::to_string(*iface))).Ok()) return r;
    }
    for (const char* name : {"Richtungsumkehr", "Referenzmarke", "Referenzmarkenpolaritaet"})
      if (!(r = ReadLeaf(Leaf(node, name))).Ok()) return r;
    // Falls back to 0 when the kind combo is absent.
    const int kindIndex = ComboIndex(Kind(node), 0);
    // Kind indexes 4 to 7 use the pole pitch also on a rotary axis.
    const bool periodKind = kindIndex >= 4 && kindIndex <= 7;
    // One of the two leaves is read: pole pairs only on a rotary axis with a kind index outside 4
    // to 7, else the pole pitch.
    if (!(r = ReadLeaf(Leaf(node, !OnLinearAxis(node) && !periodKind ? "Polpaarzahl" : "Polteilung"))).Ok()) return r;
    // Cleared once more, because the reads and the TakeCode calls above go through setters that
    // may mark entries.
    node.ClearModified(false);
    // Only the encoder node class re-applies its activator and kind after a read.
    if (auto* enc = dynamic_cast<TControlEncoderNode*>(&node)) {
      enc->ReapplyActivator();
      enc->ApplyKind();
    }
    return {};
  }

  // The config pass sends the encoder setup, the other pass only the reference-mark lines; the
  // child nodes follow in both.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TNodeEntry& node = n.Node();
    auto* present = dynamic_cast<TTreeEntryBoolComboBase*>(FindChild(node, "vorhanden"));
    TTreeEntryCombo* kind = Kind(node);
    TTreeEntryCombo* iface = Combo(node, "EncoderInterface");
    // An absent presence combo counts as no encoder, and nothing is sent here.
    if (present && present->Value()) {
      // The same code as Save writes; for example kind index 2 gives 3 on a rotary axis and 7 on a
      // linear one.
      const int code = EncoderCode(ComboIndex(kind, 0), OnLinearAxis(node));
      // Raises maxLevel to 2 only when the entry is due, so untouched lines do not force the
      // higher level.
      const auto send = [&](const std::string& command, TTreeEntryBlatt* entry, const std::string& value) {
        if (!Due(entry, onlyModified)) return TEntryResult{};
        maxLevel = 2;
        return SendDue(node, command, entry, value, onlyModified);
      };
      TEntryResult r;
      if (configPass) {
        std::string text;
        // Codes 5 to 8 are the pole-pitch kinds: rotary kind indexes 4 to 7, or any of 0 to 3 on a
        // linear axis; all others send pole pairs.
        if (code < 5 || code > 8) {
          TTreeEntryBlatt* poles = Leaf(node, "Polpaarzahl");
          if (poles && !(r = send("!encpolepairs", poles, poles->GetValueRaw())).Ok()) return r;
        } else if (TTreeEntryBlatt* period = Leaf(node, "Polteilung")) {
          // The pitch goes out in its written unit; a failed conversion ends the write with
          // kTreeBadValue.
          if (!TextOf(period, text)) return {kTreeBadValue, period};
          if (!(r = send("!encperiod", period, text)).Ok()) return r;
        }
        TTreeEntryBlatt* dir = Leaf(node, "Richtungsumkehr");
        if (dir && !(r = send("!encdir", dir, dir->GetValueRaw())).Ok()) return r;
        // The type line also goes out when only the presence changed, since switching it on needs
        // a type.
        if (Due(kind, onlyModified) || Due(present, onlyModified)) {
          maxLevel = 2;
          if (const int32_t c = SendLine(node, "!enctype", std::to_string(code)); c != kTreeOk) return {c, kind};
        }
        // The interface goes out as its index, after the type line.
        if (iface && !(r = send("!enctoaxis", iface, std::to_string(iface->ItemIndex))).Ok()) return r;
      } else {
        // Non-config pass: only the two reference-mark leaves, each when due.
        for (const auto& [command, name] : {std::pair{"!encref", "Referenzmarke"},
                                            std::pair{"!encrefpol", "Referenzmarkenpolaritaet"}}) {
          TTreeEntryBlatt* leaf = Leaf(node, name);
          if (leaf && !(r = SendDue(node, command, leaf, leaf->GetValueRaw(), onlyModified)).Ok()) return r;
        }
      }
    } else if (configPass && present && Due(present, onlyModified)) {
      // Switching the encoder off is sent as type 0 and interface 0, both reported against the
      // presence combo.
      maxLevel = 2;
      if (const int32_t c = SendLine(node, "!enctype", "0"); c != kTreeOk) return {c, present};
      if (const int32_t c = SendLine(node, "!enctoaxis", "0"); c != kTreeOk) return {c, present};
    }
    // Marks are cleared after a normal pass only when the lines really reach the controller.
    if (!configPass && node.LinesReachController()) node.ClearModified(false);
    // Child nodes follow in both passes and in every branch above.
    return node.WriteChildNodes(configPass, maxLevel, onlyModified);
  }

  // Type and interface are packed into two keys, with "0" for both when no encoder is present.
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    TNodeEntry& node = n.Node();
    const int skipped = n.GenericSaveParamList(list);
    auto* present = dynamic_cast<TTreeEntryBoolComboBase*>(FindChild(node, "vorhanden"));
    const bool on = present && present->Value();
    // Same code as Write, so a list saved and loaded on the same axis kind gives back the same
    // kind index.
    list.SetValue("enctype", on ? std::to_string(EncoderCode(ComboIndex(Kind(node), 0), OnLinearAxis(node))) : "0");
    list.SetValue("enctoaxis", on ? std::to_string(ComboIndex(FindChild(node, "EncoderInterface"), 0)) : "0");
    // The two keys added here come off the generic count.
    return skipped - 2;
  }

  // Only the type key gets special treatment; the interface goes through the generic load.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    TNodeEntry& node = n.Node();
    const int skipped = n.GenericLoadParamList(context);
    bool present = false;
    // The key is taken even when its value is unusable.
    const std::string value = TakeKey(context, "enctype", present);
    int32_t code = 0;
    if (present) {
      // A number goes through TakeCode, so 0 or below switches the encoder off.
      if (TryParseInt32(value, code)) {
        TakeCode(node, code);
        ++context.Report.Loaded;
      } else {
        // An unreadable code leaves the entries as they are and yields an issue at the key's line.
        context.Issue(context.List.IndexOf("enctype"), "enctype",
                      std::string(ValueErrorText(TValueError::NotANumber)) + ": \"" + value + "\"; the value is kept");
      }
    }
    // Re-applied after every load, also when the list had no enctype key.
    if (auto* enc = dynamic_cast<TControlEncoderNode*>(&node)) enc->ApplyKind();
    return skipped - 2;
  }
};

// ---- commutation encoder ----

struct TKommEncoderExchange : TNodeExchange {
  // Indexes 0 to 3 map to codes 1 to 4; index 4 and above skip codes 5 to 8, so index 4 gives 9.
  static int Code(int index) { return index <= 3 ? index + 1 : index + 5; }
  // Inverse of Code: 9 gives 8 and then 4, 3 gives 2.
  static int Index(int code) {
    const int index = code - 1;
    return index > 3 ? index - 4 : index;
  }

  // The generic read comes first; the packed type then overwrites the kind combo.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    TTreeEntryCombo* kind = Combo(n.Node(), "EncoderKind");
    std::optional<int> code;
    // A failed query is reported against the kind combo.
    if (const int32_t c = QueryInt(n.Node(), "komm_enctype", code); c != kTreeOk) return {c, kind};
    // Code 0, an empty reply or a missing combo leave the kind as it is.
    if (code && *code > 0 && kind) {
      kind->SetItemIndex(Index(*code));
      // A value from the controller is not an operator change.
      kind->Modified = false;
    }
    return {};
  }

  // The type goes out only in the config pass, before the generic write.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TTreeEntryCombo* kind = Combo(n.Node(), "EncoderKind");
    // Due also needs the combo itself; a missing combo sends nothing.
    if (configPass && Due(kind, onlyModified)) {
      // A new encoder is a configuration change: it is validated as one.
      maxLevel = 2;
      const TEntryResult r =
          SendDue(n.Node(), "!komm_enctype", kind, std::to_string(Code(kind->ItemIndex)), onlyModified);
      if (!r.Ok()) return r;
    }
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }

  // The kind is always stored as its controller code, 1 when the combo is missing (index fallback
  // 0).
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    const int skipped = n.GenericSaveParamList(list);
    list.SetValue("komm_enctype", std::to_string(Code(ComboIndex(FindChild(n.Node(), "EncoderKind"), 0))));
    // The count of the generic pass is reduced by 4 here, not only by the one key written.
    return skipped - 4;
  }

  // Mirrors Save: the generic load, then the packed code.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    const int skipped = n.GenericLoadParamList(context);
    bool present = false;
    const std::string value = TakeKey(context, "komm_enctype", present);
    int32_t code = 0;
    // Codes above 0 set the kind through Index; the count rises even when the combo is missing.
    if (present && TryParseInt32(value, code) && code > 0) {
      if (TTreeEntryCombo* kind = Combo(n.Node(), "EncoderKind")) kind->SetItemIndex(Index(code));
      ++context.Report.Loaded;
    } else if (present) {
      // A present key with no usable code (unparsable, 0 or below) only yields an issue.
      context.Issue(context.List.IndexOf("komm_enctype"), "komm_enctype", "no encoder code: \"" + value + "\"");
    }
    return skipped - 4;
  }
};

// ---- second encoder: the two emphasis positions go out together ----

struct TEncoderTwoExchange : TNodeExchange {
  // The generic read, then the pair query for the two positions.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    TTreeEntryBlatt* pos1 = Leaf(n.Node(), "Emphasis pos enc 1");
    TTreeEntryBlatt* pos2 = Leaf(n.Node(), "Emphasis pos enc 2");
    std::array<std::string, 2> texts;
    // A failed query is reported against the first position.
    if (const int32_t c = QueryPair(n.Node(), "enctwoemphasispos", texts); c != kTreeOk) return {c, pos1};
    // A refused first text stops before the second is taken; empty texts leave their entry.
    if (!(r = Take(pos1, texts[0])).Ok() || !(r = Take(pos2, texts[1])).Ok()) return r;
    // Both positions came from the controller, so neither is marked modified.
    for (TTreeEntryBlatt* p : {pos1, pos2})
      if (p) p->Modified = false;
    return {};
  }

  // The pair goes out only on the non-config pass and only when both leaves are enabled.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TTreeEntryBlatt* pos1 = Leaf(n.Node(), "Emphasis pos enc 1");
    TTreeEntryBlatt* pos2 = Leaf(n.Node(), "Emphasis pos enc 2");
    // Either position being due sends both, separated by a blank.
    if (!configPass && pos1 && pos2 && pos1->Enabled && pos2->Enabled && AnyDue({pos1, pos2}, onlyModified)) {
      // Raw forms are sent, for example "10 20".
      const int32_t c = SendLine(n.Node(), "!enctwoemphasispos", pos1->GetValueRaw() + " " + pos2->GetValueRaw());
      if (c != kTreeOk) return {c, pos1};
    }
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }

  // Both positions are saved under one key, only when both exist.
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    const int skipped = n.GenericSaveParamList(list);
    TTreeEntry* pos1 = FindChild(n.Node(), "Emphasis pos enc 1");
    TTreeEntry* pos2 = FindChild(n.Node(), "Emphasis pos enc 2");
    // One key holds both, so a missing leaf means no key at all.
    if (pos1 && pos2) list.SetValue("enctwoemphasispos", pos1->GetValueRaw() + " " + pos2->GetValueRaw());
    return skipped - 2;
  }

  // The key's words are split and each goes to its own leaf.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    const int skipped = n.GenericLoadParamList(context);
    bool present = false;
    const std::string value = TakeKey(context, "enctwoemphasispos", present);
    // An absent key gives no words, so the loop below does nothing.
    const std::vector<std::string_view> words = SplitWords(value);
    if (present) {
      const char* names[] = {"Emphasis pos enc 1", "Emphasis pos enc 2"};
      // A one-word value only loads the first position; extra words are ignored.
      for (size_t i = 0; i < 2 && i < words.size(); ++i) {
        TTreeEntry* pos = FindChild(n.Node(), names[i]);
        // Each word is tested in raw form first and counted only when loaded.
        if (pos && pos->TestValue(words[i], true) == TValueError::None) {
          pos->LoadRaw(words[i]);
          ++context.Report.Loaded;
        } else if (pos) {
          // A refused word yields an issue naming the position; a missing leaf is skipped
          // silently.
          context.Issue(context.List.IndexOf("enctwoemphasispos"), "enctwoemphasispos",
                        "no value for " + std::string(names[i]) + ": \"" + std::string(words[i]) + "\"");
        }
      }
    }
    return skipped - 2;
  }
};

// ---- software limits: the activator goes out first, then the nodes ----

struct TSoftlimExchange : TNodeExchange {
  // After the generic read the activator is read again with its own query.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    TTreeEntryBlatt* active = Leaf(n.Node(), "Active");
    std::optional<int> value;
    // A failed query is reported against the activator.
    if (const int32_t c = QueryInt(n.Node(), "limctr", value); c != kTreeOk) return {c, active};
    // An empty reply leaves the activator; a refused number ends the read with it.
    if (value && !(r = Take(active, std::to_string(*value))).Ok()) return r;
    // Cleared even when no value was taken.
    if (active) active->Modified = false;
    return {};
  }

  // The activator goes out first, then the child nodes; the generic write is not called here.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TNodeEntry& node = n.Node();
    // Only the non-config pass sends the activator.
    if (!configPass) {
      auto* active = Combo(node, "Active");
      if (active) {
        // The activator's index is sent as the value.
        const TEntryResult r = SendDue(node, "!limctr", active, std::to_string(active->ItemIndex), onlyModified);
        if (!r.Ok()) return r;
      }
    }
    // Child nodes follow in both passes.
    return node.WriteChildNodes(configPass, maxLevel, onlyModified);
  }
};

// ---- automatic range: both limits in one line, in the axis's unit ----

struct TAutoRangeExchange : TNodeExchange {
  // Both limits arrive in one reply, first the minimum, then the maximum.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    TTreeEntryBlatt* min = Leaf(n.Node(), "MinRange");
    TTreeEntryBlatt* max = Leaf(n.Node(), "maxrange");
    std::array<std::string, 2> texts;
    // A failed query is reported against the minimum.
    if (const int32_t c = QueryPair(n.Node(), "lim", texts); c != kTreeOk) return {c, min};
    // Texts go in as shown values, so the entries convert them; an empty one is skipped.
    if (!(r = Take(min, texts[0])).Ok() || !(r = Take(max, texts[1])).Ok()) return r;
    for (TTreeEntryBlatt* l : {min, max})
      if (l) l->Modified = false;
    // The activator is re-applied on activating nodes, after the new limits are in.
    if (auto* node = dynamic_cast<TActivatingNodeEntry*>(&n.Node())) node->ReapplyActivator();
    return {};
  }

  // Both limits go out in one line on the non-config pass, before the generic write.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TTreeEntryBlatt* min = Leaf(n.Node(), "MinRange");
    TTreeEntryBlatt* max = Leaf(n.Node(), "maxrange");
    // Either limit being due sends both.
    if (!configPass && min && max && AnyDue({min, max}, onlyModified)) {
      std::string a, b;
      // Each limit goes out in its written unit; a failed conversion names that limit.
      if (!TextOf(min, a)) return {kTreeBadValue, min};
      if (!TextOf(max, b)) return {kTreeBadValue, max};
      // A send failure is reported against the minimum.
      if (const int32_t c = SendLine(n.Node(), "!lim", a + " " + b); c != kTreeOk) return {c, min};
    }
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }

  // The two limits are stored under their own keys in raw form.
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    const int skipped = n.GenericSaveParamList(list);
    for (const auto& [key, name] : {std::pair{"lim_min", "MinRange"}, std::pair{"lim_max", "maxrange"}})
      if (TTreeEntry* e = FindChild(n.Node(), name)) list.SetValue(key, e->GetValueRaw());
    return skipped - 2;
  }

  // Each limit loads from its own key; missing keys change nothing.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    const int skipped = n.GenericLoadParamList(context);
    // A refused value is kept out and only reported.
    LoadKey(context, "lim_min", FindChild(n.Node(), "MinRange"));
    LoadKey(context, "lim_max", FindChild(n.Node(), "maxrange"));
    return skipped - 2;
  }
};

// ---- external load: kilograms as grams on the line ----

struct TExtLoadExchange : TNodeExchange {
  // Controller keyword and child name of each load limit; the keyword is also the list key.
  static constexpr std::array<std::pair<const char*, const char*>, 2> kKeys{
      {{"minextload", "minload"}, {"maxextload", "maxload"}}};

  // The generic read, then one query per limit in grams.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    for (const auto& [kw, name] : kKeys) {
      TTreeEntryFloat* load = Float(n.Node(), name);
      std::optional<int> grams;
      // A failed query is reported against that limit.
      if (const int32_t c = QueryInt(n.Node(), kw, grams); c != kTreeOk) return {c, load};
      // A missing float or an empty reply skips that limit.
      if (!load || !grams) continue;
      // Tested before setting: a reply 2500 becomes 2.5 kilograms, which must pass the entry's own
      // test.
      const TValueError error = load->TestValue(FormatGeneral(*grams / 1000.0), true);
      if (error != TValueError::None) return {kTreeBadReply, load};
      // Set through SetValue, then unmarked, since the value came from the controller.
      load->SetValue(*grams / 1000.0);
      load->Modified = false;
    }
    return {};
  }

  // The loads go out on the non-config pass before the generic write.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    if (!configPass) {
      for (const auto& [kw, name] : kKeys) {
        TTreeEntryFloat* load = Float(n.Node(), name);
        if (!load) continue;
        // The kilograms are rounded to whole grams: 2.5 goes out as "!minextload 2500".
        const TEntryResult r =
            SendDue(n.Node(), std::string("!") + kw, load, std::to_string(RoundToInt32(load->Value * 1000.0)),
                    onlyModified);
        if (!r.Ok()) return r;
      }
    }
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }

  // Each load is stored in raw form under its keyword.
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    const int skipped = n.GenericSaveParamList(list);
    for (const auto& [kw, name] : kKeys)
      if (TTreeEntry* e = FindChild(n.Node(), name)) list.SetValue(kw, e->GetValueRaw());
    return skipped - 2;
  }

  // Each load comes from its keyword's key through LoadKey.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    const int skipped = n.GenericLoadParamList(context);
    for (const auto& [kw, name] : kKeys) LoadKey(context, kw, FindChild(n.Node(), name));
    return skipped - 2;
  }
};

// ---- triggers: keyword-less entries with their own lines ----

struct TTriggerExchange : TNodeExchange {
  // The suffix is appended to every keyword, "" for the first trigger and "_two" for the second.
  explicit TTriggerExchange(std::string suffix) : suffix_(std::move(suffix)) {}

  // For example Kw("trig") is "trig_two" on the second trigger.
  std::string Kw(const char* base) const { return base + suffix_; }

  // Every trigger line is read in a fixed order, with the axis and mode handling in between.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TEntryResult r = n.GenericReadAll();
    if (!r.Ok()) return r;
    TNodeEntry& node = n.Node();
    auto* trigger = dynamic_cast<TControlTriggerNode*>(&node);
    // An integer reply set as the entry's shown text; an empty reply leaves the entry.
    const auto readInt = [&](const char* kw, const char* name) -> TEntryResult {
      TTreeEntry* entry = FindChild(node, name);
      std::optional<int> value;
      if (const int32_t c = QueryInt(node, Kw(kw), value); c != kTreeOk) return {c, entry};
      return value ? Take(entry, std::to_string(*value)) : TEntryResult{};
    };
    // A reply handed over as shown text, for the distance and hysteresis.
    const auto readText = [&](const char* kw, const char* name) -> TEntryResult {
      TTreeEntry* entry = FindChild(node, name);
      std::string reply;
      if (const int32_t c = QueryText(node, Kw(kw), reply); c != kTreeOk) return {c, entry};
      return Take(entry, reply);
    };
    // The activation is read first.
    if (!(r = readInt("trig", "Activate")).Ok()) return r;
    {
      TTreeEntryCombo* axis = Combo(node, "axis");
      std::string reply;
      if (const int32_t c = QueryText(node, Kw("triga"), reply); c != kTreeOk) return {c, axis};
      if (axis && !reply.empty()) {
        // Only the first character counts, compared in lower case.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(reply[0])));
        // "a" gives index 3, "x", "y", "z" give 0, 1, 2, any other letter 0.
        axis->SetItemIndex(letter == 'a' ? 3 : (letter >= 'x' && letter <= 'z' ? letter - 'x' : 0));
      }
      // The axis dimension is applied before the distance and hysteresis, which follow.
      if (trigger) trigger->ApplyAxisDimension();
    }
    // The length, distance and mode follow in that order.
    if (!(r = readInt("trigs", "signalLength")).Ok()) return r;
    if (!(r = readText("trigd", "TrigDistance")).Ok()) return r;
    if (!(r = readInt("trigm", "Trigmode")).Ok()) return r;
    if (trigger) trigger->ApplyTrigmode();
    // The source and hysteresis exist only under a root with axes.
    if (RootHasAxes(node)) {
      if (!(r = readInt("trigsource", "Triggersource")).Ok()) return r;
      if (!(r = readText("trigh", "TriggerHysterese")).Ok()) return r;
    }
    // The whole node is unmarked, since every value came from the controller.
    node.ClearModified(false);
    return {};
  }

  // The config pass only writes the child nodes.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TNodeEntry& node = n.Node();
    // Returns here, so none of the trigger lines go out on the config pass.
    if (configPass) return node.WriteChildNodes(configPass, maxLevel, onlyModified);
    TTreeEntryCombo* activate = Combo(node, "Activate");
    TEntryResult r;
    // When the activation is due, the trigger is first switched off with "0" before its settings
    // change.
    if (activate && !(r = SendDue(node, "!" + Kw("trig"), activate, "0", onlyModified)).Ok()) return r;
    // Sends a leaf in its written unit when it is due; a failed conversion names the leaf.
    const auto text = [&](const char* kw, const char* name) -> TEntryResult {
      auto* entry = Leaf(node, name);
      if (!Due(entry, onlyModified)) return {};
      std::string value;
      // Values that do not convert end the write with kTreeBadValue.
      if (!TextOf(entry, value)) return {kTreeBadValue, entry};
      return SendDue(node, "!" + Kw(kw), entry, value, onlyModified);
    };
    // The axis goes out as its letter (the combo's item text).
    if (TTreeEntryCombo* axis = Combo(node, "axis");
        axis && !(r = SendDue(node, "!" + Kw("triga"), axis, axis->GetValueText(), onlyModified)).Ok())
      return r;
    // Length and distance go out after the axis.
    if (!(r = text("trigs", "signalLength")).Ok() || !(r = text("trigd", "TrigDistance")).Ok()) return r;
    // The mode goes out in raw form.
    if (TTreeEntryBlatt* mode = Leaf(node, "Trigmode");
        mode && !(r = SendDue(node, "!" + Kw("trigm"), mode, mode->GetValueRaw(), onlyModified)).Ok())
      return r;
    // As in Read, the axis-only lines are sent only under a root with axes.
    if (RootHasAxes(node)) {
      // The source goes out as its index.
      if (TTreeEntryCombo* source = Combo(node, "Triggersource");
          source && !(r = SendDue(node, "!" + Kw("trigsource"), source, std::to_string(source->ItemIndex),
                                  onlyModified)).Ok())
        return r;
      if (!(r = text("trigh", "TriggerHysterese")).Ok()) return r;
    }
    // Last, a nonzero activation index is sent again when due, switching the trigger on with its
    // new settings.
    if (activate && activate->ItemIndex != 0 &&
        !(r = SendDue(node, "!" + Kw("trig"), activate, std::to_string(activate->ItemIndex), onlyModified)).Ok())
      return r;
    // Cleared only when the lines really reach the controller.
    if (node.LinesReachController()) node.ClearModified(false);
    return node.WriteChildNodes(configPass, maxLevel, onlyModified);
  }

  // List keys without the suffix, with the child each belongs to; Save and Load add the suffix.
  static constexpr std::array<std::pair<const char*, const char*>, 7> kKeys{{{"trig", "Activate"},
                                                                             {"triga", "axis"},
                                                                             {"trigs", "signalLength"},
                                                                             {"trigsource", "Triggersource"},
                                                                             {"trigd", "TrigDistance"},
                                                                             {"trigm", "Trigmode"},
                                                                             {"trigh", "TriggerHysterese"}}};

  // Each entry is stored in raw form under its suffixed key.
  int Save(TControlNodeHooks& n, TParamList& list) const override {
    const int skipped = n.GenericSaveParamList(list);
    for (const auto& [kw, name] : kKeys)
      if (TTreeEntry* e = FindChild(n.Node(), name)) list.SetValue(Kw(kw), e->GetValueRaw());
    // The generic count is reduced by 10 here, not by the 7 keys written.
    return skipped - 10;
  }

  // The generic load runs first; the trigger keys follow.
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    const int skipped = n.GenericLoadParamList(context);
    // Lists of either trigger fit both.
    const std::string from = context.List.IndexOf("trigsource_two") >= 0 ? "_two" : "";
    auto* trigger = dynamic_cast<TControlTriggerNode*>(&n.Node());
    // Applied with true before the keys are loaded and once more without an argument afterwards.
    if (trigger) trigger->ApplyAxisDimension(true);
    // Keys are looked up with the list's suffix, not this node's, so "trig_two" may load into the
    // first trigger.
    for (const auto& [kw, name] : kKeys) LoadKey(context, kw + from, FindChild(n.Node(), name));
    if (trigger) {
      // Mode and dimension are applied after all keys are in.
      trigger->ApplyTrigmode();
      trigger->ApplyAxisDimension();
    }
    return skipped - 10;
  }

 private:
  // Set once in the constructor.
  std::string suffix_;
};

// ---- snapshot: switched off before its settings change ----

struct TSnapShotExchange : TNodeExchange {
  // Only a write hook; everything else is generic.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    auto* active = dynamic_cast<TTreeEntryBoolComboBase*>(FindChild(n.Node(), "Active"));
    // Switched off with "!sns 0" only when its activator is on and due, before the generic write
    // sends the new values.
    if (!configPass && active && active->Value() && Due(active, onlyModified))
      if (const int32_t c = SendLine(n.Node(), "!sns", "0"); c != kTreeOk) return {c, active};
    return n.GenericWriteAll(configPass, maxLevel, onlyModified);
  }
};

// ---- snapshot sources: those of axes beyond the axis count are off ----

struct TSnapShotSourceExchange : TNodeExchange {
  // Remembers which children are disabled before the child nodes are read.
  TEntryResult Read(TControlNodeHooks& n) const override {
    TNodeEntry& node = n.Node();
    // Pointers into the node's own children, used only within this call.
    std::vector<const TTreeEntry*> off;
    // The list is taken before ReadChildNodes, since reading them may change which children are
    // enabled.
    for (const auto& child : node)
      if (!child->Enabled) off.push_back(child.get());
    // Child nodes first, then the marks are cleared.
    TEntryResult r = node.ReadChildNodes();
    if (!r.Ok()) return r;
    node.ClearModified(false);
    // The disabled entries are handed to ReadLeaves as its list, the same way ReadAll of an axis
    // hands over the two leaves it read itself.
    return node.ReadLeaves(false, off);
  }
};

// ---- contouring error supervision: written as a group, last first ----

struct TContouringExchange : TNodeExchange {
  // Only the config pass is special; the other pass writes the child nodes only.
  TEntryResult Write(TControlNodeHooks& n, bool configPass, int& maxLevel, bool onlyModified) const override {
    TNodeEntry& node = n.Node();
    // Non-config pass: only the child nodes.
    if (!configPass) return node.WriteChildNodes(configPass, maxLevel, onlyModified);
    auto* active = dynamic_cast<TTreeEntryBoolComboBase*>(FindChild(node, "Active"));
    // Without a bool activator the node is written as a plain node.
    if (!active) return node.WriteChildNodes(configPass, maxLevel, onlyModified);
    // Collects every child leaf with a keyword, in child order.
    std::vector<TTreeEntryBlatt*> leaves;
    for (const auto& child : node)
      if (auto* leaf = dynamic_cast<TTreeEntryBlatt*>(child.get()); leaf && !leaf->GetKeyword().empty())
        leaves.push_back(leaf);
    // Any modified leaf of the group makes the whole group go out.
    const bool anyModified =
        std::any_of(leaves.begin(), leaves.end(), [](const TTreeEntryBlatt* l) { return l->Modified; });
    // An active supervision sends all leaves of the group, not only the modified ones.
    if (active->Value() && (!onlyModified || anyModified)) {
      maxLevel = std::max(maxLevel, 1);
      // Sent from the last child to the first.
      for (auto it = leaves.rbegin(); it != leaves.rend(); ++it) {
        std::string value;
        if (!TextOf(*it, value)) return {kTreeBadValue, *it};
        // Sent straight on the channel with the keyword's suffix; no channel gives kTreeNoLink.
        const int32_t c = node.Channel() ? node.Channel()->Send("!" + (*it)->GetKeywordWithSuffix() + " " + value)
                                         : kTreeNoLink;
        if (c != kTreeOk) return {c, *it};
      }
    } else if (!active->Value() && Due(active, onlyModified)) {
      // An inactive supervision sends only its activator, when due.
      maxLevel = std::max(maxLevel, 1);
      if (const int32_t c = SendLine(node, "!" + active->GetKeyword(), active->GetValueRaw()); c != kTreeOk)
        return {c, active};
    }
    return node.WriteChildNodes(configPass, maxLevel, onlyModified);
  }
};

// ---- speed regulator: the computed times are refreshed on demand ----

struct TSpeedReglerExchange : TNodeExchange {
  // Refreshes the two computed times before the generic activation refresh.
  int32_t Refresh(TControlNodeHooks& n) const override {
    const TControlAxis* axis = AxisOf(n.Node());
    // Axes beyond the axis count do nothing and report success.
    if (axis && !axis->WithinAxisCount()) return kTreeOk;
    for (const char* name : {"Reset Time Tn", "Lead Time Tv"})
      if (TTreeEntry* e = FindChild(n.Node(), name))
        if (const int32_t c = e->ReadFromController(); c != kTreeOk) return c;
    // A failed read of either time returns before this refresh.
    return n.GenericRefreshActivation();
  }
};

// ---- nodes whose keyword list only counts differently ----

struct TCountExchange : TNodeExchange {
  // Two amounts taken off the generic counts, one for save and one for load.
  TCountExchange(int saveReduce, int loadReduce) : save_(saveReduce), load_(loadReduce) {}
  // Only the counts change; the entries are saved and loaded as usual.
  int Save(TControlNodeHooks& n, TParamList& list) const override { return n.GenericSaveParamList(list) - save_; }
  int Load(TControlNodeHooks& n, TLoadContext& context) const override {
    return n.GenericLoadParamList(context) - load_;
  }

 private:
  int save_, load_;
};

}  // namespace

// Fills all four slots: a missing or unparsable word gives 0, for example "1 x 0" gives {1, 0, 0,
// 0}.
bool ParseIntVector(std::string_view reply, std::array<int, 4>& values) {
  const std::vector<std::string_view> words = SplitWords(reply);
  bool any = false;
  for (size_t i = 0; i < values.size(); ++i) {
    int32_t v = 0;
    // Words beyond the fourth are ignored.
    const bool number = i < words.size() && TryParseInt32(words[i], v);
    values[i] = number ? v : 0;
    any = any || number;
  }
  // True when at least one slot parsed or the reply had no words; "abc" is refused.
  return any || words.empty();
}

// Returns the exchange of a node class, or null so that the node uses only the generic rule.
const TNodeExchange* FindNodeExchange(const std::string& className) {
  // The exchanges are built once and shared by every node of their class.
  static const TCalibExchange calib;
  static const TEncoderExchange encoder;
  static const TKommEncoderExchange komm;
  static const TEncoderTwoExchange encoderTwo;
  static const TSoftlimExchange softlim;
  static const TAutoRangeExchange autoRange;
  static const TExtLoadExchange extLoad;
  static const TTriggerExchange trigger(""), triggerTwo("_two");
  static const TSnapShotExchange snapShot;
  static const TSnapShotSourceExchange snapShotSource;
  static const TContouringExchange contouring;
  static const TSpeedReglerExchange speed;
  static const TCountExchange tvr(2, 2), motor(0, 1);
  // A transparent comparator, so the lookup below is by name; all five motor classes share one
  // exchange.
  static const std::map<std::string, const TNodeExchange*, std::less<>> table = {
      {"TCalibSetting", &calib},
      {"TEncoder", &encoder},
      {"TKommEncoder", &komm},
      {"TEncoderTwo", &encoderTwo},
      {"TSoftlim", &softlim},
      {"TAutoRange", &autoRange},
      {"TExtLoad", &extLoad},
      {"TTrigger", &trigger},
      {"TTriggerTwo", &triggerTwo},
      {"TSnapShot", &snapShot},
      {"TSnapShotPosSource", &snapShotSource},
      {"TContouringErrorSupervision", &contouring},
      {"TSpeedRegler", &speed},
      {"TTVR_IN", &tvr},
      {"TLinServoMotor", &motor},
      {"TRotServoMotor", &motor},
      {"TRotDCServoMotor", &motor},
      {"TLinStepMotor", &motor},
      {"TRotStepMotor", &motor},
  };
  const auto it = table.find(className);
  // Unknown class names give null.
  return it == table.end() ? nullptr : it->second;
}

// ---- limit-switch combos ----

TLimitSwitchCombo::TLimitSwitchCombo(std::string className, std::string caption, std::vector<std::string> items,
                                     int index)
    : TTreeEntryCombo(nullptr, 0, std::move(caption), std::move(items), index), class_(std::move(className)) {}

// Reads the older one-value-per-switch key when the list has it, else the usual way.
void TLimitSwitchCombo::LoadValues(TLoadContext& context) {
  const std::string name = GetName();
  // Names with "Max" map to the older max key, all others to the min key.
  const std::string older = name.find("Max") != std::string::npos ? "LimitSwitchMax" : "LimitSwitchMin";
  std::string path = GetPath();
  // The own name at the end of the path is swapped for the older one, for example a path ending
  // "LimitSwitchMax0" ends in "LimitSwitchMax".
  path.replace(path.size() - name.size(), name.size(), older);
  // The older key decides; without it the combo loads its own key.
  const int line = context.List.IndexOf(path);
  // No older key: the base class loads the entry's own key.
  if (line < 0) {
    TTreeEntryCombo::LoadValues(context);
    return;
  }
  // Both keys are taken, so neither is reported as unknown.
  context.Take(path);
  context.Take(GetPath());
  int32_t v = -1;
  // -1 is only the start value; an unparsable text returns below.
  const bool number = TryParseInt32(context.List[line].Value, v);
  // Polarity combos are the ones whose name ends in "Pol".
  const bool polarity = name.ends_with("Pol");
  // An unreadable value leaves the index as it is and yields an issue.
  if (!number) {
    context.Issue(line, path, "no limit-switch value: \"" + context.List[line].Value + "\"; the value is kept");
    return;
  }
  // On/off combos: 2 and above give 1, for example 2 gives 1; polarity combos: 2 gives 1, 0 or 1
  // give 0, other values 1.
  if (!polarity)
    SetItemIndex(v > 1 ? 1 : v);
  else if (v == 2)
    SetItemIndex(1);
  else if (v == 0 || v == 1)
    SetItemIndex(0);
  else
    SetItemIndex(1);  // the polarity combos' default
  ++context.Report.Loaded;
}

// ---- axes ----

bool TControlAxis::WithinAxisCount() const {
  // The parent is cast to the root; an axis under any other parent counts as within.
  const auto* root = dynamic_cast<const TControlTree*>(Parent());
  // Axis numbers up to AxisCount are within: with a count of 2, axis 3 is out.
  return !root || GetAxisNumber() <= root->AxisCount();
}

// Reads the activation and dimension first, then the children, then the remaining leaves.
TEntryResult TControlAxis::ReadAll() {
  // Axes beyond the count are skipped and report success.
  if (!WithinAxisCount()) return {};
  TTreeEntryBlatt* active = Leaf(*this, "active");
  TTreeEntryBlatt* dimension = Leaf(*this, "Dimension");
  TEntryResult r;
  // Active and dimension are read before anything else, and a failure stops here.
  for (TTreeEntryBlatt* leaf : {active, dimension})
    if (!(r = ReadLeaf(leaf)).Ok()) return r;
  // Applied between the dimension read and the children's reads.
  ApplyDimensionConversion();
  r = ReadChildNodes();
  if (!r.Ok()) return r;
  ClearModified(false);
  // The two leaves already read are handed to ReadLeaves as its list.
  return ReadLeaves(false, {active, dimension});
}

// Axes beyond the count send no safe values and report success.
TEntryResult TControlAxis::SendSafeValues() { return WithinAxisCount() ? TNodeEntry::SendSafeValues() : TEntryResult{}; }

TEntryResult TControlAxis::RestoreSafeValues() {
  return WithinAxisCount() ? TNodeEntry::RestoreSafeValues() : TEntryResult{};
}

// The motor type goes out as its code through the axis's own SendWrite.
int32_t TControlAxis::WriteMotorType() { return SendWrite("!motortype", std::to_string(MotorTypeCode())); }

// The activation goes out on the normal pass and the dimension on the config pass, each before the
// child nodes.
TEntryResult TControlAxis::WriteAll(bool configPass, int& maxLevel, bool onlyModified) {
  if (!WithinAxisCount()) return {};
  TTreeEntryBlatt* active = Leaf(*this, "active");
  TTreeEntryBlatt* dimension = Leaf(*this, "Dimension");
  TEntryResult r;
  // On the normal pass the activation goes out as "!axis" when due.
  if (!configPass && active) {
    if (!(r = SendDue(*this, "!axis", active, active->GetValueRaw(), onlyModified)).Ok()) return r;
  } else if (configPass && dimension && dimension->Enabled && Due(dimension, onlyModified)) {
    // maxLevel rises to at least the dimension's level.
    maxLevel = std::max(maxLevel, static_cast<int>(dimension->Level));
    if (!(r = SendDue(*this, "!dim", dimension, dimension->GetValueRaw(), onlyModified)).Ok()) return r;
    // The channel is told after a successful "!dim" with this axis number.
    if (TParamChannel* channel = Channel()) channel->DimensionWritten(GetAxisNumber());
  }
  if (!(r = WriteChildNodes(configPass, maxLevel, onlyModified)).Ok()) return r;
  // The two leaves already handled are handed to WriteLeaves as its list.
  return WriteLeaves(configPass, maxLevel, onlyModified, {active, dimension});
}

// Re-reads the activation before the node's own refresh.
int32_t TControlAxis::RefreshActivation() {
  if (!WithinAxisCount()) return kTreeOk;
  if (TTreeEntryBlatt* active = Leaf(*this, "active")) {
    if (const int32_t c = active->ReadFromController(); c != kTreeOk) return c;
    // The value came from the controller, so it is unmarked.
    active->Modified = false;
  }
  return TNodeEntry::RefreshActivation();
}

// Four axis kind keys are added after the generic pass.
int TControlAxis::SaveParamList(TParamList& list) {
  const int skipped = TNodeEntry::SaveParamList(list);
  // Missing children give the fallback texts: "0" for linear/rotary, "1" for servo/stepper, "2"
  // for phases.
  const auto raw = [&](const char* name, const char* absent) {
    const TTreeEntry* e = FindChild(*this, name);
    return e ? e->GetValueRaw() : std::string(absent);
  };
  list.SetValue("axislin", raw("Linear/Rotativ", "0"));
  list.SetValue("axisstepper", raw("Servo/Stepper", "1"));
  list.SetValue("motortype", std::to_string(MotorTypeCode()));
  list.SetValue("motorphasen", raw("Phasen", "2"));
  // The four keys come off the generic count.
  return skipped - 4;
}

// Loads only when the list's axis kind matches this axis.
int TControlAxis::LoadParamList(TLoadContext& context) {
  const int lin = context.List.IndexOf("axislin");
  const int stepper = context.List.IndexOf("axisstepper");
  // True only when the key is present and its trimmed value differs from the child's raw value.
  const auto differs = [&](int line, const char* name) {
    return line >= 0 && std::string(TrimBlanks(context.List[line].Value)) != FindChild(*this, name)->GetValueRaw();
  };
  // A mismatch in either kind key loads nothing and returns 0.
  if (differs(lin, "Linear/Rotativ") || differs(stepper, "Servo/Stepper")) {
    context.Issue(lin >= 0 ? lin : stepper, "axislin",
                  "the list is of another axis kind; the axis is to be rebuilt first, nothing was loaded");
    return 0;
  }
  const int dimension = GetDimension();
  bool present = false;
  // These three keys are only taken, so they are not reported; the axis kind is not loaded from
  // them.
  for (const char* key : {"axislin", "axisstepper", "motortype"}) TakeKey(context, key, present);
  // The phase count goes through LoadKey.
  LoadKey(context, "motorphasen", FindChild(*this, "Phasen"));
  const int skipped = TNodeEntry::LoadParamList(context);
  // The conversion is re-applied only when the load changed the dimension.
  if (GetDimension() != dimension) ApplyDimensionConversion();
  return skipped - 4;
}

// ---- root ----

TEntryResult TControlTree::WriteAll(bool configPass, int& maxLevel, bool onlyModified) {
  // Writes the axis count, then the hardware node, then the motor types, then every other node, in
  // that order.
  TParamChannel* channel = Channel();
  // Without a channel nothing is written and the root is named.
  if (!channel) return {kTreeNoLink, this};
  TTreeEntryBlatt* count = Leaf(*this, "AxisCount");
  // The axis count goes out on the config pass, when due.
  if (configPass && HasAxes() && count && (!onlyModified || count->Modified))
    if (const int32_t c = channel->ConfigMaxAxes(AxisCount()); c != kTreeOk) return {c, count};
  // The hardware node is found by name and written before everything else.
  TNodeEntry* hw = dynamic_cast<TNodeEntry*>(FindChild(*this, "THWConfig"));
  TEntryResult r;
  // The channel is told which node is entered before that node writes.
  if (hw) channel->Entering(*hw);
  if (hw && !(r = hw->WriteAll(configPass, maxLevel, onlyModified)).Ok()) return r;
  if (configPass) {
    // Motor types go out only for axes within the count.
    for (TControlAxis* axis : Axes()) {
      if (!axis->WithinAxisCount()) continue;
      // The kind leaves count only when modified; AnyDue is called with onlyModified true.
      const bool kindChanged = AnyDue({Leaf(*axis, "Servo/Stepper"), Leaf(*axis, "Linear/Rotativ"), Leaf(*axis, "Phasen")},
                                      true);
      // A full write sends every axis's motor type; a modified-only write only those whose kind
      // changed.
      if (onlyModified && !kindChanged) continue;
      if (const int32_t c = axis->WriteMotorType(); c != kTreeOk) return {c, axis};
      maxLevel = 2;
    }
  }
  for (const auto& child : *this) {
    auto* node = dynamic_cast<TNodeEntry*>(child.get());
    // The hardware node is skipped here, having been written above.
    if (!node || node == hw) continue;
    channel->Entering(*node);
    if (!(r = node->WriteAll(configPass, maxLevel, onlyModified)).Ok()) return r;
  }
  // The whole tree is unmarked only after a normal pass whose lines reach the controller.
  if (!configPass && LinesReachController()) ClearModified(false);
  return {};
}

// Re-reads the stepper controller leaf before the node's own refresh.
int32_t TControlTree::RefreshActivation() {
  if (TTreeEntryBlatt* stepper = Leaf(*this, "StepperControler")) {
    if (const int32_t c = stepper->ReadFromController(); c != kTreeOk) return c;
    stepper->Modified = false;
  }
  return TNodeEntry::RefreshActivation();
}

// Adds one line with four motor type codes before the generic values.
void TControlTree::WriteValues(TParamList& list) const {
  if (HasAxes()) {
    std::string codes;
    // Always four codes; a missing axis gives 0.
    for (int i = 0; i < 4; ++i) {
      const TControlAxis* axis = GetAxisByIndex(i);
      // Each code is followed by a blank, for example "3 3 0 0 ".
      codes += std::to_string(axis ? axis->MotorTypeCode() : 0) + " ";
    }
    // The key is the root's path with "-motortype" appended.
    list.Append(GetPath() + "-motortype", codes);
  }
  TNodeEntry::WriteValues(list);
}

// Swaps the axis at `index` for a new one at the same child position and returns it.
TControlAxis& TControlTree::ReplaceAxis(int index, std::unique_ptr<TControlAxis> axis) {
  TControlAxis* old = GetAxisByIndex(index);
  // Searches the child position of the old axis.
  int position = 0;
  while (&Child(position) != old) ++position;
  // The change handler is copied before the old axis goes.
  TChangeEvent event = old->OnChange;
  // The old axis is taken out but kept alive until the new one is in.
  std::unique_ptr<TTreeEntry> gone = Extract(position);
  TControlAxis& fresh = Insert(position, std::move(axis));
  fresh.OnChange = std::move(event);
  // Only now is the old axis destroyed.
  gone.reset();
  // The handler is called with the new axis.
  if (OnAxisRebuilt) OnAxisRebuilt(fresh);
  return fresh;
}

// Rebuilds each axis from the saved motor types, then loads the values into the new axes.
void TControlTree::LoadValues(TLoadContext& context) {
  if (HasAxes()) {
    // The line is taken even when there are no codes.
    const int line = context.Take(GetPath() + "-motortype");
    const std::string codes = line >= 0 ? context.List[line].Value : std::string();
    const std::vector<std::string_view> words = SplitWords(codes);
    // Stops at the first index with no axis.
    for (int i = 0; i < 4 && GetAxisByIndex(i); ++i) {
      int32_t code = 0;
      // A missing word keeps code 0; an unparsable word gives -1, which AxisClassOfCode is handed
      // as is.
      if (static_cast<size_t>(i) < words.size() && !TryParseInt32(words[static_cast<size_t>(i)], code)) code = -1;
      const char* cls = AxisClassOfCode(code);
      // No class for the code, or code 8 on a PP root, builds the axis as code 0.
      if (!cls || (code == 8 && Kind() == TRootKind::PP)) {
        context.Issue(line, GetPath() + "-motortype", "no motor type code for axis " + std::to_string(i + 1) +
                                                           "; the axis is built as code 0");
        code = 0;
        cls = AxisClassOfCode(0);
      }
      // Bit 2 of the code selects 3 phases, otherwise 2; for example code 3 gives 3 phases.
      TControlAxis& built = ReplaceAxis(i, BuildControlAxis(kind_, cls, true, (code & 2) ? 3 : 2));
      // The kind lines of the list decide; the code only chose the paths.
      const std::string base = built.GetPath() + "-";
      const auto value = [&](const char* name, const char* fallback) {
        // The kind lines are read by the built axis's path; empty means the fallback.
        const std::string v(TrimBlanks(context.List.Value(base + name)));
        return v.empty() ? std::string(fallback) : v;
      };
      // Unparsable texts leave these start values.
      int32_t linrot = 0, servostep = 0, phases = 2;
      TryParseInt32(value("Linear/Rotativ", "0"), linrot);
      TryParseInt32(value("Servo/Stepper", "0"), servostep);
      TryParseInt32(value("Phasen", "2"), phases);
      // Linear 0 adds 1, more than two phases adds 2, servo 0 adds 4: values 0, 3 and 1 give 1 + 2
      // + 0 = 3.
      int fresh = (linrot == 0 ? 1 : 0) + (phases > 2 ? 2 : 0) + (servostep == 0 ? 4 : 0);
      // A DC axis on a root other than PP is always code 8.
      if (built.DC && Kind() != TRootKind::PP) fresh = 8;
      // A different code rebuilds the axis once more.
      if (fresh != built.MotorTypeCode())
        ReplaceAxis(i, BuildControlAxis(kind_, AxisClassOfCode(fresh), true, (fresh & 2) ? 3 : 2));
    }
  }
  // The values are loaded into the rebuilt axes.
  TNodeEntry::LoadValues(context);
  // The axis count is applied last, with AxisCount() minus one.
  if (HasAxes()) ApplyAxisCount(AxisCount() - 1);
}

}  // namespace ortax
