// The rules of the main window's pages: which document actions a page
// allows, what the caption shows, which timers run on it, and how the
// parameter block of the API is checked at start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ortax {

enum TMainPage : int {
  pgBefehle = 0,
  pgMaeander = 1,
  pgKette = 2,
  pgProgramm = 3,
  pgIO = 4,
  pgZusaetze = 5,
  kMainPageCount = 6,
};

// The translation numbers of the page captions.
inline constexpr std::array<int, kMainPageCount> kPageTags{4000, 4001, 4002, 4003, 4004, 4005};

struct TPageRules {
  bool NewEnabled = false;        // "Neu" (menu and tool button)
  bool OpenSaveEnabled = false;   // "Öffnen...", "Speichern", "Speichern unter..."
  bool PowerStageTimer = false;   // timer 9: power-stage refresh every 5000 ms
  bool ChainAxisActions = false;  // chain axis actions visible (card and Ethernet links)
  bool FocusCommandLine = false;
};

// What selecting `page` switches on, for a link of `interfaceType`.
TPageRules RulesForPage(int page, int32_t interfaceType);

// "Ortax 6.0.8.0", followed, on the meander, chain and program pages, by
// " - " and the name (without folders) of that page's file when it has one.
// `fileNames` are the meander, chain and program file names.
std::string BuildCaption(const std::string& captionBase, int page, const std::array<std::string, 3>& fileNames);

// The API's controller parameter block starts with its own size and the
// size of one axis record; both must match what this program was built
// for. `block` points at `length` bytes of the block as the API gave it.
bool ControlParsHeaderOk(const void* block, size_t length);

}  // namespace ortax
