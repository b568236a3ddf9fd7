/*
 * Finds the language text files next to a base path, chooses one by name or index, and serves its
 * texts, key names and help files to the whole program through one shared instance. Scan builds a
 * sorted, duplicate-free TCountryCollection from the folder; SetLanguage rescans, saves and swaps
 * the open text store, then calls every registered window so it relabels itself. Two mutexes are
 * used: switchLock_ makes whole switches run one after another, and lock_ guards the current
 * entries, file, key names, notifications and error state for short reads. Readers take a
 * shared_ptr copy of the store, so a switch never frees a file still being read. The escape
 * functions turn typed text into the single-line form the files hold.
 */
#include "settings/Language.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "settings/Numbers.h"

namespace fs = std::filesystem;

namespace ortax {

namespace {

struct TKeyNameRow {
  const char* key;
  const char* def;
};

// Keys of section "Tasten" and their English defaults, in TKeyNameId order.
constexpr TKeyNameRow kKeyNames[] = {
    {"Backspace", "Backspace"}, {"Tab", "Tab"},     {"Esc", "Esc"},     {"Enter", "Enter"},
    {"Space", "Space"},         {"PgUp", "PgUp"},   {"PgDn", "PgDn"},   {"End", "End"},
    {"Home", "Home"},           {"Left", "Left"},   {"Up", "Up"},       {"Right", "Right"},
    {"Down", "Down"},           {"Ins", "Ins"},     {"Del", "Del"},     {"Shift", "Shift"},
    {"Ctrl", "Ctrl"},           {"Alt", "Alt"},     {"Meta", "Meta"},
};
// The table must have one row per TKeyNameId, so KeyName can index it directly.
static_assert(std::size(kKeyNames) == static_cast<size_t>(TKeyNameId::Count));

// ASCII case-insensitive ordering of language names.
int CompareNoCase(std::string_view a, std::string_view b) {
  // Only ASCII letters are folded; other bytes, including UTF-8 ones, compare as unsigned values,
  // and when one name is a prefix of the other the shorter sorts first.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The process-wide instance and the lock that guards replacing it.
std::mutex gInstanceLock;
std::unique_ptr<TLanguage> gInstance;

}  // namespace

// -- TCountryCollection -------------------------------------------------------

bool TCountryCollection::Add(TLGEntry entry) {
  // Entries stay sorted by case-insensitive name; the insertion point comes from a binary search
  // with the same ordering.
  auto at = std::lower_bound(items_.begin(), items_.end(), entry.Name, [](const TLGEntry& e, const std::string& n) {
    return CompareNoCase(e.Name, n) < 0;
  });
  // A name already present, in any letter case, is refused, so the first file added with that
  // language name is the one kept.
  if (at != items_.end() && CompareNoCase(at->Name, entry.Name) == 0) return false;
  items_.insert(at, std::move(entry));
  return true;
}

namespace {

// The name with the accented Latin letters (UTF-8, U+00C0..U+00FF) replaced
// by their base letters, so that "Francais" still finds "Français".
std::string FoldAccents(std::string_view name) {
  // Base letters of U+00C0..U+00FF; '\0' where there is none.
  static const char kBase[] = "AAAAAAACEEEEIIII" "DNOOOOOxOUUUUYTs" "aaaaaaaceeeeiiii" "dnooooo/ouuuuyty";
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // Only two-byte sequences whose lead byte is 0xC3 are folded; the continuation byte 0x80..0xBF
    // indexes the 64-entry table, e.g. bytes C3 A7 read kBase[0x27]. Every other byte is copied
    // unchanged.
    if (c == 0xC3 && i + 1 < name.size()) {
      const auto d = static_cast<unsigned char>(name[i + 1]);
      if (d >= 0x80 && d <= 0xBF) {
        out += kBase[d - 0x80];
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

int TCountryCollection::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    // The exact (case-insensitive) match is tried over all entries before any folded match, so an
    // accented name never loses to an unaccented one.
    if (CompareNoCase(items_[i].Name, name) == 0) return static_cast<int>(i);
  }
  // A name stored without its accents (an older settings file) still finds
  // its language.
  const std::string folded = FoldAccents(name);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (CompareNoCase(FoldAccents(items_[i].Name), folded) == 0) return static_cast<int>(i);
  }
  return -1;
}

// -- TLanguage ---------------------------------------------------------------

TLanguage::TLanguage(const std::string& base, int flags) : flags_(flags) {
  fs::path p(base);
  std::string folder = p.parent_path().string();
  // A relative base, or one with no folder, is resolved against the program folder.
  if (folder.empty() || !p.is_absolute()) {
    folder = (fs::path(platform::ProgramFolder()) / p.parent_path()).lexically_normal().string();
  }
  dir_ = platform::IncludeTrailingSeparator(folder);
  baseName_ = p.filename().string();
  keyNames_.reserve(std::size(kKeyNames));
  for (const auto& row : kKeyNames) keyNames_.emplace_back(row.def);
  // The constructor already selects DefaultLanguage, so a fresh instance has a text file whenever
  // the folder holds a matching one.
  SetLanguage(DefaultLanguage, -1, false, false);
}

TLanguage::~TLanguage() {
  std::shared_ptr<TMyIniFile> file;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The file is moved out under the lock but released after it, when `file` leaves scope.
    file = std::move(textFile_);
  }
  // The store saves itself when the last holder lets it go.
}

TLanguage& TLanguage::Instance() {
  std::lock_guard<std::mutex> g(gInstanceLock);
  // Created on first use with the program folder's "Ortax" base when no one called CreateInstance
  // before.
  if (!gInstance) gInstance = std::make_unique<TLanguage>(platform::ProgramFolder() + "/Ortax");
  return *gInstance;
}

void TLanguage::CreateInstance(const std::string& base) {
  // The new instance is built before the lock is taken, and the old one is destroyed only after
  // the lock is released, so its teardown never holds gInstanceLock.
  auto fresh = std::make_unique<TLanguage>(base);
  std::unique_ptr<TLanguage> old;
  {
    std::lock_guard<std::mutex> g(gInstanceLock);
    old = std::move(gInstance);
    gInstance = std::move(fresh);
  }
}

void TLanguage::ResetInstance() {
  std::unique_ptr<TLanguage> old;
  {
    std::lock_guard<std::mutex> g(gInstanceLock);
    old = std::move(gInstance);
  }
}

bool TLanguage::HasInstance() {
  std::lock_guard<std::mutex> g(gInstanceLock);
  return gInstance != nullptr;
}

std::string TLanguage::GetLanguage(const std::string& base) {
  // A base only takes effect when no instance exists yet; otherwise the existing one answers.
  if (!base.empty() && !HasInstance()) CreateInstance(base);
  return Instance().GetLanguageFile();
}

bool TLanguage::SetLanguageByName(const std::string& name, int index, bool notify) {
  // An empty name selects by index instead.
  return Instance().SetLanguage(name, index, name.empty(), notify);
}

TCountryCollection TLanguage::Scan() const {
  TCountryCollection result;
  // With base "Ortax" only 12-character names match: "Ortax", a three-character code, ".txt", each
  // part compared without case.
  const size_t wantedLength = baseName_.size() + 3 + 4;  // base + "???" + ".txt"
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != wantedLength) continue;
    if (!EqualsNoCase(std::string_view(name).substr(0, baseName_.size()), baseName_)) continue;
    if (!EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".txt")) continue;
    names.push_back(std::move(name));
  }
  // The same order on every system, so that which of two files with the
  // same language name wins does not depend on the folder's order.
  std::sort(names.begin(), names.end());

  // When dir_ ends in a separator, the first parent_path only drops that separator, so for
  // "/p/Lang/" help files are looked for in "/p/Help/".
  const std::string helpDir =
      platform::IncludeTrailingSeparator(fs::path(dir_).parent_path().parent_path().string()) + "Help/";
  for (const std::string& name : names) {
    TLGEntry e;
    e.Dir = dir_;
    e.TextFile = dir_ + name;
    if (!IsFile(e.TextFile)) continue;
    e.Name = std::string(TrimBlanks(ReadIniString(e.TextFile, "VersionInfo", "Language", "???")));
    // A file without a language name under VersionInfo is skipped.
    if (e.Name == "???" || e.Name.empty()) continue;
    e.Code = name.substr(baseName_.size(), 3);
    const std::string help = helpDir + baseName_ + e.Code;
    if (IsFile(help + ".hlp")) e.HelpFile = help + ".hlp";
    if (IsFile(help + ".chm")) e.ChmFile = help + ".chm";
    // With lfNeedHelp set, a language needs a .hlp file, or a .chm file while lfNeedHelp2 is
    // clear; with lfNeedHelp2 also set, only a .hlp file counts.
    if ((flags_ & lfNeedHelp) && e.HelpFile.empty() && !(!e.ChmFile.empty() && !(flags_ & lfNeedHelp2))) continue;
    result.Add(std::move(e));
  }
  return result;
}

