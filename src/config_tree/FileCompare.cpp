/*
 * Compares two files by opening both at their end to learn their sizes, counting differing bytes
 * over the shared length in blocks, and scaling that count to the longer size.
 */
#include "config_tree/FileCompare.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace ortax {

double FileDifferencePercent(const std::string& fileA, const std::string& fileB) {
  std::ifstream a(fileA, std::ios::binary | std::ios::ate);
  std::ifstream b(fileB, std::ios::binary | std::ios::ate);
  if (!a || !b) return 100.0;
  const std::streamoff sizeA = a.tellg();
  const std::streamoff sizeB = b.tellg();
  // tellg answers -1 when the position cannot be learnt, so such a file counts as wholly
  // different.
  if (sizeA < 0 || sizeB < 0) return 100.0;
  const std::streamoff longer = std::max(sizeA, sizeB);
  // Two empty files are the same, and this keeps the division below from dividing by zero.
  if (longer == 0) return 0.0;
  a.seekg(0);
  b.seekg(0);
  std::streamoff remaining = std::min(sizeA, sizeB);
  std::vector<char> bufA(8192), bufB(8192);
  std::streamoff differing = 0;
  while (remaining > 0) {
    const auto n = static_cast<std::streamsize>(std::min<std::streamoff>(remaining, 8192));
    // A read that comes up short ends the comparison as 100.
    if (!a.read(bufA.data(), n) || !b.read(bufB.data(), n)) return 100.0;
    for (std::streamsize i = 0; i < n; ++i)
      if (bufA[static_cast<size_t>(i)] != bufB[static_cast<size_t>(i)]) ++differing;
    remaining -= n;
  }
  // The longer file's own tail differs too: a file cut short never counts
  // as the same as the whole one.
  differing += longer - std::min(sizeA, sizeB);
  // Example: sizes 10 and 8 with one differing shared byte give 1 + 2 = 3 differing, so 30
  // percent.
  return 100.0 * static_cast<double>(differing) / static_cast<double>(longer);
}

}  // namespace ortax
