/*
 * Converts text between UTF-8, UTF-16 in either byte order and Windows-1252, and detects or
 * produces the byte-order marks that may open a file. DecodeUtf8 is the one strict decoder:
 * IsValidUtf8, Utf8ToCp1252 and Utf8ToUtf16 all walk their input with it, and each steps one byte
 * on past a rejected byte. The two UTF-16 readers share Utf16UnitsToUtf8, which fetches units
 * through a callback. That lets raw bytes of either order and host-order units get the same
 * surrogate handling. AppendUtf8 writes every code point out.
 */
#include "settings/TextCodec.h"

#include <cstdint>

namespace ortax {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined bytes keep their C1 code.
const char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at `i`. Returns its length, 0 when invalid.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  // The lead byte's pattern fixes the length and keeps its payload bits. min is the smallest code
  // point that needs that many bytes.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, not read past.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms fall below min: C0 80 decodes to 0, less than 0x80, and is refused. Surrogate
  // code points and values above 0x10FFFF are refused as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
template <class Unit>
std::string Utf16UnitsToUtf8(size_t n, Unit unit) {
  std::string out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    char16_t u = unit(k);
    // A high surrogate followed by a low one forms one code point. Example: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n) {
      char16_t lo = unit(k + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (lo - 0xDC00));
        ++k;
        continue;
      }
    }
    // Reached for a high surrogate without a low one after it, and for a low surrogate standing
    // alone.
    if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace

TTextMark TextMarkOf(std::string_view bytes) {
  // substr clamps to the input, so bytes shorter than a mark just compare unequal.
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return TTextMark::Utf8;
  if (bytes.substr(0, kUtf16BEMark.size()) == kUtf16BEMark) return TTextMark::Utf16BE;
  if (bytes.substr(0, kUtf16LEMark.size()) == kUtf16LEMark) return TTextMark::Utf16LE;
  return TTextMark::None;
}

std::string_view MarkBytes(TTextMark mark) {
  switch (mark) {
    case TTextMark::Utf8:
      return kUtf8Mark;
    case TTextMark::Utf16LE:
      return kUtf16LEMark;
    case TTextMark::Utf16BE:
      return kUtf16BEMark;
    case TTextMark::None:
      break;
  }
  return {};
}

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The code point's size picks 1 to 4 bytes. Example: 0xE9 is below 0x800, giving C0|3 = C3 and
// 80|29 = A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string RepairUtf8(std::string_view bytes) {
  // Valid input is copied whole without the byte-by-byte walk.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (size_t i = 0; i < bytes.size();) {
    size_t len = Utf8SequenceLength(static_cast<unsigned char>(bytes[i]));
    // A lead byte whose whole sequence is valid is copied as is. Otherwise only that one byte is
    // converted as Windows-1252, and the scan resumes at the next byte. So "C3 41" becomes the
    // Windows-1252 character for C3 followed by 'A'.
    if (len > 0 && i + len <= bytes.size() && IsValidUtf8(bytes.substr(i, len))) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += Cp1252ToUtf8(bytes.substr(i, 1));
      ++i;
    }
  }
  return out;
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // ASCII is copied, 0x80..0x9F go through the table, and 0xA0..0xFF map to the code point of
    // the same value.
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text, bool* lossless) {
  if (lossless) *lossless = true;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(text, i, cp);
    if (n == 0) {  // not UTF-8: keep the byte as it is
      out += text[i];
      ++i;
      continue;
    }
    i += n;
    // These are the ranges Cp1252ToUtf8 maps directly, so they go back to the same byte.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    bool found = false;
    // Linear search of the 32-entry table; a match at index k gives byte 0x80 + k.
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == cp) {
        out += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) {
      out += '?';
      if (lossless) *lossless = false;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // size / 2 drops an odd last byte. The lambda builds each unit from its two bytes in the chosen
  // order.
  return Utf16UnitsToUtf8(bytes.size() / 2, [&](size_t k) -> char16_t {
    auto a = static_cast<unsigned char>(bytes[2 * k]);
    auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  });
}

bool IsValidUtf16(std::string_view bytes, bool bigEndian) {
  const size_t n = bytes.size() / 2;
  auto unit = [&](size_t k) -> char16_t {
    auto a = static_cast<unsigned char>(bytes[2 * k]);
    auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  for (size_t k = 0; k < n; ++k) {
    const char16_t u = unit(k);
    // A low surrogate is only valid when consumed with a high one through the ++k below.
    if (u >= 0xDC00 && u <= 0xDFFF) return false;  // a low surrogate alone
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 >= n) return true;  // the file ends inside the pair: cut short, not broken
      const char16_t next = unit(k + 1);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      ++k;
    }
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  return Utf16UnitsToUtf8(units.size(), [&](size_t k) { return units[k]; });
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](char16_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out += hi, out += lo;
    } else {
      out += lo, out += hi;
    }
  };
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(text, i, cp);
    // Each invalid byte becomes its own U+FFFD, and the scan moves one byte on.
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    i += n;
    // Example: 0x1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace ortax
