// Text leaves: a plain text, a text with a unit the controller sends along,
// and its read-only form that only shows what the controller reports.
#pragma once

#include <string>

#include "config_tree/TreeEntry.h"

namespace ortax {

class TTreeEntryString : public TTreeEntryBlatt {
 public:
  TTreeEntryString(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, std::string text = {});
  const char* ClassName() const override { return "TTreeEntryString"; }

  std::string GetValueRaw() const override { return Text; }
  TValueError SetValueRaw(std::string_view raw) override;
  TValueError SetValueText(std::string_view text) override { return SetValueRaw(text); }

  std::string Text;
};

// The controller answers value and unit ("12.5 mm"): the part before the
// first blank is the value, the rest the unit, kept as "[mm]".
class TTreeEntryStringWithUnit : public TTreeEntryString {
 public:
  TTreeEntryStringWithUnit(std::unique_ptr<TVK_RWObj> rw, std::string caption, int level);
  const char* ClassName() const override { return "TTreeEntryStringWithUnit"; }

  TValueError SetValueText(std::string_view text) override;
  std::string GetUnitText() const override { return UnitText; }

  std::string UnitText;  // with its brackets, empty without a unit
};

// Never marked modified: it shows what the controller holds.
class TTreeEntryReadOnlyStringWithUnit : public TTreeEntryStringWithUnit {
 public:
  TTreeEntryReadOnlyStringWithUnit(std::unique_ptr<TVK_RWObj> rw, std::string caption, int level);
  const char* ClassName() const override { return "TTreeEntryReadOnlyStringWithUnit"; }

 protected:
  void NoteChange(bool changed) override { Modified = false; }
};

}  // namespace ortax
