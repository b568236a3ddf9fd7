/*
 * Decides whether this program takes full control of an Ethernet controller and what the main
 * window shows as a result. ChooseEthernetControl asks about the companion program only when that
 * can change the outcome. It passes the answer to DecideEthernetControl and calls the operator
 * question only when the decision asks for it. PagesForControl then turns the control mode into
 * page visibility.
 */
#include "app/ControlMode.h"

#include "app/DrTalker.h"
#include "link/ApiTypes.h"

namespace ortax {

TControlDecision DecideEthernetControl(int32_t interfaceType, bool wishFullControl, bool companionHolds) {
  TControlDecision d;
  // Any link other than Ethernet keeps the defaults: full control, with no question.
  if (interfaceType != kIfaceEthernet) return d;
  if (!wishFullControl) {
    d.FullControl = false;
  } else if (companionHolds) {
    d.AskOperator = true;
  }
  return d;
}

bool ChooseEthernetControl(int32_t interfaceType, bool wishFullControl, const std::function<bool()>& companionHolds,
                           const std::function<bool()>& askOperator) {
  // Short-circuit evaluation keeps `companionHolds` from running when the answer cannot matter; a
  // null function counts as "not holding".
  const bool holds = interfaceType == kIfaceEthernet && wishFullControl && companionHolds && companionHolds();
  const TControlDecision d = DecideEthernetControl(interfaceType, wishFullControl, holds);
  if (!d.AskOperator) return d.FullControl;
  // A null `askOperator` means the operator cannot agree, so there is no full control.
  return askOperator && askOperator();
}

bool CompanionHoldsController(const std::string& tableName, int answerWaitMs) {
  TDrTalker talker(tableName, false);
  // The first Check looks for a registered companion; the second reads its answer to the status
  // question after messages were pumped.
  if (!talker.Check()) return false;
  // The companion answers the status question that Check just posted.
  talker.PumpMessages(answerWaitMs);
  return talker.Check();
}

TPageShow PagesForControl(int32_t interfaceType, bool fullControl, bool connected) {
  TPageShow show;
  show.Visible.fill(true);
  if (!fullControl) {
    show.Visible[pgBefehle] = false;
    show.Visible[pgKette] = false;
    show.Select = pgZusaetze;
  }
  if (interfaceType == kIfaceEthernet) {
    show.Visible[pgMaeander] = false;
    show.AutoCommutation = false;
  }
  // Outputs are disabled only in one case: connected without full control.
  show.OutputsEnabled = !connected || fullControl;
  return show;
}

}  // namespace ortax
