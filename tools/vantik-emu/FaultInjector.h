// Faults of the line between program and controller: late replies, lost
// replies, garbage bytes before a reply, replies without their CR. Set from
// the command line and changed at run time by control lines.
#pragma once

#include <string>
#include <string_view>

namespace ortax::emu {

struct FaultSettings {
  int delayMs = 0;       // every outgoing line this much later
  int dropEvery = 0;     // every n-th outgoing line is not sent (0 = never)
  int garbageEvery = 0;  // every n-th outgoing line gets garbage bytes first
  int noCrEvery = 0;     // every n-th outgoing line loses its CR
};

// The bytes sent before a line by the garbage fault: no CR, no LF, no NUL.
inline constexpr std::string_view kGarbageBytes = "\xFE\x15#~\x7F";

class FaultInjector {
 public:
  explicit FaultInjector(FaultSettings settings = {}) : s_(settings) {}

  struct Outgoing {
    bool send = true;
    std::string bytes;  // what goes on the line
    int delayMs = 0;
  };
  // Shapes one outgoing line (given without CR).
  Outgoing Shape(std::string_view line);

  void SetDelay(int ms) { s_.delayMs = ms; }
  int delayMs() const { return s_.delayMs; }
  void DropNext(int n) { dropNext_ = n; }
  void GarbageNext(int n) { garbageNext_ = n; }
  void NoCrNext(int n) { noCrNext_ = n; }
  void SetDropEvery(int n) { s_.dropEvery = n; count_ = 0; }
  void SetGarbageEvery(int n) { s_.garbageEvery = n; count_ = 0; }
  void SetNoCrEvery(int n) { s_.noCrEvery = n; count_ = 0; }
  void Clear() { *this = FaultInjector(); }

 private:
  FaultSettings s_;
  long long count_ = 0;  // outgoing lines so far, for the "every n" faults
  int dropNext_ = 0;
  int garbageNext_ = 0;
  int noCrNext_ = 0;
};

}  // namespace ortax::emu
