// A scripted transport for model tests: records every written line and
// answers reads from a queue. An empty queue behaves like a controller that
// stays silent (EReadIFACE, as a read time-out would). Entries can also
// raise the transport exceptions.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "transport/if_Ger.h"

namespace ortax::test {

class FakeTransport : public TIFACE_GER {
 public:
  enum class Kind { Line, ReadError, Abort };
  struct Entry {
    Kind kind = Kind::Line;
    std::string text;
  };

  // Queues a reply line (given without CR; ReadLine hands it over as is).
  void Reply(const std::string& line) { replies.push_back({Kind::Line, line}); }
  void ReplyReadError(const std::string& message = "Timeout read") {
    replies.push_back({Kind::ReadError, message});
  }
  void ReplyAbort() { replies.push_back({Kind::Abort, {}}); }

  int ReadLine(std::string& line) override {
    events.push_back("read");
    return Next(line);
  }

  // Like the real transports: takes the next scripted line and ends the
  // status capture.
  void ReadStatus(std::string& line) override {
    events.push_back("status");
    struct Off {
      TSyncFlag& f;
      ~Off() { f.Set(false); }
    } off{StatusCapture};
    Next(line);
  }

  int Write(const std::string& text, bool flag) override {
    if (failWrites) throw EWriteIFACE("Error: write (scripted)");
    events.push_back("w:" + text);
    written.push_back(text);
    writeFlags.push_back(flag);
    return 0;
  }

  void Purge() override { ++purges; }
  void AbortRead(bool pulseOnly) override { aborts.push_back(pulseOnly); }
  void ArmStatusCapture() override {
    ++arms;
    events.push_back("arm");
    StatusCapture.Set(true);
  }

  // All written lines joined, for compact expectations.
  std::string Joined() const {
    std::string s;
    for (const auto& w : written) s += w;
    return s;
  }

  std::deque<Entry> replies;
  std::vector<std::string> written;
  std::vector<bool> writeFlags;
  std::vector<int> readTimeouts;
  std::vector<bool> aborts;
  // Writes ("w:" + text), reads ("read"), status reads ("status") and
  // captures armed ("arm"), in order.
  std::vector<std::string> events;
  int purges = 0;
  int arms = 0;
  bool failWrites = false;

 private:
  int Next(std::string& line) {
    line.clear();
    readTimeouts.push_back(ReadTimeout.load());
    if (replies.empty()) throw EReadIFACE("Timeout read (no scripted reply)");
    Entry e = replies.front();
    replies.pop_front();
    switch (e.kind) {
      case Kind::ReadError: throw EReadIFACE(e.text);
      case Kind::Abort: throw EAbort();
      case Kind::Line: break;
    }
    line = e.text;
    return 0;
  }
};

}  // namespace ortax::test
