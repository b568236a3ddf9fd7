// The controller keyword of a tree entry. An entry without one is local to
// the program and never read from or written to the controller on its own.
#pragma once

#include <memory>
#include <string>

namespace ortax {

class TVK_RWObj {
 public:
  explicit TVK_RWObj(std::string keyword) : Keyword(std::move(keyword)) {}

  // Mode 0: the query "?" + Keyword; mode 1: the setting "!" + Keyword.
  // Any other mode gives an empty text.
  std::string Command(int mode) const;

  std::string Keyword;
};

// Shorthand for the tree builders: the keyword object for `keyword`.
inline std::unique_ptr<TVK_RWObj> RW(std::string keyword) {
  return std::make_unique<TVK_RWObj>(std::move(keyword));
}

}  // namespace ortax
