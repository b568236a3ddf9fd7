// The emulated controller's oscilloscope signals and their waveforms. A
// waveform is a function of the base sample (one every kOsziSampleTimeUs),
// so that a recording with a prescale shows the same curve over a longer
// time. Every waveform is deterministic:
//   0 "Position"  a move of the axis forth and back (trapezoidal velocity
//                 profile) from the axis's position, in thousandths of its
//                 unit
//   1 "Velocity"  the velocity of that move, thousandths per second
//   2 "Sine"      1000 * sin, period 1600 base samples (100 ms)
//   3 "Step"      0 and 1000 in turn, 1600 base samples each
#pragma once

#include <array>
#include <cmath>
#include <string_view>

namespace ortax::emu {

// The controller's base sample period in microseconds.
inline constexpr double kOsziSampleTime = 62.5;
inline constexpr std::string_view kOsziSampleTimeText = "62.5";

struct OsziSignalInfo {
  std::string_view name;
  std::string_view unit;
};
inline constexpr std::array<OsziSignalInfo, 4> kOsziSignals = {{
    {"Position", "um"},
    {"Velocity", "um/s"},
    {"Sine", "mV"},
    {"Step", "mV"},
}};
inline constexpr int kOsziHighestSignal = static_cast<int>(kOsziSignals.size()) - 1;

// Limits of the recording settings.
inline constexpr int kOsziMinDataSize = 2;
inline constexpr int kOsziMaxDataSize = 512;
inline constexpr int kOsziMaxPrescale = 62018;
// Rows per data block of the card front end.
inline constexpr int kOsziRowsPerPart = 128;

// The move of signals 0 and 1: half a cycle forth, half back; each half
// accelerates for a quarter of it, runs at full speed for half and brakes
// for the last quarter.
inline constexpr long long kOsziMoveCycle = 6400;
inline constexpr double kOsziMoveDistance = 10000.0;

// Value of a signal at base sample s (s >= 0); start: the axis's position in
// thousandths of its unit.
inline double OsziSignalValue(int signal, double start, long long s) {
  constexpr double kTwoPi = 6.283185307179586;
  constexpr double half = kOsziMoveCycle / 2.0;
  constexpr double ramp = half / 4.0;
  constexpr double vmax = kOsziMoveDistance / (half - ramp);  // per base sample
  constexpr double accel = vmax / ramp;
  const double u = static_cast<double>(s % kOsziMoveCycle);
  const bool back = u >= half;
  const double h = back ? u - half : u;
  switch (signal) {
    case 0: {
      double p;
      if (h < ramp) p = 0.5 * accel * h * h;
      else if (h < half - ramp) p = 0.5 * accel * ramp * ramp + vmax * (h - ramp);
      else p = kOsziMoveDistance - 0.5 * accel * (half - h) * (half - h);
      return start + (back ? kOsziMoveDistance - p : p);
    }
    case 1: {
      double v;
      if (h < ramp) v = accel * h;
      else if (h < half - ramp) v = vmax;
      else v = accel * (half - h);
      return (back ? -v : v) * (1e6 / kOsziSampleTime);
    }
    case 2:
      return 1000.0 * std::sin(kTwoPi * static_cast<double>(s % 1600) / 1600.0);
    case 3:
      return (s / 1600) % 2 ? 1000.0 : 0.0;
    default:
      return 0.0;
  }
}

}  // namespace ortax::emu
