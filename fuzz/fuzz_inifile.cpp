// Any bytes as a settings file: loading never fails hard, every key of every
// section reads, and once the store has written the file, a save writes a
// file that loads back with the same sections, keys and values (plus the one
// value written). The first save may change what a file of no clear encoding
// reads as (bytes that are no valid UTF-8 are read as Windows-1252, and what
// the store writes back may be valid UTF-8); from then on nothing changes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "settings/MyIniFile.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/ortax-fuzz-ini-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

using TContent = std::map<std::pair<std::string, std::string>, std::string>;

// What the store offers: every section's keys with the value each key reads.
TContent Read(ortax::TMyIniFile& ini) {
  TContent content;
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    std::vector<std::string> keys;
    ini.ReadSection(section, keys);
    for (const std::string& key : keys) {
      content[{section, key}] = ini.ReadString(section, key, "\x01missing");
    }
  }
  return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/settings.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    ortax::TMyIniFile first(file);
    Read(first);
    first.WriteString("Fuzz", "First", "1");
    if (!first.UpdateFile()) return 0;  // a refused save is reported, not a fault
  }
  TContent before;
  {
    ortax::TMyIniFile ini(file);
    before = Read(ini);
    ini.ReadInteger("Options", "SendPars", 0);
    ini.ReadFloat("Axis1", "Pitch", 1.0);
    ini.ReadBool("Common", "AutoConnect", false);
    ini.WriteString("Fuzz", "Written", "a value");
    if (!ini.UpdateFile()) return 0;  // a refused save is reported, not a fault
  }
  before[{"Fuzz", "Written"}] = "a value";
  ortax::TMyIniFile again(file);
  const TContent after = Read(again);
  if (after != before) std::abort();
  return 0;
}
