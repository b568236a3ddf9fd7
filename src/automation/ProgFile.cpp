/*
 * Loads and saves program files as lists of UTF-8 lines. Loading checks that the path is a regular
 * file within kMaxProgFileBytes and reads it as raw bytes. It then picks the decoding from a
 * leading mark, or from whether the bytes are valid UTF-8, and splits the text into lines while
 * refusing control bytes and over-long lines. The detected encoding is returned so that a later
 * save can write that encoding back. Saving joins the lines with CR LF, encodes them and replaces
 * the file through the atomic file helper; ProgramSaveName decides whether "Speichern" can reuse
 * the remembered name.
 */
#include "automation/ProgFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/AtomicFile.h"
#include "settings/Numbers.h"
#include "settings/TextCodec.h"

namespace ortax {

namespace {

// Builds a failed result that carries the operator message; Encoding keeps its default.
TProgFileResult Refused(std::string error) {
  TProgFileResult r;
  r.Ok = false;
  r.Error = std::move(error);
  return r;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx). For example, "ä" is the two
// bytes C3 A4, and only C3 counts, giving 1, so the line limit is in characters, not bytes.
size_t Utf8Chars(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

TProgFileResult LoadProgramFile(const std::string& fileName, std::vector<std::string>& lines) {
  std::error_code ec;
  // With an error_code this overload does not throw, so a missing path, a directory or a query
  // failure all end here.
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    return Refused("Die Datei \"" + fileName + "\" ist keine lesbare Datei.");
  }
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec) return Refused("Die Datei \"" + fileName + "\" kann nicht gelesen werden: " + ec.message());
  // The size is checked before reading, so an oversized file is never held in memory.
  if (size > kMaxProgFileBytes) {
    return Refused("Die Datei \"" + fileName + "\" ist zu groß für ein Programm (" + std::to_string(size) +
                   " Bytes, höchstens " + std::to_string(kMaxProgFileBytes) + ").");
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return Refused("Die Datei \"" + fileName + "\" kann nicht geöffnet werden: " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() counts as a failure, because reading up to end of file sets eof and fail as a
  // matter of course.
  if (in.bad()) return Refused("Die Datei \"" + fileName + "\" kann nicht gelesen werden.");

  TProgFileResult result;
  std::string text;
  // Each mark is cut off before decoding, so the lines never carry it. Bytes without a mark that
  // are valid UTF-8 keep the default Encoding Utf8; any other bytes without a mark are taken as
  // Windows-1252.
  switch (TextMarkOf(bytes)) {
    case TTextMark::Utf8:
      result.Encoding = TProgEncoding::Utf8Mark;
      text = bytes.substr(kUtf8Mark.size());
      if (!IsValidUtf8(text)) text = RepairUtf8(text);
      break;
    case TTextMark::Utf16LE:
      result.Encoding = TProgEncoding::Utf16LE;
      text = Utf16ToUtf8(std::string_view(bytes).substr(kUtf16LEMark.size()), false);
      break;
    case TTextMark::Utf16BE:
      result.Encoding = TProgEncoding::Utf16BE;
      text = Utf16ToUtf8(std::string_view(bytes).substr(kUtf16BEMark.size()), true);
      break;
    case TTextMark::None:
      if (IsValidUtf8(bytes)) {
        text = std::move(bytes);
      } else {
        result.Encoding = TProgEncoding::Cp1252;
        text = Cp1252ToUtf8(bytes);
      }
      break;
  }

  std::vector<std::string> out;
  std::string line;
  int32_t lineNo = 1;
  // Returns false without storing the line when it exceeds kMaxProgLineChars, so lineNo still
  // names that line in the message; clear() after the move keeps the buffer in a known empty
  // state.
  auto endLine = [&]() -> bool {
    if (Utf8Chars(line) > kMaxProgLineChars) return false;
    out.push_back(std::move(line));
    line.clear();
    ++lineNo;
    return true;
  };
  auto tooLong = [&] {
    return Refused("Zeile " + std::to_string(lineNo) + " der Datei \"" + fileName + "\" ist zu lang (höchstens " +
                   std::to_string(kMaxProgLineChars) + " Zeichen): das ist keine Programmdatei.");
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A CR directly followed by LF ends only one line, so "a\r\nb" gives two lines and "a\r\rb"
    // gives three (a, empty, b).
    if (c == '\r' || c == '\n') {
      if (!endLine()) return tooLong();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c < 32 && c != '\t' && c != '\f') {
      return Refused("Die Datei \"" + fileName + "\" enthält Binärdaten (Steuerzeichen " + std::to_string(c) +
                     " in Zeile " + std::to_string(lineNo) + "): das ist keine Programmdatei.");
    } else {
      line += static_cast<char>(c);
    }
  }
  // A last line without a line end is still kept; a text that ends in a line end adds no empty
  // line, and `lines` is replaced only when every line passed.
  if (!line.empty() && !endLine()) return tooLong();
  lines = std::move(out);
  return result;
}

TProgFileResult SaveProgramFile(const std::string& fileName, const std::vector<std::string>& lines,
                                TProgEncoding encoding) {
  std::string text;
  // Every line, the last one too, ends in CR LF, so the lines that loading read back from such a
  // file are exactly these.
  for (const std::string& l : lines) text += l + "\r\n";
  std::string bytes;
  switch (encoding) {
    case TProgEncoding::Utf8: bytes = std::move(text); break;
    case TProgEncoding::Utf8Mark: bytes = std::string(kUtf8Mark) + text; break;
    case TProgEncoding::Utf16LE: bytes = std::string(kUtf16LEMark) + Utf8ToUtf16(text, false); break;
    case TProgEncoding::Utf16BE: bytes = std::string(kUtf16BEMark) + Utf8ToUtf16(text, true); break;
    case TProgEncoding::Cp1252: {
      bool lossless = true;
      bytes = Utf8ToCp1252(text, &lossless);
      // A character the old encoding cannot hold would be lost: such a
      // file becomes UTF-8 with a mark.
      if (!lossless) bytes = std::string(kUtf8Mark) + text;
      break;
    }
  }
  const platform::TAtomicFileResult w = platform::ReplaceFileContents(fileName, bytes);
  if (!w) return Refused("Das Programm konnte nicht gespeichert werden (\"" + fileName + "\"): " + w.Error);
  TProgFileResult r;
  // The requested encoding is returned even when the Cp1252 case wrote UTF-8 with a mark instead.
  r.Encoding = encoding;
  return r;
}

// `proposal` always starts as the remembered name. A name with another extension is returned as
// empty, with ".oxp" put into the proposal ("job.txt" gives "job.oxp"). A name ending in ".oxp" in
// any case is returned only when that file exists.
std::string ProgramSaveName(const std::string& remembered, std::string& proposal) {
  proposal = remembered;
  if (remembered.empty()) return {};
  std::filesystem::path p(remembered);
  if (ToLowerAscii(p.extension().string()) != ".oxp") {
    p.replace_extension(".oxp");
    proposal = p.string();
    return {};
  }
  std::error_code ec;
  // With an error_code, exists does not throw; an error counts as the file not existing.
  if (std::filesystem::exists(p, ec)) return remembered;
  return {};
}

}  // namespace ortax
