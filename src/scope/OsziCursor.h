// A vertical measuring cursor of the oscilloscope: it marks one sample of
// the record. Its pixel span Left..Right covers the record's SampleCount
// samples; positions are kept against FullScale, so that a change of the
// time base keeps the cursor on its sample.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ortax::scope {

class TOsziVertCursor {
 public:
  explicit TOsziVertCursor(int32_t number = 1) : Number(number) {}

  uint32_t Color = 0xC0C0C0;
  int32_t Number = 1;
  bool ShowLine = true;
  bool Active = false;
  int32_t SampleCount = 512;
  int32_t SampleIndex = 0;
  double Left = 50;
  double Right = 500;
  double X = 50;
  double FullScale = 320000;
  double Duration = 20;  // record duration in µs

  // Sets the record's pixel span (Right below Left is taken as Left). X
  // stays (it may then lie outside the span); the index follows the span.
  void SetSpan(double left, double right);
  // Samples across the record; below 1 is taken as 1. The cursor stays at
  // its x and its index is computed again.
  void SetSampleCount(int32_t count);
  // Places the cursor at x, clamped to the span, and computes SampleIndex
  // (0 when the span is empty or the record has a single sample).
  void PlaceAt(double x);
  // Moves the cursor by dx pixels (clamped to the span).
  void Shift(double dx);
  // New scale: the offset from Left is multiplied by FullScale / newScale
  // (a scale of 0 or below is ignored), then the cursor is placed there.
  void Rescale(double newScale);
  // Whether x lies outside the span (an arrow at the edge is drawn then).
  bool OutsideSpan(double x) const { return x < Left || x > Right; }
  // SampleIndex clamped to the samples received: -1 when there are none.
  int32_t IndexIn(std::size_t samplesReceived) const;
  // The time field: (X - Left) × timeDivField / plotWidth × timeDivNum
  // (0 when plotWidth is 0).
  double TimeAt(double timeDivField, double plotWidth, int32_t timeDivNum) const;
};

}  // namespace ortax::scope
