/*
 * Implements the combo-box entries of the parameter tree, each holding display texts (Items, which
 * can be translated), the untranslated texts (ItemsOrig) and a selected index. Text values arrive
 * through SetValueText, TestValue checks them without storing, and both the text path and the
 * editor path store through StoreIndex. The subclasses read that text differently: as an index, as
 * a bool, as an integer found among the original items, as the item text itself, or as an entry of
 * a parallel value list. The switching combos turn the selection into the activation of their
 * parent node.
 */
#include "config_tree/ComboEntry.h"

#include <algorithm>
#include <stdexcept>

#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// A decimal index or number; false for anything else.
bool ParseIndex(std::string_view text, int& out) {
  // out is written only on success, so a caller's default survives a failed parse.
  int32_t v = 0;
  if (!TryParseInt32(text, v)) return false;
  out = v;
  return true;
}

}  // namespace

// ---- TTreeEntryCombo ----

TTreeEntryCombo::TTreeEntryCombo(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, TItemList items,
                                 int index, bool translateByClass)
    : TTreeEntryBlatt(std::move(rw), level, std::move(caption)),
      Items(items),
      ItemsOrig(std::move(items)),
      ItemIndex(index),
      TranslateByClass(translateByClass) {}

void TTreeEntryCombo::SetItemIndex(int index) {
  // This must be worked out before StoreIndex, since ItemIndex equals index afterwards; the change
  // is noted before IndexChanged runs.
  const bool changed = index != ItemIndex;
  StoreIndex(index);
  NoteChange(changed);
  IndexChanged();
}

std::string TTreeEntryCombo::GetValueText() const {
  // An index outside the items gives an empty text rather than failing.
  return ValidItem(ItemIndex) ? Items[static_cast<size_t>(ItemIndex)] : std::string();
}

TValueError TTreeEntryCombo::SetValueText(std::string_view text) {
  // A blank text is accepted and leaves the index as it is, as in every SetValueText here.
  if (TrimBlanks(text).empty()) return TValueError::None;
  int index = 0;
  if (!ParseIndex(text, index)) return TValueError::NotANumber;
  // Nothing checks the range here: "7" on a three-item list is stored as 7, and only TestValue
  // reports it as OutOfRange.
  StoreIndex(index);
  return TValueError::None;
}

TValueError TTreeEntryCombo::TestValue(std::string_view value, bool raw) const {
  if (TrimBlanks(value).empty()) return TValueError::None;
  int index = 0;
  if (!ParseIndex(value, index)) return TValueError::NotANumber;
  return ValidItem(index) ? TValueError::None : TValueError::OutOfRange;
}

bool TTreeEntryCombo::EditorChanged(int index) {
  if (!CanEdit()) return false;
  SetItemIndex(index);
  // If the stored index is not the one asked for, the edit counts as refused and the parent is not
  // told.
  if (GetItemIndex() != index) return false;
  if (Parent()) Parent()->ChildChanged(*this);
  return true;
}

std::string TTreeEntryCombo::TranslationSection() const {
  // With TranslateByClass the translation section is the class name, shared by every entry of that
  // class; otherwise it is the entry's own name.
  return TranslateByClass ? std::string(ClassName()) : GetName();
}

void TTreeEntryCombo::TranslateItems(TMyIniFile* file) {
  const std::string section = TranslationSection();
  // The loop is bounded by both lists, so lists of different lengths cannot be read past their
  // ends.
  for (size_t i = 0; i < ItemsOrig.size() && i < Items.size(); ++i) {
    std::string text = file ? file->ReadString(section, ItemsOrig[i], std::string()) : std::string();
    // A missing or empty translation falls back to the original text, so a null file restores
    // every original text.
    Items[i] = text.empty() ? ItemsOrig[i] : std::move(text);
  }
}

// ---- read-only and safe combos ----

TTreeEntryReadOnlyCombo::TTreeEntryReadOnlyCombo(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption,
                                                 TItemList items, int index, bool translateByClass)
    : TTreeEntryCombo(std::move(rw), level, std::move(caption), std::move(items), index, translateByClass) {
  ReadOnly = true;
}

