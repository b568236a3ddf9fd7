// Inner nodes of the parameter tree. A node groups entries, walks its
// subtree to read it from the controller, write it, save and load it, and
// an activating node switches the enabled state of its children by the
// value of one of them (the activator).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config_tree/TreeEntry.h"

namespace ortax {

class TMyIniFile;
class TLanguage;

// A leaf whose value switches its parent node (the bool and combo event
// entries). ApplyActivation hands the current value to the parent again.
class TActivatorEntry {
 public:
  virtual ~TActivatorEntry() = default;
  virtual void ApplyActivation() = 0;
};

class TNodeEntry : public TTreeEntry {
 public:
  explicit TNodeEntry(std::string caption, std::unique_ptr<TVK_RWObj> rw = nullptr);
  const char* ClassName() const override { return "TNodeEntry"; }
  bool IsNode() const override { return true; }

  void SetPicture(const std::string& picture) override { Picture = picture; }
  std::string GetPicture() const override { return Picture; }

  // A plain node only stores the flag.
  virtual void SetActive(bool flag) { Active = flag; }

  // Reads the subtree: child nodes first (the first failure ends the read),
  // then every change flag below is cleared, then every leaf child with a
  // keyword is queried ("?" + keyword with suffix) and takes the reply. A
  // failed query or an unreadable reply ends the read with that leaf and
  // leaves its value as it was.
  virtual TEntryResult ReadAll();
  // The two halves of ReadAll: every child node's ReadAll; each leaf child
  // with a keyword but those in `skip`. A leaf that takes a changed value
  // is marked modified (what a read of one node changed shows), except in
  // an activating node (`activating`), which also skips leaves with a safe
  // value.
  TEntryResult ReadChildNodes();
  TEntryResult ReadLeaves(bool activating, const std::vector<const TTreeEntry*>& skip = {});
  // Writes the subtree: child nodes first, then each leaf child that is
  // enabled, modified (or `onlyModified` is false), belongs to this pass
  // (Level non-zero exactly in the configuration pass), is not read-only,
  // has no safe value and has a keyword: "!" + keyword with suffix + " " +
  // value. In the configuration pass `maxLevel` grows to the highest Level
  // among the enabled leaves that pass the modified test. The first failed
  // line ends the write with that leaf, whose flag stays set. Flags are
  // cleared only for lines that reached the controller (not when commands
  // are only recorded or no controller is connected).
  virtual TEntryResult WriteAll(bool configPass, int& maxLevel, bool onlyModified);
  // The two halves of WriteAll. Leaves in `skip` count for `maxLevel` but
  // are not sent (their node sends them its own way).
  TEntryResult WriteChildNodes(bool configPass, int& maxLevel, bool onlyModified);
  TEntryResult WriteLeaves(bool configPass, int& maxLevel, bool onlyModified,
                           const std::vector<const TTreeEntry*>& skip = {});
  // True when a sent line reaches a controller (a channel that is
  // connected and not only recording): only then are change flags cleared.
  bool LinesReachController();
  // Passes the call to every child node; the first failure ends it.
  int32_t RefreshActivation() override;
  // Leaves with a safe value: send it ("!" + keyword with suffix + " " +
  // safe value); RestoreSafeValues sends their own value again.
  virtual TEntryResult SendSafeValues();
  virtual TEntryResult RestoreSafeValues();

  // True when any leaf below is modified.
  bool IsModified() const;
  // Sets SubtreeFlag of every node below to `flag`; with `flag` false also
  // clears every leaf's Modified.
  void ClearModified(bool flag);

  // Captions (and combo items) from a translation file: each child's
  // caption is the file's value under (section, the child's Name), its Name
  // when the file has none. Without a file the untranslated (German) texts
  // come back. Child nodes recurse with the same section.
  virtual void Translate(TMyIniFile* file, const std::string& section);
  // The same with the current file of the language store.
  void TranslateFromLanguage(const TLanguage& language, const std::string& section);

  // Keyword list of the subtree: each leaf with a keyword sets its keyword's
  // value to its raw value; answers the number of leaves without keyword.
  virtual int SaveParamList(TParamList& list);
  // Loads a keyword list into the subtree (bad and missing values are
  // reported and leave the entry as it was); answers the number of leaves
  // without keyword.
  virtual int LoadParamList(TLoadContext& context);
  TLoadReport LoadParamListFromList(const TParamList& list);

  // Hands every float entry below the axis dimension `dimension` (its
  // converter changes unit; `basis`: microsteps per millimetre).
  void ApplyDimension(int dimension, double basis);

  bool Active = true;
  std::string Picture = "default.JPG";
  bool SubtreeFlag = false;

 private:
  // Child nodes first, then each enabled, writable leaf with a safe value
  // and a keyword: its safe value, or with `restore` its own value.
  TEntryResult WriteSafeLeaves(bool restore);
};

class TActivatingNodeEntry : public TNodeEntry {
 public:
  using TNodeEntry::TNodeEntry;
  const char* ClassName() const override { return "TActivatingNodeEntry"; }

  // A change of the flag enables or disables every child but the activator
  // and raises OnChange; the same flag again does nothing.
  void SetActive(bool flag) override;
  // Hands the activator's current value to this node again.
  void ReapplyActivator();

  TEntryResult ReadAll() override;
  void LoadValues(TLoadContext& context) override;
  int LoadParamList(TLoadContext& context) override;

  TTreeEntry* Activator = nullptr;  // one of the node's children
};

class TActivatingNodeComboEntry : public TActivatingNodeEntry {
 public:
  TActivatingNodeComboEntry(std::string caption, uint32_t activationMask,
                            std::unique_ptr<TVK_RWObj> rw = nullptr);
  const char* ClassName() const override { return "TActivatingNodeComboEntry"; }

  // Active when bit `index` of ActivationMask is set; children but the
  // activator follow. The same index and state again does nothing.
  virtual void SetActiveIndex(int index);

  uint32_t ActivationMask = 0;
  int ActivatorIndex = -1;
};

}  // namespace ortax
