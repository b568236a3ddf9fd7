/*
 * Holds the shown control tree and runs its exchanges with the controller. It keeps mirror files
 * that record the tree shown, what the controller was last known to hold, and what was stored in
 * it, and Status and SavedInController compare these files. All traffic passes through
 * TForwardChannel, which forwards to the application's channel but answers kErrAborted once the
 * Cancelled callback returns true. ReadAll, RebuildFromList and ChangeControllerType install a new
 * tree through SetTree, which wires the channel and the callbacks. Each exchange ends with
 * SaveShownTree, and successful ones update the active mirror. The file also copies subtrees
 * between files, a clipboard and axes, and lays out tree lines padded with dots.
 */
#include "config_tree/TreeSettings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config_tree/FileCompare.h"
#include "config_tree/ValueEntry.h"
#include "link/ApiTypes.h"
#include "platform/AtomicFile.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace fs = std::filesystem;

namespace {

// Persisted list from which the tree is rebuilt and to which the shown tree is copied on close.
constexpr const char* kSaveFile = "_saveFile.txt";
// Path list of the tree as it is shown now.
constexpr const char* kShownFile = "_OrtaxShown.txt";
// The tree as the controller is known to hold it; removed when that is unknown.
constexpr const char* kActiveFile = "_ControlActive.txt";
// Copy of the active mirror taken when the parameters were stored in the controller.
constexpr const char* kSavedFile = "_ControlSaved.txt";
constexpr const char* kReadTrace = "horchlisteLoad.txt";
constexpr const char* kWriteTrace = "horchliste.txt";
// Key of the line naming the node in subtree lists; it is stripped before any load.
constexpr const char* kKindKey = "Kind-Of-Entry";

// Errors are swallowed, so a missing or non-regular path just gives false.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A failed removal, for example of a missing file, is ignored.
void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A file that cannot be opened gives an empty string.
std::string ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the order of the lines and drops every key equal to `key`, ignoring case.
TParamList WithoutKey(const TParamList& list, const std::string& key) {
  TParamList out;
  for (int i = 0; i < list.Count(); ++i)
    if (!EqualsNoCase(list[i].Key, key)) out.Append(list[i].Key, list[i].Value);
  return out;
}

void NoteIssues(const std::vector<TListIssue>& issues, const std::string& where, TTreeOutcome& outcome) {
  for (const TListIssue& issue : issues) outcome.Notes.push_back(IssueText(where, issue));
}

// Only this overload carries the result code into the outcome.
TTreeOutcome Failed(const TEntryResult& r, const std::string& what) {
  TTreeOutcome o;
  o.Ok = false;
  o.Code = r.Code;
  o.Message = what + ": " + DescribeResult(r);
  return o;
}

TTreeOutcome Failed(const std::string& message) {
  TTreeOutcome o;
  o.Ok = false;
  o.Message = message;
  return o;
}

// Position of the axis in the tree's axis list, or -1 when it is not there.
int AxisIndexIn(const TControlTree& tree, const TControlAxis& axis) {
  const auto axes = tree.Axes();
  const auto it = std::find(axes.begin(), axes.end(), &axis);
  return it == axes.end() ? -1 : static_cast<int>(it - axes.begin());
}

// A file name without folder parts, "." or "..", or control characters.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 || c == '/' || c == '\\' || c == ':' || c == 127) return false;
  return name.find("..") == std::string::npos;
}

}  // namespace

// ---- the channel of the tree: the application's, with progress and cancel ----

class TTreeSettings::TForwardChannel : public TParamChannel {
 public:
  // Reads the owner's channel and cancel callback on every call, not a copy taken once.
  explicit TForwardChannel(TTreeSettings& owner) : owner_(owner) {}
  TParamChannel* Inner() const { return owner_.env_.Channel; }
  bool Stop() const { return owner_.Cancelled && owner_.Cancelled(); }

