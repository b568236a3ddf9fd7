/*
 * Pure helpers for the main window: a page number and a link type give a set of switches, the
 * caption gains the bare name of the page's file, and the API's parameter block is accepted only
 * when its first two int32 fields equal the two expected sizes.
 */
#include "app/MainPages.h"

#include <cstring>

#include "app/MainMessages.h"

namespace ortax {

TPageRules RulesForPage(int page, int32_t interfaceType) {
  TPageRules r;
  const bool newLink = interfaceType == 5 || interfaceType == 12;
  r.NewEnabled = page == pgKette || page == pgProgramm;
  r.OpenSaveEnabled = page == pgMaeander || page == pgKette || page == pgProgramm;
  r.PowerStageTimer = page == pgBefehle && !newLink;
  r.ChainAxisActions = page == pgKette && newLink;
  r.FocusCommandLine = page == pgZusaetze;
  return r;
}

std::string BuildCaption(const std::string& captionBase, int page, const std::array<std::string, 3>& fileNames) {
  if (page < pgMaeander || page > pgProgramm) return captionBase;
  // Pages 1 to 3 index the three names, so the meander page takes element 0 and the program page
  // element 2.
  const std::string& file = fileNames[static_cast<size_t>(page - pgMaeander)];
  if (file.empty()) return captionBase;
  const size_t slash = file.find_last_of("/\\");
  return captionBase + " - " + (slash == std::string::npos ? file : file.substr(slash + 1));
}

bool ControlParsHeaderOk(const void* block, size_t length) {
  if (block == nullptr || length < 2 * sizeof(int32_t)) return false;
  int32_t size = 0, axisSize = 0;
  std::memcpy(&size, block, sizeof size);
  // The second size follows the first directly; memcpy reads both whatever the block's alignment.
  std::memcpy(&axisSize, static_cast<const char*>(block) + sizeof size, sizeof axisSize);
  return size == kExpectedControlParsSize && axisSize == kExpectedAxisParsSize;
}

}  // namespace ortax
