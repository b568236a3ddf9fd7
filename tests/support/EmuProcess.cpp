/*
 * Starts vantik-emu at ORTAX_EMU_PATH as a ChildProcess with a front-end flag and the caller's
 * options. It then reads the emulator's first output line within 20 s: a port for Tcp, an absolute
 * device path otherwise. Control writes lines to the emulator's standard input and skips its
 * output until an answer arrives. The destructor asks it to end with SIGTERM and kills it only if
 * it lingers. The two log helpers scan a log file from a byte offset for lines containing " rx ".
 */
#include "support/EmuProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace ortax::test {

EmuProcess::EmuProcess(const std::vector<std::string>& options) { Start(EmuFrontEnd::Pty, options); }

EmuProcess::EmuProcess(EmuFrontEnd frontEnd, const std::vector<std::string>& options) { Start(frontEnd, options); }

void EmuProcess::Start(EmuFrontEnd frontEnd, const std::vector<std::string>& options) {
  std::vector<std::string> args{ORTAX_EMU_PATH};
  if (frontEnd == EmuFrontEnd::Tcp) {
    args.insert(args.end(), {"--tcp", "0"});
  } else {
    args.push_back(frontEnd == EmuFrontEnd::Card ? "--card" : "--pty");
  }
  args.insert(args.end(), options.begin(), options.end());
  child_ = std::make_unique<ChildProcess>(std::move(args));
  std::string first;
  const bool got = child_->ReadLine(first, 20000);
  if (frontEnd == EmuFrontEnd::Tcp) {
    int port = 0;
    // Only digits are accepted, and parsing stops once the value passes 65535. For example, "5020"
    // gives 5020, "50a" gives -1, and "700000" gives -1 at its last digit; an empty line stays 0
    // and is rejected below.
    for (char c : first) {
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');
    }
    if (!got || port <= 0 || port > 65535) {
      // The destructor does not run for a throwing constructor, so the child is ended here.
      Kill();
      throw std::runtime_error("vantik-emu did not report its port: " + first);
    }
    port_ = port;
    return;
  }
  if (!got || first.empty() || first.front() != '/') {
    Kill();
    throw std::runtime_error("vantik-emu did not report its device: " + first);
  }
  path_ = first;
}

EmuProcess::~EmuProcess() {
  // child_ is always set here; a failed start throws out of the constructor.
  if (child_->running()) {
    // A gentle end first, so that the emulator removes its --link.
    child_->Signal(SIGTERM);
    // The emulator gets up to 3 s to exit by itself before SIGKILL.
    if (child_->WaitExit(3000) == -1) child_->Kill();
  }
}

pid_t EmuProcess::pid() const { return child_->pid(); }

bool EmuProcess::running() const { return child_->running(); }

std::string EmuProcess::Control(const std::string& line, int timeoutMs) {
  if (!child_->running() || !child_->Write(line + "\n")) return {};
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string answer;
  for (;;) {
    // The remaining time is recomputed for each line, so unrelated output cannot stretch the total
    // wait beyond timeoutMs.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (!child_->ReadLine(answer, left < 0 ? 0 : static_cast<int>(left))) return {};
    // rfind(x, 0) == 0 is a prefix test; any other line is skipped.
    if (answer.rfind("ok", 0) == 0 || answer.rfind("error", 0) == 0) return answer;
  }
}

bool EmuProcess::ControlOk(const std::string& line, int timeoutMs) {
  return Control(line, timeoutMs).rfind("ok", 0) == 0;
}

void EmuProcess::Kill() { child_->Kill(); }

int EmuProcess::WaitExit(int timeoutMs) { return child_->WaitExit(timeoutMs); }

std::vector<std::string> EmuLogCommands(const std::string& logFile, size_t offset) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(logFile);
  // An offset past the end yields no lines, so a test can pass the file size taken earlier to see
  // only newer entries.
  size_t pos = std::min(offset, text.size());
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t rx = line.find(" rx !");
    if (rx == std::string::npos) continue;
    // rx + 4 skips " rx ", so the command keeps its "!": "... rx !moa 1 2 0" gives "!moa 1 2 0".
    const std::string command = line.substr(rx + 4);
    if (command.rfind("!cts", 0) == 0 || command.rfind("!errorchannel", 0) == 0 ||
        command.rfind("!autostatus", 0) == 0)
      continue;
    lines.push_back(command);
  }
  return lines;
}

std::vector<std::string> EmuLogReceived(const std::string& logFile, size_t offset) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(logFile);
  size_t pos = std::min(offset, text.size());
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t rx = line.find(" rx ");
    if (rx != std::string::npos) lines.push_back(line.substr(rx + 4));
  }
  return lines;
}

}  // namespace ortax::test
