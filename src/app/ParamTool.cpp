/*
 * Command-line style access to the controller's parameter tree. Each operation first reads every
 * value from the controller into the tree, then saves the tree to a file, loads a file over it and
 * writes all or only the differing leaves back, compares file and controller, or gets or sets one
 * path. Failures leave a message in Error, link failures also a code in Code, and remarks on files
 * go to Notes.
 */
#include "app/ParamTool.h"

#include <map>

#include "app/VkParamChannel.h"
#include "config_tree/TreeSettings.h"
#include "link/VantikGer.h"

namespace ortax {

namespace {

// Depth-first search by full path: an entry's children are searched only when the wanted path
// begins with the entry's own path, so unrelated subtrees are skipped whole.
TTreeEntry* FindPath(TTreeEntry& entry, const std::string& path) {
  if (entry.GetPath() == path) return &entry;
  // Only descend where the path can lie.
  const std::string own = entry.GetPath();
  if (path.compare(0, own.size(), own) != 0) return nullptr;
  for (const auto& child : entry)
    if (TTreeEntry* hit = FindPath(*child, path)) return hit;
  return nullptr;
}

// A key that occurs twice keeps its later value.
std::map<std::string, std::string> AsMap(const TParamList& list) {
  std::map<std::string, std::string> m;
  for (int i = 0; i < list.Count(); ++i) m[list[i].Key] = list[i].Value;
  return m;
}

// Leaves whose value (as the controller holds it) the entry would refuse
// from a file.
void NoteOutOfRange(const TTreeEntry& entry, std::vector<std::string>& notes) {
  for (const auto& child : entry) {
    const auto* axis = dynamic_cast<const TControlAxis*>(child.get());
    // Axis entries for which WithinAxisCount is false are skipped together with their subtree.
    if (axis && !axis->WithinAxisCount()) continue;
    if (child->IsNode()) {
      NoteOutOfRange(*child, notes);
      continue;
    }
    const std::string raw = child->GetValueRaw();
    const TValueError error = child->TestValue(raw, true);
    // An empty raw value is never noted, even when the test rejects it.
    if (error != TValueError::None && !raw.empty())
      notes.push_back(child->GetPath() + ": the controller holds \"" + raw + "\" (" + ValueErrorText(error) +
                      "); a file with this value cannot be loaded back");
  }
}

}  // namespace

int TParamTool::NodeCount() const { return CountExchangedNodes(*tree_); }

TTreeEntry* TParamTool::Find(const std::string& path) { return FindPath(*tree_, path); }

// On failure Error names where the read stopped and Code keeps the result code.
bool TParamTool::ReadController() {
  const TEntryResult r = tree_->ReadAll();
  if (r.Ok()) return true;
  Error = "reading the controller failed at " + DescribeResult(r);
  Code = r.Code;
  return false;
}

bool TParamTool::LoadFile(const std::string& fileName, TParamList& list) {
  std::vector<TListIssue> issues;
  std::string error;
  if (!TParamList::LoadFromFile(fileName, list, issues, error)) {
    Error = error;
    return false;
  }
  const TLoadReport report = tree_->LoadValuesFromList(list);
  issues.insert(issues.end(), report.Issues.begin(), report.Issues.end());
  bool bad = false;
  for (const TListIssue& issue : issues) {
    Notes.push_back(IssueText(fileName, issue));
    bad = bad || issue.Line > 0;
  }
  if (bad) Error = fileName + " has lines that cannot be used (see above); nothing was written";
  return !bad;
}

bool TParamTool::Read(const std::string& fileName) {
  if (!ReadController()) return false;
  NoteOutOfRange(*tree_, Notes);
  TParamList list;
  tree_->WriteValues(list);
  std::string error;
  if (list.SaveToFile(fileName, error)) return true;
  Error = error;
  return false;
}

bool TParamTool::Write(const std::string& fileName, bool changedOnly) {
  if (!ReadController()) return false;
  // The controller's values, taken before the file overwrites the tree.
  TParamList before;
  tree_->WriteValues(before);
  TParamList list;
  if (!LoadFile(fileName, list)) {
    if (Error.empty()) Error = "cannot load " + fileName;
    return false;
  }
  TEntryResult r;
  Writing = true;
  if (changedOnly) {
    // What the controller holds decides what is a change.
    const std::map<std::string, std::string> old = AsMap(before);
    // Every mark is cleared first, so the leaves marked below are the ones the changed sequence
    // finds.
    tree_->ClearModified(false);
    TParamList after;
    tree_->WriteValues(after);
    for (int i = 0; i < after.Count(); ++i) {
      const auto it = old.find(after[i].Key);
      if (it != old.end() && it->second == after[i].Value) continue;
      // A key missing from before, or with another value, marks its leaf: before Vel=10 and after
      // Vel=12 marks Vel, Acc=5 on both sides does not. A key naming a node or no entry gives null
      // from the cast and is skipped.
      if (auto* leaf = dynamic_cast<TTreeEntryBlatt*>(Find(after[i].Key))) leaf->Modified = true;
    }
    r = WriteChangedSequence(*tree_);
  } else {
    r = WriteFullSequence(*tree_);
  }
  if (r.Ok()) return true;
  Error = "writing failed at " + DescribeResult(r);
  Code = r.Code;
  return false;
}

bool TParamTool::Diff(const std::string& fileName, std::vector<std::string>& differences) {
  if (!ReadController()) return false;
  TParamList controller;
  tree_->WriteValues(controller);
  TParamList list;
  const bool clean = LoadFile(fileName, list);
  // Only a file that could not be read at all stops the comparison; a file with bad lines is still
  // compared and then reported.
  if (list.Count() == 0 && !Error.empty()) return false;
  // The file as the tree reads it, so that "1.5" and "1.5000" are one value.
  TParamList file;
  tree_->WriteValues(file);
  const std::map<std::string, std::string> a = AsMap(controller), b = AsMap(file);
  for (const auto& [key, value] : a) {
    const auto it = b.find(key);
    if (it == b.end())
      differences.push_back(key + ": only on the controller");
    else if (it->second != value)
      differences.push_back(key + ": controller \"" + value + "\", file \"" + it->second + "\"");
  }
  for (const auto& [key, value] : b)
    if (!a.count(key)) differences.push_back(key + ": only in the file");
  // Lines of the file that no entry took are in Notes; they make the file
  // differ too.
  if (!clean) Error = fileName + " has lines that cannot be used (see above)";
  // True only for a clean file that shows no difference.
  return clean && differences.empty();
}

bool TParamTool::Export(const std::string& fileName) {
  if (!ReadController()) return false;
  return RecordConfiguration(*tree_, fileName, Error);
}

bool TParamTool::Get(const std::string& path, std::vector<std::string>& lines) {
  TTreeEntry* entry = Find(path);
  if (!entry) {
    Error = "no entry " + path;
    return false;
  }
  // A read sets values; it makes no entry anew.
  if (!ReadController()) return false;
  if (!entry->IsNode()) {
    lines.push_back(entry->GetValueRaw());
    return true;
  }
  TParamList list;
  entry->WriteValues(list);
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i].Key + "=" + list[i].Value);
  return true;
}

