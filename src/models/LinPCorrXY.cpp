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
  if (xCount < 0 || yCount < 0) {
    return "XCount " + std::to_string(xCount) + ", YCount " + std::to_string(yCount) +
           ": a node count cannot be negative";
  }
  if (static_cast<int64_t>(xCount) * yCount > kMaxNodes) {
    return "XCount " + std::to_string(xCount) + " x YCount " + std::to_string(yCount) + " nodes exceed " +
           std::to_string(kMaxNodes);
  }
  // A spacing of 0 is refused only when a node has to be placed with it.
  if (!std::isfinite(xDistance)) return "XDistance is not a finite number";
  if (!std::isfinite(yDistance)) return "YDistance is not a finite number";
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

  // Node index along one axis for a nominal coordinate: the node at or
  // before it (counted towards node 0), or the nearest node when the
  // coordinate misses that one only by rounding. A reason when it names no
  // node of the grid.
  auto nodeIndex = [](double pos, double offset, double distance, int32_t count, const char* spacing,
                      int32_t& index) -> std::string {
    if (distance == 0.0) return std::string("cannot be placed: ") + spacing + " is 0";
    double q = (pos - offset) / distance;
    if (!std::isfinite(q)) return "lies outside the grid";
    const double nearest = std::nearbyint(q);
    if (std::fabs(q - nearest) <= kNodeTolerance) q = nearest;
    const double cut = std::trunc(q);
    if (cut < 0 || cut > count - 1) return "lies outside the grid";
    index = static_cast<int32_t>(cut);
    return {};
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
    std::string bad = nodeIndex(x, xOffset, xDistance, xCount, "XDistance", column);
    if (bad.empty()) bad = nodeIndex(y, yOffset, yDistance, yCount, "YDistance", row);
    if (!bad.empty()) throw ECorrectionError(fileName, "[CorrTbl] node " + key + " " + bad);
    // A node given twice keeps its last line; a node not given stays (0, 0).
    grid[static_cast<size_t>(row) * static_cast<size_t>(xCount) + static_cast<size_t>(column)] = {cx, cy};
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
