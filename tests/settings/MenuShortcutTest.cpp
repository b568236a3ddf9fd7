// Menu texts with shortcuts as the language files write them.
#include <gtest/gtest.h>

#include "settings/MenuShortcut.h"

using namespace ortax;

namespace {

// One expected parse result; ctrl, shift, alt, character and function are checked only when key is
// not None, because a None result must equal an empty TMenuShortcut as a whole.
struct Case {
  const char* text;
  const char* caption;
  bool ctrl, shift, alt;
  TShortcutKey key;
  const char* character;
  int function;
};

}  // namespace

TEST(MenuShortcut, ParsesCaptionAndShortcut) {
  const TShortcutKey C = TShortcutKey::Character, F = TShortcutKey::Function, D = TShortcutKey::Delete,
                     N = TShortcutKey::None;
  // The keywords are accepted in upper or mixed case, and STRG, UMSCHALT and ALT stand beside Ctrl
  // and Shift; when any part of the shortcut is not understood, the caption stays and the whole
  // shortcut is dropped, so "STRG+Bild" gives Ctrl false.
  const Case cases[] = {
      {"Speichern\tSTRG+S", "Speichern", true, false, false, C, "S", 0},
      {"Beenden\tALT+F4", "Beenden", false, false, true, F, "", 4},
      {"Speichern\\tStrg+s", "Speichern", true, false, false, C, "S", 0},  // "\t" written as two characters
      {"Neu\tCtrl+Shift+N", "Neu", true, true, false, C, "N", 0},
      {"Alles\tUMSCHALT+STRG+A", "Alles", true, true, false, C, "A", 0},  // "UMSCHALT+" is no Alt
      {"Kopie\tSTRG+ALT+K", "Kopie", true, false, true, C, "K", 0},
      {"Hilfe\tF1", "Hilfe", false, false, false, F, "", 1},
      {"Zeile\tF12", "Zeile", false, false, false, F, "", 12},
      {"Loeschen\tEntf", "Loeschen", false, false, false, D, "", 0},
      {"Weg\tSTRG+Entf", "Weg", true, false, false, D, "", 0},
      {"Nummer\tSTRG+1", "Nummer", true, false, false, C, "1", 0},
      {"Ohne Taste", "Ohne Taste", false, false, false, N, "", 0},
      {"Leer\t", "Leer", false, false, false, N, "", 0},
      {"Unbekannt\tSTRG+Bild", "Unbekannt", false, false, false, N, "", 0},
      {"Kein F\tF99", "Kein F", false, false, false, N, "", 0},
      {"Plus\tSTRG++", "Plus", false, false, false, N, "", 0},
      {"\tSTRG+X", "", true, false, false, C, "X", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TMenuText t = ParseMenuText(c.text);
    EXPECT_EQ(t.Caption, c.caption);
    EXPECT_EQ(t.Shortcut.Key, c.key);
    // With no key, all the other fields must be empty as well.
    if (c.key == N) {
      EXPECT_EQ(t.Shortcut, TMenuShortcut{}) << "no half shortcut";
      continue;
    }
    EXPECT_EQ(t.Shortcut.Ctrl, c.ctrl);
    EXPECT_EQ(t.Shortcut.Shift, c.shift);
    EXPECT_EQ(t.Shortcut.Alt, c.alt);
    EXPECT_EQ(t.Shortcut.Character, c.character);
    EXPECT_EQ(t.Shortcut.Function, c.function);
  }
}

TEST(MenuShortcut, FormattedShortcutsReadBackTheSame) {
  // Each shortcut is parsed, formatted and parsed again, and the two results must be equal, so the
  // formatter only writes forms the parser accepts.
  for (const char* text : {"A\tCtrl+S", "B\tAlt+F4", "C\tCtrl+Shift+Alt+Z", "D\tEntf", "E\tShift+F10"}) {
    SCOPED_TRACE(text);
    TMenuShortcut s = ParseMenuText(text).Shortcut;
    ASSERT_FALSE(s.Empty());
    EXPECT_EQ(ParseMenuText("x\t" + FormatMenuShortcut(s)).Shortcut, s);
  }
  // An empty shortcut formats as an empty string.
  EXPECT_EQ(FormatMenuShortcut(TMenuShortcut{}), "");
}

TEST(MenuShortcut, StripLeavesTheCaption) {
  EXPECT_EQ(StripMenuShortcut("Speichern\tSTRG+S"), "Speichern");
  // The two-character form of the tab also ends the caption.
  EXPECT_EQ(StripMenuShortcut("Speichern\\tSTRG+S"), "Speichern");
  EXPECT_EQ(StripMenuShortcut("Nur Text"), "Nur Text");
}
