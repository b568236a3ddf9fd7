// The typed parameter tree: every entry is a named, captioned element that
// owns its children (a leaf has none). Leaves hold one value of a fixed
// kind and know the controller keyword through which it is read and
// written; nodes group entries and walk their subtree (NodeEntry.h).
//
// Two text forms of a value: the raw form is the one in files and keyword
// lists, the text form the one shown and used on the controller line
// (they differ for combos, whose raw form is the item index, and for floats
// with a working unit converter).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "config_tree/BCollection.h"
#include "config_tree/ParamChannel.h"
#include "config_tree/ParamList.h"
#include "config_tree/RWObj.h"

namespace ortax {

class TNodeEntry;
class TMyIniFile;

// Why a value was refused. A refused value leaves the entry as it was.
enum class TValueError {
  None,
  NotANumber,   // the text is no number of the entry's kind
  OutOfRange,   // below Min, above Max, or an item index outside the list
  UnknownItem,  // the text is none of the entry's items or values
  NoValue,      // an empty text where a number is needed
};
const char* ValueErrorText(TValueError error);

class TTreeEntry : public TBCollection<TTreeEntry> {
 public:
  using TChangeEvent = std::function<void(TTreeEntry& sender)>;

  // `caption` is also the entry's Name (its untranslated key); without one
  // the caption shown is the class name.
  TTreeEntry(std::unique_ptr<TVK_RWObj> rw, std::string caption);
  ~TTreeEntry() override;

  virtual const char* ClassName() const { return "TTreeEntry"; }
  virtual bool IsNode() const { return false; }

  // Children: Add takes over an entry and makes this its parent; New makes
  // one in place. Both answer the child.
  template <class T>
  T& Add(std::unique_ptr<T> child) {
    T& ref = *child;
    ref.parent_ = this;
    AddItem(std::move(child));
    return ref;
  }
  // Insert puts it at position `index` among the children.
  template <class T>
  T& Insert(int index, std::unique_ptr<T> child) {
    T& ref = *child;
    ref.parent_ = this;
    InsertItem(index, std::move(child));
    return ref;
  }
  template <class T, class... A>
  T& New(A&&... args) {
    return Add(std::make_unique<T>(std::forward<A>(args)...));
  }
  TTreeEntry& Child(int index) const { return At(index); }
  TTreeEntry* Parent() const { return parent_; }
  TTreeEntry& Root();

  const TVK_RWObj* RW() const { return rw_.get(); }

  // The root of a tree talks to the controller through `channel` (not
  // owned; null: no link, every exchange answers 2).
  void SetChannel(TParamChannel* channel) { channel_ = channel; }
  // The channel of the root of this entry's tree.
  TParamChannel* Channel();

  // Paths and keywords.
  virtual std::string GetPath() const;
  virtual std::string GetName() const { return name_; }
  virtual std::string GetKeyword() const;
  // The keyword followed by the suffix the ancestors add (an axis node adds
  // " " + its axis letter). On a node: the suffix for its descendants.
  virtual std::string GetKeywordWithSuffix() const;

  // Values. The setters refuse what they cannot read and leave the value;
  // TestValue says what a setter would answer, without setting.
  virtual std::string GetValueRaw() const { return {}; }
  virtual TValueError SetValueRaw(std::string_view raw) { return TValueError::None; }
  virtual std::string GetValueText() const { return GetValueRaw(); }
  virtual TValueError SetValueText(std::string_view text) { return SetValueRaw(text); }
  // A value from a list: SetValueRaw, and a leaf whose value changed is
  // marked modified (so that a write of the changes sends what a load
  // changed, combos included).
  TValueError LoadRaw(std::string_view raw);
  // Checks a value for loading: parse, range and item; `raw` selects the
  // raw form.
  virtual TValueError TestValue(std::string_view value, bool raw) const { return TValueError::None; }
  virtual std::string GetUnitText() const { return {}; }

