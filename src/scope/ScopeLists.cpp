/*
 * Turns the text of a scope record header into a TScopeHeader and keeps record texts split into
 * lines for readers on other threads. The header's first line holds tab-separated fixed fields,
 * followed by one descriptor per channel, each of the form signal;axis text;scale with an optional
 * [unit]. TValueList stores a text and its lines under one mutex. TParList also keeps the parsed
 * header and whether parsing succeeded. Both update text and lines together through SetTextLocked.
 */
#include "scope/ScopeLists.h"

#include <algorithm>

#include "settings/Numbers.h"

namespace ortax::scope {

namespace {

// CR, LF and CRLF each end a line and empty lines are kept. Example: "a\r\n\r\nb" gives "a", "",
// "b". A final terminator adds no empty line.
std::vector<std::string> CutLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR followed by LF counts as one terminator.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Only the first line of a header text is parsed. Any further lines are ignored here.
std::string_view FirstLine(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

struct TDescriptor {
  int32_t Signal = -1;
  std::string AxisText;
  double Scale = 1;
  std::string Unit;
};

bool ParseDescriptor(std::string_view text, TDescriptor& out, std::string& why) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, semi - start));
    start = semi + 1;
  }
  TDescriptor d;
  // Only the signal is mandatory. Example: "2;Current [A];0.5" gives signal 2, axis "Current [A]",
  // scale 0.5 and unit "A".
  if (!TryParseInt32(parts[0], d.Signal)) {
    why = "signal \"" + std::string(TrimBlanks(parts[0])) + "\" is not an integer";
    return false;
  }
  if (parts.size() > 1) d.AxisText = std::string(TrimBlanks(parts[1]));
  if (parts.size() > 2 && !TrimBlanks(parts[2]).empty()) {
    if (!TryParseDouble(parts[2], d.Scale)) {
      why = "scale \"" + std::string(TrimBlanks(parts[2])) + "\" is not a number";
      return false;
    }
    // An empty or zero scale becomes 1, so scaled samples never collapse to zero.
    if (d.Scale == 0) d.Scale = 1;
  }
  // The unit is searched in the whole descriptor, not in one part.
  d.Unit = DescriptorUnit(text);
  out = std::move(d);
  return true;
}

const char* const kFieldNames[kHeaderFixedFields] = {"data size",     "channel count", "sample time",
                                                      "prescale",      "trigger position", "trigger mode",
                                                      "trigger channel", "trigger level"};

}  // namespace

int TScopeHeader::DescribedChannels() const { return std::clamp(ChannelCount, 0, kChannelCount); }

// Always yields at least one field, and adjacent tabs give empty fields. Example: "a\t\tb" gives
// "a", "", "b".
std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.emplace_back(line.substr(start));
      return fields;
    }
    fields.emplace_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::string DescriptorUnit(std::string_view descriptor) {
  const size_t open = descriptor.find('[');
  if (open == std::string_view::npos) return std::string();
  const size_t close = descriptor.find(']', open + 1);
  if (close == std::string_view::npos) return std::string();
  // The text between the first '[' and the next ']'. If either bracket is missing, the result is
  // empty.
  return std::string(descriptor.substr(open + 1, close - open - 1));
}