  // The link is checked before the cancel flag, so with no channel the answer is kTreeNoLink even
  // after a cancel.
  int32_t Query(const std::string& command, std::string& reply, int timeoutMs) override {
    if (!Inner()) return kTreeNoLink;
    if (Stop()) return kErrAborted;
    return Inner()->Query(command, reply, timeoutMs);
  }
  int32_t Send(const std::string& line) override {
    if (!Inner()) return kTreeNoLink;
    if (Stop()) return kErrAborted;
    return Inner()->Send(line);
  }
  bool RecordOnly() const override { return Inner() && Inner()->RecordOnly(); }
  bool IsConnected() const override { return Inner() && Inner()->IsConnected(); }
  void ClearInput() override {
    if (Inner()) Inner()->ClearInput();
  }
  int32_t ConfigMaxAxes(int count) override {
    if (!Inner()) return kTreeNoLink;
    if (Stop()) return kErrAborted;
    return Inner()->ConfigMaxAxes(count);
  }
  void DimensionWritten(int axisNumber) override {
    if (Inner()) Inner()->DimensionWritten(axisNumber);
  }
  // The owner's OnEntering hook runs even when no inner channel is set.
  void Entering(const TTreeEntry& node) override {
    if (owner_.OnEntering) owner_.OnEntering(node);
    if (Inner()) Inner()->Entering(node);
  }
  // True when either the owner's callback or the inner channel reports a cancel.
  bool Cancelled() const override { return Stop() || (Inner() && Inner()->Cancelled()); }
  void StartTrace() override {
    if (Inner()) Inner()->StartTrace();
  }
  // Without an inner channel, stopping a trace reports success while stopping a recording reports
  // failure.
  bool StopTrace(const std::string& fileName, std::string& error) override {
    return !Inner() || Inner()->StopTrace(fileName, error);
  }
  bool StartRecording() override { return Inner() && Inner()->StartRecording(); }
  bool StopRecording(const std::string& fileName, std::string& error) override {
    return Inner() && Inner()->StopRecording(fileName, error);
  }

 private:
  TTreeSettings& owner_;
};

TTreeSettings::TTreeSettings(TTreeSettingsEnv env)
    : env_(std::move(env)), channel_(std::make_unique<TForwardChannel>(*this)) {}

TTreeSettings::~TTreeSettings() = default;

std::string TTreeSettings::FilePath(const std::string& name) const {
  return (fs::path(env_.DataDir) / name).string();
}

// A null tree leaves tree_ empty and wires nothing. The lambdas capture this, so the tree must not
// outlive the settings object.
void TTreeSettings::SetTree(std::unique_ptr<TControlTree> tree) {
  tree_ = std::move(tree);
  if (!tree_) return;
  tree_->SetChannel(channel_.get());
  tree_->OnAxisRebuilt = [this](TControlAxis& axis) {
    if (OnAxisRebuilt) OnAxisRebuilt(axis);
  };
  // With no handler installed, editing is allowed.
  tree_->CanEditHandler = [this] { return !CanEditHandler || CanEditHandler(); };
}

// ---- lifecycle ----

TTreeOutcome TTreeSettings::LoadFromSaveFile() {
  const std::string file = MirrorPath(kSaveFile);
  if (!Exists(file)) return {};
  TParamList list;
  std::vector<TListIssue> issues;
  std::string error;
  if (!TParamList::LoadFromFile(file, list, issues, error)) return Failed(error);
  TTreeOutcome outcome = RebuildFromList(list);
  NoteIssues(issues, file, outcome);
  return outcome;
}

void TTreeSettings::EnsureTree() {
  if (!tree_) {
    // With no tree yet, a fresh PP-kind tree is created and listeners are told it was replaced.
    SetTree(CreateControlTree(TRootKind::PP));
    if (OnTreeReplaced) OnTreeReplaced();
  }
}

// Clearing shownText_ makes the next SaveShownTree write the file even if its text is unchanged.
// Then the controller mirrors are dropped, because nothing is known about the controller yet.
void TTreeSettings::OnFirstStart() {
  if (Exists(MirrorPath(kSaveFile))) {
    platform::CopyFileAtomically(MirrorPath(kSaveFile), MirrorPath(kShownFile));
    shownText_.clear();
  }
  OnDisconnect();
}

