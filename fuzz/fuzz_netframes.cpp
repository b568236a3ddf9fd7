// Arbitrary bytes as the card's stream (text lines mixed with ENQ..DC3
// blocks) and as the Ethernet controller's oscilloscope frames: every
// outcome is a line, a block, a drop or a rejected frame, within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transport/CardBlock.h"
#include "transport/if_EE_IP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chunk = 1 + data[0] % 31;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  constexpr size_t kMaxLine = 64, kMaxBlock = 256;
  ortax::TCardStreamParser parser(kMaxLine, kMaxBlock);
  ortax::TCardStreamParser::TSink sink;
  sink.OnLine = [](const std::string& line) {
    if (line.empty() || line.back() != '\r' || line.size() > kMaxLine + 1) std::abort();
  };
  sink.OnBlock = [](const ortax::TCardBlock& block) {
    if (block.Channel < 0) std::abort();
  };
  sink.OnDrop = [](ortax::TCardStreamParser::TDrop, ortax::TCardParse, size_t) {};
  for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
    const size_t len = pos + chunk <= bytes.size() ? chunk : bytes.size() - pos;
    parser.Take(bytes.data() + pos, len, sink);
    if (parser.PendingText() > kMaxLine + 1 || parser.PendingBlock() > kMaxBlock + 64) std::abort();
  }

  ortax::TCardBlock block;
  ortax::ParseCardBlock(bytes, block, kMaxBlock);

  std::string out, note;
  ortax::TIFACE_EE_IP::DecodeOsziFrame(std::string(bytes), out, note);
  return 0;
}
