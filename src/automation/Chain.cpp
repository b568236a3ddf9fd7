/*
 * Keeps chain targets as cell texts in a 999-row table and turns them into run steps, limit checks
 * and files. Cells stay as typed and Value parses them on demand, so an empty or bad cell stays
 * distinct from zero and each reader decides what such a cell means. SetValue writes the standard
 * 8-wide, 4-decimal text that clamping and both loaders use.
 */
#include "automation/Chain.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/AtomicFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Returned by reference for cells outside the table, so it has to outlive every use a caller makes
// of it.
const std::string kEmpty;

// Larger files are no chains (999 rows of text, or of 13-byte records).
constexpr uintmax_t kMaxChainFileBytes = 16u * 1024u * 1024u;

bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    error = "Die Datei \"" + fileName + "\" gibt es nicht oder sie ist keine Datei.";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  if (ec || size > kMaxChainFileBytes) {
    error = "Die Datei \"" + fileName + "\" ist zu groß für eine Kette.";
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    error = "Die Datei \"" + fileName + "\" kann nicht geöffnet werden: " + std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "Die Datei \"" + fileName + "\" kann nicht gelesen werden.";
    return false;
  }
  return true;
}

}  // namespace

std::string ChainCellText(double value, int decimals) {
  std::string s = FormatFixed(value, decimals);
  // Pads on the left only up to width 8: 1.5 with 4 decimals is "1.5000", padded to "  1.5000";
  // longer texts stay as they are.
  if (s.size() < 8) s.insert(0, 8 - s.size(), ' ');
  return s;
}

TChainTable::TChainTable() : rows_(static_cast<size_t>(kChainRows) + 1) {}

const std::string& TChainTable::Cell(int32_t row, int32_t axis) const {
  // ReadChainRow relies on this: row 1000 reads as empty, so row 999 of a full table counts as the
  // last row.
  if (row < 1 || row > kChainRows || axis < 1 || axis > 4) return kEmpty;
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(axis - 1)];
}

void TChainTable::SetCell(int32_t row, int32_t axis, std::string text) {
  if (row < 1 || row > kChainRows || axis < 1 || axis > 4) return;
  rows_[static_cast<size_t>(row)][static_cast<size_t>(axis - 1)] = std::move(text);
}

std::optional<double> TChainTable::Value(int32_t row, int32_t axis) const {
  double v = 0.0;
  const std::string& c = Cell(row, axis);
  if (TrimBlanks(c).empty() || !TryParseDouble(c, v)) return std::nullopt;
  return v;
}

void TChainTable::Clear() {
  for (auto& r : rows_) r = {};
}

int32_t TChainTable::UsedRows() const {
  // Scans from the bottom and stops at the first row with any non-blank cell, even one that is no
  // number; empty rows above it are counted in.
  for (int32_t row = kChainRows; row >= 1; --row) {
    for (const std::string& c : rows_[static_cast<size_t>(row)])
      if (!TrimBlanks(c).empty()) return row;
  }
  return 0;
}

void TChainTable::InsertRow(int32_t row) {
  if (row < 1 || row > kChainRows) return;
  // Copies from the bottom up so that no row is overwritten before it has moved; the content of
  // row 999 is lost.
  for (int32_t r = kChainRows; r > row; --r) rows_[static_cast<size_t>(r)] = rows_[static_cast<size_t>(r - 1)];
  rows_[static_cast<size_t>(row)] = {};
}

void TChainTable::DeleteRow(int32_t row) {
  if (row < 1 || row > kChainRows) return;
  for (int32_t r = row; r < kChainRows; ++r) rows_[static_cast<size_t>(r)] = rows_[static_cast<size_t>(r + 1)];
  rows_[static_cast<size_t>(kChainRows)] = {};
}

