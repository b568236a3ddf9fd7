// Owned lists. A collection owns its items: removing an item frees it, and
// clearing (or destroying) the collection frees the items from the last one
// down to the first. The tree entries are such lists of their children.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace ortax {

template <class T>
class TBCollection {
 public:
  TBCollection() = default;
  TBCollection(const TBCollection&) = delete;
  TBCollection& operator=(const TBCollection&) = delete;
  virtual ~TBCollection() { FreeAll(); }

  int Count() const { return static_cast<int>(items_.size()); }
  bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
  T& At(int index) const { return *items_[static_cast<size_t>(index)]; }

  // Appends and answers the index of the new item.
  int AddItem(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  // Inserts before `index` (at the end when `index` is Count()).
  void InsertItem(int index, std::unique_ptr<T> item) {
    items_.insert(items_.begin() + index, std::move(item));
  }
  // Frees the item at `index`; false for an index outside the list.
  bool Remove(int index) {
    if (!ValidIndex(index)) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  // Hands the item at `index` over to the caller (null for a bad index).
  std::unique_ptr<T> Extract(int index) {
    if (!ValidIndex(index)) return nullptr;
    std::unique_ptr<T> item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }
  // Frees every item, the last one first, and empties the list.
  void FreeAll() {
    while (!items_.empty()) items_.pop_back();
  }

  // Stream form: the count as 4 bytes (little-endian), then every item's
  // own stream form (T::WriteToStream(std::ostream&)).
  void WriteToStream(std::ostream& out) const
    requires requires(const T& t, std::ostream& o) { t.WriteToStream(o); }
  {
    const uint32_t n = static_cast<uint32_t>(items_.size());
    const char bytes[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                           static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    out.write(bytes, 4);
    for (const auto& item : items_) item->WriteToStream(out);
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

// An owned list with one further word of state for its user.
template <class T>
class TVKCollection : public TBCollection<T> {
 public:
  int32_t Tag = 0;
};

// An owned list kept in the order of a key. KeyOf and Compare define the
// order; with Duplicates off an item whose key is there already is refused.
template <class T, class K>
class TSortedCollection : public TVKCollection<T> {
 public:
  bool Duplicates = false;

  virtual K KeyOf(const T& item) const = 0;
  virtual int Compare(const K& a, const K& b) const = 0;

  // Binary search: true when an item with the key exists; `index` is where
  // it is (with Duplicates off) or where an item with that key belongs.
  bool Search(const K& key, int& index) const {
    int lo = 0;
    int hi = this->Count() - 1;
    bool found = false;
    while (lo <= hi) {
      const int i = lo + (hi - lo) / 2;
      const int c = Compare(KeyOf(this->At(i)), key);
      if (c < 0) {
        lo = i + 1;
      } else {
        hi = i - 1;
        if (c == 0) {
          found = true;
          if (!Duplicates) lo = i;
        }
      }
    }
    index = lo;
    return found;
  }

  // Inserts at the searched place; answers the index, or -1 (and frees the
  // item) when its key exists and Duplicates is off.
  int Insert(std::unique_ptr<T> item) {
    int index = 0;
    if (Search(KeyOf(*item), index) && !Duplicates) return -1;
    this->InsertItem(index, std::move(item));
    return index;
  }
};

}  // namespace ortax