bool TParamTool::Set(const std::string& path, const std::string& value) {
  TTreeEntry* entry = Find(path);
  if (!entry) {
    Error = "no entry " + path;
    return false;
  }
  auto* leaf = dynamic_cast<TTreeEntryBlatt*>(entry);
  if (!leaf) {
    Error = path + " is a node, not a value";
    return false;
  }
  if (!ReadController()) return false;
  if (leaf->ReadOnly || !leaf->Enabled) {
    Error = path + (leaf->ReadOnly ? " is read-only" : " is switched off by another entry");
    return false;
  }
  if (const TValueError e = leaf->TestValue(value, true); e != TValueError::None) {
    Error = path + ": " + ValueErrorText(e) + ": \"" + value + "\"";
    return false;
  }
  // Marks are cleared first, leaving this leaf as the one marked below.
  tree_->ClearModified(false);
  const std::string old = leaf->GetValueRaw();
  leaf->SetValueRaw(value);
  // Compared after SetValueRaw, so a value the leaf stores in the same form as the old one writes
  // nothing.
  if (leaf->GetValueRaw() == old) return true;  // the controller holds it already
  leaf->Modified = true;
  Writing = true;
  const TEntryResult r = WriteChangedSequence(*tree_);
  if (r.Ok()) return true;
  Error = "writing failed at " + DescribeResult(r);
  Code = r.Code;
  return false;
}

bool ExportControllerConfiguration(TVkHandler& vk, const std::string& fileName, std::string& error) {
  TVantikGer* api = vk.GetControl();
  if (!api || !api->IsConnected()) {
    error = "no controller is connected";
    return false;
  }
  TConnectPars pars;
  api->GetConnectPars(pars);
  TVkParamChannel channel(vk);
  TEntryResult made;
  std::unique_ptr<TControlTree> tree =
      CreateControlTreeFromController(channel, pars.ControllerType, pars.ControllerType, made);
  if (!tree) {
    // kTreeNoLink gets its own message; any other failure reports its code.
    error = made.Code == kTreeNoLink ? "this controller has no parameter tree"
                                     : "the controller's axes could not be read (result " +
                                           std::to_string(made.Code) + ")";
    return false;
  }
  TParamTool tool(std::move(tree));
  if (tool.Export(fileName)) return true;
  error = tool.Error;
  return false;
}

}  // namespace ortax
