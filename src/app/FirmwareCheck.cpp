/*
 * Compares program and firmware version texts part by part and, from the tab-separated release
 * list, decides what the operator is told after connecting. ParseLines turns the list's lines into
 * trimmed program/firmware views; CheckFirmwareVersion finds the line for the own program version,
 * compares firmware with CompareFirmwareVersions and, when not equal, looks through the list for a
 * matching or older firmware to name. The views borrow from the caller's lines, which must
 * therefore outlive the result of ParseLines. LoadSupportedFirmwareVersions and
 * SupportedFirmwareVersionsPath locate and read that list.
 */
#include "app/FirmwareCheck.h"

#include <optional>

#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Only this many leading characters decide the order; text after them is ignored.
constexpr size_t kFirmwareKeyLength = 11;  // "01.02.00345"

// An empty part is not decimal, so it compares as text.
bool IsDecimal(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// <0, 0, >0. Decimal numbers of any length compare by value.
int ComparePart(std::string_view a, std::string_view b) {
  if (IsDecimal(a) && IsDecimal(b)) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // Equal-length digit strings compare by text; otherwise the longer is larger: "00345" against
    // "99" becomes "345" against "99", three digits against two, giving 1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // Any non-decimal part compares as lowercased text, so "B" and "b" are equal and "a" comes
  // before "B".
  const std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
  return la < lb ? -1 : (la == lb ? 0 : 1);
}

std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t dot = s.find('.');
    // Each dot starts a new part: "1..2" gives "1", "" and "2"; text without a dot gives one part,
    // an empty text one empty part.
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts;
}

// Compares two part lists of the required length; nullopt when either has
// another number of parts.
std::optional<int> CompareDotted(std::string_view a, std::string_view b, size_t count) {
  const auto pa = SplitDots(a), pb = SplitDots(b);
  if (pa.size() != count || pb.size() != count) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    if (const int c = ComparePart(pa[i], pb[i]); c != 0) return c;
  }
  return 0;
}

struct TListLine {
  std::string_view Program;
  std::string_view Firmware;
};

std::vector<TListLine> ParseLines(const std::vector<std::string>& lines) {
  std::vector<TListLine> out;
  for (const auto& line : lines) {
    // Only the first tab splits; any further tabs stay in the firmware text.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string_view view(line);
    out.push_back({TrimBlanks(view.substr(0, tab)), TrimBlanks(view.substr(tab + 1))});
  }
  return out;
}

}  // namespace

bool ProgramVersionsEqual(std::string_view a, std::string_view b) {
  const auto c = CompareDotted(TrimBlanks(a), TrimBlanks(b), 4);
  return c && *c == 0;
}

bool CompareFirmwareVersions(std::string_view a, std::string_view b, int& order) {
  a = TrimBlanks(a);
  b = TrimBlanks(b);
  // Trimming happens before the cut, so leading blanks do not use up the 11 characters.
  const auto c = CompareDotted(a.substr(0, kFirmwareKeyLength), b.substr(0, kFirmwareKeyLength), 3);
  if (!c) return false;
  order = *c;
  return true;
}

bool FirmwareVersionsEqual(std::string_view a, std::string_view b) {
  int order = 0;
  if (CompareFirmwareVersions(a, b, order)) return order == 0;
  // Texts without three comparable parts are equal only when they match as text, ignoring case.
  return EqualsNoCase(TrimBlanks(a), TrimBlanks(b));
}

TFirmwareCheckResult CheckFirmwareVersion(const std::vector<std::string>& lines, std::string_view program,
                                          std::string_view firmware) {
  TFirmwareCheckResult result;
  const std::vector<TListLine> list = ParseLines(lines);
  const TListLine* own = nullptr;
  for (const auto& l : list) {
    // The first line for the program version is used; later duplicates are ignored.
    if (ProgramVersionsEqual(l.Program, program)) {
      own = &l;
      break;
    }
  }
  if (!own) return result;
  if (FirmwareVersionsEqual(firmware, own->Firmware)) {
    result.Outcome = TFirmwareOutcome::Equal;
    return result;
  }
  int order = 0;
  const bool comparable = CompareFirmwareVersions(firmware, own->Firmware, order);
  // Only a comparable firmware can be reported as newer; one that cannot be ordered falls through
  // to the older case.
  if (comparable && order > 0) {
    result.Outcome = TFirmwareOutcome::Newer;
    result.Messages.emplace_back(kFirmwareNewerText);
    return result;
  }
  result.Outcome = comparable ? TFirmwareOutcome::Older : TFirmwareOutcome::NotComparable;
  result.Messages.emplace_back(kFirmwareOlderText);
  // The whole list is searched here, not just lines for the own program version.
  for (const auto& l : list) {
    if (FirmwareVersionsEqual(l.Firmware, firmware)) {
      result.Messages.push_back(std::string(kFirmwareReleasedForText) + std::string(l.Program));
      return result;
    }
  }
  // Searched from the end, so the last older line in file order is named, not the one with the
  // highest firmware.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    int o = 0;
    if (CompareFirmwareVersions(it->Firmware, firmware, o) && o < 0) {
      result.Messages.push_back(std::string(kFirmwareNearestText) + std::string(it->Program));
      return result;
    }
  }
  return result;
}

TFirmwareList LoadSupportedFirmwareVersions(const std::string& path) {
  TFirmwareList list;
  // A missing file gives no lines and no error, so no check is made.
  if (!FileIdentityOf(path).exists) return list;
  TMyStringList file;
  if (!file.LoadFromFile(path, &list.Error)) {
    // Used when the loader failed without saying why.
    if (list.Error.empty()) list.Error = "Die Datei \"" + path + "\" kann nicht gelesen werden.";
    return list;
  }
  list.Lines = std::move(file.Strings);
  return list;
}

std::string SupportedFirmwareVersionsPath(const std::string& programDir) {
  // An empty folder gives the bare name, relative to the working directory.
  if (programDir.empty()) return kSupportedFirmwareFile;
  if (programDir.back() == '/') return programDir + kSupportedFirmwareFile;
  return programDir + "/" + kSupportedFirmwareFile;
}

}  // namespace ortax
