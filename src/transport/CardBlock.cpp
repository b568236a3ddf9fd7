/*
 * Parses, decodes and builds the card's ENQ-to-DC3 data blocks, and cuts the card's byte stream
 * into text lines and blocks. ParseCardHeader reads the fixed hex fields and the item sizes;
 * ParseCardBlock adds the length and DC3 checks and hands the data bytes to DecodeCardData, which
 * turns 7-bit item values into text. TCardStreamParser keeps a mode (Text, Block, SkipLine or
 * SkipBlock) across Take calls, buffers the partial line in text_ and the partial block in block_,
 * and reports lines, blocks and drops through the sink's callbacks. The header is parsed again
 * from ENQ on each block byte until it is complete; it is then kept in header_, so later bytes
 * only need a length check.
 */
#include "transport/CardBlock.h"

#include <bit>
#include <cstring>

#include "settings/Numbers.h"

namespace ortax {

namespace {

// Header field offsets from ENQ: the channel at 1, the item count 4 digits later at 5, and the
// size fields 4 digits after that at 9.
constexpr std::size_t kChannelAt = 1;
constexpr std::size_t kCountAt = 5;
constexpr std::size_t kSizesAt = 9;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHex(char c) { return HexValue(c) >= 0; }

// Reads `digits` hex digits at `pos`: Ok, NeedMore or NotHex.
TCardParse ReadHex(std::string_view bytes, std::size_t pos, std::size_t digits, std::uint32_t& out) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    // The end of the bytes is checked before each digit, so a header split across reads reports
    // NeedMore rather than NotHex.
    if (pos + i >= bytes.size()) return TCardParse::NeedMore;
    const int v = HexValue(bytes[pos + i]);
    if (v < 0) return TCardParse::NotHex;
    // Digits are read most significant first: "01A0" gives 0x01A0 = 416.
    value = (value << 4) | static_cast<std::uint32_t>(v);
  }
  out = value;
  return TCardParse::Ok;
}

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  static const char* const kDigits = "0123456789ABCDEF";
  // Writes upper-case digits, most significant first; bits above `digits` hex digits are not
  // written.
  for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (4 * i)) & 0xF];
}

// The item's value: 7 bits per byte (bits 1..7), first byte lowest.
std::uint64_t ItemValue(std::string_view bytes) {
  std::uint64_t value = 0;
  // Walks from the last byte to the first, so the first byte ends up lowest: bytes 0x02, 0x04 give
  // (0x04>>1)=2, then (2<<7)|(0x02>>1) = 257.
  for (std::size_t k = bytes.size(); k-- > 0;) {
    value = (value << 7) | (static_cast<std::uint8_t>(bytes[k]) >> 1);
  }
  return value;
}

}  // namespace

const char* CardParseText(TCardParse result) {
  switch (result) {
    case TCardParse::Ok: return "ok";
    case TCardParse::NeedMore: return "header incomplete";
    case TCardParse::NotHex: return "header field not hexadecimal";
    case TCardParse::BadItemCount: return "item count outside 1..255";
    case TCardParse::BadItemSize: return "item size outside 1..10";
    case TCardParse::BadLength: return "block length disagrees with its header";
    case TCardParse::TooLong: return "block too long";
  }
  return "?";
}

