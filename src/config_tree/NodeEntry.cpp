/*
 * Walks the inner nodes of the parameter tree recursively to read, write, flag, translate, save
 * and load their subtrees. Each walk tells child nodes from leaves by dynamic_cast. The read,
 * write and safe-value walks handle child nodes before the node's own leaves, and they stop at the
 * first failing TEntryResult, which names the failing leaf. Controller traffic goes through the
 * TParamChannel that Channel() returns, and writes clear Modified flags only while
 * LinesReachController holds. Activating nodes enable or disable every child except the Activator,
 * and they reapply the activator after reads and loads so the enabled state follows its value.
 */
#include "config_tree/NodeEntry.h"

#include <algorithm>
#include <stdexcept>

#include "config_tree/ValueEntry.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"

namespace ortax {

namespace {

// Null when the entry is of another kind; callers use that null to choose between the node branch
// and the leaf branch.
TTreeEntryBlatt* AsLeaf(TTreeEntry& entry) { return dynamic_cast<TTreeEntryBlatt*>(&entry); }
TNodeEntry* AsNode(TTreeEntry& entry) { return dynamic_cast<TNodeEntry*>(&entry); }

// The value of a leaf on the controller line; false when it has none.
bool LineValue(const TTreeEntryBlatt& leaf, std::string& value) {
  // A std::runtime_error from WriteValue becomes false, which callers report as kTreeBadValue;
  // other exception types still propagate.
  try {
    value = leaf.WriteValue();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

TNodeEntry::TNodeEntry(std::string caption, std::unique_ptr<TVK_RWObj> rw)
    : TTreeEntry(std::move(rw), std::move(caption)) {}

TEntryResult TNodeEntry::ReadAll() {
  const TEntryResult r = ReadChildNodes();
  if (!r.Ok()) return r;
  // ClearModified recurses, so this clears the flags the child reads above may have set, and any
  // flag left afterwards comes from ReadLeaves below.
  ClearModified(false);
  return ReadLeaves(false);
}

TEntryResult TNodeEntry::ReadChildNodes() {
  TParamChannel* channel = Channel();
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child)) {
      // Entering is raised before each child node's read; without a channel the read goes on
      // without it.
      if (channel) channel->Entering(*node);
      const TEntryResult r = node->ReadAll();
      if (!r.Ok()) return r;
    }
  }
  return {};
}

TEntryResult TNodeEntry::ReadLeaves(bool activating, const std::vector<const TTreeEntry*>& skip) {
  for (const auto& child : *this) {
    TTreeEntryBlatt* leaf = AsLeaf(*child);
    // In an activating read, leaves holding a SafeValue are not queried and keep their stored
    // value.
    if (!leaf || (activating && !leaf->SafeValue.empty())) continue;
    if (std::find(skip.begin(), skip.end(), leaf) != skip.end()) continue;
    // A leaf without a keyword is local to the program and is never queried.
    if (leaf->GetKeyword().empty()) continue;
    // The first failing code ends the read with this leaf; the leaves after it stay unread.
    if (const int32_t code = leaf->ReadFromController(); code != kTreeOk) return {code, leaf};
    // An activating read clears the flag of each leaf it read.
    if (activating) leaf->Modified = false;
  }
  return {};
}

TEntryResult TNodeEntry::WriteAll(bool configPass, int& maxLevel, bool onlyModified) {
  const TEntryResult r = WriteChildNodes(configPass, maxLevel, onlyModified);
  if (!r.Ok()) return r;
  return WriteLeaves(configPass, maxLevel, onlyModified);
}

TEntryResult TNodeEntry::WriteChildNodes(bool configPass, int& maxLevel, bool onlyModified) {
  TParamChannel* channel = Channel();
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child)) {
      if (channel) channel->Entering(*node);
      const TEntryResult r = node->WriteAll(configPass, maxLevel, onlyModified);
      if (!r.Ok()) return r;
    }
  }
  return {};
}

