// Arbitrary text as an oscilloscope record (header and block, also as the
// card's channel 3 and 1 blocks assembled), and as error records and
// controller messages for the error list: every outcome is a parsed record,
// a dropped one or a skipped line, within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link/ErrorList.h"
#include "scope/ScopeLists.h"
#include "scope/ScopeRecord.h"
#include "transport/CardScope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t cut = data[0] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view head = bytes.substr(0, std::min(cut, bytes.size()));
  const std::string_view rest = bytes.substr(head.size());

  ortax::scope::TScopeHeader header;
  std::string error;
  ortax::scope::ParseScopeHeader(head, header, &error);
  const ortax::scope::TScopeBlock block = ortax::scope::ParseScopeBlock(rest);
  for (const auto& column : block.Columns)
    if (column.size() > static_cast<size_t>(block.Rows)) std::abort();

  size_t delivered = 0;
  ortax::TCardScopeAssembler assembler([&](int, const std::string& text) {
    delivered += text.size();
    if (delivered > 2 * bytes.size() + 16) std::abort();
  });
  assembler.Take(3, std::string(head));
  assembler.Take(1, std::string(rest));

  ortax::TErrorList list;
  list.AddErrorRecords(head);
  list.AddMessages(rest);
  return 0;
}
