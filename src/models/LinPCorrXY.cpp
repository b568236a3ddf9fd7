#include "models/LinPCorrXY.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "models/CorrectionFile.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

std::mutex gDebugLock;
std::function<void(const std::string&)> gDebugOutput = [](const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
};

void DebugOutput(const std::string& line) {
  std::function<void(const std::string&)> out;
  {
    std::lock_guard<std::mutex> g(gDebugLock);
    out = gDebugOutput;
  }
  if (out) out(line);
}

// A grid index as text for the diagnostic line; values beyond the integer
// range are shown saturated.
std::string IndexText(double floored) { return std::to_string(RoundToInt64(floored)); }

// A key of section "CorrTbl" at most this far (in node spacings) from a node
// belongs to that node; the nominal positions are written with a few decimals
// only, so they rarely hit the node's value exactly.
constexpr double kNodeTolerance = 0.01;

}  // namespace

void SetCorrectionDebugOutput(std::function<void(const std::string&)> output) {
  std::lock_guard<std::mutex> g(gDebugLock);
  gDebugOutput = std::move(output);
}

std::string TLinPCorrXY::CheckGrid(int32_t xCount, int32_t yCount, double xDistance, double yDistance,
                                   double xOffset, double yOffset) {
  if (xCount < 2 || yCount < 2) {
    return "XCount " + std::to_string(xCount) + ", YCount " + std::to_string(yCount) +
           ": the grid needs at least 2 nodes along X and along Y";
  }
  if (static_cast<int64_t>(xCount) * yCount > kMaxNodes) {
    return "XCount " + std::to_string(xCount) + " x YCount " + std::to_string(yCount) + " nodes exceed " +
           std::to_string(kMaxNodes);
  }
  if (!std::isfinite(xDistance) || xDistance == 0.0) return "XDistance must be a number other than 0";
  if (!std::isfinite(yDistance) || yDistance == 0.0) return "YDistance must be a number other than 0";
  if (!std::isfinite(xOffset)) return "XOffset is not a finite number";
  if (!std::isfinite(yOffset)) return "YOffset is not a finite number";
  return {};
}

TLinPCorrXY::TLinPCorrXY(int32_t xCount, int32_t yCount, double xDistance, double yDistance, double xOffset,
                         double yOffset, std::vector<TXYPoint> nodes) {
  const std::string why = CheckGrid(xCount, yCount, xDistance, yDistance, xOffset, yOffset);
  if (!why.empty()) throw std::invalid_argument(why);
  if (nodes.size() != static_cast<size_t>(xCount) * static_cast<size_t>(yCount)) {
    throw std::invalid_argument("the grid needs " + std::to_string(static_cast<int64_t>(xCount) * yCount) +
                                " nodes, " + std::to_string(nodes.size()) + " given");
  }
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (!std::isfinite(nodes[k].X) || !std::isfinite(nodes[k].Y)) {
      throw std::invalid_argument("node " + std::to_string(k % static_cast<size_t>(xCount)) + " " +
                                  std::to_string(k / static_cast<size_t>(xCount)) + " is not finite");
    }
  }
  xCount_ = xCount;
  yCount_ = yCount;
  xDistance_ = xDistance;
  yDistance_ = yDistance;
  xOffset_ = xOffset;
  yOffset_ = yOffset;
  grid_ = std::move(nodes);
}

