// The pseudo-terminal front end: owns the pty pair, cuts the program's bytes
// into lines for the controller, sends the controller's lines through the
// fault injector, and takes control lines from standard input. One thread,
// one poll loop.
#pragma once

#include "EmuController.h"
#include "FaultInjector.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::emu {

struct ServerOptions {
  std::string link;     // symbolic link to the device, when not empty
  std::string logFile;  // protocol of every line, when not empty
  bool card = false;      // the card front end: data blocks between the lines
  bool uProtocol = false; // "U" lines: the byte after "U" is always the command byte
};

// Control lines every front end understands (faults and the controller's
// outside world); nullopt when the line is none of them.
std::optional<std::string> CommonControl(EmuController& ctl, FaultInjector& faults, std::string_view line);

class PtyServer {
 public:
  PtyServer(EmuController& controller, FaultInjector& faults, ServerOptions options);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pair and the link; returns the device path. Throws
  // std::runtime_error when that fails.
  std::string Open();
  // Serves until "quit", "hangup" or SIGINT/SIGTERM/SIGHUP; returns the exit
  // code.
  int Run();

  // The control language of standard input, for --help.
  static const char* ControlHelp();

 private:
  enum class Action { None, Hangup, Quit };
  struct Pending {
    Clock::time_point due;
    std::string bytes;
  };

  void ReadMaster();
  void ReadStdin();
  void Received(std::string_view line, bool overlong);
  std::string Control(std::string_view line, Action& action);
  void Queue(std::vector<std::string>& lines);
  void PushCardData();
  void QueueRaw(std::string bytes, int delayMs);
  void MoveDue(Clock::time_point now);
  void WriteMaster();
  void Log(std::string_view direction, std::string_view text);
  void Say(std::string_view line);
  void CloseAll();

  EmuController& ctl_;
  FaultInjector& faults_;
  ServerOptions opt_;
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the master quiet while no program has the device open
  bool stdinOpen_ = true;
  std::string path_;
  std::string lineBuf_;
  bool overlong_ = false;
  std::string stdinBuf_;
  std::deque<Pending> pending_;
  std::string outBuf_;
  Clock::time_point lastDue_{};
  bool scopeNow_ = false;
  int statusBefore_ = 0;  // replies that get a status line put before them
  Clock::time_point start_ = Clock::now();
  std::FILE* log_ = nullptr;
};

}  // namespace ortax::emu