  virtual void SetEnabled(bool flag) { Enabled = flag; }
  virtual std::string GetCaption() const;
  virtual void SetCaption(std::string caption) { caption_ = std::move(caption); }
  // Translates the entry's own item texts (combos) from `file`; without a
  // file the untranslated items come back.
  virtual void TranslateItems(TMyIniFile* file) {}

  // Controller exchange along the parent chain; the root hands them to its
  // channel (the write as the line command + " " + value). An axis node
  // appends its letter on the way. 0 = done, 2 = no link.
  virtual int32_t SendQuery(const std::string& command, std::string& reply);
  virtual int32_t SendWrite(const std::string& command, const std::string& value);

  // Pictures and axes pass up to the nodes that hold them.
  virtual void SetPicture(const std::string& picture);
  virtual std::string GetPicture() const;
  virtual int GetAxisNumber() const;

  // Re-reads the values that switch parts of the subtree; 0 here.
  virtual int32_t RefreshActivation() { return kTreeOk; }

  // Whether the operator may change the entry now; asked up the parent
  // chain, the root allows it.
  virtual bool CanEdit() const;
  // The operator changed the entry's editor to item `index`: on true the
  // entry took it, on false the editor is to be set back to the entry's
  // index. Entries without an item editor answer false.
  virtual bool EditorChanged(int index) { return false; }
  // An entry below took a value from the operator; passed up to the root.
  virtual void ChildChanged(TTreeEntry& child);

  // Path list: "path=raw value" for this entry and then its subtree.
  virtual void WriteValues(TParamList& list) const;
  // Sets this entry and its subtree from a path list; see the .cpp for what
  // happens to missing, empty and bad values.
  virtual void LoadValues(TLoadContext& context);
  // Loads a whole path list into this subtree and reports every line that
  // no entry took as unknown.
  TLoadReport LoadValuesFromList(const TParamList& list);

  // One entry: "?" + keyword + extra, the reply through SetValueText.
  virtual int32_t ReadFromController(const std::string& extra = {});
  // One entry: "!" + keyword + extra with the value the controller takes.
  virtual int32_t WriteToController(const std::string& extra = {});

  // Keyword list: one entry saves its raw value under its keyword (0), or
  // asks its parent when it has none (1 when nobody above takes it).
  virtual int SaveParam(TParamList& list);
  virtual int LoadParam(const TParamList& list);
  // A child without keyword (`asker`) asks its node to save or load it.
  virtual int SaveParamUp(const TTreeEntry& asker, TParamList& list);
  virtual int LoadParamUp(TTreeEntry& asker, const TParamList& list);

  bool Enabled = true;
  bool ReadOnly = false;
  std::string DefaultValue;
  void* GuiNode = nullptr;  // the view's node that shows the entry
  TChangeEvent OnChange;

 protected:
  // The node this entry belongs to, or null.
  TNodeEntry* ParentNode() const;

 private:
  TTreeEntry* parent_ = nullptr;
  TParamChannel* channel_ = nullptr;
  std::unique_ptr<TVK_RWObj> rw_;
  std::string name_;
  std::string caption_;
};

// A leaf: one value, its change flag and the write pass that carries it.
class TTreeEntryBlatt : public TTreeEntry {
 public:
  TTreeEntryBlatt(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption);
  const char* ClassName() const override { return "TTreeEntryBlatt"; }

  // The value on the controller line of a write: the raw form, the text
  // form for a float with a working unit converter.
  virtual std::string WriteValue() const { return GetValueRaw(); }

  bool Modified = false;
  uint8_t Level = 0;      // 0: normal pass, 1 or 2: configuration pass
  std::string SafeValue;  // only safe combos carry one

 protected:
  // Modified only grows: it stays set until cleared.
  virtual void NoteChange(bool changed) { Modified = Modified || changed; }
};

}  // namespace ortax
