/*
 * Builds the query or setting command for an entry's controller keyword.
 */
#include "config_tree/RWObj.h"

namespace ortax {

std::string TVK_RWObj::Command(int mode) const {
  if (mode == 0) return "?" + Keyword;
  if (mode == 1) return "!" + Keyword;
  return {};
}

}  // namespace ortax
