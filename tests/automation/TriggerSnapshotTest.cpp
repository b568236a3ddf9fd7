// The trigger mode's packing and the snapshot array read into a chain.
#include <gtest/gtest.h>

#include "automation/ProgTestSupport.h"
#include "automation/TriggerSnapshot.h"

namespace ortax {
namespace {

// Modes 0 to 11 go through split and pack unchanged. A value outside that range comes back Clamped
// and packs to the nearer end: 12 gives 11 and -3 gives 0.
TEST(TriggerMode, EveryModeSplitsAndPacksBack) {
  for (int32_t mode = 0; mode <= 11; ++mode) {
    const TTriggerChoice c = SplitTriggerMode(mode);
    EXPECT_FALSE(c.Clamped);
    EXPECT_EQ(PackTriggerMode(c), mode);
  }
  const TTriggerChoice ten = SplitTriggerMode(10);
  EXPECT_EQ(ten.Direction, 1);  // positive and negative
  EXPECT_TRUE(ten.Low);
  EXPECT_TRUE(ten.HalfStart);
  // A mode the dialog cannot show is clamped for display, and says so.
  EXPECT_TRUE(SplitTriggerMode(12).Clamped);
  EXPECT_EQ(PackTriggerMode(SplitTriggerMode(12)), 11);
  EXPECT_EQ(PackTriggerMode(SplitTriggerMode(-3)), 0);
}

// The snapshot count can be set, and index i yields the position (i, -i/2, 0, 0), so each chain
// row shows which index filled it. Both overrides still record their call and return its scripted
// result.
class TSnapshotApi : public test::TScriptApi {
 public:
  int32_t Count = 0;
  int32_t GetSnapshotCount(int32_t& n) override {
    n = Count;
    return Call("GetSnapshotCount", {});
  }
  int32_t GetSnapshotPosArray(int32_t index, TAxisVector& pos) override {
    pos = {static_cast<double>(index), -index * 0.5, 0, 0};
    return Call("GetSnapshotPosArray", {std::to_string(index)});
  }
};

// 350 reported snapshots are cut to 200. Copying with 2 axes puts index 200's values, 200 and
// -100, in row 200. Rows 201 on lose their old 99, while column 3 is left as it was. A read that
// fails returns its code and leaves the vector empty.
TEST(Snapshot, AtMost200PositionsReachTheChain) {
  TSnapshotApi api;
  api.Count = 350;
  std::vector<TAxisVector> positions;
  ASSERT_EQ(ReadSnapshotPositions(api, positions), 0);
  ASSERT_EQ(positions.size(), 200u);
  TChainTable chain;
  for (int32_t row = 1; row <= 300; ++row) chain.SetValue(row, 1, 99);
  chain.SetValue(5, 3, 7);
  CopySnapshotsToChain(positions, 2, chain);
  EXPECT_EQ(chain.Value(200, 1), 200.0);
  EXPECT_EQ(chain.Value(200, 2), -100.0);
  EXPECT_EQ(chain.Cell(201, 1), "") << "the snapshot's empty rows empty the chain's";
  EXPECT_EQ(chain.Value(5, 3), 7.0) << "columns beyond the axis count stay";

  api.Results["GetSnapshotPosArray"] = 4007;
  EXPECT_EQ(ReadSnapshotPositions(api, positions), 4007);
  EXPECT_TRUE(positions.empty());
}

}  // namespace
}  // namespace ortax
