/*
 * Keyword-protocol model used unchanged, reporting itself as controller kind 4.
 */
#include "models/st_FerroIpr.h"

namespace ortax {

Tst_FerroIpr::Tst_FerroIpr(TVantikControl* owner) : Tst_VantikIPR(owner) { ControlKind = 4; }

}  // namespace ortax
