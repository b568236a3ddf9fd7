// The owned lists the tree is made of.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config_tree/BCollection.h"

namespace ortax {
namespace {

// Each Item appends its key to the shared log when destroyed, so the tests can see which items the
// collection freed and in what order. A null log records nothing.
struct Item {
  Item(int k, std::vector<int>* log) : key(k), freed(log) {}
  ~Item() { if (freed) freed->push_back(key); }
  // Writes one digit character, so the stream tests hold only for keys 0 to 9.
  void WriteToStream(std::ostream& out) const { out << static_cast<char>('0' + key); }
  int key;
  std::vector<int>* freed;
};

// Supplies the key and the three-way comparison that TSortedCollection orders by: ascending ints,
// returning -1, 0 or 1.
class Sorted : public TSortedCollection<Item, int> {
 public:
  int KeyOf(const Item& item) const override { return item.key; }
  int Compare(const int& a, const int& b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
};

// Remove takes an index: after adding keys 1 to 4, Remove(1) frees key 2 and Remove(7) is out of
// range. Extract(0) hands key 1 to the caller, and clearing its log pointer keeps it out of the
// record. At the end of the block the remaining keys 3 and 4 are freed last first, giving {2, 4,
// 3}.
TEST(BCollection, OwnsItsItemsAndFreesThemLastFirst) {
  std::vector<int> freed;
  {
    TBCollection<Item> list;
    for (int k = 1; k <= 4; ++k) list.AddItem(std::make_unique<Item>(k, &freed));
    EXPECT_TRUE(list.Remove(1));
    EXPECT_FALSE(list.Remove(7));
    EXPECT_EQ(freed, (std::vector<int>{2}));
    auto taken = list.Extract(0);
    EXPECT_EQ(taken->key, 1);
    taken->freed = nullptr;
  }
  EXPECT_EQ(freed, (std::vector<int>{2, 4, 3}));
}

TEST(BCollection, StreamFormIsTheCountThenTheItems) {
  TBCollection<Item> list;
  for (int k = 1; k <= 3; ++k) list.AddItem(std::make_unique<Item>(k, nullptr));
  std::ostringstream out;
  list.WriteToStream(out);
  // The explicit length of 7 keeps the embedded zero bytes, which would otherwise end the literal
  // at the first zero.
  EXPECT_EQ(out.str(), std::string("\x03\x00\x00\x00" "123", 7));
}

// With duplicates off, the second 5 is refused. Search reports where a missing key belongs: 4
// follows 1 and 3, so the index is 2 in both lists.
TEST(SortedCollection, KeepsOrderAndRefusesEqualKeysUnlessDuplicatesAreOn) {
  for (const bool duplicates : {false, true}) {
    Sorted list;
    list.Duplicates = duplicates;
    for (int k : {5, 1, 9, 5, 3}) list.Insert(std::make_unique<Item>(k, nullptr));
    std::vector<int> keys;
    for (const auto& item : list) keys.push_back(item->key);
    EXPECT_EQ(keys, duplicates ? (std::vector<int>{1, 3, 5, 5, 9}) : (std::vector<int>{1, 3, 5, 9}));
    int index = -1;
    EXPECT_TRUE(list.Search(9, index));
    EXPECT_EQ(index, list.Count() - 1);
    EXPECT_FALSE(list.Search(4, index));
    EXPECT_EQ(index, 2);  // where 4 belongs
  }
}

}  // namespace
}  // namespace ortax
