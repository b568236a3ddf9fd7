// How much two files differ: the share of differing bytes in percent.
#pragma once

#include <string>

namespace ortax {

// Bytes are compared one by one over the shorter length (read in blocks of
// 8192 bytes); the bytes the shorter file lacks count as differing, and the
// count is divided by the longer length.
// 100 when either file cannot be read; 0 for two empty files. Two files are
// the same when the answer is 0.
double FileDifferencePercent(const std::string& fileA, const std::string& fileB);
inline bool FilesIdentical(const std::string& fileA, const std::string& fileB) {
  return FileDifferencePercent(fileA, fileB) == 0.0;
}

}  // namespace ortax
