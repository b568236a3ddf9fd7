// The INI settings store used for every settings, configuration, correction,
// error-text and language file of the program.
//
// The whole file is kept in memory section by section and line by line, so
// comments and lines the store does not understand survive a rewrite.
// Files are read in the encoding they carry and written back in it. Saving
// writes a new file beside the old one and renames it over it; the first
// save keeps the old file as a backup. Every access holds the store's lock,
// so threads may share one store.
//
// Text inside the store is UTF-8.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ortax {

namespace platform {
class TFileWatcher;
}

// Encoding codes of TMyStringList::Encoding and TMyIniFile::Encoding().
enum : uint8_t {
  kEncNoMark = 0,    // no mark: 8-bit Windows-1252 text
  kEncUtf8 = 1,      // UTF-8 with mark
  kEncUtf16BE = 2,   // UTF-16 big-endian with mark
  kEncUtf16LE = 3,   // UTF-16 little-endian with mark
};

// Identity of a file on disk: which file it is and how it looked.
struct TFileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentityOf(const std::string& fileName);

// Splits decoded text into lines at CR LF, LF or a lone CR.
std::vector<std::string> SplitTextLines(std::string_view text);
// Decodes a whole file's bytes by its mark (see TMyStringList::LoadFromFile).
std::string DecodeTextBytes(std::string_view bytes, uint8_t& encoding);
// Encodes lines, each followed by CR LF, in the given encoding with its
// mark (UTF-8 gets EF BB BF 0D). kEncNoMark writes Windows-1252; when a
// line has a character that Windows-1252 cannot show, the text is written
// as UTF-8 with mark instead and `encoding` is changed to kEncUtf8.
std::string EncodeTextLines(const std::vector<std::string>& lines, uint8_t& encoding);

// Whether the bytes of a file can be read as a settings text (an INI file:
// sections, key=value lines, comments, blank lines). The judgment is
// cautious, so that every real settings, language or configuration file
// passes, damaged lines and all; it refuses only what is plainly not such
// a text:
//  - InvalidUtf16: marked as UTF-16 but holding surrogates without their
//    partner;
//  - Binary: more than half of the text stands in lines that hold NUL or
//    other control characters (tabs aside) and are neither a section
//    header, a comment nor a key=value line with a clean key, or control
//    characters are more than a quarter of the text;
//  - NoSettingsLines: there are lines, but not one of them is a section
//    header, a key=value line, a comment or blank.
// An empty file is a settings text.
enum class TSettingsText { Ok, InvalidUtf16, Binary, NoSettingsLines };
TSettingsText JudgeSettingsText(std::string_view bytes);

// A string list that knows the encoding of the file it came from.
class TMyStringList {
 public:
  uint8_t Encoding = kEncNoMark;
  int LastIndex = -1;
  std::vector<std::string> Strings;

  int Count() const { return static_cast<int>(Strings.size()); }
  const std::string& operator[](int i) const { return Strings[static_cast<size_t>(i)]; }
  void Add(std::string s) { Strings.push_back(std::move(s)); }
  void Clear() { Strings.clear(); LastIndex = -1; }
  // An index outside the list does nothing.
  void Delete(int index);
  // Index of the entry equal to `text` ignoring ASCII case, or -1. Looks
  // first at LastIndex and the 10 entries after it, then everywhere.
  int IndexOf(std::string_view text);

  // Reads the whole file: EF BB BF = UTF-8 (1), FE FF = UTF-16 BE (2),
  // FF FE = UTF-16 LE (3); without a mark, valid UTF-8 is taken as UTF-8
  // (Encoding 1, so it is written back with a mark) and anything else as
  // Windows-1252 (Encoding 0). False with `error` (naming the file) when
  // the file cannot be read; the list is then unchanged.
  bool LoadFromFile(const std::string& fileName, std::string* error = nullptr,
                    TFileIdentity* identity = nullptr);
  // Writes EF BB BF 0D and the lines with CR LF, through a new file renamed
  // over the old one. False with `error` when anything failed; the old file
  // is then left as it was.
  bool SaveToFile(const std::string& fileName, std::string* error = nullptr) const;
};

// One section: its name (without brackets) and its lines as read.
class TSection {
 public:
  std::string Name;
  std::vector<std::string> Lines;
  bool TrimKeys = true;

  // Appends a line; with TrimKeys the key part before the first "=" is
  // trimmed of blanks (the value is kept as written).
  void AddLine(std::string line);
  // Index of the key's line, or -1. Uses a hint like TMyStringList::IndexOf.
  int IndexOfKey(std::string_view key) const;

 private:
  mutable int lastIndex_ = -1;
};

// Writes of a save: fd, data, length -> bytes written or -1 with errno set.
// Tests install one to simulate a full disk.
using TWriteHook = std::function<ssize_t(int fd, const char* data, size_t len)>;

// Receives failures that nobody can be told of otherwise (a save at
// destruction or after a change with AutoUpdate). Default: stderr.
void SetIniErrorLog(std::function<void(const std::string&)> log);

class TMyIniFile {
 public:
  // Name of the section that keeps the lines before the first header.
  static const char* const kLeadingSection;

