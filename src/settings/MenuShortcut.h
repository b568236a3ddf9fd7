// Menu texts with a shortcut: "Speichern\tSTRG+S" is the caption
// "Speichern" and the shortcut Ctrl+S. Language files write the separator
// either as a tab or as the two characters "\t".
#pragma once

#include <string>
#include <string_view>

namespace ortax {

enum class TShortcutKey {
  None,       // no shortcut (or a key this program does not know)
  Character,  // a single character, `Character` (upper case for letters)
  Function,   // function key `Function` (F1 .. F24)
  Delete,     // "Entf"
};

struct TMenuShortcut {
  bool Ctrl = false;
  bool Shift = false;
  bool Alt = false;
  TShortcutKey Key = TShortcutKey::None;
  std::string Character;  // UTF-8, one character, with Key == Character
  int Function = 0;       // with Key == Function

  bool Empty() const { return Key == TShortcutKey::None; }
  bool operator==(const TMenuShortcut&) const = default;
};

struct TMenuText {
  std::string Caption;     // the text before the separator (all of it without one)
  TMenuShortcut Shortcut;  // empty when there is no separator or no known key
};

// Splits a menu text at the first tab or "\t". The rest, in upper case, is
// the shortcut: "STRG+" or "CTRL+" anywhere gives Ctrl, "SHIFT+" or
// "UMSCHALT+" anywhere gives Shift, "ALT+" at the start or "+ALT+" later
// gives Alt; the key is the text after the last "+": one character stands
// for itself, "F" and a number n is function key n, "ENTF" (also "DEL" and
// "DELETE") is the Delete key.
TMenuText ParseMenuText(std::string_view text);

// The caption without a shortcut part (for hints).
std::string StripMenuShortcut(std::string_view text);

// The shortcut in the form ParseMenuText reads back ("Ctrl+Shift+S",
// "Alt+F4", "Ctrl+Entf"); empty for an empty shortcut.
std::string FormatMenuShortcut(const TMenuShortcut& shortcut);

}  // namespace ortax
