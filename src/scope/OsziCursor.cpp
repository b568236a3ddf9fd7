/*
 * Maps the cursor's pixel position to one sample of the record. Every method that moves the cursor
 * or changes its span or sample count recomputes SampleIndex through IndexFor, so the index always
 * follows X.
 */
#include "scope/OsziCursor.h"

#include <algorithm>
#include <cmath>

#include "settings/Numbers.h"

namespace ortax::scope {

namespace {

// Rounds the position's share of the span to the nearest of count evenly spaced samples: for left
// 50, right 500 and count 10 each step is 50 px, so x 130 gives 80 / 50 = 1.6, which rounds to
// index 2. The result is 0 for fewer than 2 samples or an empty span.
int32_t IndexFor(double x, double left, double right, int32_t count) {
  if (count < 2 || !(right > left)) return 0;
  const double cx = std::clamp(x, left, right);
  const int32_t i = RoundToInt32((cx - left) / ((right - left) / (count - 1)));
  return std::clamp(i, 0, count - 1);
}

}  // namespace

void TOsziVertCursor::SetSpan(double left, double right) {
  Left = left;
  Right = std::max(left, right);
  SampleIndex = IndexFor(X, Left, Right, SampleCount);
}

void TOsziVertCursor::SetSampleCount(int32_t count) {
  SampleCount = std::max(1, count);
  SampleIndex = IndexFor(X, Left, Right, SampleCount);
}

void TOsziVertCursor::PlaceAt(double x) {
  X = std::isfinite(x) ? std::clamp(x, Left, Right) : Left;
  SampleIndex = IndexFor(X, Left, Right, SampleCount);
}

void TOsziVertCursor::Shift(double dx) {
  if (std::isfinite(dx)) PlaceAt(X + dx);
}

void TOsziVertCursor::Rescale(double newScale) {
  if (!(newScale > 0) || !std::isfinite(newScale)) return;
  // Scales the offset from Left by old over new scale: an offset of 100 px at FullScale 320000
  // becomes 50 px at 640000.
  const double x = Left + (X - Left) * FullScale / newScale;
  FullScale = newScale;
  PlaceAt(x);
}

int32_t TOsziVertCursor::IndexIn(std::size_t samplesReceived) const {
  if (samplesReceived == 0) return -1;
  // The count is capped at the int32 range before the cast, so a huge size cannot overflow.
  return std::clamp<int32_t>(SampleIndex, 0, static_cast<int32_t>(std::min<std::size_t>(samplesReceived, 0x7fffffff) - 1));
}

double TOsziVertCursor::TimeAt(double timeDivField, double plotWidth, int32_t timeDivNum) const {
  if (plotWidth == 0) return 0;
  return (X - Left) * timeDivField / plotWidth * timeDivNum;
}

}  // namespace ortax::scope
