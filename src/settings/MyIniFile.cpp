/*
 * Keeps an INI-style settings file in memory as sections of raw lines, and saves it by writing a
 * new file that replaces the old one. The constructor decodes the bytes (UTF-8, UTF-16 or
 * Windows-1252) and parses them into sections. Readers and writers then work on those sections
 * under lock_, and every write that changes something is also recorded in a journal. UpdateFile
 * turns the sections back into lines, encodes them in the file's encoding and replaces the file;
 * it then clears the journal and remembers the identity of the file it wrote. When watching is on,
 * a watcher posts to the main thread, CheckFileChanged compares identities, and Reload reads the
 * file again and replays the journal so that unsaved writes survive.
 */
#include "settings/MyIniFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/FileWatcher.h"
#include "platform/MainThread.h"
#include "settings/Numbers.h"
#include "settings/TextCodec.h"

namespace ortax {

// ---------------------------------------------------------------------------
// Error log

namespace {

std::mutex& ErrorLogLock() {
  static std::mutex m;
  return m;
}

std::function<void(const std::string&)>& ErrorLog() {
  static std::function<void(const std::string&)> log;
  return log;
}

// The logger is copied under the lock and called outside it, so a logger that itself calls
// SetIniErrorLog does not deadlock. When no logger is set, or it throws, the message goes to
// stderr instead.
void LogError(const std::string& message) {
  std::function<void(const std::string&)> log;
  {
    std::lock_guard<std::mutex> g(ErrorLogLock());
    log = ErrorLog();
  }
  if (log) {
    try {
      log(message);
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "ortax: %s\n", message.c_str());
}

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

void SetIniErrorLog(std::function<void(const std::string&)> log) {
  std::lock_guard<std::mutex> g(ErrorLogLock());
  ErrorLog() = std::move(log);
}

// ---------------------------------------------------------------------------
// Files

TFileIdentity FileIdentityOf(const std::string& fileName) {
  // A file that stat cannot reach gives an identity with exists false. The modification time is
  // combined into nanoseconds, so two times within the same second can still differ.
  TFileIdentity id;
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

namespace {

TFileIdentity IdentityOfStat(const struct stat& st) {
  TFileIdentity id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// Reads the whole file. False with `error` naming the file.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error, TFileIdentity* identity) {
  int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open \"" + fileName + "\": " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  // Anything but a regular file is refused. A folder gets its own text, because fstat succeeded
  // there and errno carries no cause.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno;
    close(fd);
    error = "cannot read \"" + fileName + "\": " + (S_ISDIR(st.st_mode) ? "it is a folder" : ErrnoText(err));
    return false;
  }
  // Settings files are small; anything this large is not one.
  constexpr off_t kMaxBytes = off_t(64) << 20;
  if (st.st_size > kMaxBytes) {
    close(fd);
    error = "cannot read \"" + fileName + "\": larger than 64 MiB";
    return false;
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      error = "cannot read \"" + fileName + "\": " + ErrnoText(err);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // The size from fstat can change while the file is read, so the limit is checked again against
    // the bytes actually read.
    if (static_cast<off_t>(out.size()) > kMaxBytes) {
      close(fd);
      error = "cannot read \"" + fileName + "\": larger than 64 MiB";
      return false;
    }
  }
  // The identity comes from fstat on the opened descriptor, so it describes the file whose bytes
  // were read even if the name is replaced meanwhile.
  if (identity) *identity = IdentityOfStat(st);
  close(fd);
  bytes = std::move(out);
  return true;
}

// "settings.ini" + "_bak.ini" -> "settings_bak.ini"; a name without an
// extension gets the suffix appended.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  // A dot before the last slash is not an extension. For example, "dir.d/file" with "_bak.ini"
  // gives "dir.d/file_bak.ini".
  size_t slash = fileName.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot < start) return fileName + ext;
  return fileName.substr(0, dot) + ext;
}

std::string ExtractFileExt(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot < start) return {};
  return fileName.substr(dot);
}

std::string FolderOf(const std::string& fileName) {
  // "/x" gives "/", and a bare "x" gives ".".
  size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Keeps the current file as the backup without taking it away: a hard link
// to it, or a copy where links are not possible. An existing backup is kept.
bool KeepBackup(const std::string& fileName, const std::string& backupName, std::string& error) {
  struct stat st {};
  // lstat is used, so any entry under the backup name, even a dangling link, counts as existing
  // and is left alone.
  if (lstat(backupName.c_str(), &st) == 0) return true;  // the first backup stays
  if (stat(fileName.c_str(), &st) != 0) return true;     // nothing to keep yet
  // The hard link shares the current data. Because a save writes a new file and swaps it in, the
  // link goes on holding the old contents.
  if (link(fileName.c_str(), backupName.c_str()) == 0) return true;
  if (errno == EEXIST) return true;
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes, error, nullptr)) return false;
  platform::TAtomicFileOptions options;
  // The copy keeps the permission bits of the original.
  options.Mode = static_cast<int>(st.st_mode & 07777);
  options.Replace = false;
  const platform::TAtomicFileResult r = platform::ReplaceFileContents(backupName, bytes, options);
  if (r.Ok || r.Errno == EEXIST) return true;  // one made meanwhile stays as well
  error = std::string(r.Step == "create" ? "cannot create" : "cannot write") + " backup \"" + backupName +
          "\": " + ErrnoText(r.Errno);
  return false;
}

