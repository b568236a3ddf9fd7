// Chains of the "Kette" page, without a window: the table of up to 999
// target rows (X, Y, Z, A as cell texts), the rules a run walks it by, the
// soft-limit check with its clamping, and the chain files (".oxc", one
// "MoveAbs" line a row, and the binary ".bg1" import).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/Maeander.h"  // TAxisLimits
#include "models/VantikTypes.h"

namespace ortax {

inline constexpr int32_t kChainRows = 999;  // point rows 1..999

// A cell's text: "%*.*f" with width 8 and `decimals` decimals, with ".".
std::string ChainCellText(double value, int decimals = 4);

class TChainTable {
 public:
  TChainTable();

  // Rows 1..999, axes 1..4; an empty text is an empty cell. Outside the
  // table: empty / ignored.
  const std::string& Cell(int32_t row, int32_t axis) const;
  void SetCell(int32_t row, int32_t axis, std::string text);
  void SetValue(int32_t row, int32_t axis, double value) { SetCell(row, axis, ChainCellText(value)); }
  // The cell's number (either decimal separator); nothing for an empty
  // cell or one that is no number.
  std::optional<double> Value(int32_t row, int32_t axis) const;
  void Clear();

  // The last row with any non-empty cell, 0 for an empty table.
  int32_t UsedRows() const;
  // "Zeile einfügen": rows from `row` on move down one (the last is
  // lost), `row` becomes empty. "Zeile löschen": the rows below move up.
  void InsertRow(int32_t row);
  void DeleteRow(int32_t row);

  // The row a step back past the first row continues from: `toPos` when it
  // is at least 1, else the last row before the first row with an empty
  // cell among the first `axes` columns.
  int32_t WrapRow(int32_t toPos, int32_t axes) const;

 private:
  std::vector<std::array<std::string, 4>> rows_;  // index 0 unused
};

// What a run reads of a row: the targets of the enabled axes, whether the
// row ends the chain (an empty or bad cell, or a row outside the table),
// and whether it is the last one.
struct TChainRow {
  bool Stop = false;
  bool Last = false;
  TAxisVector Target{};
  std::string Problem;  // a cell that is no number: named with its row
};
TChainRow ReadChainRow(const TChainTable& table, int32_t row, int32_t toPos, int32_t axes,
                       const std::array<bool, 4>& enabled);

// A value beyond its axis' soft limits.
struct TChainLimitViolation {
  int32_t Row = 0;
  int32_t Axis = 1;
  double Value = 0.0;
  double Min = 0.0;
  double Max = 0.0;
};
// Every cell of the first `axes` columns (axes with active limits) that
// lies outside its limits, in row order.
std::vector<TChainLimitViolation> ChainLimitViolations(const TChainTable& table, int32_t axes,
                                                       const std::array<TAxisLimits, 4>& limits);
// Sets each violating cell to the limit it passed; every checked cell is
// rewritten in the standard form.
void ClampChain(TChainTable& table, int32_t axes, const std::array<TAxisLimits, 4>& limits);

// Chain files. Load reports what it could not take (rows beyond 999,
// malformed numbers, with their line or record) in `notes`; false with
// `error` when the file cannot be read at all (the table is left as it was).
bool SaveChainFile(const std::string& fileName, const TChainTable& table, int32_t axes, std::string& error);
bool LoadChainFile(const std::string& fileName, TChainTable& table, int32_t axes, std::vector<std::string>& notes,
                   std::string& error);
// ".bg1": 13-byte records; types 10..13 become rows from row 1 on (the
// table is not cleared first).
bool ImportBg1File(const std::string& fileName, TChainTable& table, std::vector<std::string>& notes,
                   std::string& error);

}  // namespace ortax