TEntryResult TNodeEntry::WriteLeaves(bool configPass, int& maxLevel, bool onlyModified,
                                     const std::vector<const TTreeEntry*>& skip) {
  TParamChannel* channel = Channel();
  const bool reaches = LinesReachController();
  for (const auto& child : *this) {
    TTreeEntryBlatt* leaf = AsLeaf(*child);
    if (!leaf || !leaf->Enabled) continue;
    if (onlyModified && !leaf->Modified) continue;
    // maxLevel grows before the pass, read-only, safe-value and skip filters, so filtered leaves
    // also count. For example, enabled leaves of Level 0, 2 and 3 raise maxLevel to at least 3.
    if (configPass) maxLevel = std::max(maxLevel, static_cast<int>(leaf->Level));
    // Level 0 leaves go out only in the normal pass, and non-zero levels only in the configuration
    // pass; a Level 2 leaf is skipped when configPass is false.
    if ((leaf->Level != 0) != configPass) continue;
    if (leaf->ReadOnly || !leaf->SafeValue.empty()) continue;
    if (std::find(skip.begin(), skip.end(), leaf) != skip.end()) continue;
    const std::string keyword = leaf->GetKeywordWithSuffix();
    if (keyword.empty()) continue;
    // A missing channel fails only at the first leaf that would actually be sent, so a node with
    // nothing to send succeeds without one.
    if (!channel) return {kTreeNoLink, leaf};
    std::string value;
    if (!LineValue(*leaf, value)) return {kTreeBadValue, leaf};
    // A keyword with suffix "vel" and value "10" gives the line "!vel 10".
    const int32_t code = channel->Send("!" + keyword + " " + value);
    if (code != kTreeOk) return {code, leaf};
    // Lines that were only recorded keep their flags, so a later write with onlyModified still
    // sends them.
    if (reaches) leaf->Modified = false;
  }
  // After a successful normal pass that reached the controller, the whole subtree is cleared,
  // including disabled, read-only and Level non-zero leaves that were skipped; a configuration
  // pass leaves the flags.
  if (!configPass && reaches) ClearModified(false);
  return {};
}

bool TNodeEntry::LinesReachController() {
  TParamChannel* channel = Channel();
  // With no channel there is nothing to reach, so the result is false.
  return channel && !channel->RecordOnly() && channel->IsConnected();
}

int32_t TNodeEntry::RefreshActivation() {
  for (const auto& child : *this)
    if (TNodeEntry* node = AsNode(*child))
      if (const int32_t code = node->RefreshActivation(); code != kTreeOk) return code;
  return kTreeOk;
}

TEntryResult TNodeEntry::SendSafeValues() { return WriteSafeLeaves(false); }

TEntryResult TNodeEntry::RestoreSafeValues() { return WriteSafeLeaves(true); }

TEntryResult TNodeEntry::WriteSafeLeaves(bool restore) {
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child)) {
      // Child nodes recurse in the same direction, sending or restoring.
      const TEntryResult r = restore ? node->RestoreSafeValues() : node->SendSafeValues();
      if (!r.Ok()) return r;
    }
  }
  for (const auto& child : *this) {
    TTreeEntryBlatt* leaf = AsLeaf(*child);
    // Only enabled, writable leaves with a non-empty SafeValue take part.
    if (!leaf || !leaf->Enabled || leaf->ReadOnly || leaf->SafeValue.empty()) continue;
    const std::string keyword = leaf->GetKeywordWithSuffix();
    if (keyword.empty()) continue;
    // The channel is looked up per leaf, so a missing channel fails only when some leaf qualifies.
    TParamChannel* channel = Channel();
    if (!channel) return {kTreeNoLink, leaf};
    std::string value = leaf->SafeValue;
    // On restore, the safe value is replaced by the leaf's own value; a value with no text form
    // fails with kTreeBadValue.
    if (restore && !LineValue(*leaf, value)) return {kTreeBadValue, leaf};
    const int32_t code = channel->Send("!" + keyword + " " + value);
    if (code != kTreeOk) return {code, leaf};
  }
  return {};
}

bool TNodeEntry::IsModified() const {
  for (const auto& child : *this) {
    // Child nodes are judged by their leaves alone; SubtreeFlag is not consulted.
    if (const auto* node = dynamic_cast<const TNodeEntry*>(child.get())) {
      if (node->IsModified()) return true;
    } else if (const auto* leaf = dynamic_cast<const TTreeEntryBlatt*>(child.get())) {
      if (leaf->Modified) return true;
    }
  }
  return false;
}

void TNodeEntry::ClearModified(bool flag) {
  // This node's own SubtreeFlag is set too. With flag true, the leaves' Modified flags are left
  // untouched.
  SubtreeFlag = flag;
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child))
      node->ClearModified(flag);
    else if (TTreeEntryBlatt* leaf = AsLeaf(*child); leaf && !flag)
      leaf->Modified = false;
  }
}

void TNodeEntry::Translate(TMyIniFile* file, const std::string& section) {
  for (const auto& child : *this) {
    const std::string name = child->GetName();
    std::string caption = name;
    // Without a file, or for an unnamed child, the caption is the Name itself.
    if (file && !name.empty()) {
      caption = file->ReadString(section, name, name);
      // An empty text in the file falls back to the Name.
      if (caption.empty()) caption = name;
    }
    child->SetCaption(caption);
    // Combo items are translated with the same file, which may be null.
    child->TranslateItems(file);
    if (TNodeEntry* node = AsNode(*child)) node->Translate(file, section);
  }
}

