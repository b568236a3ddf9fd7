// The calibration settings dialog against an API object without a
// controller: masks to tick boxes and back, axes above the axis count,
// offsets and directions into the calibration record, refused offsets,
// cancel.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "app/ui/CalibConfigForm.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "settings/Language.h"
#include "settings/ui/MessageBox.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using TMasks = TCalibConfigForm::TMasks;

class CalibConfigFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::CreateInstance(dir.file("Ortax"));  // no language file
    SetMessageBoxHook([this](QWidget*, TBoxKind, const QString&, const QString& text) {
      messages.push_back(text);
      return false;
    });
    TControlPars cp{};
    api.GetControlPars(cp);
    cp.Size = kControlParsSize;
    for (auto& axis : cp.Axis) {
      axis.Size = kAxisParsSize;
      axis.Dimension = 2;  // mm: four decimals, +-10000
    }
    api.SetControlPars(cp);
  }
  void TearDown() override {
    SetMessageBoxHook({});
    TLanguage::ResetInstance();
  }
  void SetRecord(const TMasks& calib, const TMasks& rm, const std::array<int32_t, 4>& dirs,
                 const std::array<double, 4>& calOffsets, const std::array<double, 4>& rmOffsets) {
    TCalibPars p{};
    p.Size = kCalibParsSize;
    for (size_t i = 0; i < 4; ++i) {
      p.CalibStep[i] = calib[i];
      p.RMStep[i] = rm[i];
      p.CalDir[i] = dirs[i];
      p.CalibOffset[i] = calOffsets[i];
      p.RMOffset[i] = rmOffsets[i];
    }
    api.SetCalibPars(p);
  }
  TCalibPars Record() {
    TCalibPars p{};
    api.GetCalibPars(p);
    return p;
  }
  // Which axes are ticked in each column, as masks.
  static TMasks Ticks(const std::array<TVKVecEdit*, 4>& columns) {
    TMasks m{};
    for (size_t n = 0; n < 4; ++n)
      for (int axis = 1; axis <= 4; ++axis)
        if (columns[n]->Checked(axis)) m[n] |= 1 << (axis - 1);
    return m;
  }
  // Copies: the record is packed, its fields are never bound by reference.
  static TMasks Masks(const int32_t (&m)[4]) {
    TMasks out{};
    std::memcpy(out.data(), m, sizeof m);
    return out;
  }

  template <typename T>
  static T Field(T value) {
    return value;
  }

  test::TempDir dir;
  TVantikControl api;
  std::vector<QString> messages;
};

