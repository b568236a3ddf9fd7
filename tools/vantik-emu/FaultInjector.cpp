/*
 * Shape applies the faults to each outgoing line in a fixed order: drop first, which ends the work
 * for that line, then a garbage prefix, then the missing CR. Either a one-shot counter or the
 * every-n setting can trigger each fault, and count_ also counts dropped lines.
 */
#include "FaultInjector.h"

namespace ortax::emu {

FaultInjector::Outgoing FaultInjector::Shape(std::string_view line) {
  ++count_;
  auto every = [&](int n) { return n > 0 && count_ % n == 0; };
  Outgoing o;
  o.delayMs = s_.delayMs;
  if (dropNext_ > 0 || every(s_.dropEvery)) {
    if (dropNext_ > 0) --dropNext_;
    o.send = false;
    return o;
  }
  if (garbageNext_ > 0 || every(s_.garbageEvery)) {
    if (garbageNext_ > 0) --garbageNext_;
    o.bytes += kGarbageBytes;
  }
  o.bytes += line;
  if (noCrNext_ > 0 || every(s_.noCrEvery)) {
    if (noCrNext_ > 0) --noCrNext_;
  } else {
    o.bytes += '\r';
  }
  return o;
}

}  // namespace ortax::emu
