// The firmware version check after connecting: the list of firmware
// versions released for each program version ("SupportedFirmwareVersions.txt",
// one line each: program version, TAB, firmware version) and the texts the
// operator is shown when the controller's firmware is not the released one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ortax {

// The list's file name; it lies in the program folder beside the executable
// (not in the working directory, which may be anywhere).
inline constexpr const char* kSupportedFirmwareFile = "SupportedFirmwareVersions.txt";
// Caption of the information boxes.
inline constexpr const char* kVersionCheckCaption = "Version check.";

inline constexpr const char* kFirmwareNewerText =
    "Die Firmware-Version ist neuer, als die für diesen Ortax freigegebene Version.";
inline constexpr const char* kFirmwareOlderText =
    "Die Firmware-Version ist älter, als die für diesen Ortax freigegebene Version.";
inline constexpr const char* kFirmwareReleasedForText =
    "Für diese Firmware wurde folgender Ortax freigegeben: Ortax";
inline constexpr const char* kFirmwareNearestText =
    "Zu dieser Firmware wurde kein Ortax freigegeben, am ehesten würde aber folgender passen: Ortax";

enum class TFirmwareOutcome {
  None,           // no line for this program version: nothing to say
  Equal,          // the released firmware
  Newer,          // newer than the released one
  Older,          // older than the released one
  NotComparable,  // cannot be ordered against the released one (told as older)
};

struct TFirmwareCheckResult {
  TFirmwareOutcome Outcome = TFirmwareOutcome::None;
  // The information boxes to show in this order, each with the caption
  // kVersionCheckCaption; empty for None and Equal.
  std::vector<std::string> Messages;
};

// Program versions: four parts separated by "."; any other number of parts
// never equals anything. Parts compare as numbers when both are decimal
// numbers ("10" after "9"), otherwise as text ignoring case.
bool ProgramVersionsEqual(std::string_view a, std::string_view b);

// Firmware versions ("01.02.00345 ..."): the first 11 characters hold three
// parts separated by "." and decide the order; blanks and line ends around
// the text are ignored. Parts compare like program version parts. False when
// either text has no such three parts.
bool CompareFirmwareVersions(std::string_view a, std::string_view b, int& order);
// Equal when they compare equal, or (not comparable) when the texts are
// equal ignoring case.
bool FirmwareVersionsEqual(std::string_view a, std::string_view b);

// `lines`: the list's lines; `program`: the program's four-part version;
// `firmware`: the controller's answer to "?iver" (a trailing CR is ignored).
// Lines without a TAB are ignored.
// 1. The first line whose program version equals `program`; none: None.
// 2. Its firmware equals `firmware`: Equal.
// 3. `firmware` is newer: Newer with kFirmwareNewerText.
// 4. Otherwise Older (or NotComparable) with kFirmwareOlderText, then either
//    kFirmwareReleasedForText + the program version of the first line whose
//    firmware equals `firmware`, or else kFirmwareNearestText + the program
//    version of the last line whose firmware is older than `firmware`.
TFirmwareCheckResult CheckFirmwareVersion(const std::vector<std::string>& lines, std::string_view program,
                                          std::string_view firmware);

struct TFirmwareList {
  std::vector<std::string> Lines;
  // Empty when the file was read or does not exist (no list, no check);
  // otherwise why an existing file could not be read.
  std::string Error;
};
// Reads the list (any encoding the settings files may have). A missing file
// gives no lines and no error.
TFirmwareList LoadSupportedFirmwareVersions(const std::string& path);
// programDir + kSupportedFirmwareFile (programDir with or without a
// trailing "/").
std::string SupportedFirmwareVersionsPath(const std::string& programDir);

}  // namespace ortax
