// Values of every leaf kind: setting from text, raw and text forms, load
// checks and change tracking.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "config_tree/ComboEntry.h"
#include "config_tree/StringEntry.h"
#include "config_tree/ValueEntry.h"

namespace ortax {
namespace {

using TMake = std::function<std::unique_ptr<TTreeEntry>()>;

// Each factory returns a maker rather than an entry, so every case in the tables below gets a
// fresh entry with the starting value given here.
TMake Combo() {
  return [] { return std::make_unique<TTreeEntryCombo>(RW("c"), 0, "Combo", TItemList{"a", "b", "c"}, 0); };
}
TMake Bool() {
  return [] { return std::make_unique<TTreeEntryBoolCombo>(RW("b"), 0, "Bool", TItemList{"nein", "ja"}, false); };
}
TMake BoolInverse() {
  return [] { return std::make_unique<TTreeEntryBoolComboInverse>(RW("bi"), 0, "Inv", false); };
}
TMake IntCombo() {
  return [] {
    return std::make_unique<TTreeEntryIntCombo>(RW("i"), 0, "Takt", TItemList{"500", "1000", "2000"}, 1);
  };
}
TMake StringCombo() {
  return [] { return std::make_unique<TTreeEntryStringCombo>(RW("s"), 0, "Art", TItemList{"lin", "rot"}, 0); };
}
TMake TranslationList() {
  return [] {
    return std::make_unique<TTreeEntryComboTranslationList>(RW("t"), 0, "Signal", TItemList{"aus", "ein"},
                                                            TItemList{"off", "on"}, 0);
  };
}
TMake Integer() {
  return [] { return std::make_unique<TTreeEntryInteger>(RW("n"), 0, "", std::vector<double>{0, 100}, "Zahl"); };
}
TMake Float() {
  return [] { return std::make_unique<TTreeEntryFloat>(RW("f"), 0, "", std::vector<double>{0, 10}, "F", "", 3); };
}
TMake String() {
  return [] { return std::make_unique<TTreeEntryString>(RW("str"), 0, "Text"); };
}
TMake StringWithUnit() {
  return [] { return std::make_unique<TTreeEntryStringWithUnit>(RW("su"), "Anzeige", 0); };
}

// Sets each kind from text and checks the returned error together with the raw and shown values
// afterwards.
TEST(LeafValue, SetValueTextPerKind) {
  struct Case {
    const char* kind;
    TMake make;
    const char* input;
    TValueError error;
    const char* raw;   // afterwards
    const char* text;  // afterwards
  };
  // A refused input leaves the starting value: "combo garbage" keeps index 0 and "a", and "int
  // combo garbage" keeps 1000, the item at index 1. A boolean stores any nonzero number as 1. A
  // float takes a comma as the decimal point. 99999999999 is refused as NotANumber because it does
  // not fit an int.
  const Case cases[] = {
      {"combo", Combo(), "2", TValueError::None, "2", "c"},
      {"combo empty", Combo(), "", TValueError::None, "0", "a"},
      {"combo garbage", Combo(), "b", TValueError::NotANumber, "0", "a"},
      {"combo outside", Combo(), "7", TValueError::None, "7", ""},  // shows nothing, keeps its index
      {"bool", Bool(), "1", TValueError::None, "1", "ja"},
      {"bool nonzero", Bool(), "5", TValueError::None, "1", "ja"},
      {"bool garbage", Bool(), "ja", TValueError::NotANumber, "0", "nein"},
      {"bool inverse", BoolInverse(), "1", TValueError::None, "1", "true"},
      {"bool inverse false", BoolInverse(), "0", TValueError::None, "0", "false"},
      {"int combo", IntCombo(), "2000", TValueError::None, "2000", "2000"},
      {"int combo no item", IntCombo(), "750", TValueError::None, "750", ""},
      {"int combo garbage", IntCombo(), "schnell", TValueError::NotANumber, "1000", "1000"},
      {"string combo", StringCombo(), "rot", TValueError::None, "rot", "rot"},
      {"string combo unknown", StringCombo(), "xyz", TValueError::UnknownItem, "lin", "lin"},
      {"translation list", TranslationList(), "on", TValueError::None, "on", "ein"},
      {"translation list unknown", TranslationList(), "ein", TValueError::UnknownItem, "off", "aus"},
      {"integer", Integer(), "42", TValueError::None, "42", "42"},
      {"integer empty", Integer(), "", TValueError::None, "0", "0"},
      {"integer fraction", Integer(), "4.5", TValueError::NotANumber, "0", "0"},
      {"integer too big", Integer(), "99999999999", TValueError::NotANumber, "0", "0"},
      {"integer negative", Integer(), "-3", TValueError::None, "-3", "-3"},
      {"float comma", Float(), "1,5", TValueError::None, "1.5", "1.5"},
      {"float exponent", Float(), "2.5e-1", TValueError::None, "0.25", "0.25"},
      {"float garbage", Float(), "1.5mm", TValueError::NotANumber, "0", "0"},
      {"float nan", Float(), "nan", TValueError::NotANumber, "0", "0"},
      {"string", String(), "Hallo Welt", TValueError::None, "Hallo Welt", "Hallo Welt"},
      {"string with unit", StringWithUnit(), "12.5 mm/s", TValueError::None, "12.5", "12.5"},
  };
  // A fresh entry per case, so one case's value cannot leak into the next.
  for (const Case& c : cases) {
    auto entry = c.make();
    EXPECT_EQ(entry->SetValueText(c.input), c.error) << c.kind;
    EXPECT_EQ(entry->GetValueRaw(), c.raw) << c.kind;
    EXPECT_EQ(entry->GetValueText(), c.text) << c.kind;
  }
}

// The text is split at its first blank: the part before it becomes the value, and the rest becomes
// the unit, shown in brackets. A text without a blank leaves the unit empty. The read-only variant
// splits the same way but never counts as modified.
TEST(LeafValue, StringWithUnitTakesTheUnitFromTheText) {
  TTreeEntryStringWithUnit e(RW("ver"), "Version", 0);
  e.SetValueText("3.2 build 17");
  EXPECT_EQ(e.Text, "3.2");
  EXPECT_EQ(e.GetUnitText(), "[build 17]");
  e.SetValueText("4");
  EXPECT_EQ(e.GetUnitText(), "");
  EXPECT_TRUE(e.Modified);
  TTreeEntryReadOnlyStringWithUnit ro(RW("fw"), "Firmware", 0);
  ro.SetValueText("1.0 x");
  EXPECT_EQ(ro.Text, "1.0");
  EXPECT_FALSE(ro.Modified);
}

// What a list may load: the value must read, lie within the bounds and name
// an item.
TEST(LeafValue, TestValueRefusesWhatALoadMustNotTake) {
  struct Case {
    const char* kind;
    TMake make;
    const char* value;
    TValueError error;
  };
  // Blank text gives NoValue for numbers, including a lone space for the float, but an empty combo
  // is accepted. The string combo compares case by case, so "Rot" is refused. The translation list
  // checks against its raw items ("on"), so the index "1" is refused.
  const Case cases[] = {
      {"integer in range", Integer(), "100", TValueError::None},
      {"integer above", Integer(), "101", TValueError::OutOfRange},
      {"integer below", Integer(), "-1", TValueError::OutOfRange},
      {"integer empty", Integer(), "", TValueError::NoValue},
      {"integer text", Integer(), "zehn", TValueError::NotANumber},
      {"float above", Float(), "10.0001", TValueError::OutOfRange},
      {"float edge", Float(), "10", TValueError::None},
      {"float empty", Float(), " ", TValueError::NoValue},
      {"combo outside", Combo(), "3", TValueError::OutOfRange},
      {"combo negative", Combo(), "-1", TValueError::OutOfRange},
      {"combo empty", Combo(), "", TValueError::None},  // leaves the combo as it is
      {"bool two", Bool(), "2", TValueError::OutOfRange},
      {"bool text", Bool(), "true", TValueError::NotANumber},
      {"int combo no item", IntCombo(), "750", TValueError::UnknownItem},
      {"int combo item", IntCombo(), "500", TValueError::None},
      {"string combo unknown", StringCombo(), "Rot", TValueError::UnknownItem},
      {"translation list", TranslationList(), "on", TValueError::None},
      {"translation list index", TranslationList(), "1", TValueError::UnknownItem},
      {"string", String(), "", TValueError::None},
  };
  for (const Case& c : cases) EXPECT_EQ(c.make()->TestValue(c.value, true), c.error) << c.kind;
}

// Modified is set by a real change and never cleared by returning to the old value. Setting a
// combo from text leaves it unmodified, while the same index chosen through SetItemIndex marks it.
TEST(LeafValue, ModifiedOnlyGrowsAndCombosFromTextStayClean) {
  struct Case {
    const char* what;
    TMake make;
    std::function<void(TTreeEntry&)> act;
    bool modified;
  };
  auto text = [](const char* t) { return [t](TTreeEntry& e) { e.SetValueText(t); }; };
  auto index = [](int i) { return [i](TTreeEntry& e) { static_cast<TTreeEntryCombo&>(e).SetItemIndex(i); }; };
  // Two float cases bracket the change threshold: moving 0 to 0.0000005 does not count as a
  // change, while 0.001 does.
  const Case cases[] = {
      {"combo from text", Combo(), text("2"), false},
      {"combo by operator", Combo(), index(2), true},
      {"combo same index", Combo(), index(0), false},
      {"bool by operator", Bool(), index(1), true},
      {"integer same", Integer(), text("0"), false},
      {"integer changed", Integer(), text("5"), true},
      {"integer changed and back", Integer(), [](TTreeEntry& e) { e.SetValueText("5"); e.SetValueText("0"); }, true},
      {"float within threshold", Float(), text("0.0000005"), false},
      {"float changed", Float(), text("0.001"), true},
      {"string same", String(), text(""), false},
      {"string changed", String(), text("x"), true},
  };
  for (const Case& c : cases) {
    auto entry = c.make();
    c.act(*entry);
    // Modified is reached through TTreeEntryBlatt, so every maker must build such a leaf.
    EXPECT_EQ(static_cast<TTreeEntryBlatt&>(*entry).Modified, c.modified) << c.what;
  }
}

TEST(LeafValue, ConstructorsKeepTheirPromises) {
  // An item list and a translation list of different lengths (2 against 1) make the constructor
  // throw std::invalid_argument with this message.
  try {
    TTreeEntryComboTranslationList bad(RW("x"), 0, "x", {"a", "b"}, {"1"}, 0);
    ADD_FAILURE() << "unequal lists were taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TTreeEntryComboList Item Error");
  }

