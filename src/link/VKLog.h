// The communication log: every line that crosses the link, every API call
// and every error, collected from any thread. Lines wait in lists until the
// main thread takes them (every 250 ms) for the protocol and command-list
// windows; optionally they also go to a rotating UTF-16 LE log file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ortax {

class TMyIniFile;

class TVKLog {
 public:
  // Converts raw error-channel lines into protocol lines.
  using TLineFilter =
      std::function<void(const std::vector<std::string>& input, std::vector<std::string>& output)>;

  // Pending-list caps: a list that grows past them is cleared, never
  // trimmed line by line.
  static constexpr size_t kMaxPendingProtLines = 20000;
  static constexpr size_t kMaxPendingCmdLines = 20000;
  static constexpr size_t kMaxPendingErrorChannelLines = 20000;

  explicit TVKLog(int32_t instance);
  ~TVKLog();
  TVKLog(const TVKLog&) = delete;
  TVKLog& operator=(const TVKLog&) = delete;

  // Set once by the owner before lines flow; called outside the lock.
  TLineFilter LineFilter;

  // Whether protocol lines are wanted at all: while they are kept for a
  // window (SetLinesKept) or a log file is open. Callers skip formatting a
  // line that nobody wants; errors are recorded either way.
  bool Wanted() const {
    return linesKept_.load(std::memory_order_relaxed) || fileOpen_.load(std::memory_order_relaxed);
  }
  // Whether protocol lines wait in the list for TakeProtLines (on by default).
  // Off: only the log file gets them, and the last error text is still kept.
  void SetLinesKept(bool on) { linesKept_.store(on, std::memory_order_relaxed); }

  void AddLine(const std::string& text);
  void AddError(const std::string& text);
  // An error whose protocol line and whose text for the application differ:
  // the protocol gets logLine, the last error text (handed to the
  // application's notification) becomes plainText.
  void AddError(const std::string& logLine, const std::string& plainText);
  void AddCmd(const std::string& text);
  void AddErrorChannel(const std::string& text);

  std::vector<std::string> TakeProtLines();
  std::vector<std::string> TakeCmdLines();
  std::string TakeLastError();

  void SetLogDir(const std::string& folder);
  std::string LogDir() const;
  // Both return whether a log file is open afterwards (switching off: false).
  bool EnableLogFile(bool on);
  bool EnableLogFileEx(bool on, const std::string& fileName);
  void SetMaxFileLines(int32_t count);

  bool FileLogging() const;
  std::string LogFileName() const;
  int32_t Instance() const { return instance_; }

  // The default folder of log and protocol settings files:
  // <common data folder>/Brell/Vantik4/
  static std::string DefaultLogDir();

  // --- API texts -----------------------------------------------------------
  // Opens "Vantik4" + language + ".txt" in `folder` (default: the program's
  // folder) as the API text file. Language names are letters, digits, "_"
  // and "-" only; anything else is refused (false) and the texts stay as
  // they were. Calls OnLanguageChanged after a change.
  bool SetLanguage(const std::string& language, const std::string& folder = std::string());
  std::string Language() const;
  // Text `number` of section "Vantik", or its built-in default.
  std::string Text(int number) const;
  // Any section and numeric key, with the caller's default; the models'
  // message lookup goes through here.
  std::string Lookup(const std::string& section, int key, const std::string& def) const;
  // Built-in default of a link text ("" when the number has none).
  static std::string DefaultText(int number);
  std::function<void()> OnLanguageChanged;

  // --- line forms ----------------------------------------------------------
  // A transport's data line: four spaces, "In   " (direction 0) or "Out "
  // (direction 1), then the text with bytes above 31 as they are, CR as
  // the two characters "\r" and other control bytes as "(n)".
  static std::string FormatDataLine(int direction, const std::string& text);
  // Local time as "hh:mm:ss.zzz " (with the trailing space).
  static std::string TimeStamp();

  // Test hook: replaces the system call that writes to the log file.
  using TWriteHook = std::function<long(int fd, const void* data, size_t size)>;
  void SetWriteHookForTest(TWriteHook hook);

 private:
  void AppendProtLocked(const std::string& line);
  void WriteFileLocked(const std::string& line);
  bool OpenFileLocked();
  void CloseFileLocked();

  const int32_t instance_;
  mutable std::mutex lock_;
  std::vector<std::string> protLines_;
  std::vector<std::string> cmdLines_;
  std::vector<std::string> errorChannelLines_;
  std::string lastError_;
  std::string logDir_;
  int fd_ = -1;
  std::atomic<bool> fileOpen_{false};  // fd_ >= 0, readable without the lock
  std::atomic<bool> linesKept_{true};
  std::string logFileName_;
  int32_t maxFileLines_ = 0;
  int32_t fileLineCount_ = 0;
  TWriteHook writeHook_;

  mutable std::mutex textLock_;
  std::unique_ptr<TMyIniFile> texts_;
  std::string language_;
};

}  // namespace ortax