TTreeEntrySafeCombo::TTreeEntrySafeCombo(std::unique_ptr<TVK_RWObj> rw, std::string safeValue, std::string caption,
                                         TItemList items, int index, bool translateByClass)
    : TTreeEntryCombo(std::move(rw), 0, std::move(caption), std::move(items), index, translateByClass) {
  SafeValue = std::move(safeValue);
}

// ---- bool combos ----

TTreeEntryBoolComboBase::TTreeEntryBoolComboBase(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption,
                                                 TItemList items, bool value)
    : TTreeEntryCombo(std::move(rw), level, std::move(caption), std::move(items), value ? 1 : 0) {}

TValueError TTreeEntryBoolComboBase::SetValueText(std::string_view text) {
  if (TrimBlanks(text).empty()) return TValueError::None;
  int v = 0;
  if (!ParseIndex(text, v)) return TValueError::NotANumber;
  // Any non-zero number stores the true index, so "5" is taken as true, although TestValue accepts
  // only 0 and 1.
  StoreIndex(IndexOf(v != 0));
  return TValueError::None;
}

TValueError TTreeEntryBoolComboBase::TestValue(std::string_view value, bool raw) const {
  if (TrimBlanks(value).empty()) return TValueError::None;
  int v = 0;
  if (!ParseIndex(value, v)) return TValueError::NotANumber;
  return v == 0 || v == 1 ? TValueError::None : TValueError::OutOfRange;
}

TTreeEntryBoolComboInverse::TTreeEntryBoolComboInverse(std::unique_ptr<TVK_RWObj> rw, int level,
                                                       std::string caption, bool value)
    : TTreeEntryBoolComboBase(std::move(rw), level, std::move(caption), {"true", "false"}, false) {
  // Index 0 is true here; the base stored the index of a plain bool.
  ItemIndex = IndexOf(value);
}

// ---- int combo ----

TTreeEntryIntCombo::TTreeEntryIntCombo(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption,
                                       TItemList items, int index, bool translateByClass)
    : TTreeEntryCombo(std::move(rw), level, std::move(caption), std::move(items), index, translateByClass) {
  // The base constructor set ItemIndex without this override, because a virtual call there would
  // not reach it, so StoreIndex runs again to derive Value.
  StoreIndex(index);
}

void TTreeEntryIntCombo::StoreIndex(int index) {
  ItemIndex = index;
  int v = 0;
  // Value changes only when the item text parses; with items {"10","20","50"}, index 1 gives Value
  // 20, and a non-numeric item leaves Value as it was.
  if (ValidItem(index) && ParseIndex(ItemsOrig[static_cast<size_t>(index)], v)) Value = v;
}

int TTreeEntryIntCombo::IndexOfValue(int value) const {
  // Items are trimmed and compared with the plain decimal form, so " 20" matches 20 but "020" does
  // not.
  const std::string text = std::to_string(value);
  for (size_t i = 0; i < ItemsOrig.size(); ++i)
    if (TrimBlanks(ItemsOrig[i]) == text) return static_cast<int>(i);
  return -1;
}

TValueError TTreeEntryIntCombo::SetValueText(std::string_view text) {
  if (TrimBlanks(text).empty()) return TValueError::None;
  int v = 0;
  if (!ParseIndex(text, v)) return TValueError::NotANumber;
  // Value is set even when no item matches: "30" with the items above stores index -1 and Value
  // 30.
  StoreIndex(IndexOfValue(v));
  Value = v;
  return TValueError::None;
}

TValueError TTreeEntryIntCombo::TestValue(std::string_view value, bool raw) const {
  if (TrimBlanks(value).empty()) return TValueError::None;
  int v = 0;
  if (!ParseIndex(value, v)) return TValueError::NotANumber;
  return IndexOfValue(v) >= 0 ? TValueError::None : TValueError::UnknownItem;
}

// ---- string combo ----