void TLanguage::ReadKeyNames(TMyIniFile* file, std::vector<std::string>& names) const {
  names.clear();
  for (const auto& row : kKeyNames) {
    // Without a file every key name falls back to its English default.
    names.push_back(file ? file->ReadString(KeySection, row.key, row.def) : std::string(row.def));
  }
}

bool TLanguage::SetLanguage(const std::string& name, int index, bool byIndex, bool notify) {
  std::lock_guard<std::mutex> one(switchLock_);
  TCountryCollection entries = Scan();
  int wanted = -1;
  if (byIndex || name.empty()) {
    // Any index below 1 becomes 0, the first entry.
    wanted = index < 1 ? 0 : index;
  } else {
    wanted = entries.IndexOfName(name);
  }
  // When no valid entry is found, the store is cleared and currentIndex_ keeps the invalid value,
  // so the text getters return empty strings until a later switch succeeds.
  const bool ok = entries.Count() > 0 && entries.ValidIndex(wanted);

  // Texts written into the old file reach the disk before it is let go
  // (and before the same file might be opened again).
  std::shared_ptr<TMyIniFile> old = GetTextFile();
  if (old) SaveStore(*old);

  std::shared_ptr<TMyIniFile> fresh;
  if (ok) {
    fresh = std::make_shared<TMyIniFile>(entries[wanted].TextFile);
    fresh->SetBackupSuffix(BackupSuffix);
  }
  std::vector<std::string> keyNames;
  // Key names are read before lock_ is taken, so the file read never blocks other readers.
  ReadKeyNames(fresh.get(), keyNames);
  {
    std::lock_guard<std::mutex> g(lock_);
    entries_ = std::move(entries);
    currentIndex_ = wanted;
    textFile_ = std::move(fresh);
    keyNames_ = std::move(keyNames);
    // A fresh file gets a fresh chance to report a save error.
    reportedError_.clear();
  }
  old.reset();  // freed here, unless a reader still holds it

  // Every registered window relabels itself. Events registered or removed
  // by an event are seen at once: each one is looked up again before it runs.
  std::vector<uint64_t> ids;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& n : notifies_) ids.push_back(n.id);
  }
  for (uint64_t id : ids) {
    TLanguageEvent event;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = std::find_if(notifies_.begin(), notifies_.end(), [id](const TNotifyEntry& n) { return n.id == id; });
      if (it == notifies_.end()) continue;
      event = it->notify.Event;
    }
    if (event) event(*this);
  }
  (void)notify;
  return ok;
}