TEST_F(CalibConfigFormTest, MasksRoundTripThroughTheTickBoxes) {
  struct TCase {
    int AxisCount;
    TMasks Calib, Rm, AK;           // given
    TMasks CalibOut, RmOut, AKOut;  // shown and written back
  };
  const TCase cases[] = {
      {4, {4, 3, 0, 8}, {15, 0, 0, 0}, {1, 14, 0, 0}, {4, 3, 0, 8}, {15, 0, 0, 0}, {1, 14, 0, 0}},
      // Axis A does not exist: never ticked, dropped from the masks.
      {3, {4, 3, 0, 8}, {15, 0, 0, 0}, {1, 14, 0, 0}, {4, 3, 0, 0}, {7, 0, 0, 0}, {1, 6, 0, 0}},
      {1, {15, 2, 1, 0}, {0, 0, 0, 1}, {0, 0, 3, 0}, {1, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}},
      // No controller has reported an axis count yet: all four axes.
      {0, {15, 0, 0, 0}, {8, 4, 2, 1}, {15, 0, 0, 0}, {15, 0, 0, 0}, {8, 4, 2, 1}, {15, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.AxisCount);
    api.SetAxisCount(c.AxisCount);
    SetRecord(c.Calib, c.Rm, {0, 0, 0, 0}, {}, {});
    TCalibConfigForm form(api);
    form.SetAKSteps(c.AK);
    form.show();
    EXPECT_EQ(form.AxisCount(), c.AxisCount == 0 ? 4 : c.AxisCount);
    EXPECT_EQ(Ticks(form.Cal), c.CalibOut);
    EXPECT_EQ(Ticks(form.Rm), c.RmOut);
    EXPECT_EQ(Ticks(form.AK), c.AKOut);
    for (int axis = 1; axis <= 4; ++axis) {
      EXPECT_EQ(form.Cal[0]->CheckBox(axis)->isEnabled(), axis <= form.AxisCount()) << axis;
    }
    ASSERT_TRUE(form.btn_OKClick());
    EXPECT_EQ(Masks(Record().CalibStep), c.CalibOut);
    EXPECT_EQ(Masks(Record().RMStep), c.RmOut);
    EXPECT_EQ(form.AKSteps(), c.AKOut);
    EXPECT_EQ(form.CalibSteps(), c.CalibOut);
    EXPECT_EQ(form.RMSteps(), c.RmOut);
  }
}

TEST_F(CalibConfigFormTest, TicksOffsetsAndDirectionsGoIntoTheRecord) {
  api.SetAxisCount(3);
  SetRecord({15, 0, 0, 0}, {15, 0, 0, 0}, {1, 0, 0, 2}, {1.5, -2.25, 20000, 7}, {0.125, 0, 0, 9});
  TCalibConfigForm form(api);
  form.SetAKSteps({15, 0, 0, 0});
  form.show();
  EXPECT_EQ(form.CalOffsetEdit->UnitLabel(1)->text(), QStringLiteral("[mm]"));
  EXPECT_EQ(form.CalOffsetEdit->Edit(2)->FloatValue(), -2.25);
  EXPECT_TRUE(form.CalDir1->Checked(1));
  EXPECT_FALSE(form.CalDir1->Checked(2));
  EXPECT_TRUE(form.CalDir1->Checked(4));  // above the count: shown as stored, disabled

  // Step 1 calibrates X only, step 2 Y and Z; auto-commutation of Z moves
  // to step 4.
  QTest::mouseClick(form.Cal[0]->CheckBox(2), Qt::LeftButton);
  QTest::mouseClick(form.Cal[0]->CheckBox(3), Qt::LeftButton);
  QTest::mouseClick(form.Cal[1]->CheckBox(2), Qt::LeftButton);
  QTest::mouseClick(form.Cal[1]->CheckBox(3), Qt::LeftButton);
  QTest::mouseClick(form.AK[0]->CheckBox(3), Qt::LeftButton);
  QTest::mouseClick(form.AK[3]->CheckBox(3), Qt::LeftButton);
  // Directions: X back to normal, Y reversed.
  QTest::mouseClick(form.CalDir1->CheckBox(1), Qt::LeftButton);
  QTest::mouseClick(form.CalDir1->CheckBox(2), Qt::LeftButton);
  // Offsets typed with either separator; X calibration offset left alone.
  TVKEdit* calY = form.CalOffsetEdit->Edit(2);
  calY->selectAll();
  QTest::keyClicks(calY, QStringLiteral("3,5"));
  TVKEdit* rmX = form.RmOffsetEdit->Edit(1);
  rmX->selectAll();
  QTest::keyClicks(rmX, QStringLiteral("-0.75"));

  QTest::mouseClick(form.btn_OK, Qt::LeftButton);
  EXPECT_EQ(form.ModalResult(), TBForm::mrOk);
  EXPECT_TRUE(messages.empty());
  const TCalibPars p = Record();
  EXPECT_EQ(Field(p.Size), kCalibParsSize);
  EXPECT_EQ(Masks(p.CalibStep), (TMasks{1, 6, 0, 0}));
  EXPECT_EQ(Masks(p.RMStep), (TMasks{7, 0, 0, 0}));
  EXPECT_EQ(form.AKSteps(), (TMasks{3, 0, 0, 4}));
  EXPECT_EQ(Field(p.CalDir[0]), 0);
  EXPECT_EQ(Field(p.CalDir[1]), 1);
  EXPECT_EQ(Field(p.CalDir[2]), 0);
  EXPECT_EQ(Field(p.CalDir[3]), 2);  // axis above the count keeps its value
  EXPECT_EQ(Field(p.CalibOffset[0]), 1.5);
  EXPECT_EQ(Field(p.CalibOffset[1]), 3.5);
  // Outside the edit's range and not touched: kept rather than cut to 10000.
  EXPECT_EQ(Field(p.CalibOffset[2]), 20000);
  EXPECT_EQ(Field(p.CalibOffset[3]), 7);
  EXPECT_EQ(Field(p.RMOffset[0]), -0.75);
  EXPECT_EQ(Field(p.RMOffset[3]), 9);
}

TEST_F(CalibConfigFormTest, RefusedOffsetKeepsTheFormOpenAndTheRecordUnchanged) {
  api.SetAxisCount(4);
  SetRecord({15, 0, 0, 0}, {15, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, {5, 6, 7, 8});
  const TCalibPars before = Record();
  TCalibConfigForm form(api);
  form.show();
  QTest::mouseClick(form.Cal[1]->CheckBox(1), Qt::LeftButton);
  TVKEdit* rmZ = form.RmOffsetEdit->Edit(3);
  rmZ->selectAll();
  QTest::keyClicks(rmZ, QStringLiteral("12345"));  // beyond +-10000 mm
  EXPECT_FALSE(form.btn_OKClick());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("-10000"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("10000")));
  EXPECT_FALSE(messages[0].contains(QStringLiteral("%s")));
  EXPECT_EQ(form.ModalResult(), TBForm::mrNone);
  const TCalibPars after = Record();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(CalibConfigFormTest, CancelLeavesRecordAndAutoCommutationMasks) {
  api.SetAxisCount(2);
  SetRecord({1, 2, 0, 0}, {3, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0});
  const TCalibPars before = Record();
  TCalibConfigForm form(api);
  form.SetAKSteps({2, 1, 0, 0});
  QTimer::singleShot(0, &form, [&form] {
    QTest::mouseClick(form.Cal[0]->CheckBox(2), Qt::LeftButton);
    QTest::mouseClick(form.AK[0]->CheckBox(2), Qt::LeftButton);
    QTest::mouseClick(form.btn_Cancel, Qt::LeftButton);
  });
  EXPECT_EQ(form.ShowModal(), TBForm::mrCancel);
  const TCalibPars after = Record();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(form.AKSteps(), (TMasks{2, 1, 0, 0}));
}

}  // namespace
}  // namespace ortax
