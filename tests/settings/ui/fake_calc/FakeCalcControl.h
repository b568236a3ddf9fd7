// What the stand-in calculator library records and returns, reached from
// the tests through the library's own extra entry points.
#pragma once

#include <cstdint>

#include "settings/ui/CalcAbi.h"

extern "C" {

struct TFakeCalcLastPut {
  int32_t calls;             // PutStringCmdToCalcW calls
  int32_t touchCalls;        // PutStringCmdToTouchCalcW calls
  intptr_t formWindow;
  intptr_t targetWindow;
  TCalcRect targetRect;
  char16_t text[256];        // the text of the last call, cut to fit
  int32_t winkeCalls;        // WinkeWinke calls
  int32_t beendeCalls;       // BeendeTouch calls
};

// Clears the record and sets the result the next GetCalcStringBackW gives
// (nullptr: no result); `touchResult` likewise for the touch calculator.
typedef void (*TFakeCalcReset)(const char16_t* result, const char16_t* touchResult);
typedef const TFakeCalcLastPut* (*TFakeCalcRecord)();
}