// After this, Status answers NoControllerData and SavedInController answers false.
void TTreeSettings::OnDisconnect() {
  Remove(MirrorPath(kActiveFile));
  Remove(MirrorPath(kSavedFile));
}

void TTreeSettings::SaveParamsBeforeClose() {
  if (!tree_) return;
  SaveShownTree();
  // The save file is rewritten only when it differs from the shown mirror.
  if (!FilesIdentical(MirrorPath(kSaveFile), MirrorPath(kShownFile))) platform::CopyFileAtomically(MirrorPath(kShownFile), MirrorPath(kSaveFile));
}

// SavedInController stays true until the active mirror changes.
void TTreeSettings::ParamsWereSavedInControl() { platform::CopyFileAtomically(MirrorPath(kActiveFile), MirrorPath(kSavedFile)); }

// ---- exchanges ----

TTreeOutcome TTreeSettings::ReadAll() {
  if (!Connected()) return Failed("no controller is connected");
  const int type = env_.ControllerType ? env_.ControllerType() : 0;
  // A PCIe-enhanced tree asks for type 10; any other tree asks for the type the environment
  // reports.
  const int requested = tree_ && tree_->Kind() == TRootKind::PCIeEnhanced ? 10 : type;
  channel_->StartTrace();
  TEntryResult r;
  // A fresh tree is built and read, so a failure keeps the current tree. The trace is stopped on
  // every path.
  std::unique_ptr<TControlTree> fresh = CreateControlTreeFromController(*channel_, type, requested, r);
  if (fresh) r = fresh->ReadAll();
  std::string traceError;
  channel_->StopTrace(FilePath(kReadTrace), traceError);
  if (!fresh) {
    // kTreeNoLink at creation is taken to mean that this type has no tree.
    if (r.Code == kTreeNoLink) return Failed("this controller (type " + std::to_string(type) + ") has no parameter tree");
    return Failed(r, "reading the controller's axes failed");
  }
  if (!r.Ok()) return Failed(r, "reading the controller failed, the tree shown stays as it was");
  SetTree(std::move(fresh));
  SaveShownTree();
  // The freshly read tree is what the controller holds, so the shown mirror also becomes the
  // active one.
  platform::CopyFileAtomically(MirrorPath(kShownFile), MirrorPath(kActiveFile));
  FullWritePending = false;
  if (OnTreeReplaced) OnTreeReplaced();
  TTreeOutcome outcome;
  if (!traceError.empty()) outcome.Notes.push_back(traceError);
  return outcome;
}

TTreeOutcome TTreeSettings::Write(bool full) {
  if (!tree_) return Failed("there is no tree to write");
  if (!Connected()) return Failed("no controller is connected");
  channel_->StartTrace();
  // A pending full write, for example after a subtree load on the root, forces the full sequence
  // even when `full` is false.
  const TEntryResult r = full || FullWritePending ? WriteFullSequence(*tree_) : WriteChangedSequence(*tree_);
  std::string traceError;
  channel_->StopTrace(FilePath(kWriteTrace), traceError);
  SaveShownTree();
  if (!r.Ok()) {
    // What the controller holds now is not known: the mirror says so.
    OnDisconnect();
    TTreeOutcome outcome = Failed(r, "writing failed; the lines sent before stay in the controller");
    if (full && tree_->HasAxes()) outcome.Notes.push_back("the power stages stay off until all is written again");
    return outcome;
  }
  // Only a complete write makes the active mirror equal to the shown one.
  FullWritePending = false;
  platform::CopyFileAtomically(MirrorPath(kShownFile), MirrorPath(kActiveFile));
  RefreshAfterWrite();
  TTreeOutcome outcome;
  if (!traceError.empty()) outcome.Notes.push_back(traceError);
  return outcome;
}