int32_t TChainTable::WrapRow(int32_t toPos, int32_t axes) const {
  if (toPos >= 1) return toPos;
  // With axes 2: rows 1..5 full and X empty in row 6 gives 5; an empty cell in row 1 gives 0; a
  // full table, or axes 0 or less, gives 999.
  for (int32_t row = 1; row <= kChainRows; ++row) {
    for (int32_t a = 1; a <= axes && a <= 4; ++a) {
      if (TrimBlanks(Cell(row, a)).empty()) return row - 1;
    }
  }
  return kChainRows;
}

TChainRow ReadChainRow(const TChainTable& table, int32_t row, int32_t toPos, int32_t axes,
                       const std::array<bool, 4>& enabled) {
  TChainRow r;
  // Last starts true at toPos and can only be set further, by an empty cell in the next row or by
  // a row outside the table.
  r.Last = row == toPos;
  if (row < 1 || row > kChainRows) {
    r.Stop = true;
    r.Last = true;
    return r;
  }
  for (int32_t a = 1; a <= axes && a <= 4; ++a) {
    // Disabled axes neither stop the row nor mark it last, and they keep their default target.
    if (!enabled[static_cast<size_t>(a - 1)]) continue;
    if (TrimBlanks(table.Cell(row, a)).empty()) {
      r.Stop = true;
      continue;
    }
    // Looks one row ahead: for row 999, Cell gives empty, so that row counts as last.
    if (TrimBlanks(table.Cell(row + 1, a)).empty()) r.Last = true;
    const std::optional<double> v = table.Value(row, a);
    if (!v) {
      r.Stop = true;
      if (r.Problem.empty())
        r.Problem = "Zeile " + std::to_string(row) + ", Achse " + std::string(1, "XYZA"[a - 1]) + ": \"" +
                    std::string(TrimBlanks(table.Cell(row, a))) + "\" ist keine Zahl.";
      continue;
    }
    r.Target[static_cast<size_t>(a - 1)] = *v;
  }
  return r;
}

std::vector<TChainLimitViolation> ChainLimitViolations(const TChainTable& table, int32_t axes,
                                                       const std::array<TAxisLimits, 4>& limits) {
  std::vector<TChainLimitViolation> out;
  for (int32_t row = 1; row <= kChainRows; ++row) {
    for (int32_t a = 1; a <= axes && a <= 4; ++a) {
      const TAxisLimits& l = limits[static_cast<size_t>(a - 1)];
      if (!l.Active) continue;
      const std::optional<double> v = table.Value(row, a);
      if (v && (*v < l.Min || *v > l.Max)) out.push_back({row, a, *v, l.Min, l.Max});
    }
  }
  return out;
}

void ClampChain(TChainTable& table, int32_t axes, const std::array<TAxisLimits, 4>& limits) {
  for (int32_t row = 1; row <= kChainRows; ++row) {
    for (int32_t a = 1; a <= axes && a <= 4; ++a) {
      const TAxisLimits& l = limits[static_cast<size_t>(a - 1)];
      if (!l.Active) continue;
      const std::optional<double> v = table.Value(row, a);
      if (!v) continue;
      // In-range values are rewritten too: with limits -10..10, "12" becomes "10.0000" and
      // "3.14159" becomes "3.1416", both padded to width 8.
      table.SetValue(row, a, std::min(std::max(*v, l.Min), l.Max));
    }
  }
}

bool SaveChainFile(const std::string& fileName, const TChainTable& table, int32_t axes, std::string& error) {
  std::string text;
  const int32_t used = table.UsedRows();
  // Only rows up to the last used one are written; empty rows inside that span become lines of
  // zeros, and empty or bad cells write 0.
  for (int32_t row = 1; row <= used; ++row) {
    text += "MoveAbs";
    for (int32_t a = 1; a <= axes && a <= 4; ++a) text += " " + FormatGeneral(table.Value(row, a).value_or(0.0));
    text += "\r\n";
  }
  const platform::TAtomicFileResult r = platform::ReplaceFileContents(fileName, text);
  if (!r) {
    error = "Die Kette konnte nicht gespeichert werden (\"" + fileName + "\"): " + r.Error;
    return false;
  }
  return true;
}

