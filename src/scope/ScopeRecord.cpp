/*
 * Turns a received data block into per-channel columns of numbers, and turns a record back into
 * the text the data window shows. ParseScopeBlock walks the block line by line, splits each line
 * at TAB, fixes the column count from the first good row and drops rows that do not fit it,
 * keeping a few notes on why. FormatRecordText builds a fixed layout of label lines around the
 * header's values and channel descriptors, then appends the block text unchanged.
 */
#include "scope/ScopeRecord.h"

#include <algorithm>
#include <cctype>

#include "settings/Numbers.h"

namespace ortax::scope {

namespace {

// At most this many notes are kept per block; rows dropped after that are still counted in
// DroppedRows but get no note.
constexpr size_t kMaxNotes = 8;

void AddNote(TScopeBlock& b, int row, const std::string& why) {
  if (b.Notes.size() < kMaxNotes) b.Notes.push_back("row " + std::to_string(row) + ": " + why);
}

// After trimming, a field must start with "-" or a digit, so "+1" or ".5" are refused before
// TryParseDouble sees them.
bool ParseValue(std::string_view field, double& out) {
  const std::string_view f = TrimBlanks(field);
  if (f.empty() || !(f[0] == '-' || std::isdigit(static_cast<unsigned char>(f[0])))) return false;
  return TryParseDouble(f, out);
}

}  // namespace

TScopeBlock ParseScopeBlock(std::string_view block) {
  TScopeBlock b;
  size_t width = 0;
  int rowNumber = 0;
  size_t start = 0;
  // After each line one CR and then one LF are skipped, so "a\r\nb" gives rows "a" and "b" with no
  // empty row between them.
  while (start < block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(start, end - start);
    start = end;
    if (start < block.size() && block[start] == '\r') ++start;
    if (start < block.size() && block[start] == '\n') ++start;
    ++rowNumber;

    // Up to five fields as views: four values and whether there are more.
    std::array<std::string_view, kChannelCount> fields;
    size_t count = 0;
    // Every TAB-separated field is counted, but only the first four are kept as views; for the
    // last field the length npos takes the rest of the line.
    for (size_t pos = 0;;) {
      const size_t tab = line.find('\t', pos);
      if (count < fields.size()) fields[count] = line.substr(pos, tab == std::string_view::npos ? tab : tab - pos);
      ++count;
      if (tab == std::string_view::npos) break;
      pos = tab + 1;
    }
    // A line without a TAB, including an empty one, counts as ignored rather than dropped and
    // leaves no note.
    if (count < 2) {
      ++b.IgnoredRows;
      continue;
    }
    // Example: rows "1\t2\t3", "4\t5", "6\t7\t8\t9\t10": the first fixes width 3, the second has 2
    // fields and is dropped, and only the first three values of the third are read.
    const size_t take = width ? width : std::min<size_t>(kChannelCount, count);
    if (count < take) {
      ++b.DroppedRows;
      AddNote(b, rowNumber, std::to_string(count) + " values, " + std::to_string(take) + " expected");
      continue;
    }
    std::array<double, kChannelCount> values{};
    bool good = true;
    for (size_t i = 0; i < take; ++i) {
      if (!ParseValue(fields[i], values[i])) {
        ++b.DroppedRows;
        AddNote(b, rowNumber, "\"" + std::string(TrimBlanks(fields[i])) + "\" is not a number");
        good = false;
        break;
      }
    }
    if (!good) continue;
    // The width is set only after a row has parsed completely, so a bad first row does not fix the
    // column count.
    width = take;
    for (size_t i = 0; i < take; ++i) b.Columns[i].push_back(values[i]);
    ++b.Rows;
  }
  return b;
}

std::string FormatRecordText(const TScopeHeader& header, std::string_view blockText, std::string_view version,
                             const std::tm& localTime, std::string_view lineEnd) {
  // Both buffers start zero-filled, so a failed strftime leaves an empty date or time rather than
  // garbage.
  char date[32] = {};
  char time[32] = {};
  std::strftime(date, sizeof date, "%Y-%m-%d", &localTime);
  std::strftime(time, sizeof time, "%H:%M:%S", &localTime);

  std::string out;
  auto line = [&](std::string_view text) {
    out += text;
    out += lineEnd;
  };
  line("Ortax\t" + std::string(version) + "\t" + date + "\t" + time);
  line("Datengr.\tKanalanz.\tAbtastzeit\tPreScale\tPosition\tTrigMode\tTrigChan.\tTrigLevel");
  // The fields are used as they were received when all eight are present; otherwise they are
  // rebuilt from the numeric members, with FormatGeneral for the two floating-point values.
  std::vector<std::string> values = header.Fields;
  if (values.size() < static_cast<size_t>(kHeaderFixedFields)) {
    values = {std::to_string(header.DataSize),   std::to_string(header.ChannelCount), FormatGeneral(header.SampleTime),
              std::to_string(header.Prescale),   std::to_string(header.Position),     std::to_string(header.TrigMode),
              std::to_string(header.TrigChannel), FormatGeneral(header.TrigLevel)};
  }
  std::string row;
  for (int i = 0; i < kHeaderFixedFields; ++i) row += (i ? "\t" : "") + values[static_cast<size_t>(i)];
  line(row);
  line("Kanal Nr\tAchse\tSkal.Fakt.\tEinheit");
  // Only described channels get a line, and the unit is always put in brackets, giving "[]" when
  // it is empty.
  for (int n = 0; n < header.DescribedChannels(); ++n) {
    const size_t k = static_cast<size_t>(n);
    line(std::to_string(header.Signal[k]) + "\t" + header.AxisText[k] + "\t" + FormatGeneral(header.Scale[k]) +
         "\t[" + header.Unit[k] + "]");
  }
  line("");
  line("Werte");
  // No line end is added after the block, so the output ends however the received block text ends.
  out += blockText;
  return out;
}

}  // namespace ortax::scope
