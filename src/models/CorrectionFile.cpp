/*
 * Helpers for the correction table loaders. OpenCorrectionFile checks that the path names an
 * existing regular file, then opens it and fails on any read error. SplitWords and ParseNumberPair
 * turn a "number number" text into two finite values.
 */
#include "models/CorrectionFile.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "models/CorrectionError.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

std::unique_ptr<TMyIniFile> OpenCorrectionFile(const std::string& fileName) {
  std::error_code ec;
  // The error_code overload turns a failing status query into "file not found" instead of a
  // filesystem exception.
  const auto status = std::filesystem::status(fileName, ec);
  if (ec || !std::filesystem::exists(status)) throw ECorrectionError(fileName, "file not found");
  if (!std::filesystem::is_regular_file(status)) throw ECorrectionError(fileName, "not a regular file");
  auto ini = std::make_unique<TMyIniFile>(fileName);
  // The reader does not throw, so a non-empty LastError after construction is what marks an
  // unreadable file.
  const std::string error = ini->LastError();
  if (!error.empty()) throw ECorrectionError(fileName, "cannot be read: " + error);
  return ini;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    // Trailing blanks leave end == pos, so no empty word is pushed; " 1\t 2 " gives "1" and "2".
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

bool ParseNumberPair(std::string_view text, double& a, double& b) {
  const std::vector<std::string_view> words = SplitWords(TrimBlanks(text));
  if (words.size() < 2) return false;
  double x = 0.0;
  double y = 0.0;
  if (!TryParseDouble(words[0], x) || !TryParseDouble(words[1], y)) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // The outputs are written only after both words parse, so a failure leaves a and b as they were.
  a = x;
  b = y;
  return true;
}

}  // namespace ortax