TTreeOutcome TTreeSettings::WriteEntry(TTreeEntry& entry) {
  if (!tree_) return Failed("there is no tree to write");
  if (!Connected()) return Failed("no controller is connected");
  TParamChannel& channel = *channel_;
  // First pass with true fills maxLevel. Then Validate runs for that level on the node's axis,
  // then the pass with false writes. Modified is cleared only when the lines reach the controller.
  const auto writeNode = [&](TTreeEntry& target) -> TEntryResult {
    auto* node = dynamic_cast<TNodeEntry*>(&target);
    if (!node) return {};
    int maxLevel = 0;
    TEntryResult r = node->WriteAll(true, maxLevel, false);
    if (!r.Ok()) return r;
    if (const int32_t c = Validate(*tree_, maxLevel, node->GetAxisNumber()); c != kTreeOk) return {c, node};
    if (!(r = node->WriteAll(false, maxLevel, false)).Ok()) return r;
    if (node->LinesReachController()) node->ClearModified(false);
    return {};
  };
  TEntryResult r;
  if (entry.IsNode()) {
    if (auto* axis = dynamic_cast<TControlAxis*>(&entry)) {
      // For an axis, the motor type and "!validconfig" are sent before its node lines.
      if (const int32_t c = axis->WriteMotorType(); c != kTreeOk) return Failed({c, axis}, "writing failed");
      if (const int32_t c = channel.Send("!validconfig"); c != kTreeOk) return Failed({c, axis}, "writing failed");
    }
    r = writeNode(entry);
  } else if (auto* leaf = dynamic_cast<TTreeEntryBlatt*>(&entry)) {
    const std::string keyword = leaf->GetKeywordWithSuffix();
    // A read-only leaf sends nothing and answers the default outcome.
    if (leaf->ReadOnly) return {};
    if (keyword.empty()) {
      // A leaf without a keyword is written by writing its whole parent node.
      r = writeNode(*leaf->Parent());
    } else {
      std::string value;
      try {
        value = leaf->WriteValue();
      } catch (const std::runtime_error&) {
        return Failed({kTreeBadValue, leaf}, "writing failed");
      }
      // The suffixed keyword goes on the line, for example "!vel x 12" for keyword "vel x" and
      // value "12".
      if (const int32_t c = channel.Send("!" + keyword + " " + value); c != kTreeOk) {
        r = {c, leaf};
      } else if (const int32_t v = Validate(*tree_, leaf->Level, leaf->GetAxisNumber()); v != kTreeOk) {
        r = {v, leaf};
      } else if (tree_->LinesReachController()) {
        leaf->Modified = false;
      }
      // A keyword starting with "dim " also notifies the channel that the axis's dimension was
      // written.
      if (r.Ok() && keyword.rfind("dim ", 0) == 0) channel.DimensionWritten(leaf->GetAxisNumber());
    }
  }
  // After a failure the controller state is unknown, so the controller mirrors are removed.
  if (!r.Ok()) {
    SaveShownTree();
    OnDisconnect();
    return Failed(r, "writing failed; the lines sent before stay in the controller");
  }
  TParamList lines;
  entry.WriteValues(lines);
  // Only lines of this entry's subtree whose paths are already in the active mirror are updated.
  MergeIntoControlActive(lines);
  SaveShownTree();
  return {};
}

TTreeOutcome TTreeSettings::ReadEntry(TTreeEntry& entry) {
  if (!tree_) return Failed("there is no tree to read into");
  if (!Connected()) return Failed("no controller is connected");
  // Reading the root replaces the whole tree through ReadAll.
  if (&entry == tree_.get()) return ReadAll();
  TEntryResult r;
  if (auto* node = dynamic_cast<TNodeEntry*>(&entry)) {
    r = node->ReadAll();
  } else if (auto* leaf = dynamic_cast<TTreeEntryBlatt*>(&entry); leaf && !leaf->GetKeyword().empty()) {
    if (const int32_t c = leaf->ReadFromController(); c != kTreeOk) r = {c, leaf};
    // Modified is cleared even when the read failed.
    leaf->Modified = false;
  }
  SaveShownTree();
  if (!r.Ok()) return Failed(r, "reading failed");
  TParamList lines;
  entry.WriteValues(lines);
  MergeIntoControlActive(lines);
  return {};
}