  // Loads the file when it exists. A missing file gives an empty store. A
  // file that exists but cannot be read (no permission, a folder, too
  // large) gives an empty store too, LastError() says why, and the store
  // refuses to save over that file until a Reload() has read it.
  explicit TMyIniFile(const std::string& fileName, uint16_t shareMode = 0);
  // Saves unsaved changes (a failure is logged, never thrown) and stops the
  // watcher.
  ~TMyIniFile();
  TMyIniFile(const TMyIniFile&) = delete;
  TMyIniFile& operator=(const TMyIniFile&) = delete;

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                         bool writeDefault = false);
  std::string ReadText(const std::string& section, const std::string& key);
  std::string ReadTextById(const std::string& section, int id);
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def,
                      bool writeDefault = false);
  double ReadFloat(const std::string& section, const std::string& key, double def,
                   bool writeDefault = false);
  bool ReadBool(const std::string& section, const std::string& key, bool def, bool writeDefault = false);

  // An empty value deletes the key.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteInt64(const std::string& section, const std::string& key, int64_t value);
  // Fixed notation, `digits` decimals, at most `precision` significant
  // digits; always with ".".
  void WriteFloat(const std::string& section, const std::string& key, double value, int precision,
                  int digits);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // "1.00000;2.50000;"
  void WriteFloatArray(const std::string& section, const std::string& key, const std::vector<double>& values);

  bool ValueExists(const std::string& section, const std::string& key);
  bool SectionExists(const std::string& section);
  void ReadSection(const std::string& section, std::vector<std::string>& keys);
  void ReadSectionValues(const std::string& section, std::vector<std::string>& values);
  void ReadSectionLines(const std::string& section, std::vector<std::string>& lines);
  void ReadSections(std::vector<std::string>& names);
  void WriteSection(const std::string& section, const std::vector<std::string>& lines, bool keep,
                    bool trailingBlank);

  // Saves when the store has a file name and unsaved changes. True when
  // there was nothing to do or the file was saved; false when it could not
  // be saved: LastError() names the file and the cause, Modified() stays
  // set, the settings file is left as it was and no "_new.ini" file stays.
  bool UpdateFile();
  // Reads the file again (as after a change by another program) and calls
  // OnChange. Writes made meanwhile are kept. False when it cannot be read;
  // the store then keeps its contents.
  bool Reload();

  void SetAutoUpdate(bool on);
  // On: AutoUpdate on and the file is watched; a change by another program
  // reloads the store in the main thread and calls OnChange. False when the
  // folder cannot be watched (logged as well).
  bool SetWatchFile(bool on);
  void SetBackupSuffix(const std::string& suffix);
  void SetBackupOnSave(bool on);
  void SetTrimKeys(bool on);
  void SetWriteHook(TWriteHook hook);

  const std::string& FileName() const { return fileName_; }
  uint8_t Encoding() const;
  bool Modified() const;
  bool AutoUpdate() const;
  bool WatchFile() const;
  bool BackupOnSave() const;
  std::string BackupSuffix() const;
  std::string BackupFileName() const;
  uint16_t ShareMode() const { return shareMode_; }
  bool TrimKeys() const;
  std::string LastError() const;
  // How the file's contents looked when they were last read (Ok for a new
  // or unreadable file). The store takes any contents; the program's
  // settings file is put aside and replaced when it is not Ok.
  TSettingsText TextVerdict() const;

  // Called after a reload caused by a change on disk. Set it before the
  // file is watched; it runs in the main thread (outside the store's lock).
  std::function<void(TMyIniFile&)> OnChange;

  // The store's sections (kept in file order, looked up ignoring case).
  using TSections = std::vector<TSection>;

 private:
  struct TToken;
  struct TJournalEntry {
    bool wholeSection = false;
    bool keep = false, trailingBlank = false;
    std::string section, key, value;
    std::vector<std::string> lines;
  };

  bool UpdateFileLocked(bool implicitSave);
  void AfterChangeLocked(bool changed);
  void CheckFileChanged();
  void Fail(const std::string& message, bool log);
  void WriteStringLocked(const std::string& section, const std::string& key, const std::string& value);
  void Journal(TJournalEntry entry);

  const std::string fileName_;
  const uint16_t shareMode_;
  mutable std::mutex lock_;
  TSections sections_;
  uint8_t encoding_ = kEncNoMark;
  bool autoUpdate_ = false;
  bool watchFile_ = false;
  bool modified_ = false;
  bool backupOnSave_ = true;
  bool trimKeys_ = true;
  bool reloading_ = false;
  bool changePending_ = false;
  bool unreadable_ = false;  // the file exists but could not be read
  TSettingsText textVerdict_ = TSettingsText::Ok;
  // The writes not yet saved, so that a reload of the file (changed by
  // another program) keeps them.
  std::vector<TJournalEntry> journal_;
  std::string backupSuffix_ = "_bak.ini";
  TFileIdentity known_;              // the file as last loaded or saved
  std::string lastError_;
  TWriteHook writeHook_;
  std::shared_ptr<TToken> token_;
  std::unique_ptr<platform::TFileWatcher> watcher_;
};

// One-shot reads: open the file, read one value, close it again.
bool ReadIniBool(const std::string& fileName, const std::string& section, const std::string& key, bool def);
std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& def);

}  // namespace ortax
