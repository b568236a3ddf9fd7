// Cuts arbitrary bytes, in arbitrary chunks, into lines: every line must end
// in CR and stay within the limit, and nothing may be lost or invented.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transport/LineCutter.h"
#include "transport/if_Ger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chunk = 1 + data[0] % 17;
  const size_t limit = 8 + data[1] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const size_t n = size - 2;

  ortax::TLineCutter cutter(limit);
  size_t handed = 0;
  for (size_t pos = 0; pos < n; pos += chunk) {
    const size_t len = pos + chunk <= n ? chunk : n - pos;
    cutter.Take(bytes + pos, len, [&](const std::string& line) {
      if (line.empty() || line.back() != '\r' || line.size() > limit + 1) std::abort();
      if (line.find('\r') != line.size() - 1) std::abort();
      ortax::IsStatusLine(line);
      handed += line.size();
    });
  }
  if (handed + cutter.Dropped() + cutter.Pending() != n) std::abort();
  return 0;
}