int TLanguage::CurrentIndex() const {
  std::lock_guard<std::mutex> g(lock_);
  return currentIndex_;
}

int TLanguage::Count() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.Count();
}

TCountryCollection TLanguage::Entries() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_;
}

std::string TLanguage::GetLanguageFile() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.ValidIndex(currentIndex_) ? entries_[currentIndex_].TextFile : std::string();
}

std::string TLanguage::GetLanguageFile(int index) const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.ValidIndex(index) ? entries_[index].TextFile : std::string();
}

std::string TLanguage::GetLanguageName(int index) const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.ValidIndex(index) ? entries_[index].Name : std::string();
}

std::string TLanguage::GetLanguageName() const { return GetLanguageName(CurrentIndex()); }

std::string TLanguage::GetLanguageCode() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.ValidIndex(currentIndex_) ? entries_[currentIndex_].Code : std::string();
}

std::string TLanguage::HelpFile() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.ValidIndex(currentIndex_) ? entries_[currentIndex_].HelpFile : std::string();
}

std::string TLanguage::ChmFile() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.ValidIndex(currentIndex_) ? entries_[currentIndex_].ChmFile : std::string();
}

std::shared_ptr<TMyIniFile> TLanguage::GetTextFile() const {
  std::lock_guard<std::mutex> g(lock_);
  return textFile_;
}

std::string TLanguage::GetMessage(int number) const {
  auto file = GetTextFile();
  return file ? file->ReadTextById(MessageSection, number) : std::string();
}

std::string TLanguage::GetButtonText(int kind) const {
  // Kinds of 100 and above have no text; 13 and 15 share the text of 11, and 20 that of 18.
  if (kind >= 100) return {};
  if (kind == 13 || kind == 15) kind = 11;
  if (kind == 20) kind = 18;
  auto file = GetTextFile();
  return file ? file->ReadTextById(ButtonSection, kind) : std::string();
}

