// The whole exchanges of a controller tree: making the tree for a
// connected controller, writing all or only the changed values with the
// controller's validation in between, the validation itself, the export of
// a configuration as a command file, and loading a keyword list into an
// axis of another kind.
#pragma once

#include <memory>
#include <string>

#include "config_tree/ControlTree.h"

namespace ortax {

// Bounds of the validation wait.
struct TValidateTiming {
  int BoundMs = 12000;  // give up after this long
  int PollMs = 500;     // between two "?validconfig"
};

// Result code of a validation the controller did not confirm in time.
inline constexpr int32_t kTreeNotConfirmed = 4007;

// Tells the controller to take over what was written.
// Level 0: nothing. Level 1: "!validpar" + the letter of axis `axis`
// (1..4), with axis 0 "!validpar" + " 1" per configured axis. Level 2:
// "!validconfig", then "?validconfig" (input cleared before each, so that
// no stale reply counts) until the reply has no "0"; not confirmed within
// the bound: kTreeNotConfirmed.
int32_t Validate(TControlTree& tree, int level, int axis, const TValidateTiming& timing = {});

// Write all: safe values, the configuration pass, "!configurated L 1" per
// configured axis, Validate(2, 0), the normal pass, the values restored.
// The first failure ends the sequence with the entry it failed on; the
// safe values then stay (the power stages stay off).
TEntryResult WriteFullSequence(TControlTree& tree, const TValidateTiming& timing = {});
// Write the changes: the configuration pass of the modified entries, the
// validation their levels need (2: the configuration, 1: the parameters of
// each configured axis, 0: none), the normal pass of the modified entries,
// and last the changed power stages of the configured axes.
TEntryResult WriteChangedSequence(TControlTree& tree, const TValidateTiming& timing = {});

// The configuration as a command file ("*.VKControl"): "!configmaxaxis n",
// the configuration pass with the axes' motor types, "!configurated" per
// configured axis, "!validconfig", the normal pass; every line only
// recorded, then saved through the channel. False with the reason (the
// failing entry's path included) when a line failed or the file could not
// be written.
bool RecordConfiguration(TControlTree& tree, const std::string& fileName, std::string& error);

// The tree of a connected controller of type `typeCode` (`requested`: 10
// asks for the PCIe Enhanced tree of a PCIe controller): its axes from the
// controller's "?axis" and "?motortype" vectors and, on PCIe controllers,
// "?configmaxaxis". Null with `result` set when the type has no tree (2) or
// a query failed.
std::unique_ptr<TControlTree> CreateControlTreeFromController(TParamChannel& channel, int typeCode, int requested,
                                                             TEntryResult& result);

// Loads a keyword list into the axis at `axisIndex`: when the list's axis
// kind ("axislin", "axisstepper") differs from the axis's, the axis is
// rebuilt for the list's kind first. Only that axis changes.
// `withoutKeyword` receives the count of the axis's leaves the list could
// not carry (LoadParamList).
TLoadReport LoadAxisParamList(TControlTree& tree, int axisIndex, const TParamList& list,
                              int* withoutKeyword = nullptr);

// "path: text" of an exchange's outcome for messages ("CONTROL-...-Phasen:
// result 4006").
std::string DescribeResult(const TEntryResult& result);

}  // namespace ortax