TLinPCorrXY::TLinPCorrXY(const std::string& fileName) : fileName_(fileName) {
  const std::unique_ptr<TMyIniFile> file = OpenCorrectionFile(fileName);
  TMyIniFile& ini = *file;

  auto readInt = [&](const char* key) {
    const std::string text(TrimBlanks(ini.ReadString("Options", key, "")));
    int32_t v = 0;
    if (!text.empty() && !TryParseInt32(text, v)) {
      throw ECorrectionError(fileName, std::string("[Options] ") + key + " \"" + text + "\" is not an integer");
    }
    return v;
  };
  auto readFloat = [&](const char* key) {
    const std::string text(TrimBlanks(ini.ReadString("Options", key, "")));
    double v = 0.0;
    if (!text.empty() && (!TryParseDouble(text, v) || !std::isfinite(v))) {
      throw ECorrectionError(fileName,
                             std::string("[Options] ") + key + " \"" + text + "\" is not a finite number");
    }
    return v;
  };
  const int32_t xCount = readInt("XCount");
  const int32_t yCount = readInt("YCount");
  const double xDistance = readFloat("XDistance");
  const double yDistance = readFloat("YDistance");
  const double xOffset = readFloat("XOffset");
  const double yOffset = readFloat("YOffset");
  const std::string why = CheckGrid(xCount, yCount, xDistance, yDistance, xOffset, yOffset);
  if (!why.empty()) throw ECorrectionError(fileName, "[Options] " + why);

  const size_t nodeCount = static_cast<size_t>(xCount) * static_cast<size_t>(yCount);
  std::vector<TXYPoint> grid(nodeCount);
  std::vector<bool> given(nodeCount, false);

  // Node index along one axis for a nominal coordinate, or a reason why the
  // coordinate names no node.
  auto nodeIndex = [](double pos, double offset, double distance, int32_t count, int32_t& index) -> const char* {
    const double q = (pos - offset) / distance;
    if (!std::isfinite(q) || q < -kNodeTolerance || q > (count - 1) + kNodeTolerance) return "outside the grid";
    const double nearest = std::nearbyint(q);
    if (std::fabs(q - nearest) > kNodeTolerance) return "between two nodes";
    index = static_cast<int32_t>(nearest);
    return nullptr;
  };

  std::vector<std::string> lines;
  ini.ReadSectionLines("CorrTbl", lines);
  for (const std::string& line : lines) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;  // not a key = value line
    const std::string key(TrimBlanks(std::string_view(line).substr(0, eq)));
    const std::string value(TrimBlanks(std::string_view(line).substr(eq + 1)));
    double x = 0.0, y = 0.0, cx = 0.0, cy = 0.0;
    if (!ParseNumberPair(key, x, y)) {
      throw ECorrectionError(fileName, "[CorrTbl] key \"" + key + "\" is not two finite numbers");
    }
    if (!ParseNumberPair(value, cx, cy)) {
      throw ECorrectionError(fileName, "[CorrTbl] " + key + ": \"" + value + "\" is not two finite numbers");
    }
    int32_t column = 0, row = 0;
    const char* bad = nodeIndex(x, xOffset, xDistance, xCount, column);
    if (!bad) bad = nodeIndex(y, yOffset, yDistance, yCount, row);
    if (bad) throw ECorrectionError(fileName, "[CorrTbl] node " + key + " lies " + bad);
    const size_t k = static_cast<size_t>(row) * static_cast<size_t>(xCount) + static_cast<size_t>(column);
    if (given[k]) {
      throw ECorrectionError(fileName, "[CorrTbl] node " + key + " is given twice (column " +
                                           std::to_string(column) + ", row " + std::to_string(row) + ")");
    }
    given[k] = true;
    grid[k] = {cx, cy};
  }
  // A node left out would pull its cells towards (0, 0).
  for (size_t k = 0; k < nodeCount; ++k) {
    if (!given[k]) {
      const int32_t column = static_cast<int32_t>(k % static_cast<size_t>(xCount));
      const int32_t row = static_cast<int32_t>(k / static_cast<size_t>(xCount));
      throw ECorrectionError(fileName, "[CorrTbl] node " + FormatGeneral(xOffset + column * xDistance) + " " +
                                           FormatGeneral(yOffset + row * yDistance) + " (column " +
                                           std::to_string(column) + ", row " + std::to_string(row) +
                                           ") is missing");
    }
  }

  xCount_ = xCount;
  yCount_ = yCount;
  xDistance_ = xDistance;
  yDistance_ = yDistance;
  xOffset_ = xOffset;
  yOffset_ = yOffset;
  grid_ = std::move(grid);
}

TXYPoint TLinPCorrXY::Node(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= xCount_ || row >= yCount_) return {};
  return grid_[static_cast<size_t>(row) * static_cast<size_t>(xCount_) + static_cast<size_t>(column)];
}

bool TLinPCorrXY::Correct(double& x, double& y) const {
  if (grid_.empty()) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const double dx = x - xOffset_;
  const double dy = y - yOffset_;
  const double qx = dx / xDistance_;
  const double qy = dy / yDistance_;
  // The cell is the node at or below the point (floor, so that a point
  // less than one spacing before the first node is outside as well).
  const double fi = std::floor(qx);
  const double fj = std::floor(qy);
  if (!std::isfinite(qx) || !std::isfinite(qy) || fi < 0 || fj < 0 || fi >= xCount_ - 1 ||
      fj >= yCount_ - 1) {
    DebugOutput(FormatFixed(xOffset_, 6) + " " + FormatFixed(yOffset_, 6) + " " + FormatFixed(dx, 6) + " " +
                FormatFixed(dy, 6) + " " + IndexText(fi) + " " + IndexText(fj));
    return false;
  }
  const int32_t i = static_cast<int32_t>(fi);
  const int32_t j = static_cast<int32_t>(fj);
  const double fx = qx - fi;
  const double fy = qy - fj;
  const size_t w = static_cast<size_t>(xCount_);
  const TXYPoint& a = grid_[static_cast<size_t>(j) * w + static_cast<size_t>(i)];          // P00
  const TXYPoint& b = grid_[static_cast<size_t>(j) * w + static_cast<size_t>(i) + 1];      // P10
  const TXYPoint& c = grid_[static_cast<size_t>(j + 1) * w + static_cast<size_t>(i)];      // P01
  const TXYPoint& d = grid_[static_cast<size_t>(j + 1) * w + static_cast<size_t>(i) + 1];  // P11
  const double nx = (1 - fy) * ((1 - fx) * a.X + fx * b.X) + fy * ((1 - fx) * c.X + fx * d.X);
  const double ny = (1 - fy) * ((1 - fx) * a.Y + fx * b.Y) + fy * ((1 - fx) * c.Y + fx * d.Y);
  if (!std::isfinite(nx) || !std::isfinite(ny)) return false;
  x = nx;
  y = ny;
  return true;
}

}  // namespace ortax