// Compares the path list before and after RefreshActivation position by position. With before
// [a=1, b=2] and after [a=1, b=3], only b=3 is merged. A shift in length or keys marks every later
// line; lines found only in before are ignored.
void TTreeSettings::RefreshAfterWrite() {
  if (!tree_ || !Connected()) return;
  TParamList before;
  tree_->WriteValues(before);
  tree_->RefreshActivation();
  SaveShownTree();
  TParamList after;
  tree_->WriteValues(after);
  TParamList changed;
  for (int i = 0; i < after.Count(); ++i)
    if (i >= before.Count() || before[i].Key != after[i].Key || before[i].Value != after[i].Value)
      changed.Append(after[i].Key, after[i].Value);
  MergeIntoControlActive(changed);
}

// ---- mirror files ----

void TTreeSettings::SaveShownTree() {
  if (!tree_) return;
  TParamList list;
  tree_->WriteValues(list);
  // Selecting an entry saves the tree again: an unchanged tree is not
  // written once more.
  std::string text = list.Text();
  // Also writes when the file is missing, even if the text is unchanged.
  if (text == shownText_ && Exists(MirrorPath(kShownFile))) return;
  // shownText_ is updated only after a successful write, so a failed write is retried next time.
  if (platform::ReplaceFileContents(MirrorPath(kShownFile), text).Ok) shownText_ = std::move(text);
}

