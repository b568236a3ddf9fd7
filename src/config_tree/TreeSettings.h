// What the parameter settings dialog decides, without the window: the one
// parameter tree of the program, its exchanges with the controller, the
// four mirror files that tell whether the tree shown equals what the
// controller holds (active and saved), subtree files (".vk-save"), copying
// parameter groups between axes, and the text of a tree line.
//
// Mirror files, all path lists of the whole tree in the data folder, each
// named by the base name and
//   "_saveFile.txt"       the tree kept between program runs
//   "_OrtaxShown.txt"     the tree as shown
//   "_ControlActive.txt"  the parameters active in the controller
//   "_ControlSaved.txt"   the parameters saved in the controller
// plus "horchlisteLoad.txt" and "horchliste.txt", the commands of the last
// whole read and write. Every file is replaced atomically.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_tree/ControlSequences.h"

namespace ortax {

// What the application gives the settings.
struct TTreeSettingsEnv {
  std::string DataDir;              // the program's data folder
  std::string BaseName;             // prefix of the four mirror files' names
  TParamChannel* Channel = nullptr;  // the keyword layer; not owned
  // A controller is connected and its connection parameters say Result 0.
  std::function<bool()> Connected;
  // The connected controller's type code (Part of the connection record).
  std::function<int()> ControllerType;
};

// The identical state shown beside the buttons.
enum class TMirrorStatus {
  NoControllerData = 1,  // nothing known of the controller's parameters
  Different = 2,         // the tree shown differs from the controller's
  Identical = 3,         // the tree shown is what the controller holds
};

// The outcome of an operation for the window: Ok, or the message to show
// (the failing entry's path included). Notes are findings that do not stop
// the operation (bad lines of a file, values not taken), one a line.
struct TTreeOutcome {
  bool Ok = true;
  int32_t Code = 0;  // the controller exchange's result code, 0 otherwise
  std::string Message;
  std::vector<std::string> Notes;
  // Leaves without keyword met by a subtree copy, save or load (the window
  // warns; all other values went through).
  bool LeavesWithoutKeyword = false;
};

class TTreeSettings {
 public:
  explicit TTreeSettings(TTreeSettingsEnv env);
  ~TTreeSettings();

  TControlTree* Tree() const { return tree_.get(); }
  const TTreeSettingsEnv& Env() const { return env_; }
  // A file in the data folder; MirrorPath: a mirror file (base name first).
  std::string FilePath(const std::string& name) const;
  std::string MirrorPath(const std::string& suffix) const { return FilePath(env_.BaseName + suffix); }

  // Set after a whole tree was loaded from a file (and after a subtree load
  // that met leaves without keyword): the next write is a full write
  // without asking.
  bool FullWritePending = false;

  // Handlers every new root gets (the window rebuilds its view on a
  // rebuilt axis and asks the operator before an axis or type change).
  std::function<void(TControlAxis&)> OnAxisRebuilt;
  std::function<bool()> CanEditHandler;
  // The tree was replaced (read, file, type change): the window rebuilds
  // its whole view.
  std::function<void()> OnTreeReplaced;
  // Progress and cancel of the long exchanges: a node's exchange begins;
  // while Cancelled answers true, the running operation ends at its next
  // exchange (result 4009) and says what was sent.
  std::function<void(const TTreeEntry& node)> OnEntering;
  std::function<bool()> Cancelled;

  // ---- lifecycle ----
  // The tree from "_saveFile.txt" when it exists (creation, and cancel).
  TTreeOutcome LoadFromSaveFile();
  // Without a tree: an empty PP tree, nothing asked of the controller.
  void EnsureTree();
  // First start after connecting: "_saveFile.txt" becomes the shown file,
  // the controller's mirror files are deleted.
  void OnFirstStart();
  // The controller's mirror files are deleted.
  void OnDisconnect();
  // At program end: the shown tree is kept in "_saveFile.txt" when it differs.
  void SaveParamsBeforeClose();
  // The controller saved its parameters: the saved file is the active one.
  void ParamsWereSavedInControl();

