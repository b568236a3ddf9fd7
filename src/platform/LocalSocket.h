// Local datagram sockets in the abstract namespace (AF_UNIX): the only place
// that creates AF_UNIX sockets. An abstract name needs no file and vanishes
// with the last socket bound to it, so a dead process leaves nothing behind.
#pragma once

#include <cstddef>
#include <string>

namespace ortax::platform {

class TLocalDatagramSocket {
 public:
  TLocalDatagramSocket() = default;
  ~TLocalDatagramSocket();
  TLocalDatagramSocket(const TLocalDatagramSocket&) = delete;
  TLocalDatagramSocket& operator=(const TLocalDatagramSocket&) = delete;

  // Binds to the abstract name (without the leading zero byte); false when
  // the name is taken or the socket cannot be made.
  bool Bind(const std::string& name);
  // Binds to a fresh name chosen by the system.
  bool BindAuto();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The bound name (abstract, without the leading zero byte).
  const std::string& Name() const { return name_; }

  // Sends one datagram to the abstract name without waiting; false when
  // nobody is bound there or the receiver's queue is full.
  bool SendTo(const std::string& name, const void* data, std::size_t size);
  // Waits up to timeoutMs (negative: no limit, 0: only test) for a
  // datagram; returns its size (cut to `size`), 0 when none came, -1 on
  // failure. `from` receives the sender's name (empty when unbound).
  long Receive(void* data, std::size_t size, int timeoutMs, std::string* from = nullptr);

 private:
  bool Open();
  int fd_ = -1;
  std::string name_;
};

// Whether a socket is bound to the abstract name right now.
bool LocalSocketBound(const std::string& name);

// Whether a process with this id exists (also when it belongs to another
// user).
bool ProcessExists(long pid);
long CurrentProcessId();
unsigned long CurrentUserId();

}  // namespace ortax::platform
