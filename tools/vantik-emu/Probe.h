// A small client for the emulator's device (or any controller device): sends
// command lines and prints the lines that come back.
#pragma once

#include <string>
#include <vector>

namespace ortax::emu {

// Sends each command with CR and prints "> command" and "< reply" lines on
// standard output. A query waits up to timeoutMs for its reply; any command
// then collects the lines that follow within a short while. Returns 0 when
// every query was answered, 1 when one was not, 2 when the device failed.
int RunProbe(const std::string& device, const std::vector<std::string>& commands, int timeoutMs);

}  // namespace ortax::emu
