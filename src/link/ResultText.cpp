/*
 * Maps an API result code to English text. Codes 0 and 4001..4015 have fixed texts. Codes 1..32
 * get the controller's own error text. Codes 4101..4132 get that same text behind a "controller
 * reports error N" prefix. Any other code gets a numbered fallback.
 */
#include "link/ResultText.h"

#include "link/VKLog.h"
#include "models/st_ger.h"

namespace ortax {

namespace {

std::string ControllerText(int32_t n, const TVKLog* log) {
  const std::string builtIn = ControllerErrorText(n);
  // With a log, the text comes from its Errors lookup, which is handed the built-in text. Without
  // a log, the built-in text is used as it is.
  return log ? log->Lookup("Errors", n, builtIn) : builtIn;
}

}  // namespace

std::string ResultText(int32_t code, const TVKLog* log) {
  switch (code) {
    case 0: return "ok";
    case 4001: return "a record's size field is wrong";
    case 4002: return "invalid command number";
    case 4003: return "unexpected failure";
    case 4004: return "unsupported interface type";
    case 4005: return "connecting failed: no or wrong answer from the controller";
    case 4006: return "not connected";
    case 4007: return "reading from the controller failed or timed out";
    case 4008: return "writing to the controller failed";
    case 4009: return "the command was aborted";
    case 4010: return "the operation is not available in this build";
    case 4011: return "joystick switched on by hand";
    case 4012: return "no move possible: joystick is on";
    case 4013: return "controller time-out during the move";
    case 4014: return "calibration failed: limit switch not released";
    case 4015: return "limit switch active in the direction of travel";
    default: break;
  }
  if (code >= 1 && code <= 32) return ControllerText(code, log);
  // Subtracting 4100 gives the controller number. For example, 4117 looks up 17 and gives
  // "controller reports error 17: " plus its text, or no colon part when that text is empty.
  if (code > 4100 && code <= 4132) {
    const std::string t = ControllerText(code - 4100, log);
    return "controller reports error " + std::to_string(code - 4100) + (t.empty() ? "" : ": " + t);
  }
  return "result code " + std::to_string(code);
}

}  // namespace ortax
