// Data blocks of the "PP" card and the stream that carries them.
//
// The card interleaves binary data blocks into its stream of CR-terminated
// text lines. A block runs from ENQ (5) to DC3 (19):
//
//   ENQ  channel(4 hex)  item count e(4 hex)  item sizes(4 hex each)
//        data length L(8 hex)  block length(8 hex)  data(L bytes)  DC3
//
// Item size field: bit 15 = float flag, the rest = size in bytes (1 .. 10).
// After the first item of size 1 every further item is of size 1 and no more
// size fields follow. The block length counts every character from ENQ to
// DC3. Each data byte carries 7 value bits in its bits 1..7; bit 0 is not part
// of the value, so a data byte is even and never looks like ENQ, DC3 or CR.
//
// Everything here is pure (no threads, no I/O), so a fuzz target and the
// tests can drive it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ortax {

inline constexpr char kCardENQ = 5;
inline constexpr char kCardDC3 = 19;
inline constexpr std::uint16_t kCardFloatFlag = 0x8000;
inline constexpr int kCardMaxItems = 255;
inline constexpr int kCardMaxItemSize = 10;

struct TCardBlockHeader {
  int Channel = 0;
  int ItemCount = 0;
  // One entry per item (ItemCount entries), float flag included.
  std::vector<std::uint16_t> Items;
  std::uint32_t DataLength = 0;
  std::uint32_t BlockLength = 0;
  // Characters from ENQ up to the first data byte.
  std::size_t HeaderLength = 0;
};

enum class TCardParse {
  Ok,
  NeedMore,      // the header is not complete yet (only from ParseCardHeader)
  NotHex,        // a header field holds a character that is not a hex digit
  BadItemCount,  // outside 1 .. 255
  BadItemSize,   // outside 1 .. 10
  BadLength,     // block length disagrees with the header and the data length,
                 // or the block is longer or shorter than it says
  TooLong,       // declares more than the allowed block size
};

const char* CardParseText(TCardParse result);

// Reads the header at the start of `bytes` (bytes[0] must be ENQ; the rest of
// the block may still be missing). Ok fills `header`; NeedMore when the
// bytes end inside the header; otherwise the error found so far. Never reads
// past `bytes`. maxBlock bounds the declared block length (TooLong).
TCardParse ParseCardHeader(std::string_view bytes, TCardBlockHeader& header,
                           std::size_t maxBlock = SIZE_MAX);

// The text of a block's data: records of the items, one after the other;
// numeric records become lines ending in CR LF with TAB between the values
// and a blank for the last TAB, records with a character item are appended
// as they stand. Trailing bytes that do not fill a record are ignored.
std::string DecodeCardData(const TCardBlockHeader& header, std::string_view data);

struct TCardBlock {
  int Channel = 0;
  std::string Text;
};

// A whole block, ENQ to DC3 inclusive: Ok fills `block`.
TCardParse ParseCardBlock(std::string_view bytes, TCardBlock& block,
                          std::size_t maxBlock = SIZE_MAX);

// Builds a block (the card's side): item sizes with their float flags, and
// the data bytes as they go on the wire. Used by tests and the emulator.
std::string EncodeCardBlock(int channel, const std::vector<std::uint16_t>& items,
                            std::string_view data);
// The wire bytes of one item value: `size` bytes, 7 bits each, low first.
std::string EncodeCardValue(std::uint64_t value, int size);

// Cuts the card's byte stream into text lines and blocks. Text around a
// block is joined, so a block in the middle of a line leaves the line whole.
//
// Faults are handled without growing memory and without loops:
// - a DC3 outside a block is dropped (StrayDC3);
// - an ENQ whose header is broken by a non-hex character is dropped and the
//   bytes after it are taken as text again (a stray ENQ loses no line);
// - a block with a bad header, a DC3 inside its header, a new ENQ before its
//   DC3, or more bytes than it declares is dropped (BadBlock); after a block
//   that ran past its length the bytes up to the next DC3, ENQ or CR are
//   skipped;
// - a text line longer than maxLine is dropped up to and including its CR.
class TCardStreamParser {
 public:
  enum class TDrop { StrayDC3, BadBlock, LongLine, Skipped };

  struct TSink {
    // A complete text line, CR included.
    std::function<void(const std::string& line)> OnLine;
    // A good block (channel 0 included; the caller decides).
    std::function<void(const TCardBlock& block)> OnBlock;
    // Something was dropped: what, why (for blocks) and how many bytes.
    std::function<void(TDrop what, TCardParse why, std::size_t bytes)> OnDrop;
  };

  static constexpr std::size_t kDefaultMaxLine = 4096;
  static constexpr std::size_t kDefaultMaxBlock = 1u << 20;

  explicit TCardStreamParser(std::size_t maxLine = kDefaultMaxLine,
                             std::size_t maxBlock = kDefaultMaxBlock)
      : maxLine_(maxLine), maxBlock_(maxBlock) {}

  void Take(const char* data, std::size_t size, const TSink& sink);
  // Forgets the partial line and the partial block.
  void Clear();

  std::size_t PendingText() const { return text_.size(); }
  std::size_t PendingBlock() const { return block_.size(); }

 private:
  enum class TMode { Text, Block, SkipLine, SkipBlock };
  void TakeText(char c, const TSink& sink);
  void TakeBlockByte(char c, const TSink& sink);
  void DropBlock(TCardParse why, const TSink& sink);

  std::size_t maxLine_;
  std::size_t maxBlock_;
  TMode mode_ = TMode::Text;
  std::string text_;
  std::string block_;
  TCardBlockHeader header_;
  bool headerKnown_ = false;
  std::size_t skipped_ = 0;
};

}  // namespace ortax
