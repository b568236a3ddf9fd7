/*
 * Drives a controller through parameter write sequences over the tree's channel. It covers a full
 * write, a write of only changed entries, recording a whole configuration to a file, building a
 * tree from what a connected controller reports, and loading one axis from a parameter list.
 * Writes run in two WriteAll passes with a validation between them, sent as "!validpar" or
 * "!validconfig". Each step stops at the first failure and returns a result holding the code and
 * the failing entry, which DescribeResult turns into text. Sequences need a channel set on the
 * tree, which CreateControlTreeFromController does as its last step.
 */
#include "config_tree/ControlSequences.h"

#include <array>
#include <chrono>
#include <thread>

#include "settings/Numbers.h"

namespace ortax {

namespace {

using Clock = std::chrono::steady_clock;

// Axis 1 gives "x" and axis 4 gives "a"; callers keep the number within 1..4.
std::string Letter(int axisNumber) { return std::string(1, "xyza"[axisNumber - 1]); }

// "!configurated L 1" for each configured axis.
TEntryResult SendConfigurated(TControlTree& tree, TParamChannel& channel) {
  // Only the first four axes are sent even when AxisCount is higher, since Letter covers four; a
  // failure names the axis entry at index n - 1.
  for (int n = 1; n <= tree.AxisCount() && n <= 4; ++n)
    if (const int32_t c = channel.Send("!configurated " + Letter(n) + " 1"); c != kTreeOk)
      return {c, tree.GetAxisByIndex(n - 1)};
  return {};
}

// Modified leaves with a safe value (the power stages) of the configured
// axes: the passes skip them.
void CollectModifiedSafeLeaves(TTreeEntry& entry, std::vector<TTreeEntryBlatt*>& leaves) {
  for (const auto& child : entry) {
    // Axes beyond the active axis count are skipped with their whole subtree.
    if (auto* axis = dynamic_cast<TControlAxis*>(child.get()); axis && !axis->WithinAxisCount()) continue;
    // Leaves are tested; any child that is not a leaf is searched recursively.
    if (auto* leaf = dynamic_cast<TTreeEntryBlatt*>(child.get())) {
      if (leaf->Modified && !leaf->SafeValue.empty() && leaf->Enabled && !leaf->ReadOnly &&
          !leaf->GetKeywordWithSuffix().empty())
        leaves.push_back(leaf);
    } else {
      CollectModifiedSafeLeaves(*child, leaves);
    }
  }
}

}  // namespace

// The two passes of a write of the changes with the validation between.
static TEntryResult WriteChangedPasses(TControlTree& tree, int& maxLevel, const TValidateTiming& timing) {
  // Through maxLevel the first pass reports which validation is needed: 2 asks for one
  // configuration validation, 1 for a parameter validation per axis, and 0 for none.
  TEntryResult r = tree.WriteAll(true, maxLevel, true);
  if (!r.Ok()) return r;
  if (maxLevel >= 2) {
    if (const int32_t c = Validate(tree, 2, 0, timing); c != kTreeOk) return {c, &tree};
  } else if (maxLevel == 1) {
    for (int n = 1; n <= tree.AxisCount(); ++n)
      if (const int32_t c = Validate(tree, 1, n, timing); c != kTreeOk) return {c, tree.GetAxisByIndex(n - 1)};
  }
  // The second pass runs only after the validation has succeeded.
  return tree.WriteAll(false, maxLevel, true);
}

int32_t Validate(TControlTree& tree, int level, int axis, const TValidateTiming& timing) {
  TParamChannel* channel = tree.Channel();
  // Level 0 or below needs no validation and succeeds even without a channel.
  if (level <= 0) return kTreeOk;
  if (!channel) return kTreeNoLink;
  if (level == 1) {
    // A positive axis validates that axis alone, and axes above 4 count as done; axis 0 sends one
    // line with " 1" per axis, so three axes give "!validpar 1 1 1".
    if (axis > 0) return axis <= 4 ? channel->Send("!validpar " + Letter(axis)) : kTreeOk;
    std::string line = "!validpar";
    for (int n = 1; n <= tree.AxisCount(); ++n) line += " 1";
    return channel->Send(line);
  }
  // The start is taken before the send, so the time bound includes it.
  const Clock::time_point start = Clock::now();
  if (const int32_t c = channel->Send("!validconfig"); c != kTreeOk) return c;
  // A recording channel gets no replies, so polling is skipped.
  if (channel->RecordOnly()) return kTreeOk;
  for (;;) {
    channel->ClearInput();
    std::string reply;
    const int32_t c = channel->Query("?validconfig", reply, kTreeQueryTimeoutMs);
    // Only an answer without "0" confirms; a failed query is asked again.
    if (c == kTreeOk && !TrimBlanks(reply).empty() && reply.find('0') == std::string::npos) return kTreeOk;
    // For example, BoundMs 3000 and PollMs 100 allow roughly 30 queries, fewer if queries wait,
    // before kTreeNotConfirmed.
    if (Clock::now() - start >= std::chrono::milliseconds(timing.BoundMs)) return kTreeNotConfirmed;
    std::this_thread::sleep_for(std::chrono::milliseconds(timing.PollMs));
  }
}

// The order is: safe values out, first pass, configurated flags, configuration validation, second
// pass, then restore. An early failure returns before RestoreSafeValues runs.
TEntryResult WriteFullSequence(TControlTree& tree, const TValidateTiming& timing) {
  TParamChannel* channel = tree.Channel();
  if (!channel) return {kTreeNoLink, &tree};
  TEntryResult r = tree.SendSafeValues();
  if (!r.Ok()) return r;
  int maxLevel = 0;
  if (!(r = tree.WriteAll(true, maxLevel, false)).Ok()) return r;
  if (!(r = SendConfigurated(tree, *channel)).Ok()) return r;
  if (const int32_t c = Validate(tree, 2, 0, timing); c != kTreeOk) return {c, &tree};
  if (!(r = tree.WriteAll(false, maxLevel, false)).Ok()) return r;
  return tree.RestoreSafeValues();
}

TEntryResult WriteChangedSequence(TControlTree& tree, const TValidateTiming& timing) {
  // A changed power stage goes out last, after the new parameters; one the
  // operator did not change is left as the controller has it.
  std::vector<TTreeEntryBlatt*> safeLeaves;
  // The leaves are collected before the passes, so the list reflects the Modified flags as they
  // are before writing.
  CollectModifiedSafeLeaves(tree, safeLeaves);
  int maxLevel = 0;
  TEntryResult r = WriteChangedPasses(tree, maxLevel, timing);
  if (!r.Ok()) return r;
  TParamChannel* channel = tree.Channel();
  for (TTreeEntryBlatt* leaf : safeLeaves) {
    if (!channel) return {kTreeNoLink, leaf};
    // Sent as "!" plus the keyword with suffix, a blank, and the raw value.
    const int32_t c = channel->Send("!" + leaf->GetKeywordWithSuffix() + " " + leaf->GetValueRaw());
    if (c != kTreeOk) return {c, leaf};
  }
  return {};
}

// Returns false with error filled on any failure, and the recording is then stopped with no file
// name; on success, StopRecording writes fileName and decides the result.
bool RecordConfiguration(TControlTree& tree, const std::string& fileName, std::string& error) {
  TParamChannel* channel = tree.Channel();
  if (!channel) {
    error = "no connection to record through";
    return false;
  }
  if (!channel->StartRecording()) {
    std::string reason;
    // The recording is still stopped after a failed start.
    channel->StopRecording({}, reason);
    error = "this connection cannot record commands";
    return false;
  }
  const auto run = [&]() -> TEntryResult {
    if (const int32_t c = channel->Send("!configmaxaxis " + std::to_string(tree.AxisCount())); c != kTreeOk)
      return {c, &tree};
    // In each pass the hardware configuration node, if present, goes first; the later loops skip
    // it so it is not written twice.
    auto* hw = dynamic_cast<TNodeEntry*>(FindChild(tree, "THWConfig"));
    int maxLevel = 0;
    TEntryResult r;
    if (hw && !(r = hw->WriteAll(true, maxLevel, false)).Ok()) return r;
    for (TControlAxis* axis : tree.Axes())
      if (axis->WithinAxisCount())
        if (const int32_t c = axis->WriteMotorType(); c != kTreeOk) return {c, axis};
    for (const auto& child : tree) {
      auto* node = dynamic_cast<TNodeEntry*>(child.get());
      if (node && node != hw && !(r = node->WriteAll(true, maxLevel, false)).Ok()) return r;
    }
    if (!(r = SendConfigurated(tree, *channel)).Ok()) return r;
    // Only the command is recorded here; no confirmation is polled, as Validate would do.
    if (const int32_t c = channel->Send("!validconfig"); c != kTreeOk) return {c, &tree};
    if (hw && !(r = hw->WriteAll(false, maxLevel, false)).Ok()) return r;
    for (const auto& child : tree) {
      auto* node = dynamic_cast<TNodeEntry*>(child.get());
      if (node && node != hw && !(r = node->WriteAll(false, maxLevel, false)).Ok()) return r;
    }
    return {};
  };
  const TEntryResult r = run();
  if (!r.Ok()) {
    std::string ignored;
    channel->StopRecording({}, ignored);  // nothing is saved
    error = DescribeResult(r);
    return false;
  }
  return channel->StopRecording(fileName, error);
}

// Returns nullptr and sets result.Code when the controller type has no root kind or a query fails
// or its reply cannot be parsed.
std::unique_ptr<TControlTree> CreateControlTreeFromController(TParamChannel& channel, int typeCode, int requested,
                                                             TEntryResult& result) {
  result = {};
  TRootKind kind;
  if (!RootKindForController(typeCode, requested, kind)) {
    result = {kTreeNoLink, nullptr};
    return nullptr;
  }
  std::array<TAxisSetup, 4> axes{};
  int configMax = 0;
  // Old roots skip these queries, keeping default axis setups and configMax 0.
  if (kind != TRootKind::Old) {
    const auto vector = [&](const char* keyword, std::array<int, 4>& values) -> int32_t {
      std::string reply;
      const int32_t c = channel.Query(std::string("?") + keyword, reply, kTreeQueryTimeoutMs);
      if (c != kTreeOk) return c;
      // A reply that does not parse as an integer vector gives kTreeBadReply.
      return ParseIntVector(reply, values) ? kTreeOk : kTreeBadReply;
    };
    std::array<int, 4> active{}, codes{};
    if ((result.Code = vector("axis", active)) != kTreeOk) return nullptr;
    if ((result.Code = vector("motortype", codes)) != kTreeOk) return nullptr;
    for (size_t i = 0; i < 4; ++i) axes[i] = {active[i] != 0, codes[i]};
    // PP roots skip "?configmaxaxis", so configMax stays 0.
    if (kind != TRootKind::PP) {
      std::string reply;
      if ((result.Code = channel.Query("?configmaxaxis", reply, kTreeQueryTimeoutMs)) != kTreeOk) return nullptr;
      int32_t n = 0;
      // Only 0 to 4 is accepted.
      if (!TryParseInt32(reply, n) || n < 0 || n > 4) {
        result.Code = kTreeBadReply;
        return nullptr;
      }
      configMax = n;
    }
  }
  std::unique_ptr<TControlTree> tree = CreateControlTree(kind, axes, configMax);
  if (kind == TRootKind::Old) {
    tree->OldTypeCode = typeCode;
    // The axis count of a root without axis nodes: the controller's active
    // axes (the snapshot takes positions of those only). Without an answer
    // the count stays as it is.
    std::array<int, 4> active{};
    std::string reply;
    if (channel.Query("?axis", reply, kTreeQueryTimeoutMs) == kTreeOk && ParseIntVector(reply, active)) {
      int count = 0;
      for (int a : active) count += a != 0 ? 1 : 0;
      // For example, "?axis" answering with two nonzero entries gives count 2, and 1 is passed.
      if (count > 0) tree->ApplyAxisCount(count - 1);
    }
  }
  tree->SetChannel(&channel);
  return tree;
}

// Kind changes from "axislin" and "axisstepper" are applied before the rest of the list is loaded
// into the axis.
TLoadReport LoadAxisParamList(TControlTree& tree, int axisIndex, const TParamList& list, int* withoutKeyword) {
  TControlAxis* axis = tree.GetAxisByIndex(axisIndex);
  if (!axis) {
    TLoadReport report;
    report.Issues.push_back({0, {}, "the tree has no axis " + std::to_string(axisIndex + 1)});
    return report;
  }
  TLoadReport kindIssues;
  bool rebuild = false;
  for (const char* key : {"axislin", "axisstepper"}) {
    const std::string value(TrimBlanks(list.Value(key)));
    if (value.empty()) continue;
    // key[4] tells "axislin" ('l') from "axisstepper" ('s').
    const char* name = key[4] == 'l' ? "Linear/Rotativ" : "Servo/Stepper";
    auto* combo = dynamic_cast<TTreeEntryCombo*>(FindChild(*axis, name));
    if (!combo || value == combo->GetValueRaw()) continue;
    const TValueError error = combo->TestValue(value, true);
    // A change is refused if the combo rejects the value, if a stepper kind is set on a tree
    // without axes, or if value "2" is set on a PP root.
    const bool refused = error != TValueError::None || (key[4] == 's' && !tree.HasAxes()) ||
                         (value == "2" && tree.Kind() == TRootKind::PP);
    if (refused) {
      kindIssues.Issues.push_back({list[list.IndexOf(key)].Line, key, "no axis kind of this tree: \"" + value + "\""});
      continue;
    }
    combo->SetItemIndex(std::stoi(value));
    rebuild = true;
  }
  // The rebuild is done once after both keys, and loading then uses the axis that RebuildAxis
  // returns.
  if (rebuild) axis = &tree.RebuildAxis(*axis);
  TLoadContext context(list);
  const int skipped = axis->LoadParamList(context);
  if (withoutKeyword) *withoutKeyword = skipped;
  context.ReportUnused();
  TLoadReport report = std::move(context.Report);
  // Kind issues are placed before the load issues in the returned report.
  report.Issues.insert(report.Issues.begin(), kindIssues.Issues.begin(), kindIssues.Issues.end());
  return report;
}

std::string DescribeResult(const TEntryResult& result) {
  if (result.Ok()) return "done";
  // When an entry is known, its path prefixes the message.
  const std::string where = result.Entry ? result.Entry->GetPath() + ": " : std::string();
  switch (result.Code) {
    case kTreeNoLink: return where + "no connection to the controller (result 2)";
    case kTreeBadReply: return where + "no reply, or one the entry cannot take (result 4007)";
    case kTreeBadValue: return where + "the value has no form the controller takes (result 4003)";
    default: return where + "result " + std::to_string(result.Code);
  }
}

}  // namespace ortax
