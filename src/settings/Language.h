// The language object: finds the installed language files, keeps the
// current one open and tells every registered window when the language
// changes.
//
// A language file is an INI file named base name + three-character code +
// ".txt" (for example "Ortaxeng.txt") beside the program. Section
// "VersionInfo", key "Language" holds its display name; a file without it
// is no language file. Window texts are kept per window class, numbered
// messages under "Messages", standard button captions under "Buttons" and
// translated key names under "Tasten".
//
// Threads may read texts while the main thread switches the language: the
// open file is held through a shared pointer, so a reader keeps the store it
// fetched alive until it is done with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "settings/MyIniFile.h"

namespace ortax {

// One installed language.
struct TLGEntry {
  std::string Code;      // the three characters after the base name
  std::string Name;      // "Language" of section "VersionInfo"
  std::string Dir;       // folder of the language file, with a trailing "/"
  std::string TextFile;  // full name of the language file
  std::string HelpFile;  // help folder + base name + code + ".hlp"; empty when missing
  std::string ChmFile;   // the same with ".chm"
};

// The languages, sorted by name without regard to case; a second entry with
// a name that is already there is dropped.
class TCountryCollection {
 public:
  // False (and nothing added) when an entry of that name exists.
  bool Add(TLGEntry entry);
  int Count() const { return static_cast<int>(items_.size()); }
  bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
  const TLGEntry& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
  // Index of the entry with that name (ignoring case), or -1.
  int IndexOfName(std::string_view name) const;
  void Clear() { items_.clear(); }
  std::vector<TLGEntry>::const_iterator begin() const { return items_.begin(); }
  std::vector<TLGEntry>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<TLGEntry> items_;
};

class TLanguage;
using TLanguageEvent = std::function<void(TLanguage&)>;

// A registration for language changes: the event and the window (or other
// object) that registered it.
struct TLanguageNotify {
  TLanguageEvent Event;
  const void* Owner = nullptr;
};

// Key names used when shortcuts are written out, re-read from section
// "Tasten" at every language change.
enum class TKeyNameId {
  Backspace, Tab, Esc, Enter, Space, PgUp, PgDn, End, Home,
  Left, Up, Right, Down, Ins, Del, Shift, Ctrl, Alt, Meta,
  Count
};

class TLanguage {
 public:
  static constexpr const char* DefaultLanguage = "deutsch";
  static constexpr const char* MessageSection = "Messages";
  static constexpr const char* ButtonSection = "Buttons";
  static constexpr const char* KeySection = "Tasten";
  static constexpr const char* BackupSuffix = "_bak.txt";
  // Flag values: 4 = a language needs its help file, 2 = a ".chm" file does
  // not stand in for a missing ".hlp" file. This program uses 0.
  enum : int { lfNeedHelp2 = 2, lfNeedHelp = 4 };

  // `base` is the folder and base name of the language files, e.g.
  // "/opt/ortax/Ortax". Scans the files and loads DefaultLanguage (without
  // telling anybody).
  explicit TLanguage(const std::string& base, int flags = 0);
  // Saves unsaved texts of the current file (a failure goes to the INI
  // store's error log, not to the reporter).
  ~TLanguage();
  TLanguage(const TLanguage&) = delete;
  TLanguage& operator=(const TLanguage&) = delete;

  // The process-wide object. Instance() creates it on first use for the
  // program folder + "/Ortax" unless CreateInstance gave another base.
  static TLanguage& Instance();
  // Creates (or replaces) the process-wide object for `base`.
  static void CreateInstance(const std::string& base);
  // Frees the process-wide object (tests; the program keeps it to the end).
  static void ResetInstance();
  static bool HasInstance();
  // The process-wide object's current language file (creating the object
  // for `base` first when there is none; empty base: the default).
  static std::string GetLanguage(const std::string& base = {});
  // SetLanguage on the process-wide object, by index when `name` is empty.
  static bool SetLanguageByName(const std::string& name, int index, bool notify);

  // Scans the files and makes the language current: by index when `byIndex`
  // is set or `name` is empty (indexes below 1 give 0), otherwise by name
  // (ignoring case). True when that language exists; otherwise no file is
  // loaded and every text reads as its default. Unsaved texts of the old
  // file are saved first (a failure is reported). Then every registered
  // event is called, in registration order, in this thread. `notify` asks
  // for telling other programs as well; there are none to tell here.
  bool SetLanguage(const std::string& name, int index, bool byIndex, bool notify);

