// What the parameter tree and the API object's records share: each
// configured axis's calibration offset, range-measure offset and
// calibration direction (the tree's calibration node), and its spindle
// pitch and dimension (the axis's block of the configuration record).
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

}  // namespace ortax