TCardParse ParseCardHeader(std::string_view bytes, TCardBlockHeader& header, std::size_t maxBlock) {
  if (bytes.empty()) return TCardParse::NeedMore;
  if (bytes[0] != kCardENQ) return TCardParse::NotHex;
  TCardBlockHeader h;
  std::uint32_t v = 0;
  TCardParse r = ReadHex(bytes, kChannelAt, 4, v);
  if (r != TCardParse::Ok) return r;
  h.Channel = static_cast<int>(v);
  r = ReadHex(bytes, kCountAt, 4, v);
  if (r != TCardParse::Ok) return r;
  // The count is checked before any size field is read, so the reserve below is bounded by 255
  // entries.
  if (v < 1 || v > static_cast<std::uint32_t>(kCardMaxItems)) return TCardParse::BadItemCount;
  h.ItemCount = static_cast<int>(v);
  std::size_t pos = kSizesAt;
  h.Items.reserve(static_cast<std::size_t>(h.ItemCount));
  while (h.Items.size() < static_cast<std::size_t>(h.ItemCount)) {
    r = ReadHex(bytes, pos, 4, v);
    if (r != TCardParse::Ok) return r;
    pos += 4;
    // The size is checked with the float flag masked off, while the stored entry keeps the flag.
    const std::uint32_t size = v & ~static_cast<std::uint32_t>(kCardFloatFlag);
    if (size < 1 || size > static_cast<std::uint32_t>(kCardMaxItemSize)) return TCardParse::BadItemSize;
    h.Items.push_back(static_cast<std::uint16_t>(v));
    // The first size-1 item fills all remaining entries with 1 and ends the loop, since no further
    // size fields follow: a count of 5 with fields 3 and 1 reads two fields and gives Items
    // {3,1,1,1,1}.
    if (size == 1) h.Items.resize(static_cast<std::size_t>(h.ItemCount), 1);
  }
  r = ReadHex(bytes, pos, 8, h.DataLength);
  if (r != TCardParse::Ok) return r;
  pos += 8;
  r = ReadHex(bytes, pos, 8, h.BlockLength);
  if (r != TCardParse::Ok) return r;
  pos += 8;
  h.HeaderLength = pos;
  // Computed in 64 bits: a huge data length cannot wrap around.
  const std::uint64_t expected = static_cast<std::uint64_t>(pos) + h.DataLength + 1;
  // The block holds the header, the data and one DC3: one item gives a header of 9+4+8+8 = 29
  // characters, so 6 data bytes must declare a block length of 36.
  if (expected != h.BlockLength) return TCardParse::BadLength;
  if (expected > maxBlock) return TCardParse::TooLong;
  // `header` is written only on Ok; on every error the caller's header stays as it was.
  header = std::move(h);
  return TCardParse::Ok;
}

std::string DecodeCardData(const TCardBlockHeader& header, std::string_view data) {
  std::size_t recordSize = 0;
  bool textRecord = false;
  for (const std::uint16_t item : header.Items) {
    const int size = item & ~kCardFloatFlag;
    recordSize += static_cast<std::size_t>(size);
    if (size == 1) textRecord = true;
  }
  std::string out;
  // recordSize is zero only when Items is empty; this return also keeps the division below from
  // dividing by zero.
  if (recordSize == 0) return out;
  // Items {3,5} give records of 8 bytes: 20 data bytes make 2 records, and the last 4 bytes are
  // ignored.
  const std::size_t records = data.size() / recordSize;
  std::size_t pos = 0;
  for (std::size_t r = 0; r < records; ++r) {
    std::string rec;
    for (const std::uint16_t item : header.Items) {
      const int size = item & ~kCardFloatFlag;
      const bool isFloat = (item & kCardFloatFlag) != 0;
      const std::string_view bytes = data.substr(pos, static_cast<std::size_t>(size));
      pos += static_cast<std::size_t>(size);
      // Only sizes up to 5 are turned into a value; 5 bytes of 7 bits make 35 bits, which fit in
      // 64.
      const std::uint64_t value = size <= 5 ? ItemValue(bytes) : 0;
      switch (size) {
        case 1:
        case 2:
          // A character item takes the low 8 bits, and `continue` skips the TAB, so characters
          // join directly.
          rec += static_cast<char>(value & 0xFF);
          continue;
        case 3:
          // Of 21 value bits the low 16 are read as signed: 0xFFFF becomes "-1".
          rec += std::to_string(static_cast<std::int16_t>(value & 0xFFFF));
          break;
        case 5: {
          // The low 32 of the 35 bits are kept; with the float flag they are read as the bit
          // pattern of a float and formatted through FormatGeneral with 7, otherwise as a signed
          // 32-bit integer.
          const auto low = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
          if (isFloat) {
            rec += FormatGeneral(static_cast<double>(std::bit_cast<float>(low)), 7);
          } else {
            rec += std::to_string(static_cast<std::int32_t>(low));
          }
          break;
        }
        case 10:
          // Items of size 10 always print as zero.
          rec += isFloat ? FormatGeneral(0.0) : std::string("0");
          break;
        default:
          break;  // sizes 4 and 6 to 9 carry no value here
      }
      rec += '\t';
    }
    // A record with a character item is appended as built, TABs after its numeric items included,
    // with no line end.
    if (textRecord) {
      out += rec;
    } else {
      // The last TAB becomes a blank before CR LF: values 12 and -1 give "12\t-1 \r\n".
      if (!rec.empty() && rec.back() == '\t') rec.back() = ' ';
      out += rec;
      out += "\r\n";
    }
  }
  return out;
}

