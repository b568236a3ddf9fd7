// The trigger output's mode and the snapshot array, without a window: how
// the trigger dialog's three choices pack into the controller's mode
// number, and how the recorded snapshot positions are read and copied into
// a chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/Chain.h"
#include "models/VantikTypes.h"

namespace ortax {

class TVantikGer;

// mode = direction + 3 × polarity + 6 × start rule.
struct TTriggerChoice {
  int32_t Direction = 0;   // 0 positive, 1 both, 2 negative
  bool Low = false;        // polarity: low pulses
  bool HalfStart = false;  // the first pulse after half the distance (modes 6..11)
  bool Clamped = false;    // the mode was outside 0..11 and was clamped for display
};
TTriggerChoice SplitTriggerMode(int32_t mode);
int32_t PackTriggerMode(const TTriggerChoice& choice);

// Positions read back from the snapshot array.
inline constexpr int32_t kMaxSnapshotPositions = 200;
// Reads min(count, 200) positions; 0 or the first failing result (the
// positions read before it are kept).
int32_t ReadSnapshotPositions(TVantikGer& api, std::vector<TAxisVector>& positions);
// "In Kette kopieren": the positions into rows 1.. of the chain, columns
// 1..axes; the rows after them are emptied in those columns.
void CopySnapshotsToChain(const std::vector<TAxisVector>& positions, int32_t axes, TChainTable& chain);

}  // namespace ortax
