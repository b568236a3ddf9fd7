/*
 * Collects three kinds of output for one API instance: protocol lines, command lines and the last
 * error text. Consumers drain them with the Take calls, and each of those calls hands each line
 * over once. Protocol lines can also be mirrored into a UTF-16LE log file that is rotated after a
 * set line count. Lists, file and last error share lock_, while the language texts sit under
 * textLock_. Text() answers from a language file when one is loaded and otherwise from built-in
 * German texts. Call SetLogDir before enabling the file, or the default folder is used.
 */
#include "link/VKLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "platform/Paths.h"
#include "settings/MyIniFile.h"
#include "settings/TextCodec.h"

namespace fs = std::filesystem;

namespace ortax {
namespace {

// Built-in texts keyed by number. Text() falls back to them when no language file is loaded or a
// key is missing.
const std::map<int, std::string>& DefaultTexts() {
  static const std::map<int, std::string> texts = {
      {0, "Achse"},
      {1, "Vantik-Fehlermeldung:"},
      {2, "Fehler:"},
      {3, "Warnung: Befehl abgebrochen (EAbort)"},
      {4, "Fehler: Keine Verbindung zur Steuerung !!"},
      {5, "Error channel"},
      {6, "synchronizing interface"},
      {40, "Die Schnittstelle konnte nicht ge\xC3\xB6""ffnet werden"},
      {41, "Lesen von der Steuerung fehlgeschlagen"},
      {42, "Schreiben zur Steuerung fehlgeschlagen"},
      {43, "Die Antwort der Steuerung ist unlesbar"},
      {44, "Korrekturtabelle fehlerhaft"},
      {45, "Die Steuerung antwortet nicht wie erwartet"},
      {46, "Nicht gen\xC3\xBCgend Speicher"},
      {47, "Unerwarteter Fehler"},
      {20, "Vantik Protokoll"},
      {23, "Vantik Protokolldatei speichern"},
      {30, "Vantik API Befehlsliste"},
      {31, "Alles l\xC3\xB6schen"},
      {32, "In Datei speichern..."},
      {33, "Vantik API Befehlsliste speichern"},
  };
  return texts;
}

// Accepts 1 to 32 letters, digits, '_' or '-'. The name is spliced into a file name, so separators
// and dots are rejected.
bool IsSafeLanguageName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Default writer used whenever no test hook is set. It returns the byte count written or a
// negative value.
long PlainWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

}  // namespace

TVKLog::TVKLog(int32_t instance) : instance_(instance) {}

TVKLog::~TVKLog() {
  std::lock_guard<std::mutex> g(lock_);
  CloseFileLocked();
}

std::string TVKLog::TimeStamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // Millisecond part of the epoch time. For example, an epoch time ending in 7 ms prints as
  // ".007", and the trailing space separates the stamp from the text.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms));
  return buf;
}

// Direction 0 is "In" and anything else is "Out". Bytes above 31 (UTF-8 multibyte included) pass
// through and CR becomes \r. Other control bytes print in decimal, so "OK\n" becomes "OK(10)".
std::string TVKLog::FormatDataLine(int direction, const std::string& text) {
  std::string out = direction == 0 ? "    In   " : "    Out ";
  out.reserve(out.size() + text.size() + 8);
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b > 31) {
      out += ch;
    } else if (b == 13) {
      out += "\\r";
    } else {
      out += '(';
      out += std::to_string(b);
      out += ')';
    }
  }
  return out;
}

void TVKLog::AppendProtLocked(const std::string& line) {
  // Lines are kept in memory only while linesKept_ is set. Once the list exceeds
  // kMaxPendingProtLines it is emptied whole, not trimmed. The file write does not depend on
  // linesKept_.
  if (linesKept_.load(std::memory_order_relaxed)) {
    if (protLines_.size() > kMaxPendingProtLines) protLines_.clear();
    protLines_.push_back(line);
  }
  if (fd_ >= 0) WriteFileLocked(line);
}

void TVKLog::AddLine(const std::string& text) {
  // Wanted() is checked before building the timestamp. AddError skips both the check and the
  // stamp.
  if (!Wanted()) return;
  std::string line = TimeStamp() + text;
  std::lock_guard<std::mutex> g(lock_);
  AppendProtLocked(line);
}