  // The bounds come from the vector: an empty one gives ±2147483647, one element sets only Min,
  // and two set Min and Max.
  TTreeEntryInteger none(nullptr, 0, "", {}, "a");
  TTreeEntryInteger one(nullptr, 0, "", {5}, "b");
  TTreeEntryInteger two(nullptr, 0, "", {5, 9}, "c");
  EXPECT_EQ(none.Min, -2147483647.0);
  EXPECT_EQ(none.Max, 2147483647.0);
  EXPECT_EQ(one.Min, 5.0);
  EXPECT_EQ(one.Max, 2147483647.0);
  EXPECT_EQ(two.Max, 9.0);
  EXPECT_EQ(none.EditKind, 2);
  EXPECT_EQ(TTreeEntryIntegerNeg(nullptr, 0, "", {}, "d").EditKind, 8);

  // Without a name, the caption falls back to the class name while GetName stays empty.
  TTreeEntryString unnamed(nullptr, 0, "");
  EXPECT_EQ(unnamed.GetCaption(), "TTreeEntryString");
  EXPECT_EQ(unnamed.GetName(), "");

  // Built with true, the inverse boolean sits at item index 0 yet shows "true" and reports Value()
  // true.
  TTreeEntryBoolComboInverse inv(nullptr, 0, "Inv", true);
  EXPECT_EQ(inv.GetItemIndex(), 0);
  EXPECT_EQ(inv.GetValueText(), "true");
  EXPECT_TRUE(inv.Value());

  // Command(0) gives the query form with "?", and Command(1) the set form with "!".
  TVK_RWObj rw("pitch");
  EXPECT_EQ(rw.Command(0), "?pitch");
  EXPECT_EQ(rw.Command(1), "!pitch");
}

// The editor cannot change a read-only combo: EditorChanged returns false and the index and
// Modified stay put. A value set from text, as read from the controller, still moves the index.
TEST(LeafValue, ReadOnlyComboIgnoresTheEditor) {
  TTreeEntryReadOnlyCombo ro(RW("type"), 0, "Typ", {"a", "b"}, 0);
  EXPECT_TRUE(ro.ReadOnly);
  EXPECT_FALSE(ro.EditorChanged(1));  // the editor goes back to index 0
  EXPECT_EQ(ro.GetItemIndex(), 0);
  EXPECT_FALSE(ro.Modified);
  ro.SetValueText("1");  // the controller's value is still shown
  EXPECT_EQ(ro.GetItemIndex(), 1);

  TTreeEntryCombo c(RW("c"), 0, "C", {"a", "b"}, 0);
  EXPECT_TRUE(c.EditorChanged(1));
  EXPECT_TRUE(c.Modified);
}

}  // namespace
}  // namespace ortax
