// Conversions between the program's UTF-8 text and the encodings that
// settings, language and log files carry.
#pragma once

#include <string>
#include <string_view>

namespace ortax {

bool IsValidUtf8(std::string_view bytes);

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

// UTF-8 to UTF-16 bytes (without mark). Invalid sequences become U+FFFD.
std::string Utf8ToUtf16(std::string_view text, bool bigEndian);

}  // namespace ortax
