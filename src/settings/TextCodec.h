// Conversions between the program's UTF-8 text and the encodings that
// settings, language and log files carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ortax {

// --- marks ---------------------------------------------------------------

// The byte-order marks that may open a text file.
inline constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF", 3};
inline constexpr std::string_view kUtf16LEMark{"\xFF\xFE", 2};
inline constexpr std::string_view kUtf16BEMark{"\xFE\xFF", 2};

enum class TTextMark { None, Utf8, Utf16LE, Utf16BE };

// The mark the bytes begin with.
TTextMark TextMarkOf(std::string_view bytes);
// The bytes of a mark (empty for None).
std::string_view MarkBytes(TTextMark mark);

// --- UTF-8 ---------------------------------------------------------------

bool IsValidUtf8(std::string_view bytes);

// Length of the UTF-8 sequence a byte starts: 1 to 4, or 0 for a byte that
// starts none (a continuation byte or 0xF8..0xFF). Says nothing about the
// bytes that follow.
size_t Utf8SequenceLength(unsigned char lead);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Valid UTF-8 stays; bytes that are not part of a valid sequence are taken
// as Windows-1252, so the result is always valid UTF-8.
std::string RepairUtf8(std::string_view bytes);

// Cuts UTF-8 text to at most `maxBytes` bytes without splitting a character.
std::string CutUtf8(std::string_view text, size_t maxBytes);

// --- Windows-1252 and UTF-16 ---------------------------------------------

// Windows-1252 bytes to UTF-8 (the five undefined bytes map to U+0081 etc.,
// as the platform's own conversion does, so nothing is lost).
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252. Characters without a Windows-1252 form become "?"
// and `lossless` (when given) is set to false. Invalid UTF-8 sequences are
// taken byte by byte as Windows-1252.
std::string Utf8ToCp1252(std::string_view text, bool* lossless = nullptr);

// UTF-16 bytes (without mark) to UTF-8; unpaired surrogates become U+FFFD,
// an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// The same for UTF-16 code units in host order.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-16 bytes (without mark) pair every surrogate: each high surrogate is
// followed by a low one and no low one stands alone. The end of a file cut
// short (an odd last byte, a pair without its second half) is not looked at.
bool IsValidUtf16(std::string_view bytes, bool bigEndian);

// UTF-8 to UTF-16 bytes (without mark). Invalid sequences become U+FFFD.
std::string Utf8ToUtf16(std::string_view text, bool bigEndian);

}  // namespace ortax
