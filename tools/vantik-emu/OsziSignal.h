// The synthetic recording the emulator plays back when the program asks for
// an oscilloscope recording: a sine, a ramp, a cosine and a square wave,
// one column per channel, integers.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace ortax::emu {

inline constexpr int kOsziRows = 200;        // rows of one recording
inline constexpr int kOsziRowsPerPart = 50;  // rows per frame or block

inline std::vector<std::array<long long, 4>> SyntheticRecording(int rows = kOsziRows) {
  std::vector<std::array<long long, 4>> r;
  r.reserve(static_cast<std::size_t>(rows));
  const double kTwoPi = 6.283185307179586;
  for (int i = 0; i < rows; ++i) {
    const double phase = kTwoPi * i / 100.0;
    r.push_back({std::llround(1000.0 * std::sin(phase)), static_cast<long long>(i % 100) * 10,
                 std::llround(500.0 * std::cos(phase)), (i / 25) % 2 ? 800 : -800});
  }
  return r;
}

}  // namespace ortax::emu
