// The Ethernet front end: the controller's line server on 127.0.0.1. A
// client connection becomes the command connection with "c" or its first
// "express send" request, the status/error connection with "i" and the
// oscilloscope connection with "o"; "q" closes it. One thread, one poll loop.
#pragma once

#include "EmuController.h"
#include "FaultInjector.h"
#include "PtyServer.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::emu {

class TcpServer {
 public:
  TcpServer(EmuController& controller, FaultInjector& faults, ServerOptions options);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens on 127.0.0.1:port (0 = a free port); returns the port. Throws
  // std::runtime_error when that fails.
  int Open(int port);
  // Serves until "quit", "hangup" or SIGINT/SIGTERM/SIGHUP.
  int Run();

 private:
  enum class Role { Unknown, Command, Status, Oszi };
  enum class Action { None, Hangup, Quit };
  struct Conn {
    int fd = -1;
    int id = 0;
    Role role = Role::Unknown;
    std::string in;
    std::string out;
    bool closeAfterWrite = false;
  };
  struct Pending {
    Clock::time_point due;
    int id;  // of the connection; gone connections drop their data
    std::string bytes;
  };

  void Accept();
  void ReadConn(Conn& c);
  void Request(Conn& c, std::string_view line);
  void Command(Conn& c, std::string_view cmd);
  void PushStatusLines(std::vector<std::string>& lines);
  void PushErrors();
  void PushScope();
  void SendTo(const Conn& c, std::string bytes, int delayMs);
  Conn* Find(int id);
  void Broadcast(Role role, const std::string& bytes, int delayMs);
  void MoveDue(Clock::time_point now);
  void WriteConn(Conn& c);
  void CloseConn(Conn& c);
  void ReadStdin();
  std::string Control(std::string_view line, Action& action);
  void Log(std::string_view direction, std::string_view text);
  void Say(std::string_view line);
  void CloseAll();

  EmuController& ctl_;
  FaultInjector& faults_;
  ServerOptions opt_;
  int listen_ = -1;
  std::vector<std::unique_ptr<Conn>> conns_;
  int nextId_ = 1;
  std::deque<Pending> pending_;
  Clock::time_point lastDue_{};
  bool stdinOpen_ = true;
  std::string stdinBuf_;
  int retryNext_ = 0, nakNext_ = 0, protoErrNext_ = 0;
  bool scopeNow_ = false;
  Clock::time_point start_ = Clock::now();
  std::FILE* log_ = nullptr;
};

}  // namespace ortax::emu
