// Error numbers of the emulated controller and its axis letters, shared by
// the source files of EmuController.
#pragma once

#include <string_view>

namespace ortax::emu {

// Controller error numbers.
inline constexpr int kErrAxis = 1;
inline constexpr int kErrTooLong = 3;
inline constexpr int kErrUnknown = 4;
inline constexpr int kErrRange = 5;
inline constexpr int kErrParamCount = 6;
inline constexpr int kErrPrefix = 7;
inline constexpr int kErrNotConfigured = 10;
inline constexpr int kErrJoystick = 11;
inline constexpr int kErrAxisBusy = 17;
inline constexpr int kErrEmergencyStop = 27;
inline constexpr int kErrPowerOff = 29;
inline constexpr int kErrJoyWhileMoving = 31;
inline constexpr int kErrOutsideRange = 32;

// Axis letters in axis order.
inline constexpr std::string_view kAxisLetters = "xyza";

}  // namespace ortax::emu
