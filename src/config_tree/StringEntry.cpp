/*
 * Implements text leaves that store the raw text as given, a variant that splits off a unit and a
 * read-only form.
 */
#include "config_tree/StringEntry.h"

namespace ortax {

TTreeEntryString::TTreeEntryString(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, std::string text)
    : TTreeEntryBlatt(std::move(rw), level, std::move(caption)), Text(std::move(text)) {}

TValueError TTreeEntryString::SetValueRaw(std::string_view raw) {
  // The comparison runs before the assignment; the read-only class overrides NoteChange to clear
  // Modified instead.
  NoteChange(raw != Text);
  Text = std::string(raw);
  return TValueError::None;
}

TTreeEntryStringWithUnit::TTreeEntryStringWithUnit(std::unique_ptr<TVK_RWObj> rw, std::string caption, int level)
    : TTreeEntryString(std::move(rw), level, std::move(caption)) {}

TValueError TTreeEntryStringWithUnit::SetValueText(std::string_view text) {
  // Splits at the first blank: "12.5 mm" gives "12.5" and "[mm]", and "1 mm x" gives the unit "[mm
  // x]".
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    // Without a blank, any unit from an earlier value is dropped.
    UnitText.clear();
    return SetValueRaw(text);
  }
  UnitText = "[" + std::string(text.substr(blank + 1)) + "]";
  return SetValueRaw(text.substr(0, blank));
}

TTreeEntryReadOnlyStringWithUnit::TTreeEntryReadOnlyStringWithUnit(std::unique_ptr<TVK_RWObj> rw,
                                                                   std::string caption, int level)
    : TTreeEntryStringWithUnit(std::move(rw), std::move(caption), level) {
  // ReadOnly makes WriteLeaves and WriteSafeLeaves skip this entry.
  ReadOnly = true;
}

}  // namespace ortax