TCardParse ParseCardBlock(std::string_view bytes, TCardBlock& block, std::size_t maxBlock) {
  TCardBlockHeader header;
  TCardParse r = ParseCardHeader(bytes, header, maxBlock);
  // A whole block that ends inside its header is a length fault, not a reason to wait.
  if (r == TCardParse::NeedMore) return TCardParse::BadLength;  // ends inside its header
  if (r != TCardParse::Ok) return r;
  // The block must be exactly its declared length and end in DC3.
  if (bytes.size() != header.BlockLength || bytes.back() != kCardDC3) return TCardParse::BadLength;
  block.Channel = header.Channel;
  // BlockLength equals the byte count and HeaderLength + DataLength + 1, so the data slice lies
  // within the bytes.
  block.Text = DecodeCardData(header, bytes.substr(header.HeaderLength, header.DataLength));
  return TCardParse::Ok;
}

std::string EncodeCardValue(std::uint64_t value, int size) {
  std::string out;
  for (int k = 0; k < size; ++k) {
    // Each byte holds 7 value bits in bits 1..7 with bit 0 clear, low bits first; the inverse of
    // ItemValue: (257, 2) gives 0x02, 0x04.
    out += static_cast<char>((value & 0x7F) << 1);
    value >>= 7;
  }
  return out;
}

std::string EncodeCardBlock(int channel, const std::vector<std::uint16_t>& items, std::string_view data) {
  std::string out(1, kCardENQ);
  AppendHex(out, static_cast<std::uint32_t>(channel), 4);
  AppendHex(out, static_cast<std::uint32_t>(items.size()), 4);
  for (const std::uint16_t item : items) {
    AppendHex(out, item, 4);
    // Like the parser, no size field is written after the first size-1 item, while the count still
    // names every item.
    if ((item & ~kCardFloatFlag) == 1) break;
  }
  AppendHex(out, static_cast<std::uint32_t>(data.size()), 8);
  // The total counts the header so far, the 8 digits of this length field itself, the data and the
  // DC3.
  const std::size_t total = out.size() + 8 + data.size() + 1;
  AppendHex(out, static_cast<std::uint32_t>(total), 8);
  out.append(data);
  out += kCardDC3;
  return out;
}

// ---------------------------------------------------------------------------

void TCardStreamParser::Clear() {
  // header_ is left as it is; with headerKnown_ false it is parsed again for the next block.
  mode_ = TMode::Text;
  text_.clear();
  block_.clear();
  headerKnown_ = false;
  skipped_ = 0;
}

// Each byte is handled by the current mode, so a call may end inside a line or a block and the
// next call goes on from there.
void TCardStreamParser::Take(const char* data, std::size_t size, const TSink& sink) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    switch (mode_) {
      case TMode::Text:
        TakeText(c, sink);
        break;
      case TMode::Block:
        TakeBlockByte(c, sink);
        break;
      case TMode::SkipLine:
        // An overlong line is dropped up to and including its CR.
        ++skipped_;
        // skipped_ started at the overlong line's length in TakeText, so the drop counts the whole
        // line, CR included.
        if (c == '\r') {
          if (sink.OnDrop) sink.OnDrop(TDrop::LongLine, TCardParse::Ok, skipped_);
          skipped_ = 0;
          mode_ = TMode::Text;
        }
        break;
      case TMode::SkipBlock:
        // The rest of a block that ran past its length: up to DC3 or CR
        // (dropped with it) or ENQ (a new block).
        if (c == kCardENQ || c == kCardDC3 || c == '\r') {
          // An ENQ is not counted as skipped: it is fed to TakeText below and starts the next
          // block.
          if (c != kCardENQ) ++skipped_;
          if (sink.OnDrop) sink.OnDrop(TDrop::Skipped, TCardParse::Ok, skipped_);
          skipped_ = 0;
          mode_ = TMode::Text;
          if (c == kCardENQ) TakeText(c, sink);
        } else {
          ++skipped_;
        }
        break;
    }
  }
}

