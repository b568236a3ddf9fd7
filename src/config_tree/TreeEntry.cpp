/*
 * Implements the behaviour shared by all tree entries: paths and keywords are built by walking up
 * the parent pointers, and controller queries and writes climb to the root, which hands them to
 * its channel. Values are loaded either from path lists (LoadValues, which reports an issue for
 * each missing or bad line) or from keyword lists (SaveParam and LoadParam, which ask the parent
 * when the entry has no keyword). Leaf-only state, namely the Modified flag and the write value,
 * is reached by a dynamic_cast to TTreeEntryBlatt. WriteValues and LoadValues handle the entry
 * first and then recurse depth-first into its children.
 */
#include "config_tree/TreeEntry.h"

#include "settings/Numbers.h"

#include <stdexcept>

#include "config_tree/NodeEntry.h"

namespace ortax {

// Gives the message used in load issues; None gives an empty string.
const char* ValueErrorText(TValueError error) {
  switch (error) {
    case TValueError::None: return "";
    case TValueError::NotANumber: return "not a number of this kind";
    case TValueError::OutOfRange: return "out of range";
    case TValueError::UnknownItem: return "not one of the entry's items";
    case TValueError::NoValue: return "no value";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

// name_ is declared before caption_, so it copies `caption` before caption_ moves from it.
TTreeEntry::TTreeEntry(std::unique_ptr<TVK_RWObj> rw, std::string caption)
    : rw_(std::move(rw)), name_(caption), caption_(std::move(caption)) {}

TTreeEntry::~TTreeEntry() { FreeAll(); }

TTreeEntry& TTreeEntry::Root() {
  TTreeEntry* e = this;
  while (e->parent_) e = e->parent_;
  return *e;
}

TParamChannel* TTreeEntry::Channel() { return Root().channel_; }

TNodeEntry* TTreeEntry::ParentNode() const { return dynamic_cast<TNodeEntry*>(parent_); }

// Names are joined from the root down with "-", so a leaf "C" under "B" under root "A" has the
// path "A-B-C".
std::string TTreeEntry::GetPath() const {
  if (!parent_) return GetName();
  return parent_->GetPath() + "-" + GetName();
}

std::string TTreeEntry::GetKeyword() const { return rw_ ? rw_->Keyword : std::string(); }

// The suffix is gathered from the root down. For example, a leaf keyword "vel" under ancestors
// whose suffix is " x" gives "vel x". An entry without an RW object gives an empty string.
std::string TTreeEntry::GetKeywordWithSuffix() const {
  const std::string suffix = parent_ ? parent_->GetKeywordWithSuffix() : std::string();
  // On a node the answer is the suffix of its descendants only.
  if (IsNode()) return suffix;
  return rw_ ? rw_->Keyword + suffix : std::string();
}

std::string TTreeEntry::GetCaption() const { return caption_.empty() ? std::string(ClassName()) : caption_; }

// Only the root's channel_ is used; a channel set on a non-root entry is never consulted.
int32_t TTreeEntry::SendQuery(const std::string& command, std::string& reply) {
  if (parent_) return parent_->SendQuery(command, reply);
  if (!channel_) return kTreeNoLink;
  return channel_->Query(command, reply, kTreeQueryTimeoutMs);
}

int32_t TTreeEntry::SendWrite(const std::string& command, const std::string& value) {
  if (parent_) return parent_->SendWrite(command, value);
  if (!channel_) return kTreeNoLink;
  return channel_->Send(command + " " + value);
}

void TTreeEntry::SetPicture(const std::string& picture) {
  if (parent_) parent_->SetPicture(picture);
}

std::string TTreeEntry::GetPicture() const { return parent_ ? parent_->GetPicture() : std::string(); }

int TTreeEntry::GetAxisNumber() const { return parent_ ? parent_->GetAxisNumber() : 0; }

bool TTreeEntry::CanEdit() const { return parent_ ? parent_->CanEdit() : true; }

// The base class only forwards the call, so at the root the notification ends.
void TTreeEntry::ChildChanged(TTreeEntry& child) {
  if (parent_) parent_->ChildChanged(child);
}

// Pre-order: the entry's own line comes before its children's, and nodes also append their (by
// default empty) raw value.
void TTreeEntry::WriteValues(TParamList& list) const {
  list.Append(GetPath(), GetValueRaw());
  for (const auto& child : *this) child->WriteValues(list);
}

// Take gives the index of the list line with this path, or a negative number when there is none.
// Cases: a line "5" is tested and loaded; an empty line with DefaultValue "0" loads "0" without an
// issue; no line and no default keeps the value and reports it; no line with default "3" loads "3"
// and reports that the default was set.
void TTreeEntry::LoadValues(TLoadContext& context) {
  const std::string path = GetPath();
  const int line = context.Take(path);
  if (!IsNode()) {
    std::string value = line >= 0 ? context.List[line].Value : std::string();
    const bool fromDefault = value.empty() && !DefaultValue.empty();
    if (value.empty()) value = DefaultValue;
    if (line < 0 && value.empty()) {
      context.Issue(-1, path, "missing in the list; the value is kept");
    } else {
      const TValueError error = TestValue(value, true);
      if (error != TValueError::None) {
        // A bad default value is not tied to a list line, so it is reported with -1.
        context.Issue(fromDefault ? -1 : line, path,
                      std::string(ValueErrorText(error)) + ": \"" + value + "\"; the value is kept");
      } else {
        LoadRaw(value);
        ++context.Report.Loaded;
        if (line < 0) context.Issue(-1, path, "missing in the list; the default \"" + value + "\" was set");
      }
    }
  }
  // Nodes skip the value part but still pass the context to their children.
  for (const auto& child : *this) child->LoadValues(context);
}

// The raw text is compared before and after, so reloading the same value leaves Modified
// untouched.
TValueError TTreeEntry::LoadRaw(std::string_view raw) {
  const std::string old = GetValueRaw();
  const TValueError error = SetValueRaw(raw);
  if (auto* leaf = dynamic_cast<TTreeEntryBlatt*>(this); leaf && error == TValueError::None && GetValueRaw() != old)
    leaf->Modified = true;
  return error;
}

TLoadReport TTreeEntry::LoadValuesFromList(const TParamList& list) {
  TLoadContext context(list);
  LoadValues(context);
  // Run after the whole walk, so the lines that no entry took are exactly the ones reported as
  // unused.
  context.ReportUnused();
  return std::move(context.Report);
}

// An entry without an RW object counts as read without any exchange. A reply the entry cannot
// parse gives kTreeBadReply and leaves the value unchanged.
int32_t TTreeEntry::ReadFromController(const std::string& extra) {
  if (!rw_) return kTreeOk;
  std::string reply;
  const int32_t code = SendQuery("?" + rw_->Keyword + extra, reply);
  if (code != kTreeOk) return code;
  if (TrimBlanks(reply).empty()) return kTreeOk;  // no reply: the entry stays as it is
  return SetValueText(reply) == TValueError::None ? kTreeOk : kTreeBadReply;
}

// Unlike a read, a missing RW object answers kTreeNoLink here. A leaf's WriteValue may throw
// runtime_error, which becomes kTreeBadValue before anything is sent.
int32_t TTreeEntry::WriteToController(const std::string& extra) {
  if (!rw_) return kTreeNoLink;
  std::string value;
  try {
    const auto* leaf = dynamic_cast<const TTreeEntryBlatt*>(this);
    value = leaf ? leaf->WriteValue() : GetValueText();
  } catch (const std::runtime_error&) {
    return kTreeBadValue;
  }
  return SendWrite("!" + rw_->Keyword + extra, value);
}

int TTreeEntry::SaveParam(TParamList& list) {
  // At the root, with no parent to ask, the answer is 1.
  if (!rw_) return parent_ ? parent_->SaveParamUp(*this, list) : 1;
  list.SetValue(rw_->Keyword, GetValueRaw());
  return 0;
}

int TTreeEntry::LoadParam(const TParamList& list) {
  if (!rw_) return parent_ ? parent_->LoadParamUp(*this, list) : 1;
  const std::string value = list.Value(rw_->Keyword);
  // An empty value from the list leaves the entry as it is and still counts as success.
  if (value.empty()) return 0;
  return LoadRaw(value) == TValueError::None ? 0 : kTreeBadValue;
}

int TTreeEntry::SaveParamUp(const TTreeEntry&, TParamList&) { return 1; }

int TTreeEntry::LoadParamUp(TTreeEntry&, const TParamList&) { return 1; }

// level is narrowed to uint8_t.
TTreeEntryBlatt::TTreeEntryBlatt(std::unique_ptr<TVK_RWObj> rw, int level, std::string caption)
    : TTreeEntry(std::move(rw), std::move(caption)), Level(static_cast<uint8_t>(level)) {}

}  // namespace ortax