std::string TLanguage::GetSectionText(const std::string& section, int number) const {
  auto file = GetTextFile();
  return file ? file->ReadTextById(section, number) : std::string();
}

void TLanguage::GetSectionLines(const std::string& section, std::vector<std::string>& lines) const {
  lines.clear();
  if (auto file = GetTextFile()) file->ReadSectionLines(section, lines);
}

std::string TLanguage::KeyName(TKeyNameId id) const {
  const auto i = static_cast<size_t>(id);
  std::lock_guard<std::mutex> g(lock_);
  // An id out of range gives an empty string rather than indexing past the table.
  return i < keyNames_.size() ? keyNames_[i] : std::string();
}

const char* TLanguage::KeyNameKey(TKeyNameId id) {
  const auto i = static_cast<size_t>(id);
  return i < std::size(kKeyNames) ? kKeyNames[i].key : "";
}

const char* TLanguage::KeyNameDefault(TKeyNameId id) {
  const auto i = static_cast<size_t>(id);
  return i < std::size(kKeyNames) ? kKeyNames[i].def : "";
}

void TLanguage::AddNotify(TLanguageEvent event, const void* owner) {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& n : notifies_) {
    // One event per owner: a second AddNotify for the same owner is ignored and keeps the first
    // event.
    if (n.notify.Owner == owner) return;
  }
  notifies_.push_back({nextNotifyId_++, {std::move(event), owner}});
}

void TLanguage::RemoveNotify(const void* owner) {
  std::vector<TNotifyEntry> removed;  // events are destroyed outside the lock
  // The guard is declared after `removed`, so it unlocks first and the removed events are
  // destroyed after that.
  std::lock_guard<std::mutex> g(lock_);
  auto keep = std::stable_partition(notifies_.begin(), notifies_.end(),
                                    [owner](const TNotifyEntry& n) { return n.notify.Owner != owner; });
  std::move(keep, notifies_.end(), std::back_inserter(removed));
  notifies_.erase(keep, notifies_.end());
}

int TLanguage::NotifyCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(notifies_.size());
}

bool TLanguage::WriteText(const std::string& section, const std::string& key, const std::string& value) {
  auto file = GetTextFile();
  if (!file) return false;
  file->WriteString(section, key, value);
  return true;
}

bool TLanguage::UpdateFile() {
  auto file = GetTextFile();
  // Having no open file counts as success.
  return file ? SaveStore(*file) : true;
}

bool TLanguage::SaveStore(TMyIniFile& store) {
  if (store.UpdateFile()) {
    std::lock_guard<std::mutex> g(lock_);
    reportedError_.clear();
    return true;
  }
  const std::string message = "Texts could not be saved in the language file: " + store.LastError();
  std::function<void(const std::string&)> reporter;
  {
    std::lock_guard<std::mutex> g(lock_);
    lastError_ = message;
    // Each distinct failure is reported once; a success in between clears reportedError_, so the
    // same failure is reported again after it.
    if (message == reportedError_) return false;  // told already
    reportedError_ = message;
    reporter = reporter_;
  }
  // The reporter is called outside the lock, so it may call back into this object.
  if (reporter) reporter(message);
  return false;
}

void TLanguage::SetErrorReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard<std::mutex> g(lock_);
  reporter_ = std::move(reporter);
}

std::string TLanguage::LastError() const {
  std::lock_guard<std::mutex> g(lock_);
  return lastError_;
}

// -- texts in file form ----------------------------------------------------

std::string EscapeLanguageText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool afterCode = false;  // the last thing written was "\" + digits
  auto code = [&](unsigned char c) {
    out += '\\';
    out += std::to_string(c);
    afterCode = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\r' || c == '\n') {
      // A CR LF pair becomes a single "\n".
      if (c == '\r' && next == '\n') ++i;
      out += "\\n";
      afterCode = false;
    } else if (c == '\t') {
      out += "\\t";
      afterCode = false;
    } else if (c == '\\') {
      out += "\\\\";
      afterCode = false;
    } else if (c < 0x20 || (c == '~' && (next == '9' || next == '~')) || (afterCode && c >= '0' && c <= '9')) {
      // "~9" and "~~" would read as a tab and a line break; a digit right
      // after a code would become part of it.
      code(c);
    } else {
      out += static_cast<char>(c);
      afterCode = false;
    }
  }
  return out;
}

// Only line breaks are converted; everything else, backslashes included, is kept as typed, so an
// escape the user typed stays an escape.
std::string LanguageTextLine(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n') ++i;
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace ortax
