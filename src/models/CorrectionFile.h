// Helpers shared by the correction table loaders.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ortax {

class TMyIniFile;

// Opens a correction file read-only in spirit (nothing is written back).
// Raises ECorrectionError when the file does not exist, is not a regular
// file or cannot be read.
std::unique_ptr<TMyIniFile> OpenCorrectionFile(const std::string& fileName);

// Words of a text separated by runs of blanks or tabs (none for a blank text).
std::vector<std::string_view> SplitWords(std::string_view text);

// The first two words of a text as finite numbers ("." or "," as decimal
// separator); further words are ignored. False (a, b untouched) otherwise.
bool ParseNumberPair(std::string_view text, double& a, double& b);

}  // namespace ortax
