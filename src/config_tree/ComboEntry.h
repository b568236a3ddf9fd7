// Choice leaves: an item index into a list of texts, and the kinds built on
// it (booleans, numbers from a list, texts from a list, controller values
// behind the items, and the combos that switch their node).
//
// The raw form of a plain combo is its decimal index; its text form is the
// item at the index (empty when the index lies outside the list). A value
// set from a text (controller reply, file) does not mark the entry
// modified; a change through SetItemIndex (the operator) does.
#pragma once

#include <string>
#include <vector>

#include "config_tree/NodeEntry.h"
#include "config_tree/TreeEntry.h"

namespace ortax {

using TItemList = std::vector<std::string>;

class TTreeEntryCombo : public TTreeEntryBlatt {
 public:
  TTreeEntryCombo(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, TItemList items, int index,
                  bool translateByClass = false);
  const char* ClassName() const override { return "TTreeEntryCombo"; }

  virtual int GetItemIndex() const { return ItemIndex; }
  // The operator's choice: marks Modified when the index changes.
  virtual void SetItemIndex(int index);

  std::string GetValueRaw() const override { return std::to_string(ItemIndex); }
  TValueError SetValueRaw(std::string_view raw) override { return SetValueText(raw); }
  std::string GetValueText() const override;
  // The index from a decimal text; an empty text changes nothing.
  TValueError SetValueText(std::string_view text) override;
  TValueError TestValue(std::string_view value, bool raw) const override;

  bool EditorChanged(int index) override;
  void TranslateItems(TMyIniFile* file) override;
  // The section of the item translations: the class name with
  // TranslateByClass, else the entry's Name.
  virtual std::string TranslationSection() const;

  TItemList Items;      // shown (translated)
  TItemList ItemsOrig;  // as given
  int ItemIndex = 0;
  bool TranslateByClass = false;

 protected:
  bool ValidItem(int index) const { return index >= 0 && index < static_cast<int>(Items.size()); }
  // Stores the index without marking or telling anybody.
  virtual void StoreIndex(int index) { ItemIndex = index; }
  // Called after every change through SetItemIndex.
  virtual void IndexChanged() {}
};

// Shows a value the operator cannot change.
class TTreeEntryReadOnlyCombo : public TTreeEntryCombo {
 public:
  TTreeEntryReadOnlyCombo(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, TItemList items,
                          int index, bool translateByClass = false);
  const char* ClassName() const override { return "TTreeEntryReadOnlyCombo"; }
  void SetItemIndex(int index) override {}
};

// A combo with a safe value that SendSafeValues puts into the controller
// before risky work (the bulk write leaves it alone).
class TTreeEntrySafeCombo : public TTreeEntryCombo {
 public:
  TTreeEntrySafeCombo(std::unique_ptr<TVK_RWObj> rw, std::string safeValue, std::string caption, TItemList items,
                      int index, bool translateByClass = false);
  const char* ClassName() const override { return "TTreeEntrySafeCombo"; }
};

// A boolean shown as a two-item combo; raw "0"/"1". Index and value always
// agree.
class TTreeEntryBoolComboBase : public TTreeEntryCombo {
 public:
  TTreeEntryBoolComboBase(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, TItemList items,
                          bool value);
  const char* ClassName() const override { return "TTreeEntryBoolComboBase"; }

  bool Value() const { return Inverted() ? ItemIndex == 0 : ItemIndex == 1; }
  void SetValue(bool value) { SetItemIndex(IndexOf(value)); }

  std::string GetValueRaw() const override { return Value() ? "1" : "0"; }
  // A decimal number: 0 is false, any other true; empty changes nothing.
  TValueError SetValueText(std::string_view text) override;
  // Files hold "0" or "1" only.
  TValueError TestValue(std::string_view value, bool raw) const override;