std::string TTreeEntryStringCombo::GetValueRaw() const {
  // The raw value is the untranslated text, so saved values do not depend on the loaded
  // translation.
  return ValidItem(ItemIndex) && ItemIndex < static_cast<int>(ItemsOrig.size())
             ? ItemsOrig[static_cast<size_t>(ItemIndex)]
             : std::string();
}

int TTreeEntryStringCombo::Find(std::string_view text) const {
  // The original texts are searched first and then the translated ones, so either form of an item
  // is accepted; both lists share their indices.
  auto it = std::find(ItemsOrig.begin(), ItemsOrig.end(), text);
  if (it != ItemsOrig.end()) return static_cast<int>(it - ItemsOrig.begin());
  it = std::find(Items.begin(), Items.end(), text);
  if (it != Items.end()) return static_cast<int>(it - Items.begin());
  return -1;
}

TValueError TTreeEntryStringCombo::SetValueText(std::string_view text) {
  if (TrimBlanks(text).empty()) return TValueError::None;  // as every combo: no change
  const int index = Find(text);
  if (index < 0) return TValueError::UnknownItem;
  StoreIndex(index);
  return TValueError::None;
}

TValueError TTreeEntryStringCombo::TestValue(std::string_view value, bool raw) const {
  return Find(value) >= 0 ? TValueError::None : TValueError::UnknownItem;
}

// ---- translation list ----

TTreeEntryComboTranslationList::TTreeEntryComboTranslationList(std::unique_ptr<TVK_RWObj> rw, int level,
                                                               std::string caption, TItemList items,
                                                               TItemList values, int index, bool translateByClass)
    : TTreeEntryCombo(std::move(rw), level, std::move(caption), std::move(items), index, translateByClass),
      Values(std::move(values)) {
  // Each item needs exactly one value at the same position, because GetValueRaw and SetValueText
  // use the index into both lists.
  if (Values.size() != ItemsOrig.size()) throw std::invalid_argument("TTreeEntryComboList Item Error");
}

std::string TTreeEntryComboTranslationList::GetValueRaw() const {
  // A selection outside the items is written as its number, for example "-1".
  return ValidItem(ItemIndex) ? Values[static_cast<size_t>(ItemIndex)] : std::to_string(ItemIndex);
}

TValueError TTreeEntryComboTranslationList::SetValueText(std::string_view text) {
  if (TrimBlanks(text).empty()) return TValueError::None;  // as every combo: no change
  // The match is exact, with no trimming and no translated forms.
  const auto it = std::find(Values.begin(), Values.end(), text);
  if (it == Values.end()) return TValueError::UnknownItem;
  StoreIndex(static_cast<int>(it - Values.begin()));
  return TValueError::None;
}

TValueError TTreeEntryComboTranslationList::TestValue(std::string_view value, bool raw) const {
  return std::find(Values.begin(), Values.end(), value) != Values.end() ? TValueError::None
                                                                         : TValueError::UnknownItem;
}

// ---- switching combos ----

void TTreeEntryBoolComboEvent::ApplyActivation() {
  // The parent node is active exactly while this bool is true.
  if (TNodeEntry* node = ParentNode()) node->SetActive(Value());
}

TTreeEntryComboEvent::TTreeEntryComboEvent(std::unique_ptr<TVK_RWObj> rw, int level, int activatingIndex,
                                           std::string caption, TItemList items, int index, bool translateByClass)
    : TTreeEntryCombo(std::move(rw), level, std::move(caption), std::move(items), index, translateByClass),
      ActivatingIndex(activatingIndex) {}

void TTreeEntryComboEvent::ApplyActivation() {
  // An activating node combo parent receives the index itself; any other parent node is active
  // only while ItemIndex equals ActivatingIndex, so with ActivatingIndex 2 only item 2 activates
  // it.
  if (auto* combo = dynamic_cast<TActivatingNodeComboEntry*>(Parent()))
    combo->SetActiveIndex(ItemIndex);
  else if (TNodeEntry* node = ParentNode())
    node->SetActive(ItemIndex == ActivatingIndex);
}

}  // namespace ortax