void TNodeEntry::TranslateFromLanguage(const TLanguage& language, const std::string& section) {
  // The shared_ptr keeps the file alive for the whole recursive Translate.
  const std::shared_ptr<TMyIniFile> file = language.GetTextFile();
  Translate(file.get(), section);
}

int TNodeEntry::SaveParamList(TParamList& list) {
  int withoutKeyword = 0;
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child)) {
      withoutKeyword += node->SaveParamList(list);
    } else if (child->GetKeyword().empty()) {
      ++withoutKeyword;
    } else {
      // SetValue matches keys without regard to ASCII case, so when two leaves share a keyword the
      // later leaf's value wins.
      list.SetValue(child->GetKeyword(), child->GetValueRaw());
    }
  }
  return withoutKeyword;
}

int TNodeEntry::LoadParamList(TLoadContext& context) {
  int withoutKeyword = 0;
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child)) {
      withoutKeyword += node->LoadParamList(context);
      continue;
    }
    const std::string keyword = child->GetKeyword();
    if (keyword.empty()) {
      ++withoutKeyword;
      continue;
    }
    // Take marks the line used so that ReportUnused passes over it; two leaves with the same
    // keyword both take that line.
    const int line = context.Take(keyword);
    if (line < 0) {
      // A line index of -1 records the issue with line number 0.
      context.Issue(-1, keyword, "missing in the list; the value is kept");
      continue;
    }
    const std::string& value = context.List[line].Value;
    const TValueError error = child->TestValue(value, true);
    // A value that fails TestValue leaves the entry as it was.
    if (error != TValueError::None) {
      context.Issue(line, keyword, std::string(ValueErrorText(error)) + ": \"" + value + "\"; the value is kept");
      continue;
    }
    child->LoadRaw(value);
    ++context.Report.Loaded;
  }
  return withoutKeyword;
}

TLoadReport TNodeEntry::LoadParamListFromList(const TParamList& list) {
  TLoadContext context(list);
  LoadParamList(context);
  // Runs after the whole tree is loaded: lines no entry took are reported, then all issues are
  // sorted by line.
  context.ReportUnused();
  return std::move(context.Report);
}

void TNodeEntry::ApplyDimension(int dimension, double basis) {
  for (const auto& child : *this) {
    if (TNodeEntry* node = AsNode(*child))
      node->ApplyDimension(dimension, basis);
    else if (auto* f = dynamic_cast<TTreeEntryFloat*>(child.get()))
      f->SetDimension(dimension, basis);
  }
}

void TActivatingNodeEntry::SetActive(bool flag) {
  // The same flag again changes nothing and raises no OnChange.
  if (flag == Active) return;
  for (const auto& child : *this)
    if (child.get() != Activator) child->SetEnabled(flag);
  Active = flag;
  if (OnChange) OnChange(*this);
}

void TActivatingNodeEntry::ReapplyActivator() {
  // Does nothing when Activator is null or is no TActivatorEntry.
  if (auto* activator = dynamic_cast<TActivatorEntry*>(Activator)) activator->ApplyActivation();
}

TEntryResult TActivatingNodeEntry::ReadAll() {
  TEntryResult r = ReadChildNodes();
  if (r.Ok()) {
    ClearModified(false);
    r = ReadLeaves(true);
  }
  // Runs even after a failed read, so the enabled state follows whatever value the activator now
  // holds.
  ReapplyActivator();
  return r;
}

void TActivatingNodeEntry::LoadValues(TLoadContext& context) {
  TNodeEntry::LoadValues(context);
  // The activator's value may have been loaded, so the children are switched to match it.
  ReapplyActivator();
}

int TActivatingNodeEntry::LoadParamList(TLoadContext& context) {
  const int n = TNodeEntry::LoadParamList(context);
  ReapplyActivator();
  return n;
}

TActivatingNodeComboEntry::TActivatingNodeComboEntry(std::string caption, uint32_t activationMask,
                                                     std::unique_ptr<TVK_RWObj> rw)
    : TActivatingNodeEntry(std::move(caption), std::move(rw)), ActivationMask(activationMask) {}

void TActivatingNodeComboEntry::SetActiveIndex(int index) {
  // Indices outside 0..31 are inactive, which also avoids shifting by 32 or more. With mask 0b101,
  // indices 0 and 2 are active and 1 and -1 are not.
  const bool flag = index >= 0 && index < 32 && ((ActivationMask >> index) & 1u) != 0;
  // A new index with an unchanged flag still re-applies the enabled state and raises OnChange.
  if (index == ActivatorIndex && flag == Active) return;
  for (const auto& child : *this)
    if (child.get() != Activator) child->SetEnabled(flag);
  ActivatorIndex = index;
  Active = flag;
  if (OnChange) OnChange(*this);
}

}  // namespace ortax
