// A stand-in for the calculator libraries: records what a form sends and
// hands back a result the test chose. Built twice, as libcalc64.so and as
// libBTouchCalc.so; each copy has its own record.
#include <cstring>

#include "FakeCalcControl.h"

namespace {

// A separate copy of this state exists in each built library. Reset zeroes all counters, the
// rectangle and the text.
TFakeCalcLastPut gRecord;
char16_t gResult[2048];
// The flags, not the buffer contents, decide whether a result is handed back.
bool gHasResult = false;
char16_t gTouchResult[2048];
bool gHasTouchResult = false;

// A null string counts as length 0.
int32_t Length(const char16_t* s) {
  int32_t n = 0;
  while (s && s[n] != 0) ++n;
  return n;
}

// Copies at most room - 1 units and always writes a terminator; a null source gives an empty
// string. With room 256, a 300-unit text keeps 255 units.
void Copy(char16_t* to, int32_t room, const char16_t* from) {
  int32_t n = 0;
  for (; from && from[n] != 0 && n < room - 1; ++n) to[n] = from[n];
  to[n] = 0;
}

// With no result or no room, it returns 0 and leaves the buffer untouched. Otherwise it returns
// the copied length, which is cut to size - 1.
int32_t GiveBack(const char16_t* result, bool has, char16_t* buffer, int32_t size) {
  if (!has || size <= 0) return 0;
  Copy(buffer, size, result);
  return Length(buffer);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void FakeCalcReset(const char16_t* result, const char16_t* touchResult) {
  std::memset(&gRecord, 0, sizeof gRecord);
  gHasResult = result != nullptr;
  Copy(gResult, 2048, result);
  gHasTouchResult = touchResult != nullptr;
  Copy(gTouchResult, 2048, touchResult);
}

__attribute__((visibility("default"))) const TFakeCalcLastPut* FakeCalcRecord() { return &gRecord; }

// A missing rectangle leaves the previous one in the record. The text is cut to 255 units.
__attribute__((visibility("default"))) void PutStringCmdToCalcW(intptr_t formWindow, const char16_t* text,
                                                                intptr_t targetWindow, const TCalcRect* targetRect) {
  ++gRecord.calls;
  gRecord.formWindow = formWindow;
  gRecord.targetWindow = targetWindow;
  if (targetRect) gRecord.targetRect = *targetRect;
  Copy(gRecord.text, 256, text);
}

__attribute__((visibility("default"))) int32_t GetCalcStringBackW(char16_t* buffer, int32_t size) {
  return GiveBack(gResult, gHasResult, buffer, size);
}

__attribute__((visibility("default"))) void WinkeWinke(intptr_t, intptr_t) { ++gRecord.winkeCalls; }

// This function shares formWindow, targetWindow, the rectangle and the text with the main put, so
// whichever put ran last fills them. The last two arguments are ignored.
__attribute__((visibility("default"))) void PutStringCmdToTouchCalcW(intptr_t formWindow, const char16_t* text,
                                                                     intptr_t targetWindow, const TCalcRect* targetRect,
                                                                     const TCalcRect*, int32_t) {
  ++gRecord.touchCalls;
  gRecord.formWindow = formWindow;
  gRecord.targetWindow = targetWindow;
  if (targetRect) gRecord.targetRect = *targetRect;
  Copy(gRecord.text, 256, text);
}

__attribute__((visibility("default"))) int32_t GetTouchCalcStringBackW(char16_t* buffer, int32_t size) {
  return GiveBack(gTouchResult, gHasTouchResult, buffer, size);
}

// Appends the touch result to the current text.
__attribute__((visibility("default"))) int32_t ParseTouch(const char16_t* current, const char16_t* touch,
                                                          char16_t* buffer, int32_t size) {
  // The combined text is cut to size - 1. A current "3" and a touch "5" give "35", and the
  // function returns 2.
  if (size <= 0) return 0;
  int32_t n = 0;
  const char16_t* parts[] = {current, touch};
  for (const char16_t* p : parts) {
    for (int32_t i = 0; p && p[i] != 0 && n < size - 1; ++i) buffer[n++] = p[i];
  }
  buffer[n] = 0;
  return n;
}

// Counts each call, like WinkeWinke does for winkeCalls.
__attribute__((visibility("default"))) void BeendeTouch(intptr_t, intptr_t) { ++gRecord.beendeCalls; }

}  // extern "C"
