// The English text of an API result code, as the command-line client and
// the C library show it next to the number.
#pragma once

#include <cstdint>
#include <string>

namespace ortax {

class TVKLog;

// 0 "ok", the link's codes 4001..4015 by meaning, the controller's own
// numbers 1..32 and the models' 4101..4132 with the controller's text (from
// the log's language texts when `log` is given, else the built-in ones),
// anything else "result code N".
std::string ResultText(int32_t code, const TVKLog* log = nullptr);

}  // namespace ortax