  int CurrentIndex() const;
  int Count() const;
  TCountryCollection Entries() const;  // a copy
  const std::string& BaseName() const { return baseName_; }
  const std::string& Dir() const { return dir_; }
  int Flags() const { return flags_; }

  // File name of the entry; empty for an invalid index. Without an index:
  // the current entry.
  std::string GetLanguageFile() const;
  std::string GetLanguageFile(int index) const;
  std::string GetLanguageName(int index) const;
  std::string GetLanguageName() const;  // of the current entry
  std::string GetLanguageCode() const;  // of the current entry; empty without one
  std::string HelpFile() const;         // of the current entry
  std::string ChmFile() const;

  // The current language file, or nullptr when none is loaded. The store
  // stays valid for as long as the caller holds the pointer.
  std::shared_ptr<TMyIniFile> GetTextFile() const;
  bool HasTextFile() const { return GetTextFile() != nullptr; }

  // Message `number` of section "Messages" ("???" when the file lacks it);
  // empty without a file.
  std::string GetMessage(int number) const;
  // Standard button caption: empty for kinds from 100 on; kinds 13 and 15
  // read 11, kind 20 reads 18. Empty without a file.
  std::string GetButtonText(int kind) const;
  // Text `number` of a section ("???" when missing); empty without a file.
  std::string GetSectionText(const std::string& section, int number) const;
  // All lines of a section of the current file (none without a file).
  void GetSectionLines(const std::string& section, std::vector<std::string>& lines) const;

  // Key name for shortcuts in the current language (English when the file
  // has none). KeyNameKey is its key in section "Tasten".
  std::string KeyName(TKeyNameId id) const;
  static const char* KeyNameKey(TKeyNameId id);
  static const char* KeyNameDefault(TKeyNameId id);

  // Registers `event` for `owner` unless the owner is registered already.
  void AddNotify(TLanguageEvent event, const void* owner);
  // Removes every registration of `owner`; an event removed while the
  // events are being called is not called any more.
  void RemoveNotify(const void* owner);
  int NotifyCount() const;

  // Writes a text into the current file (in memory; see UpdateFile). The
  // value is stored as given, so it must already be in file form (see
  // EscapeLanguageText). False when no file is loaded.
  bool WriteText(const std::string& section, const std::string& key, const std::string& value);
  // Saves the current file when it has unsaved texts. False when that
  // failed: LastError() says why and the reporter is called (once for the
  // same failure in a row); the texts stay in memory and the program goes on.
  bool UpdateFile();
  // Receives save failures as a text for the operator (status bar or
  // message box). Called in the thread that saved.
  void SetErrorReporter(std::function<void(const std::string&)> reporter);
  std::string LastError() const;

 private:
  struct TNotifyEntry {
    uint64_t id;
    TLanguageNotify notify;
  };

  TCountryCollection Scan() const;
  bool SaveStore(TMyIniFile& store);
  void ReadKeyNames(TMyIniFile* file, std::vector<std::string>& names) const;

  std::string dir_;       // with a trailing "/"
  std::string baseName_;
  int flags_ = 0;

  std::mutex switchLock_;  // one SetLanguage at a time
  mutable std::mutex lock_;
  TCountryCollection entries_;
  int currentIndex_ = -1;
  std::shared_ptr<TMyIniFile> textFile_;
  std::vector<std::string> keyNames_;
  std::vector<TNotifyEntry> notifies_;
  uint64_t nextNotifyId_ = 1;
  std::function<void(const std::string&)> reporter_;
  std::string lastError_;
  std::string reportedError_;
};

// A text in the form a language file keeps it, so that reading it back
// (TMyIniFile::ReadText) gives `text` again: line breaks become "\n" (read
// back as CR LF), tabs "\t", backslashes "\\", and the few characters that
// would read as an escape are written as their code.
std::string EscapeLanguageText(std::string_view text);

// A text typed by a translator, in the file's own escape form already
// ("\n" for a line break): only real line breaks are turned into "\n", so
// that the text stays on its line.
std::string LanguageTextLine(std::string_view typed);

}  // namespace ortax
