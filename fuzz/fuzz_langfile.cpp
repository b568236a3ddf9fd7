// Any bytes as a language file: the language is found or not, and every text
// lookup, button text and key name answers without fault; corrections that
// are written back are found again after a reload.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "settings/Language.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/ortax-fuzz-lang-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/Ortaxdeu.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ortax::TLanguage lang(Folder() + "/Ortax");
  if (lang.Count() > 1) std::abort();  // one file, at most one language
  if (!lang.SetLanguage("", 0, true, false)) return 0;
  for (int number : {0, 1, 201, 303, 401, 4205, -1}) lang.GetMessage(number);
  for (int kind = 0; kind < 20; ++kind) lang.GetButtonText(kind);
  lang.GetSectionText("TMainForm", 1201);
  std::vector<std::string> lines;
  lang.GetSectionLines("TMainForm", lines);
  lang.GetLanguageName();
  if (lang.WriteText("TMainForm", "9999", "Korrektur") && lang.UpdateFile()) {
    ortax::TLanguage again(Folder() + "/Ortax");
    if (!again.SetLanguage("", 0, true, false)) std::abort();
    if (again.GetSectionText("TMainForm", 9999) != "Korrektur") std::abort();
  }
  return 0;
}