bool ParseScopeHeader(std::string_view text, TScopeHeader& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "oscilloscope header dropped: " + why;
    return false;
  };
  const std::vector<std::string> fields = SplitTabs(FirstLine(text));
  if (fields.size() < static_cast<size_t>(kHeaderFixedFields)) {
    return fail(std::to_string(fields.size()) + " fields, at least " + std::to_string(kHeaderFixedFields) +
                " needed");
  }
  TScopeHeader h;
  // ints and doubles pair each fixed field with its target. Exactly one of them is set per index,
  // which picks the parser.
  int32_t* ints[kHeaderFixedFields] = {&h.DataSize, &h.ChannelCount, nullptr,       &h.Prescale,
                                       &h.Position, &h.TrigMode,     &h.TrigChannel, nullptr};
  double* doubles[kHeaderFixedFields] = {nullptr, nullptr, &h.SampleTime, nullptr,
                                         nullptr, nullptr, nullptr,       &h.TrigLevel};
  for (int i = 0; i < kHeaderFixedFields; ++i) {
    const std::string_view f = TrimBlanks(fields[static_cast<size_t>(i)]);
    // The trimmed text of each fixed field is kept, even for fields that are later stored as
    // numbers.
    h.Fields.emplace_back(f);
    const bool ok = ints[i] ? TryParseInt32(f, *ints[i]) : TryParseDouble(f, *doubles[i]);
    if (!ok) {
      return fail(std::string(kFieldNames[i]) + " \"" + std::string(f) + "\" is not " +
                  (ints[i] ? "an integer" : "a number"));
    }
  }
  if (h.ChannelCount < 0 || h.ChannelCount > kChannelCount) {
    return fail("channel count " + std::to_string(h.ChannelCount) + " is outside 0..4");
  }
  // Descriptors beyond ChannelCount are still read when present, but their failures are ignored. A
  // missing or bad descriptor below ChannelCount drops the whole header.
  for (int n = 0; n < kChannelCount; ++n) {
    const size_t idx = static_cast<size_t>(kHeaderFixedFields + n);
    const bool needed = n < h.ChannelCount;
    if (idx >= fields.size()) {
      if (needed) return fail("channel " + std::to_string(n) + " has no descriptor");
      continue;
    }
    TDescriptor d;
    std::string why;
    if (!ParseDescriptor(fields[idx], d, why)) {
      if (needed) return fail("channel " + std::to_string(n) + ": " + why);
      continue;
    }
    h.Signal[static_cast<size_t>(n)] = d.Signal;
    h.AxisText[static_cast<size_t>(n)] = std::move(d.AxisText);
    h.Scale[static_cast<size_t>(n)] = d.Scale;
    h.Unit[static_cast<size_t>(n)] = std::move(d.Unit);
  }
  // out changes only on success, so a failed parse leaves the caller's header as it was.
  out = std::move(h);
  return true;
}

// ---------------------------------------------------------------------------

void TValueList::SetText(std::string text) {
  std::lock_guard lock(mutex_);
  SetTextLocked(std::move(text));
}

void TValueList::SetTextLocked(std::string text) {
  // Lines are cut before text is moved into text_, since text is empty afterwards. The caller must
  // hold mutex_.
  lines_ = CutLines(text);
  text_ = std::move(text);
}

std::string TValueList::Text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

int TValueList::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(lines_.size());
}

std::string TValueList::Line(int index) const {
  std::lock_guard lock(mutex_);
  // Out-of-range indexes give an empty string rather than failing.
  if (index < 0 || index >= static_cast<int>(lines_.size())) return std::string();
  return lines_[static_cast<size_t>(index)];
}

std::vector<std::string> TValueList::SplitLine(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(lines_.size())) return {};
  return SplitTabs(lines_[static_cast<size_t>(index)]);
}

std::vector<std::string> TValueList::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void TValueList::Clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
  lines_.clear();
}

bool TParList::SetHeaderText(std::string text, std::string* error) {
  TScopeHeader h;
  // Parsing runs before the lock is taken, since it touches no shared state.
  const bool ok = ParseScopeHeader(text, h, error);
  std::lock_guard lock(mutex_);
  SetTextLocked(std::move(text));
  // The text is stored even when parsing fails, but then the header is the default one and Valid
  // reports false.
  header_ = ok ? std::move(h) : TScopeHeader();
  valid_ = ok;
  return ok;
}

void TParList::SetHeader(std::string text, const TScopeHeader& header) {
  std::lock_guard lock(mutex_);
  SetTextLocked(std::move(text));
  // The given header is taken as is and marked valid without parsing text.
  header_ = header;
  valid_ = true;
}

void TParList::Clear() {
  std::lock_guard lock(mutex_);
  SetTextLocked(std::string());
  header_ = TScopeHeader();
  valid_ = false;
}

bool TParList::Valid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

TScopeHeader TParList::Header() const {
  std::lock_guard lock(mutex_);
  return header_;
}

}  // namespace ortax::scope