bool LoadChainFile(const std::string& fileName, TChainTable& table, int32_t axes, std::vector<std::string>& notes,
                   std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes, error)) return false;
  if (bytes.find('\0') != std::string::npos) {
    error = "Die Datei \"" + fileName + "\" enthält Binärdaten: das ist keine Kettendatei.";
    return false;
  }
  // Loads into a fresh table that is assigned only at the end, so every refusal above leaves the
  // caller's table unchanged.
  TChainTable loaded;
  std::istringstream in(bytes);
  std::string line;
  int32_t row = 0, lineNo = 0, dropped = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (TrimBlanks(line).empty()) continue;
    // The first non-blank line without "MoveAbs" anywhere in it ends the reading; lines after it
    // are ignored without a note.
    if (line.find("MoveAbs") == std::string::npos) break;
    if (row >= kChainRows) {
      ++dropped;
      continue;
    }
    ++row;
    std::istringstream words(line);
    std::string word;
    words >> word;  // the command word
    for (int32_t a = 1; a <= axes && a <= 4; ++a) {
      double v = 0.0;
      // Once the stream runs out, every further axis of the line also gets 0.
      if (!(words >> word)) {
        word.clear();  // a missing value is 0
      } else if (!TryParseDouble(word, v)) {
        // An empty cell ends a run there: a bad number never becomes a target.
        notes.push_back("Zeile " + std::to_string(lineNo) + ": \"" + word + "\" ist keine Zahl; die Zelle bleibt leer.");
        continue;
      }
      loaded.SetValue(row, a, v);
    }
  }
  if (dropped > 0)
    notes.push_back(std::to_string(dropped) + " Zeilen nach Zeile " + std::to_string(kChainRows) +
                    " wurden nicht übernommen.");
  table = std::move(loaded);
  return true;
}

bool ImportBg1File(const std::string& fileName, TChainTable& table, std::vector<std::string>& notes,
                   std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes, error)) return false;
  int32_t row = 0, dropped = 0;
  // Trailing bytes short of a full 13-byte record are ignored; record counts every record, skipped
  // ones too, so notes give the record's place in the file.
  for (size_t at = 0, record = 1; at + 13 <= bytes.size(); at += 13, ++record) {
    const auto type = static_cast<unsigned char>(bytes[at]);
    if (type < 10 || type > 13) continue;
    float x = 0.0f, y = 0.0f;
    // Little-endian IEEE floats, as the format's writers store them.
    uint32_t ux = 0, uy = 0;
    // Builds each 32-bit word from record bytes 4 down to 1 (X) and 8 down to 5 (Y), so the
    // little-endian value comes out the same whatever the host's byte order; memcpy then reads the
    // bits as a float.
    for (int i = 3; i >= 0; --i) {
      ux = (ux << 8) | static_cast<unsigned char>(bytes[at + 1 + static_cast<size_t>(i)]);
      uy = (uy << 8) | static_cast<unsigned char>(bytes[at + 5 + static_cast<size_t>(i)]);
    }
    std::memcpy(&x, &ux, sizeof x);
    std::memcpy(&y, &uy, sizeof y);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      notes.push_back("Datensatz " + std::to_string(record) + ": keine gültige Position; übersprungen.");
      continue;
    }
    if (row >= kChainRows) {
      ++dropped;
      continue;
    }
    ++row;
    // Rows are written from row 1 whatever the table held; rows past the imported count keep their
    // old cells.
    table.SetValue(row, 1, x);
    table.SetValue(row, 2, y);
    table.SetValue(row, 3, 0.0);
    table.SetValue(row, 4, 0.0);
  }
  if (dropped > 0)
    notes.push_back(std::to_string(dropped) + " Positionen nach Zeile " + std::to_string(kChainRows) +
                    " wurden nicht übernommen.");
  return true;
}

}  // namespace ortax