void TCardStreamParser::TakeText(char c, const TSink& sink) {
  // text_ is left untouched when a block starts, so the text on both sides of the block joins into
  // one line.
  if (c == kCardENQ) {
    mode_ = TMode::Block;
    block_.assign(1, c);
    headerKnown_ = false;
    return;
  }
  if (c == kCardDC3) {
    if (sink.OnDrop) sink.OnDrop(TDrop::StrayDC3, TCardParse::Ok, 1);
    return;
  }
  text_ += c;
  if (c == '\r') {
    std::string line;
    // The swap leaves text_ empty for the next line before the callback gets this line with its
    // CR.
    line.swap(text_);
    if (sink.OnLine) sink.OnLine(line);
    return;
  }
  // With maxLine 4096, the 4097th byte without a CR clears the buffer and enters SkipLine with
  // skipped_ at 4097.
  if (text_.size() > maxLine_) {
    skipped_ = text_.size();
    text_.clear();
    mode_ = TMode::SkipLine;
  }
}

void TCardStreamParser::DropBlock(TCardParse why, const TSink& sink) {
  // Reports every byte collected for the block, ENQ included.
  const std::size_t n = block_.size();
  block_.clear();
  headerKnown_ = false;
  mode_ = TMode::Text;
  if (sink.OnDrop) sink.OnDrop(TDrop::BadBlock, why, n);
}

void TCardStreamParser::TakeBlockByte(char c, const TSink& sink) {
  if (c == kCardENQ) {
    // A new block before this one ended: this one was cut off.
    DropBlock(TCardParse::BadLength, sink);
    // The ENQ that cut the old block off is fed back as text, so it opens the next block.
    TakeText(c, sink);
    return;
  }
  block_ += c;
  if (c == kCardDC3) {
    TCardBlock block;
    // A DC3 before the header is complete still goes to ParseCardBlock, which reports the header
    // as BadLength.
    const TCardParse r = ParseCardBlock(block_, block, maxBlock_);
    if (r != TCardParse::Ok) {
      DropBlock(r, sink);
      return;
    }
    // The state is reset before OnBlock runs, so the parser is already in Text mode when the sink
    // gets the block.
    block_.clear();
    headerKnown_ = false;
    mode_ = TMode::Text;
    if (sink.OnBlock) sink.OnBlock(block);
    return;
  }
  if (!headerKnown_) {
    // Every header character after ENQ is a hex digit, so any other byte before the header is
    // complete means this was no block.
    if (!IsHex(c)) {
      // Not a block after all: drop the ENQ and take the rest as text.
      std::string rest = block_.substr(1);
      block_.clear();
      mode_ = TMode::Text;
      // Only the ENQ is reported as dropped; the remaining bytes come back as text.
      if (sink.OnDrop) sink.OnDrop(TDrop::BadBlock, TCardParse::NotHex, 1);
      // The rest holds no ENQ and no DC3, so this cannot recurse.
      for (const char r : rest) TakeText(r, sink);
      return;
    }
    // The header is parsed again from ENQ on each byte; it is at most 1+8+255*4+16 = 1045
    // characters long.
    const TCardParse r = ParseCardHeader(block_, header_, maxBlock_);
    if (r == TCardParse::NeedMore) return;
    if (r != TCardParse::Ok) {
      // The header is complete as far as it goes and wrong: the block's
      // bytes up to its end are of no use.
      const std::size_t n = block_.size();
      block_.clear();
      if (sink.OnDrop) sink.OnDrop(TDrop::BadBlock, r, n);
      // SkipBlock drops bytes up to the next DC3, CR or ENQ.
      mode_ = TMode::SkipBlock;
      skipped_ = 0;
      return;
    }
    headerKnown_ = true;
    return;
  }
  // The DC3 must be the block's last character.
  if (block_.size() >= header_.BlockLength) {
    // At this point c is not DC3, so reaching the declared length without a DC3 means the block
    // runs past its length.
    const std::size_t n = block_.size();
    block_.clear();
    headerKnown_ = false;
    if (sink.OnDrop) sink.OnDrop(TDrop::BadBlock, TCardParse::BadLength, n);
    mode_ = TMode::SkipBlock;
    skipped_ = 0;
  }
}

}  // namespace ortax
