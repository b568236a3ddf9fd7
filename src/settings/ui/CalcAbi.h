// The calling convention of the external calculator libraries
// ("libcalc64.so" and the touch calculator "libBTouchCalc.so"), which a form
// loads from the program folder. Both are C libraries outside the program.
//
// A window handle is an opaque number that names a window inside this
// process (TBForm::WindowHandleOf); the calculator only hands it back.
// Texts are NUL-terminated UTF-16. Rectangles are in screen coordinates.
#pragma once

#include <cstdint>

extern "C" {

struct TCalcRect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

// Sends a value to the calculator: the form, the text, the target control
// and its rectangle.
typedef void (*TPutStringCmdToCalcW)(intptr_t formWindow, const char16_t* text, intptr_t targetWindow,
                                     const TCalcRect* targetRect);
// Copies the calculator's result into `buffer` (at most `size` characters
// with the closing NUL); returns its length, 0 when there is none.
typedef int32_t (*TGetCalcStringBackW)(char16_t* buffer, int32_t size);
// Tells the calculator that the form goes away (second argument 0).
typedef void (*TWinkeWinke)(intptr_t formWindow, intptr_t reserved);

// Sends a value of a numeric edit to the touch calculator, with the main
// window's rectangle and the edit's flag (0 or 1).
typedef void (*TPutStringCmdToTouchCalcW)(intptr_t formWindow, const char16_t* text, intptr_t targetWindow,
                                          const TCalcRect* targetRect, const TCalcRect* mainRect, int32_t flag);
typedef int32_t (*TGetTouchCalcStringBackW)(char16_t* buffer, int32_t size);
// Merges a touch result into the control's current text; the new text goes
// into `buffer` (at most `size` characters with the NUL); returns its
// length, 0 when the text stays as it is.
typedef int32_t (*TParseTouch)(const char16_t* currentText, const char16_t* touchResult, char16_t* buffer,
                               int32_t size);
// Tells the touch calculator that the form goes away (second argument 0).
typedef void (*TBeendeTouch)(intptr_t formWindow, intptr_t reserved);

}  // extern "C"

namespace ortax {

// Buffer size, in characters, for the results of the calculators.
constexpr int32_t kCalcBufferSize = 1024;

}  // namespace ortax
