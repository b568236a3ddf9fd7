// The line of the demonstration controller: nothing is sent anywhere. A
// command line "!" + keyword [+ axis letter] + values is kept, and a query
// "?" + keyword [+ axis letter] is answered with what was kept for it, so
// that settings written to the demonstration controller read back. A
// confirmation query ("?valid...") is answered "1"; any other query gets an
// empty reply, as from a controller that has nothing to say.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "transport/if_Ger.h"

namespace ortax {

class TIFACE_Demo : public TIFACE_GER {
 public:
  using TIFACE_GER::TIFACE_GER;

  int Write(const std::string& text, bool flag) override;
  int ReadLine(std::string& line) override;

 private:
  std::mutex lock_;
  std::map<std::string, std::string> kept_;  // keyword [+ " " + axis letter] -> values
  std::string reply_;
};

}  // namespace ortax
