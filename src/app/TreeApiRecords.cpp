/*
 * Copies values between the parameter tree and the controller's calibration and configuration
 * records, axis by axis for at most four axes, plus the trigger and snapshot groups. When reading
 * from the tree, a missing entry or a text that is no finite number leaves the record's value as
 * it was. When writing into the tree, a value the entry refuses is not set. The trigger and
 * snapshot writers clear Modified afterwards, so those values do not count as user changes.
 */
#include "app/TreeApiRecords.h"

#include <algorithm>
#include <cmath>

#include "settings/Numbers.h"

namespace ortax {

namespace {

TTreeEntry* Calib(const TControlAxis& axis) { return FindChild(axis, "TCalibSetting"); }

// Falls back to `absent` when the entry is missing, its raw text does not parse, or the number is
// infinite or NaN. Callers pass the record's current value, so a bad entry changes nothing.
double RawNumber(const TTreeEntry* entry, double absent) {
  double v = absent;
  if (entry && TryParseDouble(entry->GetValueRaw(), v) && std::isfinite(v)) return v;
  return absent;
}

// Sets nothing for a null entry, a non-finite value, or a text that the entry's TestValue refuses.
void SetRaw(TTreeEntry* entry, double value) {
  if (entry && std::isfinite(value) && entry->TestValue(FormatGeneral(value), true) == TValueError::None)
    entry->SetValueRaw(FormatGeneral(value));
}

// Sets a leaf from a raw value the controller already holds: the entry is
// not marked as modified by it.
void SetUnchanged(TTreeEntry* entry, const std::string& raw) {
  // Only leaf entries carry the Modified flag, so entries of other kinds are left untouched.
  auto* leaf = dynamic_cast<TTreeEntryBlatt*>(entry);
  if (!leaf || leaf->TestValue(raw, true) != TValueError::None) return;
  leaf->SetValueRaw(raw);
  leaf->Modified = false;
}

}  // namespace

void CalibIntoTree(const TCalibPars& calib, TControlTree& tree) {
  for (int i = 0; i < tree.AxisCount() && i < 4; ++i) {
    TControlAxis* axis = tree.GetAxisByIndex(i);
    TTreeEntry* node = axis ? Calib(*axis) : nullptr;
    if (!node) continue;
    SetRaw(FindChild(*node, "KarlOffset"), calib.CalibOffset[i]);
    SetRaw(FindChild(*node, "HubOffset"), calib.RMOffset[i]);
    if (TTreeEntry* dir = FindChild(*node, "DirChange")) dir->SetValueRaw(calib.CalDir[i] != 0 ? "1" : "0");
  }
}

int TreeIntoApiRecords(const TControlTree& tree, TCalibPars& calib, TControlPars& control) {
  // Computed before the loop so that an empty tree still answers 1: with AxisCount 0 the loop
  // never runs and 1 is returned.
  const int count = std::clamp(tree.AxisCount(), 1, 4);
  for (int i = 0; i < tree.AxisCount() && i < 4; ++i) {
    const TControlAxis* axis = tree.GetAxisByIndex(i);
    if (!axis) continue;
    if (const TTreeEntry* node = Calib(*axis)) {
      calib.CalibOffset[i] = RawNumber(FindChild(*node, "KarlOffset"), calib.CalibOffset[i]);
      calib.RMOffset[i] = RawNumber(FindChild(*node, "HubOffset"), calib.RMOffset[i]);
      calib.CalDir[i] = ComboIndex(FindChild(*node, "DirChange"), calib.CalDir[i] != 0 ? 1 : 0);
    }
    TAxisPars& block = control.Axis[i];
    block.Pitch = RawNumber(FindChild(*axis, "Spindelsteigung"), block.Pitch);
    const int dimension = axis->GetDimension();
    // Codes outside 0..5 keep the record's dimension.
    if (dimension >= 0 && dimension <= 5) block.Dimension = static_cast<uint8_t>(dimension);
  }
  return count;
}

TTreeEntry* TriggerIntoTree(int number, TControlTree& tree) {
  TTreeEntry* node = FindChild(tree, "TTrigger");
  TTreeEntry* activate = node ? FindChild(*node, "Activate") : nullptr;
  if (!activate) return nullptr;
  SetUnchanged(activate, std::to_string(std::clamp(number, 0, 2)));
  return activate;
}

TTreeEntry* SnapshotIntoTree(const TControlPars& control, TControlTree& tree) {
  TTreeEntry* node = FindChild(tree, "TSnapShot");
  if (!node) return nullptr;
  SetUnchanged(FindChild(*node, "Active"), control.Snapshot != 0 ? "1" : "0");
  // Polarity lists "Low-active" first; Mode lists "Normal" first.
  SetUnchanged(FindChild(*node, "Polarity"), control.SnapshotHigh != 0 ? "1" : "0");
  SetUnchanged(FindChild(*node, "Mode"), control.SnapshotAuto != 0 ? "1" : "0");
  return node;
}

}  // namespace ortax
