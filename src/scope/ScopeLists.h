// The two received text lists of the oscilloscope and the parsed header.
//
// TValueList keeps the last data block, TParList the last header. Both are
// read by the drawing while the receiving side may set them, so every access
// (setting or reading the text, counting lines, splitting a line) holds the
// list's own lock.
//
// Header format (only its first line counts; fields separated by TAB):
//   0 data size, 1 channel count, 2 sample time in µs ("." or ","),
//   3 prescale, 4 trigger position, 5 trigger mode, 6 trigger channel,
//   7 trigger level, 8..11 descriptors of channels 0..3.
// A channel descriptor is "signal;axis text;scale;further text"; a scale of
// 0 is taken as 1; the unit is the text between the first "[" and the first
// "]" of the descriptor (empty without them).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::scope {

inline constexpr int kChannelCount = 4;
// Fields of a header before the channel descriptors.
inline constexpr int kHeaderFixedFields = 8;

// A parsed header.
struct TScopeHeader {
  int32_t DataSize = 0;
  int32_t ChannelCount = 0;
  double SampleTime = 0;
  int32_t Prescale = 0;
  int32_t Position = 0;
  int32_t TrigMode = 0;
  int32_t TrigChannel = 0;
  double TrigLevel = 0;
  // Per channel 0..3. A channel without a descriptor has Signal -1 (it then
  // matches no chosen signal and is never drawn) and Scale 1.
  std::array<int32_t, kChannelCount> Signal{-1, -1, -1, -1};
  std::array<std::string, kChannelCount> AxisText;
  std::array<double, kChannelCount> Scale{1, 1, 1, 1};
  std::array<std::string, kChannelCount> Unit;
  // The header's fields 0..7 as received (trimmed), for the text export.
  std::vector<std::string> Fields;
  // Channels that carry a descriptor: min(ChannelCount, 4, descriptors).
  int DescribedChannels() const;
};

// Parses the first line of `text`. A header needs the eight leading fields
// as numbers (integers where integers are due), a channel count of 0..4
// and a well-formed descriptor (integer signal, number or empty scale) for
// each of its channels; otherwise false with `error` saying which field is
// wrong, and `out` is untouched. Descriptors past the channel count are
// taken when well-formed and ignored otherwise.
bool ParseScopeHeader(std::string_view text, TScopeHeader& out, std::string* error = nullptr);

// The unit text of a descriptor: between the first "[" and the first "]"
// after it; empty when either is missing.
std::string DescriptorUnit(std::string_view descriptor);

// Splits at TAB (an empty text gives one empty field).
std::vector<std::string> SplitTabs(std::string_view line);

// A locked list of text lines.
class TValueList {
 public:
  TValueList() = default;
  TValueList(const TValueList&) = delete;
  TValueList& operator=(const TValueList&) = delete;
  virtual ~TValueList() = default;

  // The lines are cut at CR LF, LF or a lone CR; a final line end gives no
  // empty last line.
  void SetText(std::string text);
  std::string Text() const;
  int Count() const;
  // Empty outside 0..Count()-1.
  std::string Line(int index) const;
  // The line split at TAB; empty outside the list.
  std::vector<std::string> SplitLine(int index) const;
  std::vector<std::string> Lines() const;
  virtual void Clear();

 protected:
  // For derived lists that change more under the same lock.
  void SetTextLocked(std::string text);
  mutable std::mutex mutex_;

 private:
  std::string text_;
  std::vector<std::string> lines_;
};

// The header list: the text and, once parsed, the header.
class TParList : public TValueList {
 public:
  // Takes the text and parses its first line. A malformed header leaves
  // the text set, Valid() false and the previous header replaced by an
  // empty one; false with `error`.
  bool SetHeaderText(std::string text, std::string* error = nullptr);
  // Takes an already parsed header with its text.
  void SetHeader(std::string text, const TScopeHeader& header);
  bool Valid() const;
  // Empties the text and forgets the header.
  void Clear() override;
  // A copy of the parsed header (an empty header when not Valid()).
  TScopeHeader Header() const;

 private:
  TScopeHeader header_;
  bool valid_ = false;
};

}  // namespace ortax::scope