void TVKLog::AddError(const std::string& text) {
  std::lock_guard<std::mutex> g(lock_);
  AppendProtLocked(text);
  lastError_ = text;
}

// Lets the logged line differ from the plain text that TakeLastError later returns.
void TVKLog::AddError(const std::string& logLine, const std::string& plainText) {
  std::lock_guard<std::mutex> g(lock_);
  AppendProtLocked(logLine);
  lastError_ = plainText;
}

void TVKLog::AddCmd(const std::string& text) {
  std::lock_guard<std::mutex> g(lock_);
  if (cmdLines_.size() > kMaxPendingCmdLines) cmdLines_.clear();
  cmdLines_.push_back(text);
}

void TVKLog::AddErrorChannel(const std::string& text) {
  // The swap empties the pending list, so the filter gets this batch alone. It may return any
  // number of lines.
  std::vector<std::string> raw;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (errorChannelLines_.size() > kMaxPendingErrorChannelLines) errorChannelLines_.clear();
    errorChannelLines_.push_back(text);
    raw.swap(errorChannelLines_);
  }
  // The filter may look up texts; it runs outside the list lock.
  std::vector<std::string> lines;
  if (LineFilter) {
    LineFilter(raw, lines);
  } else {
    lines = std::move(raw);
  }
  // Between the two lock sections other threads can append, so lines from concurrent calls may
  // interleave.
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& l : lines) AppendProtLocked(l);
}

// Swapping leaves the member empty, so a second call returns only lines added since.
std::vector<std::string> TVKLog::TakeProtLines() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::string> out;
  out.swap(protLines_);
  return out;
}

std::vector<std::string> TVKLog::TakeCmdLines() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::string> out;
  out.swap(cmdLines_);
  return out;
}

std::string TVKLog::TakeLastError() {
  std::lock_guard<std::mutex> g(lock_);
  std::string out;
  out.swap(lastError_);
  return out;
}

std::string TVKLog::DefaultLogDir() {
  return platform::CommonDataFolder() + "/Brell/Vantik4/";
}

void TVKLog::SetLogDir(const std::string& folder) {
  std::lock_guard<std::mutex> g(lock_);
  logDir_ = platform::IncludeTrailingSeparator(folder);
}

std::string TVKLog::LogDir() const {
  std::lock_guard<std::mutex> g(lock_);
  return logDir_;
}

// The file is named per instance, e.g. instance 2 gives "Vantik4_2.log".
bool TVKLog::EnableLogFile(bool on) {
  char name[64];
  std::snprintf(name, sizeof name, "Vantik4_%d.log", static_cast<int>(instance_));
  return EnableLogFileEx(on, name);
}

// Turning the file off returns false. If a file is already open, this returns true and keeps the
// old name. A relative name is joined to logDir_, which gets the default folder if unset.
bool TVKLog::EnableLogFileEx(bool on, const std::string& fileName) {
  std::lock_guard<std::mutex> g(lock_);
  if (!on) {
    CloseFileLocked();
    return false;
  }
  if (fd_ >= 0) return true;
  if (fileName.empty()) return false;
  if (logDir_.empty()) logDir_ = DefaultLogDir();
  fs::path p(fileName);
  logFileName_ = p.is_absolute() ? fileName : logDir_ + fileName;
  return OpenFileLocked();
}

// Creates missing folders and truncates any existing file. fd_ is set only after the UTF-16LE mark
// is fully written, so every open file starts with it.
bool TVKLog::OpenFileLocked() {
  fs::path p(logFileName_);
  if (p.has_parent_path() && !platform::ForceDirectories(p.parent_path().string())) return false;
  int fd = ::open(logFileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  auto write = writeHook_ ? writeHook_ : TWriteHook(PlainWrite);
  if (write(fd, kUtf16LEMark.data(), kUtf16LEMark.size()) != static_cast<long>(kUtf16LEMark.size())) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  fileOpen_ = true;
  fileLineCount_ = 0;
  return true;
}

void TVKLog::CloseFileLocked() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    fileOpen_ = false;
  }
}