// Does nothing when there is no active mirror. Keys that are not in the file are not added, and
// empty lines are dropped from the file.
void TTreeSettings::MergeIntoControlActive(const TParamList& list) {
  const std::string file = MirrorPath(kActiveFile);
  if (!Exists(file)) return;
  std::vector<std::string> lines = SplitTextLines(ReadAllBytes(file));
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  for (int i = 0; i < list.Count(); ++i) {
    // The key ends at the "=": a line is replaced only by its own key.
    const std::string key = list[i].Key + "=";
    for (std::string& line : lines)
      if (line.compare(0, key.size(), key) == 0) {
        line = key + list[i].Value;
        break;
      }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  platform::ReplaceFileContents(file, text);
}

TMirrorStatus TTreeSettings::Status() const {
  if (!Exists(MirrorPath(kActiveFile))) return TMirrorStatus::NoControllerData;
  return FilesIdentical(MirrorPath(kShownFile), MirrorPath(kActiveFile)) ? TMirrorStatus::Identical
                                                                      : TMirrorStatus::Different;
}

bool TTreeSettings::SavedInController() const {
  return Exists(MirrorPath(kSavedFile)) && FilesIdentical(MirrorPath(kSavedFile), MirrorPath(kActiveFile));
}

// ---- subtree files and copies ----

TParamList TTreeSettings::SubtreeList(TTreeEntry& node, TTreeOutcome& outcome) {
  TParamList list;
  if (&node == tree_.get()) {
    node.WriteValues(list);
  } else if (auto* n = dynamic_cast<TNodeEntry*>(&node)) {
    if (n->SaveParamList(list) > 0) outcome.LeavesWithoutKeyword = true;
  }
  list.SetValue(kKindKey, node.GetName());
  return list;
}

TTreeOutcome TTreeSettings::SaveSubtree(TTreeEntry& node, const std::string& fileName, std::string* savedAs) {
  TTreeOutcome outcome;
  if (!node.IsNode()) return Failed("only a node can be saved as a subtree");
  const TParamList list = SubtreeList(node, outcome);
  // The extension is replaced, so "axis.txt" is saved as "axis.vk-save"; savedAs receives that
  // path.
  const std::string target = fs::path(fileName).replace_extension(".vk-save").string();
  std::string error;
  if (!list.SaveToFile(target, error)) return Failed(error);
  if (savedAs) *savedAs = target;
  return outcome;
}

TTreeOutcome TTreeSettings::LoadSubtree(TTreeEntry& node, const std::string& fileName) {
  if (!tree_ || !node.IsNode()) return Failed("only a node can take a subtree");
  TParamList file;
  std::vector<TListIssue> issues;
  std::string error;
  if (!TParamList::LoadFromFile(fileName, file, issues, error)) return Failed(error);
  const TParamList list = WithoutKey(file, kKindKey);
  TTreeOutcome outcome;
  // Loading into the root rebuilds the tree from the list, which then has to be written in full.
  if (&node == tree_.get()) {
    outcome = RebuildFromList(list);
    if (outcome.Ok) FullWritePending = true;
  } else if (auto* axis = dynamic_cast<TControlAxis*>(&node)) {
    int skipped = 0;
    // An axis loads through LoadAxisParamList by its index in the tree.
    const TLoadReport report = LoadAxisParamList(*tree_, AxisIndexIn(*tree_, *axis), list, &skipped);
    NoteIssues(report.Issues, fileName, outcome);
    outcome.LeavesWithoutKeyword = skipped > 0;
  } else {
    // Other nodes load from a keyword list; lines no entry took are reported as unused.
    TLoadContext context(list);
    const int skipped = static_cast<TNodeEntry&>(node).LoadParamList(context);
    context.ReportUnused();
    NoteIssues(context.Report.Issues, fileName, outcome);
    outcome.LeavesWithoutKeyword = skipped > 0;
  }
  // Leaves skipped for lack of a keyword are not in the list, so only a full write brings the
  // controller in line.
  if (outcome.LeavesWithoutKeyword) FullWritePending = true;
  NoteIssues(issues, fileName, outcome);
  SaveShownTree();
  return outcome;
}

TTreeOutcome TTreeSettings::SaveIntoList(TTreeEntry& node, const std::string& name) {
  if (!PlainFileName(name)) return Failed("\"" + name + "\" is no plain file name (no folders, no \"..\")");
  std::error_code ec;
  // Files go to the "data" folder under the data directory, which is created if needed.
  fs::create_directories(FilePath("data"), ec);
  if (ec) return Failed("cannot create the folder " + FilePath("data") + ": " + ec.message());
  return SaveSubtree(node, (fs::path(FilePath("data")) / (name + ".vk-save")).string());
}

TTreeOutcome TTreeSettings::Copy(TTreeEntry& node) {
  if (!tree_ || &node == tree_.get() || !node.IsNode()) return Failed("only a node below the root can be copied");
  TTreeOutcome outcome;
  auto list = std::make_unique<TParamList>();
  // The clipboard is replaced even when some leaves had no keyword; the outcome only flags it.
  if (static_cast<TNodeEntry&>(node).SaveParamList(*list) > 0) outcome.LeavesWithoutKeyword = true;
  clipboard_ = std::move(list);
  return outcome;
}

TTreeOutcome TTreeSettings::Paste(TTreeEntry& node) {
  if (!tree_ || &node == tree_.get() || !node.IsNode()) return Failed("only a node below the root can take a copy");
  if (!clipboard_) return Failed("nothing was copied");
  TTreeOutcome outcome;
  // An axis target goes through LoadAxisParamList; other nodes load with a fresh context, and
  // their issues are not noted.
  if (auto* axis = dynamic_cast<TControlAxis*>(&node)) {
    int skipped = 0;
    const TLoadReport report = LoadAxisParamList(*tree_, AxisIndexIn(*tree_, *axis), *clipboard_, &skipped);
    outcome.LeavesWithoutKeyword = skipped > 0;
    NoteIssues(report.Issues, "copy", outcome);
  } else {
    TLoadContext context(*clipboard_);
    outcome.LeavesWithoutKeyword = static_cast<TNodeEntry&>(node).LoadParamList(context) > 0;
  }
  SaveShownTree();
  return outcome;
}

// Collects the names from the entry up to, but not including, its axis, then follows them downward
// from the target axis. For X-Motor-Current with target y, it looks up "Motor" and then "Current"
// under y. For the axis itself, the target axis is returned.
TTreeEntry* TTreeSettings::Counterpart(TTreeEntry& entry, const std::string& letter) const {
  if (!tree_) return nullptr;
  TControlAxis* axis = AxisOf(entry);
  TControlAxis* target = axis ? tree_->GetAxisByLetter(letter) : nullptr;
  if (!target) return nullptr;
  std::vector<std::string> names;
  for (const TTreeEntry* e = &entry; e != axis; e = e->Parent()) names.push_back(e->GetName());
  TTreeEntry* at = target;
  for (auto it = names.rbegin(); it != names.rend() && at; ++it) at = FindChild(*at, *it);
  return at;
}

// Letters are given by position in the tree's axes (first x, then y, z, a), up to AxisCount,
// without the entry's own axis.
std::vector<std::string> TTreeSettings::CopyTargets(const TTreeEntry& entry) const {
  std::vector<std::string> letters;
  const TControlAxis* own = AxisOf(entry);
  if (!tree_ || !own) return letters;
  const auto axes = tree_->Axes();
  for (int i = 0; i < static_cast<int>(axes.size()) && i < tree_->AxisCount(); ++i)
    if (axes[static_cast<size_t>(i)] != own) letters.push_back(std::string(1, "xyza"[i]));
  return letters;
}

TTreeOutcome TTreeSettings::CopyIntoAxis(TTreeEntry& entry, const std::string& letter, bool send,
                                         TTreeEntry** targetOut) {
  TTreeEntry* target = Counterpart(entry, letter);
  if (targetOut) *targetOut = target;
  if (!target) return Failed("axis " + letter + " has no entry like " + entry.GetPath());
  // Copying onto itself changes nothing.
  if (target == &entry) return {};
  TTreeOutcome outcome;
  if (entry.IsNode()) {
    TParamList list;
    if (static_cast<TNodeEntry&>(entry).SaveParamList(list) > 0) {
      // A list that misses values would copy only part of the group.
      outcome.LeavesWithoutKeyword = true;
      return outcome;
    }
    if (auto* axis = dynamic_cast<TControlAxis*>(target)) {
      int skipped = 0;
      const TLoadReport report = LoadAxisParamList(*tree_, AxisIndexIn(*tree_, *axis), list, &skipped);
      outcome.LeavesWithoutKeyword = skipped > 0;
      NoteIssues(report.Issues, "copy", outcome);
      // The target axis is looked up again after the load, and targetOut is updated.
      target = tree_->GetAxisByLetter(letter);  // rebuilt for another kind
      if (targetOut) *targetOut = target;
    } else {
      TLoadContext context(list);
      outcome.LeavesWithoutKeyword = static_cast<TNodeEntry*>(target)->LoadParamList(context) > 0;
    }
  } else {
    TParamList list;
    // A leaf is copied through a one-line keyword list; a failure on either side is reported as a
    // leaf without a keyword.
    if (entry.SaveParam(list) != 0 || target->LoadParam(list) != 0) outcome.LeavesWithoutKeyword = true;
  }
  SaveShownTree();
  if (send && Connected()) {
    TTreeOutcome sent = WriteEntry(*target);
    sent.LeavesWithoutKeyword = outcome.LeavesWithoutKeyword;
    // The copy's notes come first, followed by those of the write.
    sent.Notes.insert(sent.Notes.begin(), outcome.Notes.begin(), outcome.Notes.end());
    return sent;
  }
  return outcome;
}

// ---- the controller type ----

bool TTreeSettings::ChangeControllerType(int index) {
  // Only the types 9 and 10 are accepted. The StrgType combo is set, and the tree is rebuilt from
  // its own path list so that its shape follows the new type.
  if (!tree_ || (index != 9 && index != 10)) return false;
  auto* strg = dynamic_cast<TTreeEntryCombo*>(FindChild(*tree_, "StrgType"));
  if (!strg) return false;
  strg->SetItemIndex(index);
  TParamList list;
  tree_->WriteValues(list);
  return RebuildFromList(list).Ok;
}

// The kind line is stripped before the tree is built. Modified is cleared because the new tree
// matches the list, and the shown mirror is saved before listeners are told.
TTreeOutcome TTreeSettings::RebuildFromList(const TParamList& list) {
  TTreeFromList made = CreateControlTreeFromList(WithoutKey(list, kKindKey));
  if (!made.Tree) return Failed("the list makes no tree");
  TTreeOutcome outcome;
  if (made.TypeReplaced) outcome.Notes.push_back("the list names no PCIe controller type; it was loaded as one");
  NoteIssues(made.Report.Issues, "list", outcome);
  SetTree(std::move(made.Tree));
  tree_->ClearModified(false);
  SaveShownTree();
  if (OnTreeReplaced) OnTreeReplaced();
  return outcome;
}

// ---- tree lines ----

namespace {

// Floats and bool combos show their values in an aligned value column.
bool IsColumnLeaf(const TTreeEntry& e) {
  return dynamic_cast<const TTreeEntryFloat*>(&e) || dynamic_cast<const TTreeEntryBoolComboBase*>(&e);
}

// `base` followed by dots until it reaches `target` pixels (within 3).
std::string PadTo(const std::string& base, int target, const std::function<int(const std::string&)>& measure) {
  const int dot = std::max(1, measure("."));
  std::string dots = "...";
  for (int round = 0; round < 64; ++round) {
    const int width = measure(base + dots);
    if (width >= target - 3) break;
    dots.append(static_cast<size_t>(std::max(1, (target - width) / dot)), '.');
  }
  return base + dots;
}

}  // namespace

// Captions of one character or less are ignored. Value widths count only column leaves, and a
// margin of 10 is added to the caption width.
void SiblingColumns(const TTreeEntry& node, const std::function<int(const std::string&)>& measure,
                    int& captionWidth, int& valueWidth) {
  captionWidth = 0;
  valueWidth = 0;
  for (const auto& child : node) {
    const std::string caption = child->GetCaption();
    if (caption.size() > 1) captionWidth = std::max(captionWidth, measure(caption + "..."));
    if (IsColumnLeaf(*child)) valueWidth = std::max(valueWidth, measure(child->GetValueText() + "|"));
  }
  captionWidth += 10;
}

std::string TreeLineText(const TTreeEntry& entry, const std::function<int(const std::string&)>& measure,
                         int captionWidth, int valueWidth) {
  const std::string caption = entry.GetCaption();
  if (entry.IsNode()) return caption;
  std::string value;
  try {
    // A text form that throws falls back to the raw form.
    value = entry.GetValueText();
  } catch (const std::runtime_error&) {
    value = entry.GetValueRaw();
  }
  const bool column = IsColumnLeaf(entry);
  // Column values are aligned on their right end. With captionWidth 100, valueWidth 40 and a value
  // measuring 25, the caption is padded to 115.
  const int target = column ? captionWidth + valueWidth - measure(value + "|") : captionWidth;
  std::string text = PadTo(caption, target, measure) + value;
  const std::string unit = entry.GetUnitText();
  const bool isFloat = dynamic_cast<const TTreeEntryFloat*>(&entry) != nullptr;
  // Floats always get three blanks, even with an empty unit; other entries get " " + unit only
  // when a unit exists.
  if (isFloat)
    text += "   " + unit;
  else if (dynamic_cast<const TValueEntry*>(&entry) || !unit.empty())
    text += unit.empty() ? std::string() : " " + unit;
  const auto* leaf = dynamic_cast<const TTreeEntryBlatt*>(&entry);
  if (column && leaf && leaf->Modified) text += " * ";
  return text;
}

// Counts the nodes below the root. An axis counts itself, but its subtree counts only while
// WithinAxisCount holds.
int CountExchangedNodes(const TTreeEntry& root) {
  int n = 0;
  for (const auto& child : root) {
    if (!child->IsNode()) continue;
    ++n;
    const auto* axis = dynamic_cast<const TControlAxis*>(child.get());
    if (!axis || axis->WithinAxisCount()) n += CountExchangedNodes(*child);
  }
  return n;
}

}  // namespace ortax
