// What the parameter tree and the API object's records share: each
// configured axis's calibration offset, range-measure offset and
// calibration direction (the tree's calibration node), and its spindle
// pitch and dimension (the axis's block of the configuration record); the
// trigger and snapshot groups.
#pragma once

#include "config_tree/ControlTree.h"
#include "models/ControlPars.h"

namespace ortax {

// Before the settings dialog shows: the calibration record's offsets and
// directions into the tree's calibration nodes (configured axes only).
void CalibIntoTree(const TCalibPars& calib, TControlTree& tree);
// After it closed: offsets, direction, pitch and dimension of every
// configured axis into the records. Answers the tree's axis count (at
// least 1).
int TreeIntoApiRecords(const TControlTree& tree, TCalibPars& calib, TControlPars& control);

// The trigger in force (0 off, 1 on, 2 extended) into the tree's trigger
// node ("Activate"), marked unchanged: the controller has it already.
// Answers the entry, null when the tree has no trigger node.
TTreeEntry* TriggerIntoTree(int number, TControlTree& tree);
// The snapshot group of the configuration record (on, polarity, automatic
// mode) into the tree's snapshot node, marked unchanged. Answers the node,
// null when the tree has none.
TTreeEntry* SnapshotIntoTree(const TControlPars& control, TControlTree& tree);

}  // namespace ortax