// Writes `bytes` over `fileName` through a new file beside it. On failure
// the old file is untouched, no new file stays and `error` names the file
// and the cause. `staleName` is the fixed name saves used to write
// through; one left by a crash is removed first, and a save that cannot
// remove it fails as it always did.
bool ReplaceFile(const std::string& fileName, const std::string& staleName, const std::string& bytes,
                 const TWriteHook& hook, std::string& error, TFileIdentity* identity) {
  // A missing stale file is fine (ENOENT). Any other failure to remove it stops the save before
  // anything is written.
  if (unlink(staleName.c_str()) != 0 && errno != ENOENT) {
    error = "cannot remove the old \"" + staleName + "\": " + ErrnoText(errno);
    return false;
  }
  platform::TAtomicFileOptions options;
  options.Write = hook;
  const platform::TAtomicFileResult r = platform::ReplaceFileContents(fileName, bytes, options);
  if (!r.Ok) {
    // The new file's name changes from save to save; the text does not, so
    // a failure that happens again is known as the same.
    if (r.Step == "create") {
      error = "cannot create a new file in \"" + FolderOf(fileName) + "\" to save \"" + fileName +
              "\": " + ErrnoText(r.Errno);
    } else {
      const std::string step = r.Step == "stat" ? "check" : r.Step;
      error = "cannot save \"" + fileName + "\" (" + step + " of the new file failed): " + ErrnoText(r.Errno);
    }
    return false;
  }
  if (identity) *identity = IdentityOfStat(r.Written);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text and encodings

std::vector<std::string> SplitTextLines(std::string_view text) {
  // CR, LF and CR LF each end one line, and a final break adds no empty line: "a\r\n\nb\n" gives
  // "a", "" and "b".
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// A byte-order mark decides the decoding and is stripped. The encoding found is reported through
// `encoding`, so that a save can write the file back the same way.
std::string DecodeTextBytes(std::string_view bytes, uint8_t& encoding) {
  const TTextMark mark = TextMarkOf(bytes);
  const std::string_view body = bytes.substr(MarkBytes(mark).size());
  switch (mark) {
    case TTextMark::Utf8:
      encoding = kEncUtf8;
      return RepairUtf8(body);
    case TTextMark::Utf16BE:
      encoding = kEncUtf16BE;
      return Utf16ToUtf8(body, true);
    case TTextMark::Utf16LE:
      encoding = kEncUtf16LE;
      return Utf16ToUtf8(body, false);
    case TTextMark::None:
      break;
  }
  // Without a mark, valid UTF-8 is kept as it is; anything else is read as Windows-1252.
  if (IsValidUtf8(bytes)) {
    encoding = kEncUtf8;
    return std::string(bytes);
  }
  encoding = kEncNoMark;
  return Cp1252ToUtf8(bytes);
}

namespace {

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool HasControl(std::string_view s) {
  for (char c : s) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

TSettingsText JudgeSettingsText(std::string_view bytes) {
  const TTextMark mark = TextMarkOf(bytes);
  if (mark == TTextMark::Utf16LE || mark == TTextMark::Utf16BE) {
    // Broken UTF-16 is rejected before decoding, so its replacement characters cannot pass as
    // text.
    if (!IsValidUtf16(bytes.substr(MarkBytes(mark).size()), mark == TTextMark::Utf16BE)) {
      return TSettingsText::InvalidUtf16;
    }
  }
  uint8_t encoding = kEncNoMark;
  const std::string text = DecodeTextBytes(bytes, encoding);
  // Control characters are single bytes in UTF-8, so bytes are counted.
  size_t total = 0, controls = 0, inGarbage = 0;
  bool anyContent = false, anySettingsLine = false;
  for (const std::string& line : SplitTextLines(text)) {
    const size_t size = line.size() + 1;  // with its line break
    total += size;
    for (char c : line) controls += IsControl(static_cast<unsigned char>(c)) ? 1 : 0;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;  // blank
    anyContent = true;
    const char lead = line[first];
    const size_t eq = line.find('=');
    // A line looks like settings when it is a "[...]" header, a ";" or "#" comment, or has an "="
    // with no control character before it.
    const bool settingsLine = (lead == '[' && line.find(']', first + 1) != std::string::npos) || lead == ';' ||
                              lead == '#' || (eq != std::string::npos && !HasControl(line.substr(0, eq)));
    if (settingsLine) {
      anySettingsLine = true;
    } else if (HasControl(line)) {
      inGarbage += size;
    }
  }
  // For example, with 100 bytes in all, 30 control bytes is too many (30 * 4 > 100). So is more
  // than 50 bytes in non-settings lines that contain control characters.
  if (inGarbage * 2 > total || controls * 4 > total) return TSettingsText::Binary;
  // A file with no content at all counts as Ok.
  if (anyContent && !anySettingsLine) return TSettingsText::NoSettingsLines;
  return TSettingsText::Ok;
}

std::string EncodeTextLines(const std::vector<std::string>& lines, uint8_t& encoding) {
  std::string text;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  text.reserve(total);
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  // Every line ends in CR LF before encoding. UTF-16 output gets its mark, and any other encoding
  // value is saved as marked UTF-8.
  switch (encoding) {
    case kEncUtf16BE:
      return std::string(kUtf16BEMark) + Utf8ToUtf16(text, true);
    case kEncUtf16LE:
      return std::string(kUtf16LEMark) + Utf8ToUtf16(text, false);
    case kEncNoMark: {
      bool lossless = true;
      std::string out = Utf8ToCp1252(text, &lossless);
      if (lossless) return out;
      encoding = kEncUtf8;  // Windows-1252 cannot carry the text: keep every character
      [[fallthrough]];
    }
    default:
      encoding = kEncUtf8;
      return std::string(kUtf8Mark) + "\r" + text;
  }
}

// ---------------------------------------------------------------------------
// TMyStringList

void TMyStringList::Delete(int index) {
  // An out-of-range index does nothing. LastIndex is dropped only when it now points past the end.
  if (index < 0 || index >= Count()) return;
  Strings.erase(Strings.begin() + index);
  if (LastIndex >= Count()) LastIndex = -1;
}

int TMyStringList::IndexOf(std::string_view text) {
  int n = Count();
  // The search starts at the last hit and looks at up to 11 lines from there, then searches the
  // whole list from the top. So of two equal strings, the one near the last hit can win. With no
  // last hit, the first loop is empty.
  int start = LastIndex < 0 ? n : LastIndex;
  int end = std::min(n, start + 11);
  for (int i = start; i < end; ++i) {
    if (EqualsNoCase(Strings[static_cast<size_t>(i)], text)) return LastIndex = i;
  }
  for (int i = 0; i < n; ++i) {
    if (EqualsNoCase(Strings[static_cast<size_t>(i)], text)) return LastIndex = i;
  }
  // A miss also forgets the last hit.
  return LastIndex = -1;
}

bool TMyStringList::LoadFromFile(const std::string& fileName, std::string* error, TFileIdentity* identity) {
  std::string bytes, err;
  if (!ReadWholeFile(fileName, bytes, err, identity)) {
    if (error) *error = err;
    return false;
  }
  uint8_t enc = kEncNoMark;
  std::string text = DecodeTextBytes(bytes, enc);
  Strings = SplitTextLines(text);
  Encoding = enc;
  LastIndex = -1;
  return true;
}

bool TMyStringList::SaveToFile(const std::string& fileName, std::string* error) const {
  // The text is always written as UTF-8, whatever Encoding says. A leftover "list_new.txt" beside
  // "list.txt" is removed first.
  uint8_t enc = kEncUtf8;
  std::string err;
  bool ok = ReplaceFile(fileName, ChangeFileExt(fileName, "_new" + ExtractFileExt(fileName)),
                        EncodeTextLines(Strings, enc), nullptr, err, nullptr);
  if (!ok && error) *error = err;
  return ok;
}

// ---------------------------------------------------------------------------
// TSection

namespace {

// The key of a key=value line; comment lines (";") have none.
bool KeyOfLine(std::string_view line, std::string_view& key) {
  // Only lines with an "=" have a key. The key is everything before the first "=", blanks
  // included, and a ";" line is a comment even when it holds "=".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  size_t first = line.find_first_not_of(" \t");
  if (first != std::string_view::npos && line[first] == ';') return false;
  key = line.substr(0, eq);
  return true;
}

std::string_view TrimSpaces(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool KeyMatches(std::string_view line, std::string_view key, bool trim) {
  std::string_view k;
  if (!KeyOfLine(line, k)) return false;
  return EqualsNoCase(trim ? TrimSpaces(k) : k, key);
}

}  // namespace

void TSection::AddLine(std::string line) {
  std::string_view key;
  if (TrimKeys && KeyOfLine(line, key)) {
    std::string_view t = TrimSpaces(key);
    // For example, "  Name = x" is stored as "Name= x": the blanks around the key go, but the
    // value keeps its own blanks.
    if (t.size() != key.size()) line = std::string(t) + line.substr(key.size());
  }
  Lines.push_back(std::move(line));
}

int TSection::IndexOfKey(std::string_view key) const {
  int n = static_cast<int>(Lines.size());
  // The search starts near the last hit, as in TMyStringList::IndexOf; lastIndex_ is mutable, so
  // even const lookups move it.
  int start = lastIndex_ < 0 ? n : lastIndex_;
  int end = std::min(n, start + 11);
  for (int i = start; i < end; ++i) {
    if (KeyMatches(Lines[static_cast<size_t>(i)], key, TrimKeys)) return lastIndex_ = i;
  }
  for (int i = 0; i < n; ++i) {
    if (KeyMatches(Lines[static_cast<size_t>(i)], key, TrimKeys)) return lastIndex_ = i;
  }
  // A miss leaves lastIndex_ where it was.
  return -1;
}

// ---------------------------------------------------------------------------
// Sections

namespace {

using TSections = TMyIniFile::TSections;

// Names are compared without regard to ASCII case, and the first section of that name wins.
TSection* FindSection(TSections& sections, std::string_view name) {
  for (auto& s : sections) {
    if (EqualsNoCase(s.Name, name)) return &s;
  }
  return nullptr;
}

TSections ParseLines(const std::vector<std::string>& lines, bool trimKeys) {
  TSections sections;
  TSection* cur = nullptr;
  for (const auto& line : lines) {
    size_t p = line.find_first_not_of(" \t");
    if (p != std::string::npos && line[p] == '[') {
      // Text after the "]" is ignored. A "[" without a "]" is an ordinary line of the current
      // section.
      size_t q = line.find(']', p + 1);
      if (q != std::string::npos) {
        sections.emplace_back();
        cur = &sections.back();
        cur->Name = line.substr(p + 1, q - p - 1);
        cur->TrimKeys = trimKeys;
        continue;
      }
    }
    // Non-blank lines before the first header are kept in a section named kLeadingSection, so a
    // save writes them under that header line.
    if (!cur) {
      if (TrimSpaces(line).empty()) continue;
      sections.emplace_back();
      cur = &sections.back();
      cur->Name = TMyIniFile::kLeadingSection;
      cur->TrimKeys = trimKeys;
    }
    cur->AddLine(line);
  }
  return sections;
}

// The sections are written in stored order with no blank lines added between them. A section's own
// blank lines are kept.
std::vector<std::string> SectionsToLines(const TSections& sections) {
  std::vector<std::string> lines;
  for (const auto& s : sections) {
    lines.push_back("[" + s.Name + "]");
    lines.insert(lines.end(), s.Lines.begin(), s.Lines.end());
  }
  return lines;
}

// A line break inside a value would split the line in the file (and could
// start a section there); it is stored as the escape that ReadText turns
// back into a line break. Names get a blank instead.
std::string NoLineBreaks(const std::string& s, const char* replacement) {
  // A CR LF pair counts as one break, so "a\r\nb" with "\\n" gives "a\nb" as a backslash and "n",
  // which Unescape reads back as CR LF.
  if (s.find_first_of("\r\n") == std::string::npos) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      out += replacement;
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool ApplyWriteString(TSections& sections, bool trimKeys, const std::string& section, const std::string& key,
                      const std::string& value) {
  TSection* sec = FindSection(sections, section);
  bool isNew = false;
  if (!sec) {
    // An empty value deletes the key. Writing one to a missing section or key changes nothing and
    // reports no change.
    if (value.empty()) return false;
    sections.emplace_back();
    sec = &sections.back();
    sec->Name = section;
    sec->TrimKeys = trimKeys;
    isNew = true;
  }
  int idx = sec->IndexOfKey(key);
  if (value.empty()) {
    if (idx < 0) return false;
    sec->Lines.erase(sec->Lines.begin() + idx);
    return true;
  }
  std::string line = key + "=" + value;
  if (idx >= 0) {
    std::string& old = sec->Lines[static_cast<size_t>(idx)];
    size_t eq = old.find('=');
    // The comparison is of the value only, so writing the same value under a differently cased key
    // reports no change and keeps the old spelling.
    bool differs = old.compare(eq + 1, std::string::npos, value) != 0;
    if (differs) old = line;
    return differs || isNew;
  }
  sec->Lines.push_back(std::move(line));
  return true;
}

bool ApplyWriteSection(TSections& sections, bool trimKeys, const std::string& section,
                       const std::vector<std::string>& lines, bool keep, bool trailingBlank) {
  bool changed = false;
  // Without keep, only the first section of that name is removed. With keep, the new section is
  // appended after the old one, and FindSection goes on finding the old one first.
  if (!keep) {
    for (auto it = sections.begin(); it != sections.end(); ++it) {
      if (EqualsNoCase(it->Name, section)) {
        sections.erase(it);
        changed = true;
        break;
      }
    }
  }
  // An empty line list only removes. The new section always goes to the end of the file, with its
  // empty lines left out.
  if (!lines.empty()) {
    TSection s;
    s.Name = section;
    s.TrimKeys = trimKeys;
    for (const auto& l : lines) {
      if (!l.empty()) s.AddLine(l);
    }
    if (trailingBlank) s.Lines.emplace_back();
    sections.push_back(std::move(s));
    changed = true;
  }
  return changed;
}

std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    char c = s[i];
    // The escapes read here are "~9" and "\t" for a tab, "~~" and "\n" for CR LF, and "\\" for a
    // backslash. The letters may be upper case. A lone trailing character is copied as it is.
    if (i + 1 < n) {
      char d = s[i + 1];
      if (c == '~' && d == '9') {
        out += '\t', i += 2;
        continue;
      }
      if (c == '~' && d == '~') {
        out += "\r\n", i += 2;
        continue;
      }
      if (c == '\\') {
        if (d == 't' || d == 'T') {
          out += '\t', i += 2;
          continue;
        }
        if (d == 'n' || d == 'N') {
          out += "\r\n", i += 2;
          continue;
        }
        if (d == '\\') {
          out += '\\', i += 2;
          continue;
        }
        // "\65x" gives "A" then "x". A code above 255, or one followed by further digits such as
        // "\2560", stays as literal text.
        if (d >= '0' && d <= '9') {
          size_t j = i + 1;
          unsigned code = 0;
          while (j < n && s[j] >= '0' && s[j] <= '9' && code <= 255) code = code * 10 + unsigned(s[j++] - '0');
          if (code <= 255 && !(j < n && s[j] >= '0' && s[j] <= '9')) {
            AppendUtf8(out, code);  // the character with that code (Latin-1)
            i = j;
            continue;
          }
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// Fixed notation with `digits` decimals after rounding to `precision`
// significant digits; numbers too large for that become general notation.
std::string FormatFloatFixed(double value, int precision, int digits) {
  // With precision 8 and digits 4, 1234.56789 is first rounded to 8 significant digits, giving
  // 1234.5679, then written with 4 decimals. A value of 10^8 or more goes to general notation
  // instead.
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  if (!std::isfinite(value)) return FormatFixed(value, digits);
  if (std::fabs(value) >= std::pow(10.0, precision)) return FormatGeneral(value, precision);
  if (value != 0) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    double rounded = value;
    if (r.ec == std::errc()) std::from_chars(buf, r.ptr, rounded);
    value = rounded;
  }
  return FormatFixed(value, digits);
}

bool ParseHex32(std::string_view hex, int32_t& out) {
  // Up to 8 hex digits with nothing else allowed. The value is taken as unsigned and then cast, so
  // "FFFFFFFF" reads as -1.
  if (hex.empty() || hex.size() > 8) return false;
  uint32_t v = 0;
  auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
  if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMyIniFile

namespace {

// Reads a file into `list` as TMyStringList::LoadFromFile does and judges
// its bytes as a settings text on the way.
bool LoadJudged(const std::string& fileName, TMyStringList& list, std::string& error, TFileIdentity* identity,
                TSettingsText& verdict) {
  // The bytes are read once and used both for the verdict and for the lines.
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes, error, identity)) return false;
  verdict = JudgeSettingsText(bytes);
  uint8_t enc = kEncNoMark;
  list.Strings = SplitTextLines(DecodeTextBytes(bytes, enc));
  list.Encoding = enc;
  list.LastIndex = -1;
  return true;
}

}  // namespace

const char* const TMyIniFile::kLeadingSection = "\"Leading comments must be written like this\"";

// This token outlives the store through the shared pointer. Watcher callbacks hold it weakly and
// reach the store only while `store` is set, under the token's mutex.
struct TMyIniFile::TToken {
  std::recursive_mutex m;
  TMyIniFile* store = nullptr;
};

TMyIniFile::TMyIniFile(const std::string& fileName, uint16_t shareMode)
    : fileName_(fileName), shareMode_(shareMode), token_(std::make_shared<TToken>()) {
  // An empty file name gives a store that is never loaded, saved or journaled.
  token_->store = this;
  if (fileName_.empty()) return;
  TFileIdentity id = FileIdentityOf(fileName_);
  if (!id.exists) return;  // a new file: an empty store
  TMyStringList list;
  std::string err;
  // The identity of the file read becomes known_, so a watcher event for these same bytes is not
  // taken as a change.
  if (!LoadJudged(fileName_, list, err, &known_, textVerdict_)) {
    // The file is there but could not be read: saving the empty store over
    // it would destroy it, so saves are refused until a reload works.
    lastError_ = err;
    unreadable_ = true;
    return;
  }
  encoding_ = list.Encoding;
  sections_ = ParseLines(list.Strings, trimKeys_);
}

TMyIniFile::~TMyIniFile() {
  {
    std::lock_guard<std::recursive_mutex> g(token_->m);
    // A callback that is already inside CheckFileChanged holds this mutex, so the destructor waits
    // for it to finish.
    token_->store = nullptr;  // posted change reports find nobody now
  }
  std::unique_ptr<platform::TFileWatcher> watcher;
  {
    std::lock_guard<std::mutex> g(lock_);
    watcher = std::move(watcher_);
  }
  // The watcher is destroyed outside lock_.
  watcher.reset();
  try {
    std::lock_guard<std::mutex> g(lock_);
    // The final save counts as implicit, so a failure goes to the error log. An exception is
    // caught here because it must not leave a destructor.
    UpdateFileLocked(true);
  } catch (...) {
    LogError("saving \"" + fileName_ + "\" failed");
  }
}

// Only implicit saves and reloads log. Explicit callers read LastError themselves.
void TMyIniFile::Fail(const std::string& message, bool log) {
  lastError_ = message;
  if (log) LogError(message);
}

// -- readers ----------------------------------------------------------------

std::string TMyIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def,
                                   bool writeDefault) {
  std::lock_guard<std::mutex> g(lock_);
  if (const TSection* sec = FindSection(sections_, section)) {
    int idx = sec->IndexOfKey(key);
    if (idx >= 0) {
      const std::string& line = sec->Lines[static_cast<size_t>(idx)];
      // The value is everything after the first "=", untrimmed.
      return line.substr(line.find('=') + 1);
    }
  }
  // With writeDefault, a missing key gets the default written (and possibly saved at once through
  // AfterChangeLocked). An empty default writes nothing, since an empty value means deletion.
  if (writeDefault) WriteStringLocked(section, key, def);
  return def;
}

std::string TMyIniFile::ReadText(const std::string& section, const std::string& key) {
  return Unescape(ReadString(section, key, "???"));
}

std::string TMyIniFile::ReadTextById(const std::string& section, int id) {
  return ReadText(section, std::to_string(id));
}

int32_t TMyIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def,
                                bool writeDefault) {
  std::string text = ReadString(section, key, std::to_string(def), writeDefault);
  std::string_view t = TrimBlanks(text);
  int32_t v = def;
  // A "0x" prefix selects hex, e.g. "0x1F" gives 31. Text that does not parse gives the default.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    return ParseHex32(t.substr(2), v) ? v : def;
  }
  return TryParseInt32(t, v) ? v : def;
}

double TMyIniFile::ReadFloat(const std::string& section, const std::string& key, double def, bool writeDefault) {
  std::string defText;
  // The default is written in the short fixed form when it reads back exactly. For example,
  // 0.00001 with 4 decimals would read back as 0, so it is written with 17 significant digits
  // instead.
  if (writeDefault) {
    // The usual short form when it keeps the value, else all its digits.
    defText = FormatFloatFixed(def, 8, 4);
    double back = 0;
    if (!TryParseDouble(defText, back) || back != def) defText = FormatGeneral(def, 17);
  }
  // Without writeDefault, a one-byte control text serves as the default, telling a missing key
  // apart from a present one that fails to parse.
  const std::string missing("\x01");
  std::string text = ReadString(section, key, writeDefault ? defText : missing, writeDefault);
  if (!writeDefault && text == missing) return def;
  double v = def;
  return TryParseDouble(text, v) ? v : def;
}

bool TMyIniFile::ReadBool(const std::string& section, const std::string& key, bool def, bool writeDefault) {
  std::string text = ToLowerAscii(TrimBlanks(ReadString(section, key, def ? "1" : "0", writeDefault)));
  // The words are compared after trimming and lower-casing ASCII. Any other text, like a missing
  // key, gives the default.
  static const char* const kTrue[] = {"ja", "1", "yes", "on", "true", "ein", "highactiv"};
  static const char* const kFalse[] = {"nein", "0", "no", "off", "false", "aus", "lowactive"};
  for (const char* w : kTrue) {
    if (text == w) return true;
  }
  for (const char* w : kFalse) {
    if (text == w) return false;
  }
  return def;
}

bool TMyIniFile::ValueExists(const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  const TSection* sec = FindSection(sections_, section);
  return sec && sec->IndexOfKey(key) >= 0;
}

bool TMyIniFile::SectionExists(const std::string& section) {
  std::lock_guard<std::mutex> g(lock_);
  return FindSection(sections_, section) != nullptr;
}

void TMyIniFile::ReadSection(const std::string& section, std::vector<std::string>& keys) {
  keys.clear();
  std::lock_guard<std::mutex> g(lock_);
  const TSection* sec = FindSection(sections_, section);
  if (!sec) return;
  for (const auto& line : sec->Lines) {
    std::string_view k;
    // Keys come back trimmed when the section trims keys. Comment lines and lines without "=" are
    // skipped.
    if (KeyOfLine(line, k)) keys.emplace_back(sec->TrimKeys ? TrimSpaces(k) : k);
  }
}

void TMyIniFile::ReadSectionValues(const std::string& section, std::vector<std::string>& values) {
  values.clear();
  std::lock_guard<std::mutex> g(lock_);
  const TSection* sec = FindSection(sections_, section);
  if (!sec) return;
  for (const auto& line : sec->Lines) {
    std::string_view k;
    // Lines with nothing after the "=" are left out, so values and ReadSection keys need not line
    // up one to one.
    if (KeyOfLine(line, k) && line.size() > k.size() + 1) values.push_back(line.substr(k.size() + 1));
  }
}

void TMyIniFile::ReadSectionLines(const std::string& section, std::vector<std::string>& lines) {
  lines.clear();
  std::lock_guard<std::mutex> g(lock_);
  if (const TSection* sec = FindSection(sections_, section)) lines = sec->Lines;
}

void TMyIniFile::ReadSections(std::vector<std::string>& names) {
  names.clear();
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& s : sections_) names.push_back(s.Name);
}

// -- writers ----------------------------------------------------------------

void TMyIniFile::AfterChangeLocked(bool changed) {
  // modified_ stays set until a save or reload clears it.
  modified_ = modified_ || changed;
  // While a reload runs, the save waits for it: the reload keeps these
  // writes and saves afterwards.
  if (changed && autoUpdate_ && !reloading_) UpdateFileLocked(true);
}

void TMyIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> g(lock_);
  WriteStringLocked(section, key, value);
}

void TMyIniFile::WriteStringLocked(const std::string& section, const std::string& key, const std::string& value) {
  TJournalEntry e;
  e.section = NoLineBreaks(section, " ");
  e.key = NoLineBreaks(key, " ");
  // Section and key names get a blank for a line break, while a value gets the "\n" escape that
  // ReadText turns back into CR LF.
  e.value = NoLineBreaks(value, "\\n");
  bool changed = ApplyWriteString(sections_, trimKeys_, e.section, e.key, e.value);
  if (changed) Journal(std::move(e));
  AfterChangeLocked(changed);
}

void TMyIniFile::Journal(TJournalEntry entry) {
  if (fileName_.empty()) return;  // never saved, never reloaded
  // A whole-section write is never merged with another entry. Each one is appended, so the order
  // of section writes is kept for replay.
  if (!entry.wholeSection) {
    // A later write of the same key takes the place of the earlier one, so
    // the journal grows with the keys changed, not with the writes.
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
      if (!EqualsNoCase(it->section, entry.section)) continue;
      // The search stops at a whole-section write of the same section, because replaying that
      // write in order would undo an earlier key write merged past it.
      if (it->wholeSection) break;
      if (EqualsNoCase(it->key, entry.key)) {
        it->value = std::move(entry.value);
        return;
      }
    }
  }
  journal_.push_back(std::move(entry));
}

void TMyIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMyIniFile::WriteInt64(const std::string& section, const std::string& key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMyIniFile::WriteFloat(const std::string& section, const std::string& key, double value, int precision,
                            int digits) {
  WriteString(section, key, FormatFloatFixed(value, precision, digits));
}

void TMyIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMyIniFile::WriteFloatArray(const std::string& section, const std::string& key,
                                 const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += FormatFixed(v, 5) + ";";
  WriteString(section, key, text);
}

void TMyIniFile::WriteSection(const std::string& section, const std::vector<std::string>& lines, bool keep,
                              bool trailingBlank) {
  std::vector<std::string> clean;
  clean.reserve(lines.size());
  for (const auto& l : lines) {
    auto parts = SplitTextLines(l);  // a line with breaks becomes several lines
    if (parts.empty()) clean.emplace_back();
    clean.insert(clean.end(), parts.begin(), parts.end());
  }
  TJournalEntry e;
  // The section is replayed as a whole on reload, with the same keep and trailingBlank.
  e.wholeSection = true;
  e.section = NoLineBreaks(section, " ");
  e.lines = std::move(clean);
  e.keep = keep;
  e.trailingBlank = trailingBlank;
  std::lock_guard<std::mutex> g(lock_);
  bool changed = ApplyWriteSection(sections_, trimKeys_, e.section, e.lines, keep, trailingBlank);
  if (changed) Journal(std::move(e));
  AfterChangeLocked(changed);
}

// -- saving -----------------------------------------------------------------

bool TMyIniFile::UpdateFile() {
  std::lock_guard<std::mutex> g(lock_);
  return UpdateFileLocked(false);
}

bool TMyIniFile::UpdateFileLocked(bool implicitSave) {
  // Nothing to save counts as success. A store without a file name never saves.
  if (fileName_.empty() || !modified_) return true;
  if (unreadable_) {
    Fail("not saving \"" + fileName_ + "\": it exists but could not be read, so it is not overwritten",
         implicitSave);
    return false;
  }
  // A backup that cannot be made does not stop the save; it is logged
  // once the save itself has worked.
  std::string backupError;
  // The backup name comes from the suffix, e.g. "settings.ini" with "_bak.ini" gives
  // "settings_bak.ini". The first backup made is never replaced.
  if (backupOnSave_) KeepBackup(fileName_, ChangeFileExt(fileName_, backupSuffix_), backupError);
  uint8_t enc = encoding_;
  // The file is encoded in its own encoding, though EncodeTextLines may switch it to UTF-8 when
  // Windows-1252 cannot carry the text; the switch is kept only if the save works.
  std::string bytes = EncodeTextLines(SectionsToLines(sections_), enc);
  std::string err;
  TFileIdentity id;
  // "_new.ini" is the fixed name earlier saves wrote through; SetBackupSuffix refuses it as a
  // suffix, so the backup never takes that name.
  if (!ReplaceFile(fileName_, ChangeFileExt(fileName_, "_new.ini"), bytes, writeHook_, err, &id)) {
    Fail(err, implicitSave);
    return false;
  }
  if (!backupError.empty()) LogError(backupError);
  encoding_ = enc;
  // Remembering the identity of what was just written lets CheckFileChanged ignore the watcher
  // event caused by this save.
  known_ = id;
  modified_ = false;
  journal_.clear();
  lastError_.clear();
  // A reload that read the file before this save would bring back the old
  // contents: it must read again.
  if (reloading_) changePending_ = true;
  return true;
}

// -- reloading --------------------------------------------------------------

void TMyIniFile::CheckFileChanged() {
  // The identity is taken without the lock, and only the comparison with known_ needs it.
  TFileIdentity now = FileIdentityOf(fileName_);
  {
    std::lock_guard<std::mutex> g(lock_);
    // Our own save, or nothing new. A deleted file keeps the store as it is.
    if (!now.exists || now == known_) return;
  }
  Reload();
}

bool TMyIniFile::Reload() {
  if (fileName_.empty()) return false;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The flag is set before the check, so a reload already running sees it and reads the file
    // once more instead of this call reading it too.
    changePending_ = true;
    if (reloading_) return true;  // the running reload reads again
    reloading_ = true;
  }
  for (int attempt = 1;; ++attempt) {
    bool trim;
    {
      std::lock_guard<std::mutex> g(lock_);
      changePending_ = false;
      trim = trimKeys_;
    }
    // Read and parse without the lock: readers keep seeing the old values.
    // Should the file keep changing under the reader, the last attempt
    // reads it under the lock, so the reload always ends.
    const bool underLock = attempt >= 4;
    // Attempts 1 to 3 read without the lock, so that readers are not blocked during disk I/O.
    // Attempt 4 reads while holding it, so no save from this store can come in between.
    std::unique_lock<std::mutex> g(lock_, std::defer_lock);
    if (underLock) g.lock();
    TMyStringList list;
    std::string err;
    TFileIdentity id;
    TSettingsText verdict = TSettingsText::Ok;
    bool ok = LoadJudged(fileName_, list, err, &id, verdict);
    TSections fresh;
    if (ok) fresh = ParseLines(list.Strings, trim);

    if (!underLock) {
      g.lock();
      // A save or another Reload call set the flag while the file was being read, so these bytes
      // may be outdated. Leaving the iteration releases the lock before the next read.
      if (changePending_) continue;  // changed again meanwhile: read again
    }
    bool replayed = false;
    if (ok) {
      // Writes not yet saved are kept: they are made again on the new
      // contents (and stay in the journal until they are saved).
      for (const auto& e : journal_) {
        // Replay goes in journal order on the fresh sections, so a key this program wrote wins
        // over the same key changed by someone else.
        replayed |= e.wholeSection ? ApplyWriteSection(fresh, trim, e.section, e.lines, e.keep, e.trailingBlank)
                                   : ApplyWriteString(fresh, trim, e.section, e.key, e.value);
      }
      // When no entry changed anything, the file already holds all of them, and the journal is
      // dropped.
      if (!replayed) journal_.clear();
      sections_ = std::move(fresh);
      unreadable_ = false;
      textVerdict_ = verdict;
      encoding_ = list.Encoding;
      known_ = id;
      modified_ = replayed;
    } else {
      // A failed read keeps the old sections and the journal, and logs the error.
      Fail(err, true);
    }
    // reloading_ is cleared before the save, so that save is not deferred again and does not set
    // changePending_.
    reloading_ = false;
    if (replayed && autoUpdate_) UpdateFileLocked(true);
    if (!ok) return false;
    break;
  }
  // OnChange runs after the lock is released, so a handler can call the readers of this store.
  if (OnChange) OnChange(*this);
  return true;
}

// -- options ----------------------------------------------------------------

void TMyIniFile::SetAutoUpdate(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  // Watching needs saving at once, so AutoUpdate cannot be turned off while the file is watched.
  // Turning it on saves pending writes right away.
  if (watchFile_) on = true;
  autoUpdate_ = on;
  if (on) UpdateFileLocked(true);
}

bool TMyIniFile::SetWatchFile(bool on) {
  std::unique_ptr<platform::TFileWatcher> old;
  std::lock_guard<std::mutex> g(lock_);
  if (!on) {
    watchFile_ = false;
    old = std::move(watcher_);
    // `old` is joined after the lock is released (declared before the guard)
    return true;
  }
  // The store is saved before watching starts, so unsaved writes reach the file first.
  autoUpdate_ = true;
  watchFile_ = true;
  UpdateFileLocked(true);
  // A running watcher is kept. Without a file name there is nothing to watch, and false is
  // returned.
  if (watcher_ || fileName_.empty()) return !fileName_.empty();
  std::weak_ptr<TToken> weak = token_;
  // The watcher's callback only posts, so CheckFileChanged and any Reload it starts always run on
  // the main thread.
  auto w = std::make_unique<platform::TFileWatcher>(fileName_, [weak] {
    platform::PostToMainThread([weak] {
      auto t = weak.lock();
      if (!t) return;
      std::lock_guard<std::recursive_mutex> g(t->m);
      if (t->store) t->store->CheckFileChanged();
    });
  });
  // When the watcher cannot start, the error is logged and false is returned.
  if (!w->Active()) {
    watchFile_ = false;  // AutoUpdate stays on, as asked for with the watch
    Fail(w->Error(), true);
    return false;
  }
  watcher_ = std::move(w);
  return true;
}

void TMyIniFile::SetBackupSuffix(const std::string& suffix) {
  std::lock_guard<std::mutex> g(lock_);
  // The suffix is refused when it is empty, equal to the file's own extension ("a.ini" with ".ini"
  // would name the file itself), or "_new.ini", the save's write-through name.
  if (suffix.empty() || EqualsNoCase(suffix, ExtractFileExt(fileName_)) || EqualsNoCase(suffix, "_new.ini")) return;
  backupSuffix_ = suffix;
}

void TMyIniFile::SetBackupOnSave(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  backupOnSave_ = on;
}

void TMyIniFile::SetTrimKeys(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  trimKeys_ = on;
  // Existing sections follow the new setting for later lookups and added lines. Lines already
  // stored keep their form.
  for (auto& s : sections_) s.TrimKeys = on;
}

void TMyIniFile::SetWriteHook(TWriteHook hook) {
  std::lock_guard<std::mutex> g(lock_);
  writeHook_ = std::move(hook);
}

uint8_t TMyIniFile::Encoding() const {
  std::lock_guard<std::mutex> g(lock_);
  return encoding_;
}
bool TMyIniFile::Modified() const {
  std::lock_guard<std::mutex> g(lock_);
  return modified_;
}
bool TMyIniFile::AutoUpdate() const {
  std::lock_guard<std::mutex> g(lock_);
  return autoUpdate_;
}
bool TMyIniFile::WatchFile() const {
  std::lock_guard<std::mutex> g(lock_);
  return watchFile_;
}
bool TMyIniFile::BackupOnSave() const {
  std::lock_guard<std::mutex> g(lock_);
  return backupOnSave_;
}
std::string TMyIniFile::BackupSuffix() const {
  std::lock_guard<std::mutex> g(lock_);
  return backupSuffix_;
}
std::string TMyIniFile::BackupFileName() const {
  std::lock_guard<std::mutex> g(lock_);
  return ChangeFileExt(fileName_, backupSuffix_);
}
bool TMyIniFile::TrimKeys() const {
  std::lock_guard<std::mutex> g(lock_);
  return trimKeys_;
}
std::string TMyIniFile::LastError() const {
  std::lock_guard<std::mutex> g(lock_);
  return lastError_;
}
TSettingsText TMyIniFile::TextVerdict() const {
  std::lock_guard<std::mutex> g(lock_);
  return textVerdict_;
}

// ---------------------------------------------------------------------------

bool ReadIniBool(const std::string& fileName, const std::string& section, const std::string& key, bool def) {
  // Each call opens and parses the whole file again, and the store is destroyed on return.
  TMyIniFile ini(fileName);
  return ini.ReadBool(section, key, def);
}

std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& def) {
  TMyIniFile ini(fileName);
  return ini.ReadString(section, key, def);
}

}  // namespace ortax
