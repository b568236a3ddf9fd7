/*
 * Splits a trigger mode 0 to 11 into direction, level and half start and packs it back again,
 * reads the controller's snapshot positions, and copies them into the chain table.
 */
#include "automation/TriggerSnapshot.h"

#include <algorithm>

#include "link/VantikGer.h"

namespace ortax {

TTriggerChoice SplitTriggerMode(int32_t mode) {
  TTriggerChoice c;
  // Example: mode 10 gives Direction 1, Low true (10 % 6 = 4) and HalfStart true; packing gives 1
  // + 3 + 6 = 10.
  const int32_t m = std::clamp<int32_t>(mode, 0, 11);
  c.Clamped = m != mode;
  c.Direction = m % 3;
  c.Low = m % 6 > 2;
  c.HalfStart = m > 5;
  return c;
}

int32_t PackTriggerMode(const TTriggerChoice& c) {
  return std::clamp<int32_t>(c.Direction, 0, 2) + (c.Low ? 3 : 0) + (c.HalfStart ? 6 : 0);
}

int32_t ReadSnapshotPositions(TVantikGer& api, std::vector<TAxisVector>& positions) {
  positions.clear();
  int32_t count = 0;
  if (const int32_t r = api.GetSnapshotCount(count); r != 0) return r;
  // A reported count outside 0 to kMaxSnapshotPositions is clamped.
  count = std::clamp<int32_t>(count, 0, kMaxSnapshotPositions);
  for (int32_t k = 1; k <= count; ++k) {
    TAxisVector v{};
    if (const int32_t r = api.GetSnapshotPosArray(k, v); r != 0) return r;
    positions.push_back(v);
  }
  return 0;
}

void CopySnapshotsToChain(const std::vector<TAxisVector>& positions, int32_t axes, TChainTable& chain) {
  for (int32_t row = 1; row <= kChainRows; ++row) {
    for (int32_t a = 1; a <= axes && a <= 4; ++a) {
      // Rows without a snapshot are cleared; at most four axes are written.
      if (static_cast<size_t>(row) <= positions.size()) {
        chain.SetValue(row, a, positions[static_cast<size_t>(row - 1)][static_cast<size_t>(a - 1)]);
      } else {
        chain.SetCell(row, a, "");
      }
    }
  }
}

}  // namespace ortax
