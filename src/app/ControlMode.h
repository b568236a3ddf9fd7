// Who drives the axes of an Ethernet controller: this program ("full
// control") or another application, for example the maker's companion
// program, which registers itself while it runs (TDrTalker). Before this
// program takes an Ethernet controller over, it asks whether the companion
// holds it, and when so, it asks the operator. Without full control the
// pages that move the axes are hidden and the outputs are left alone.
//
// Serial and card links always have full control.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/ConnectChoice.h"
#include "app/MainPages.h"

namespace ortax {

// The operator's question when the companion holds the controller (caption
// text 705): "Yes" takes full control.
inline constexpr TNumberedText kCompanionQuestion{
    1000,
    "Another application (the companion program) is running and may control this controller.\n"
    "Should Ortax take full control of the axes?"};
inline constexpr int32_t kCompanionQuestionCaption = 705;

// Whether the operator must be asked, and the control without asking.
struct TControlDecision {
  bool FullControl = true;
  bool AskOperator = false;
};

// For an Ethernet link (kind 12): no wish for full control ("Interface"/
// "Bahnsteuerung" is "0") leaves the axes to the other application; a wish
// while the companion holds the controller asks the operator; a wish without
// a companion takes full control. Other links: full control.
TControlDecision DecideEthernetControl(int32_t interfaceType, bool wishFullControl, bool companionHolds);

// The whole choice: `companionHolds` is asked only for an Ethernet link with
// the wish for full control, `askOperator` only when the companion holds
// the controller (true: take full control).
bool ChooseEthernetControl(int32_t interfaceType, bool wishFullControl, const std::function<bool()>& companionHolds,
                           const std::function<bool()>& askOperator);

// The companion check with the shared table `tableName`: a registered,
// running companion that has not answered with status 2 or 5. Its answer to
// the status question is waited for at most `answerWaitMs`.
bool CompanionHoldsController(const std::string& tableName, int answerWaitMs = 300);

// What the main window shows for a link and a control mode.
struct TPageShow {
  std::array<bool, kMainPageCount> Visible{};
  // The page to select; -1 keeps the current one.
  int Select = -1;
  bool AutoCommutation = true;
  // The outputs of the inputs and outputs page can be switched.
  bool OutputsEnabled = true;
};

// Without full control "Zusätze" is selected and "Befehle" and "Kette" are
// hidden; "Eingänge/Ausgänge" and "Zusätze" are always shown; an Ethernet
// link hides "Mäander" and has no auto-commutation. The outputs can be
// switched while connected with full control (and always while not
// connected, for the offline pages).
TPageShow PagesForControl(int32_t interfaceType, bool fullControl, bool connected);

}  // namespace ortax
