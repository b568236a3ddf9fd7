// A parameter channel straight into the emulated controller in this
// process, for the tree's tests.
#pragma once

#include <string>
#include <vector>

#include "EmuController.h"
#include "config_tree/ParamChannel.h"

namespace ortax::test {

// A channel straight into the emulated controller; every received line is
// kept (the emulator's log of received lines).
class TEmuChannel : public TParamChannel {
 public:
  explicit TEmuChannel(int axes) : ctl_(Config(axes)) {}

  // A line containing FailOn is not sent and fails with 4008.
  std::string FailOn;

  int32_t Query(const std::string& command, std::string& reply, int) override {
    std::vector<std::string> out;
    ctl_.HandleLine(command, out);
    if (out.empty()) return 4007;
    reply = out.front();
    return reply.rfind("ERR", 0) == 0 ? 4100 + std::stoi(reply.substr(4)) : 0;
  }
  int32_t Send(const std::string& line) override {
    if (!FailOn.empty() && line.find(FailOn) != std::string::npos) return 4008;
    Received.push_back(line);
    std::vector<std::string> out;
    ctl_.HandleLine(line, out);
    std::vector<std::string> err;
    ctl_.HandleLine("?err", err);
    return !err.empty() && err.front() != "0" ? 4100 + std::stoi(err.front()) : 0;
  }
  std::string Ask(const std::string& query) {
    std::string reply;
    Query(query, reply, 1000);
    return reply;
  }

  std::vector<std::string> Received;

 private:
  static emu::EmuConfig Config(int axes) {
    emu::EmuConfig c;
    c.axes = axes;
    c.validDelayMs = 0;
    return c;
  }
  emu::EmuController ctl_;
};

}  // namespace ortax::test