 protected:
  virtual bool Inverted() const { return false; }
  int IndexOf(bool value) const { return (value != Inverted()) ? 1 : 0; }
};

class TTreeEntryBoolCombo : public TTreeEntryBoolComboBase {
 public:
  using TTreeEntryBoolComboBase::TTreeEntryBoolComboBase;
  const char* ClassName() const override { return "TTreeEntryBoolCombo"; }
  // Bool combos always translate their items by class.
  std::string TranslationSection() const override { return ClassName(); }
};

// Items fixed to "true", "false": index 0 shows "true".
class TTreeEntryBoolComboInverse : public TTreeEntryBoolComboBase {
 public:
  TTreeEntryBoolComboInverse(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, bool value);
  const char* ClassName() const override { return "TTreeEntryBoolComboInverse"; }

 protected:
  bool Inverted() const override { return true; }
};

// Items are numbers ("500", "1000"); the raw form is the number.
class TTreeEntryIntCombo : public TTreeEntryCombo {
 public:
  TTreeEntryIntCombo(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, TItemList items, int index,
                     bool translateByClass = false);
  const char* ClassName() const override { return "TTreeEntryIntCombo"; }

  std::string GetValueRaw() const override { return std::to_string(Value); }
  // The number; the index becomes that of the item equal to it (-1 when no
  // item is).
  TValueError SetValueText(std::string_view text) override;
  TValueError TestValue(std::string_view value, bool raw) const override;

  int Value = 0;

 protected:
  void StoreIndex(int index) override;
  int IndexOfValue(int value) const;
};

// The raw form is the item text itself.
class TTreeEntryStringCombo : public TTreeEntryCombo {
 public:
  using TTreeEntryCombo::TTreeEntryCombo;
  const char* ClassName() const override { return "TTreeEntryStringCombo"; }

  // The untranslated item, so that files do not depend on the language.
  std::string GetValueRaw() const override;
  // The index of the text among the items (untranslated or shown); a text
  // that matches none is refused.
  TValueError SetValueText(std::string_view text) override;
  TValueError TestValue(std::string_view value, bool raw) const override;

 private:
  int Find(std::string_view text) const;
};

// Every item stands for a controller value (Values, one per item); the raw
// form is the value of the selected item.
class TTreeEntryComboTranslationList : public TTreeEntryCombo {
 public:
  // Throws std::invalid_argument("TTreeEntryComboList Item Error") when
  // `items` and `values` differ in length.
  TTreeEntryComboTranslationList(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption, TItemList items,
                                 TItemList values, int index, bool translateByClass = false);
  const char* ClassName() const override { return "TTreeEntryComboTranslationList"; }

  // The value at the index, the decimal index when it lies outside.
  std::string GetValueRaw() const override;
  // The index of the text among Values; a text that matches none is
  // refused.
  TValueError SetValueText(std::string_view text) override;
  TValueError TestValue(std::string_view value, bool raw) const override;

  TItemList Values;
};

// A bool combo that switches its node: after every change of the index the
// parent node's SetActive gets the value.
class TTreeEntryBoolComboEvent : public TTreeEntryBoolCombo, public TActivatorEntry {
 public:
  using TTreeEntryBoolCombo::TTreeEntryBoolCombo;
  const char* ClassName() const override { return "TTreeEntryBoolComboEvent"; }
  void ApplyActivation() override;

 protected:
  void IndexChanged() override { ApplyActivation(); }
};

class TTreeEntryBoolComboEventInverse : public TTreeEntryBoolComboEvent {
 public:
  using TTreeEntryBoolComboEvent::TTreeEntryBoolComboEvent;
  const char* ClassName() const override { return "TTreeEntryBoolComboEventInverse"; }
};

// A combo that switches its node: a combo node gets the index
// (SetActiveIndex), any other node is active when the index equals
// ActivatingIndex.
class TTreeEntryComboEvent : public TTreeEntryCombo, public TActivatorEntry {
 public:
  TTreeEntryComboEvent(std::unique_ptr<TVK_RWObj> rw, int level, int activatingIndex, std::string caption,
                       TItemList items, int index, bool translateByClass = false);
  const char* ClassName() const override { return "TTreeEntryComboEvent"; }
  void ApplyActivation() override;

  int ActivatingIndex = 0;

 protected:
  void IndexChanged() override { ApplyActivation(); }
};

}  // namespace ortax
