// Starts the controller emulator (vantik-emu) for one test: a child process
// serving a fresh pseudo-terminal. The device path is path(); Control sends
// one fault-injection line to the emulator's standard input and waits for
// its answer. The destructor ends the emulator and reaps it. The emulator
// also dies with the thread that created this object, so create it in the
// test's own thread, not in a short-lived helper thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ortax::test {

class ChildProcess;

// How the emulator serves the program: a pseudo-terminal (serial line), a
// pseudo-terminal with the card's data blocks, or TCP on 127.0.0.1.
enum class EmuFrontEnd { Pty, Card, Tcp };

class EmuProcess {
 public:
  // Runs the emulator with the front end and the options. For Tcp the
  // emulator picks a free port (port()); path() is then empty.
  EmuProcess(EmuFrontEnd frontEnd, const std::vector<std::string>& options);
  // Runs the emulator with "--pty" and the given options (for example
  // {"--axes", "4", "--delay", "100"}). Throws std::runtime_error when it
  // does not start or does not report its device within 20 s.
  explicit EmuProcess(const std::vector<std::string>& options = {});
  ~EmuProcess();
  EmuProcess(const EmuProcess&) = delete;
  EmuProcess& operator=(const EmuProcess&) = delete;

  // The slave device path (for example "/dev/pts/7").
  const std::string& path() const { return path_; }
  // The TCP port of the Tcp front end, 0 otherwise.
  int port() const { return port_; }
  pid_t pid() const;

  // Sends one control line ("delay 300", "drop 1", "garbage 1", "nocr 1",
  // "hangup", "quit", ...; see vantik-emu --help) and returns the
  // emulator's answer line ("ok ..." or "error ..."), or "" when none came
  // within timeoutMs or the emulator has gone.
  std::string Control(const std::string& line, int timeoutMs = 10000);
  // Control() answered "ok ...".
  bool ControlOk(const std::string& line, int timeoutMs = 10000);

  // Kills the emulator at once (SIGKILL) and reaps it: the device hangs up.
  void Kill();
  // Waits until the emulator has ended by itself (after "quit" or
  // "hangup"); returns its exit status, or -1 when it still runs after
  // timeoutMs.
  int WaitExit(int timeoutMs = 10000);
  bool running() const;

 private:
  void Start(EmuFrontEnd frontEnd, const std::vector<std::string>& options);

  std::unique_ptr<ChildProcess> child_;
  std::string path_;
  int port_ = 0;
};

// The command lines ("!...") the emulator's log (--log FILE) shows as
// received after its first `offset` bytes, without those every connection
// sends ("!cts", "!errorchannel", "!autostatus").
std::vector<std::string> EmuLogCommands(const std::string& logFile, size_t offset = 0);
// Every line the emulator's log shows as received after its first `offset`
// bytes, queries and bare commands (the stop "a") included.
std::vector<std::string> EmuLogReceived(const std::string& logFile, size_t offset = 0);

}  // namespace ortax::test
