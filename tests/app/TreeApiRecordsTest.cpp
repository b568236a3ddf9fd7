// The parameter tree and the API object's records: offsets, directions,
// pitches and dimensions of the configured axes go both ways; the others
// stay.
#include <gtest/gtest.h>

#include "app/TreeApiRecords.h"

namespace ortax {
namespace {

TEST(TreeApiRecords, ConfiguredAxesCarryOffsetsDirectionsPitchAndDimension) {
  // Four axes are set up, but a count of 2 configures only x and y. Values for axis z neither
  // enter the tree nor leave it.
  auto tree = CreateControlTree(TRootKind::PCIe,
                                {TAxisSetup{true, 1}, TAxisSetup{true, 5}, TAxisSetup{true, 1}, TAxisSetup{true, 1}}, 2);
  TCalibPars calib{};
  calib.CalibOffset[0] = 1.5;
  calib.RMOffset[1] = 2.25;
  calib.CalDir[1] = 1;
  calib.CalibOffset[2] = 9;  // axis z is not configured
  CalibIntoTree(calib, *tree);
  TTreeEntry* calibY = FindChild(*tree->GetAxisByIndex(1), "TCalibSetting");
  ASSERT_NE(calibY, nullptr);
  // RMOffset appears in the tree as HubOffset and CalDir as DirChange.
  EXPECT_EQ(FindChild(*calibY, "HubOffset")->GetValueRaw(), "2.25");
  EXPECT_EQ(FindChild(*calibY, "DirChange")->GetValueRaw(), "1");

  FindChild(*tree->GetAxisByIndex(0), "Spindelsteigung")->SetValueRaw("2.5");
  FindChild(*tree->GetAxisByIndex(1), "Dimension")->SetValueRaw("1");
  TCalibPars back{};
  back.CalibOffset[2] = 7;
  TControlPars control{};
  control.Axis[2].Pitch = 3;
  // The return matches the two configured axes. Index 2 keeps its earlier 7 and 3, showing that
  // entries beyond the count are untouched.
  EXPECT_EQ(TreeIntoApiRecords(*tree, back, control), 2);
  EXPECT_DOUBLE_EQ(back.CalibOffset[0], 1.5);
  EXPECT_DOUBLE_EQ(back.RMOffset[1], 2.25);
  EXPECT_EQ(back.CalDir[1], 1);
  EXPECT_DOUBLE_EQ(back.CalibOffset[2], 7) << "beyond the axis count";
  EXPECT_DOUBLE_EQ(control.Axis[0].Pitch, 2.5);
  EXPECT_EQ(control.Axis[1].Dimension, 1);
  EXPECT_DOUBLE_EQ(control.Axis[2].Pitch, 3);
}

TEST(TreeApiRecords, TriggerAndSnapshotInForceAreKeptUnmodified) {
  auto tree = CreateControlTree(TRootKind::PCIe, {TAxisSetup{true, 1}, TAxisSetup{true, 1}, TAxisSetup{}, TAxisSetup{}}, 2);
  // Values written from the record are not flagged Modified. A 7 is limited to 2, and 0 passes as
  // it is.
  TTreeEntry* activate = TriggerIntoTree(2, *tree);
  ASSERT_NE(activate, nullptr);
  EXPECT_EQ(activate->GetValueRaw(), "2");
  EXPECT_FALSE(dynamic_cast<TTreeEntryBlatt*>(activate)->Modified);
  EXPECT_EQ(TriggerIntoTree(7, *tree)->GetValueRaw(), "2") << "clamped to extended";
  EXPECT_EQ(TriggerIntoTree(0, *tree)->GetValueRaw(), "0");

  // An operator's edit in the tree is overridden by what is in force.
  TTreeEntry* snap = FindChild(*tree, "TSnapShot");
  ASSERT_NE(snap, nullptr);
  // The operator's Mode edit of 1 is overwritten with the record's 0. SnapshotIntoTree returns the
  // TSnapShot node itself.
  FindChild(*snap, "Mode")->SetValueRaw("1");
  TControlPars pars{};
  pars.Snapshot = 1;
  pars.SnapshotHigh = 1;
  pars.SnapshotAuto = 0;
  EXPECT_EQ(SnapshotIntoTree(pars, *tree), snap);
  for (const auto& [name, raw] : {std::pair{"Active", "1"}, std::pair{"Polarity", "1"}, std::pair{"Mode", "0"}}) {
    auto* leaf = dynamic_cast<TTreeEntryBlatt*>(FindChild(*snap, name));
    ASSERT_NE(leaf, nullptr) << name;
    EXPECT_EQ(leaf->GetValueRaw(), raw) << name;
    EXPECT_FALSE(leaf->Modified) << name;
  }
}

}  // namespace
}  // namespace ortax