  // ---- exchanges with the controller (only while connected) ----
  // Whole read: a new tree for the connected controller (the PCIe Enhanced
  // root when the current tree is one), read in full; its commands go to
  // "horchlisteLoad.txt". On failure the old tree stays.
  TTreeOutcome ReadAll();
  // Write all (full sequence) or only the changes; the commands go to
  // "horchliste.txt". The mirror files follow only what reached the
  // controller: after a failure the active file is merged with nothing
  // and the status says different.
  TTreeOutcome Write(bool full);
  // One entry: a node writes its subtree (an axis first its motor type and
  // "!validconfig"), a leaf its line, each with the validation its level
  // needs; a leaf without keyword has its node written.
  TTreeOutcome WriteEntry(TTreeEntry& entry);
  // One entry read again: a root reads all, a node its subtree, a leaf its
  // line.
  TTreeOutcome ReadEntry(TTreeEntry& entry);
  // The switching values read again, the changes merged into the active file.
  void RefreshAfterWrite();

  // ---- mirror files ----
  // The tree saved as the shown file (after every selection, edit, read,
  // write and load).
  void SaveShownTree();
  // Lines of `list` replace the lines of the active file with the same key.
  void MergeIntoControlActive(const TParamList& list);
  TMirrorStatus Status() const;
  // The controller's saved parameters equal its active ones.
  bool SavedInController() const;

  // ---- subtree files and copies ----
  // A node's list: the path list of the root, the keyword list of any other
  // node, with "Kind-Of-Entry" = the node's name. Sets LeavesWithoutKeyword
  // in `outcome` when the list misses some.
  TParamList SubtreeList(TTreeEntry& node, TTreeOutcome& outcome);
  // Saves the node's list as `fileName` with the extension replaced by
  // ".vk-save" (`savedAs` receives that name).
  TTreeOutcome SaveSubtree(TTreeEntry& node, const std::string& fileName, std::string* savedAs = nullptr);
  // Loads a subtree file into a node: the root rebuilds the whole tree
  // (FullWritePending), an axis rebuilds itself first when the file's kind
  // differs; lines the node does not know are reported.
  TTreeOutcome LoadSubtree(TTreeEntry& node, const std::string& fileName);
  // "into List": the node's list saved as "data/" + name + ".vk-save"; the
  // name must be a plain file name (no folder, no "..").
  TTreeOutcome SaveIntoList(TTreeEntry& node, const std::string& name);
  // "Kopieren" / "Einfügen" of a node's keyword list (not the root).
  TTreeOutcome Copy(TTreeEntry& node);
  TTreeOutcome Paste(TTreeEntry& node);
  bool HasClipboard() const { return clipboard_ != nullptr; }
  // The entry's counterpart in the axis with `letter` ("x" .. "a"), found
  // by names from the entry's axis down; null when there is none or the
  // entry lies in no axis.
  TTreeEntry* Counterpart(TTreeEntry& entry, const std::string& letter) const;
  // Copies the entry into its counterpart of axis `letter`; `send` writes
  // the target at once. `target` receives the counterpart.
  TTreeOutcome CopyIntoAxis(TTreeEntry& entry, const std::string& letter, bool send,
                            TTreeEntry** target = nullptr);
  // The axis letters the entry can be copied into (configured, not its own).
  std::vector<std::string> CopyTargets(const TTreeEntry& entry) const;

  // ---- the controller type ----
  // "StrgType" to `index`: 9 and 10 rebuild the tree with the new root and
  // all values; other indexes are refused (false).
  bool ChangeControllerType(int index);
  // Rebuilds the tree from a whole-tree path list.
  TTreeOutcome RebuildFromList(const TParamList& list);

 private:
  void SetTree(std::unique_ptr<TControlTree> tree);
  bool Connected() const { return env_.Connected && env_.Connected(); }

  class TForwardChannel;

  TTreeSettingsEnv env_;
  std::unique_ptr<TForwardChannel> channel_;  // env_.Channel with progress and cancel
  std::unique_ptr<TControlTree> tree_;
  std::unique_ptr<TParamList> clipboard_;
  std::string shownText_;  // what the shown file holds, as this object wrote it
};

// The text of one tree line. `measure` gives the width of a text in
// pixels (the view's font); `captionWidth` and `valueWidth` are the column
// widths of the entry's siblings (SiblingColumns).
std::string TreeLineText(const TTreeEntry& entry, const std::function<int(const std::string&)>& measure,
                         int captionWidth, int valueWidth);
// The column widths of a node's children: the widest caption with "..."
// appended plus 10 (captions of one character or less ignored), and the
// widest value text of float and bool leaves followed by "|".
void SiblingColumns(const TTreeEntry& node, const std::function<int(const std::string&)>& measure,
                    int& captionWidth, int& valueWidth);

// Nodes a whole read or one write pass goes through (progress).
int CountExchangedNodes(const TTreeEntry& root);

}  // namespace ortax
