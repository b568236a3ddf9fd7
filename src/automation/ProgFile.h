// Program files (".oxp"): plain text, one program line per text line,
// exactly the editor's lines. Written as UTF-8 with CR LF (or, when the
// file was read as Windows-1252, back in that encoding); read with CR LF,
// LF or a lone CR as line ends, as UTF-8 (with or without mark), UTF-16
// with a mark, or, when the bytes are not valid UTF-8, as Windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ortax {

// Files and lines beyond these are refused with a message.
inline constexpr size_t kMaxProgFileBytes = 4u * 1024u * 1024u;
inline constexpr size_t kMaxProgLineChars = 4096;

enum class TProgEncoding { Utf8, Utf8Mark, Utf16LE, Utf16BE, Cp1252 };

struct TProgFileResult {
  bool Ok = true;
  std::string Error;  // why the file was refused or not written (German, for the operator)
  TProgEncoding Encoding = TProgEncoding::Utf8;
  explicit operator bool() const { return Ok; }
};

// Reads `fileName` into `lines` (UTF-8). A file that cannot be read, is
// larger than kMaxProgFileBytes, holds NUL or other control bytes (binary
// data) or a line longer than kMaxProgLineChars is refused and `lines` is
// left as it was. An empty file gives no lines.
TProgFileResult LoadProgramFile(const std::string& fileName, std::vector<std::string>& lines);

// Replaces `fileName` atomically with `lines` joined by CR LF (a line end
// after the last line too). `encoding` is the one the file was read in.
TProgFileResult SaveProgramFile(const std::string& fileName, const std::vector<std::string>& lines,
                                TProgEncoding encoding = TProgEncoding::Utf8);

// The file name "Speichern" writes to: empty when the remembered name does
// not end in ".oxp" (the caller then asks with "Speichern unter...", the
// proposed name being `proposal`).
std::string ProgramSaveName(const std::string& remembered, std::string& proposal);

}  // namespace ortax
