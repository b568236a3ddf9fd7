// TCP client sockets over POSIX: the only place that talks to the socket
// API. A socket is non-blocking once connected; waits go through poll() on
// the socket and a wake-up descriptor, so another thread can end a wait at
// once (Wake) or end the connection (Shutdown) without closing the
// descriptor under the waiting thread's feet.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace ortax::platform {

enum class TTcpConnectResult {
  Ok,
  ResolveFailed,  // the host is neither a dotted IPv4 address nor a resolvable name
  Refused,        // nobody listens there
  Timeout,        // no answer within the time
  Failed,         // any other error
};

enum class TTcpWaitResult { Readable, Woken, Closed, Timeout, Error };

enum class TTcpWriteResult { Ok, Timeout, Closed, Failed };

class TTcpSocket {
 public:
  TTcpSocket() = default;
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Connects to host:port (IPv4; a dotted address is used as it stands, any
  // other text is resolved as a host name) within timeoutMs, then makes the
  // socket non-blocking. sendBuffer > 0 sets the send buffer size. On
  // failure nothing stays open.
  TTcpConnectResult Connect(const std::string& host, int port, int timeoutMs, int sendBuffer = 0);
  // Closes the socket and the wake-up descriptor. No other thread may use
  // the socket any more.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Waits until bytes can be read, the peer closes or resets, Wake is
  // called, or timeoutMs pass (negative: no limit; 0: only test). A wake-up
  // is consumed. Readable is also returned when the peer has closed and
  // ReadAvailable will report it.
  TTcpWaitResult WaitReadable(int timeoutMs);
  // Reads what is there, at most size bytes: the number of bytes, 0 when
  // nothing is there, -1 when the connection has ended (peer closed, reset,
  // shut down, error) or the socket is not open.
  long ReadAvailable(char* buffer, std::size_t size);
  // Sends all bytes within timeoutMs in total. written receives the number
  // of bytes taken.
  TTcpWriteResult WriteAll(const char* data, std::size_t size, int timeoutMs, std::size_t& written);

  // Ends a WaitReadable on another thread (or the next one). Thread-safe
  // while the socket is open.
  void Wake();
  // Shuts the connection down in both directions and wakes any wait; later
  // reads and writes fail. Thread-safe while the socket is open.
  void Shutdown();

 private:
  int fd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> shut_{false};
};

}  // namespace ortax::platform
