// The raw command line of the "Zusätze" page: which texts read an answer
// and with which time-out, the refusal of texts the controller link cannot
// carry whole, and the history of the command line's combo box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortax {

class TMyIniFile;

// The API keeps 255 characters of a command line, its CR included.
inline constexpr size_t kCmdLineMax = 254;

struct TCmdLineRequest {
  // False: nothing to send (an empty text, or a refused one: see Error).
  bool Send = false;
  std::string Text;     // the trimmed text, as the history and memo show it
  std::string Command;  // Text + CR, for SendString
  bool ReadAnswer = false;
  int32_t TimeoutMs = 0;
  // Why the text is refused; empty when it is sent or simply empty.
  std::string Error;
};

// Trims the text (blanks and control characters at both ends); empty: nothing.
// "?..." reads its answer with `timeoutMs`; "!moa ", "!moav ", "!mor " and
// "!morv " read with `moveTimeoutMs`; everything else reads nothing and
// uses `timeoutMs`. A text longer than kCmdLineMax, or one with a line
// break inside (it would reach the controller as several commands), is
// refused with an operator's message instead of being cut or split.
TCmdLineRequest ClassifyCommandLine(std::string_view text, int32_t timeoutMs, int32_t moveTimeoutMs);

// The command line's history, newest first.
class TCmdHistory {
 public:
  static constexpr const char* kSection = "CmdHistory0";
  static constexpr size_t kMaxKept = 51;
  static constexpr int kMaxRead = 300;

  // Reads keys "0" to "299" of kSection (empty values and repeated entries
  // are skipped) and keeps the first kMaxKept.
  void Load(TMyIniFile& ini);
  // Replaces kSection with keys "0", "1", ... Does not save the file.
  void Save(TMyIniFile& ini) const;
  // Puts the text at the top; an equal entry further down is removed; the
  // oldest entries beyond kMaxKept drop off. Empty texts are ignored.
  void Add(const std::string& text);
  void Clear() { items_.clear(); }

  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace ortax