// Each line plus CRLF is converted to UTF-16, and partial writes loop until done. EINTR retries
// the same chunk.
void TVKLog::WriteFileLocked(const std::string& line) {
  std::string bytes = Utf8ToUtf16(line + "\r\n", false);
  auto write = writeHook_ ? writeHook_ : TWriteHook(PlainWrite);
  size_t done = 0;
  while (done < bytes.size()) {
    long n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Disk full or the file gone: stop file logging and say so in the
      // protocol, rather than pretending the file is complete.
      std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
      CloseFileLocked();
      std::string note = DefaultText(2) + " log file " + logFileName_ +
                         " could not be written (" + reason + "); file logging stopped";
      // The note goes straight into protLines_, bypassing AppendProtLocked and linesKept_, because
      // the file is already closed.
      if (protLines_.size() > kMaxPendingProtLines) protLines_.clear();
      protLines_.push_back(note);
      lastError_ = note;
      return;
    }
    done += static_cast<size_t>(n);
  }
  ++fileLineCount_;
  // A maxFileLines_ of 0 means unlimited. With 1000, the 1001st line is written first and then the
  // file is renamed. For example, Vantik4_0.log becomes Vantik4_0.old, replacing an existing one
  // on POSIX. A fresh, truncated file follows, and if reopening fails, file logging stays off.
  if (maxFileLines_ != 0 && fileLineCount_ > maxFileLines_) {
    CloseFileLocked();
    std::error_code ec;
    fs::path old = fs::path(logFileName_).replace_extension(".old");
    fs::rename(logFileName_, old, ec);
    OpenFileLocked();
  }
}

void TVKLog::SetMaxFileLines(int32_t count) {
  std::lock_guard<std::mutex> g(lock_);
  // A negative count is stored as 0, i.e. no rotation.
  maxFileLines_ = count < 0 ? 0 : count;
}

bool TVKLog::FileLogging() const {
  std::lock_guard<std::mutex> g(lock_);
  return fd_ >= 0;
}

std::string TVKLog::LogFileName() const {
  std::lock_guard<std::mutex> g(lock_);
  return logFileName_;
}

void TVKLog::SetWriteHookForTest(TWriteHook hook) {
  std::lock_guard<std::mutex> g(lock_);
  writeHook_ = std::move(hook);
}

// --- API texts ---------------------------------------------------------------

std::string TVKLog::DefaultText(int number) {
  // Unknown numbers yield an empty string.
  const auto& t = DefaultTexts();
  auto it = t.find(number);
  return it == t.end() ? std::string() : it->second;
}

bool TVKLog::SetLanguage(const std::string& language, const std::string& folder) {
  if (!IsSafeLanguageName(language)) return false;
  std::string dir = folder.empty() ? platform::ProgramFolder() : folder;
  // For example, language "EN" with an empty folder looks for "Vantik4EN.txt" in the program
  // folder.
  std::string file = platform::IncludeTrailingSeparator(dir) + "Vantik4" + language + ".txt";
  {
    std::lock_guard<std::mutex> g(textLock_);
    texts_.reset();
    language_ = language;
    std::error_code ec;
    // A missing file leaves texts_ null, so Text() uses the defaults and the call still returns
    // true.
    if (fs::exists(file, ec)) texts_ = std::make_unique<TMyIniFile>(file);
  }
  // The callback runs after textLock_ is released. std::mutex is not recursive, so a callback that
  // calls Text() would otherwise deadlock.
  if (OnLanguageChanged) OnLanguageChanged();
  return true;
}

std::string TVKLog::Language() const {
  std::lock_guard<std::mutex> g(textLock_);
  return language_;
}

std::string TVKLog::Lookup(const std::string& section, int key, const std::string& def) const {
  std::lock_guard<std::mutex> g(textLock_);
  if (!texts_) return def;
  // The key is the number in decimal, and def is returned when the file lacks it.
  return texts_->ReadString(section, std::to_string(key), def);
}

std::string TVKLog::Text(int number) const { return Lookup("Vantik", number, DefaultText(number)); }

}  // namespace ortax
