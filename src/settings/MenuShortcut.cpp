/*
 * Splits a menu text at its shortcut separator and turns the shortcut part into a TMenuShortcut;
 * it can also cut the shortcut off, or write one back out. Parsing searches the upper-cased text
 * for modifier words, takes the key from after the last "+", and clears everything it cannot bind.
 * Formatting puts the modifiers in a fixed order in front of the key.
 */
#include "settings/MenuShortcut.h"

#include "settings/Numbers.h"
#include "settings/TextCodec.h"

namespace ortax {

namespace {

// Position of the separator (a tab or the two characters "\t") and its
// length; npos when there is none.
size_t FindSeparator(std::string_view text, size_t& length) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      length = 1;
      return i;
    }
    // The two-character form may use either case of the letter. A backslash before any other
    // character is not a separator.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'T')) {
      length = 2;
      return i;
    }
  }
  length = 0;
  return std::string_view::npos;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

TMenuText ParseMenuText(std::string_view text) {
  TMenuText result;
  size_t sepLength = 0;
  size_t sep = FindSeparator(text, sepLength);
  if (sep == std::string_view::npos) {
    result.Caption = std::string(text);
    return result;
  }
  result.Caption = std::string(text.substr(0, sep));
  // Only ASCII letters are raised, so "strg+s" and "STRG+S" match alike. A non-ASCII key such as
  // "ä" keeps its case.
  const std::string sc = UpperAscii(TrimBlanks(text.substr(sep + sepLength)));
  if (sc.empty()) return result;

  TMenuShortcut& s = result.Shortcut;
  s.Ctrl = sc.find("STRG+") != std::string::npos || sc.find("CTRL+") != std::string::npos;
  s.Shift = sc.find("SHIFT+") != std::string::npos || sc.find("UMSCHALT+") != std::string::npos;
  // Alt must open the shortcut or follow another "+". In "STRG+ALT+X" the "+ALT+" part is the one
  // found.
  s.Alt = sc.rfind("ALT+", 0) == 0 || sc.find("+ALT+") != std::string::npos;

  // The key is the text after the last "+", or all of it when there is no "+". "Ctrl+F5" gives
  // "F5" and "Q" gives "Q". "CTRL+" leaves nothing, which also clears the modifiers found so far.
  const size_t plus = sc.rfind('+');
  const std::string key(TrimBlanks(plus == std::string::npos ? std::string_view(sc)
                                                             : std::string_view(sc).substr(plus + 1)));
  if (key.empty()) {
    s = TMenuShortcut{};
    return result;
  }
  const size_t charLength = Utf8SequenceLength(static_cast<unsigned char>(key[0]));
  int32_t n = 0;
  // A key that is exactly one UTF-8 character is a character key. For example, "Ä" is two bytes
  // and its lead byte announces two.
  if (charLength != 0 && charLength == key.size()) {
    s.Key = TShortcutKey::Character;
    s.Character = key;
  } else if (key.size() > 1 && key[0] == 'F' && key[1] >= '0' && key[1] <= '9' &&
             TryParseInt32(std::string_view(key).substr(1), n) && n >= 1 && n <= 24) {
    // Only F1 to F24 with nothing after the digits count here. "F25" or "F1X" falls through to the
    // unbindable case.
    s.Key = TShortcutKey::Function;
    s.Function = n;
  } else if (key == "ENTF" || key == "DEL" || key == "DELETE") {
    s.Key = TShortcutKey::Delete;
  } else {
    s = TMenuShortcut{};  // a key this program cannot bind
  }
  return result;
}

std::string StripMenuShortcut(std::string_view text) {
  size_t length = 0;
  size_t sep = FindSeparator(text, length);
  return std::string(sep == std::string_view::npos ? text : text.substr(0, sep));
}

std::string FormatMenuShortcut(const TMenuShortcut& s) {
  std::string out;
  switch (s.Key) {
    case TShortcutKey::None:
      return out;
    case TShortcutKey::Character:
      out = s.Character;
      break;
    case TShortcutKey::Function:
      out = "F" + std::to_string(s.Function);
      break;
    case TShortcutKey::Delete:
      out = "Entf";
      break;
  }
  // The prefixes are put in front in reverse order, so the result reads Ctrl, Shift, Alt, then the
  // key, e.g. "Ctrl+Shift+F5".
  if (s.Alt) out = "Alt+" + out;
  if (s.Shift) out = "Shift+" + out;
  if (s.Ctrl) out = "Ctrl+" + out;
  return out;
}

}  // namespace ortax
