/*
 * Implements a non-blocking IPv4 TCP client whose waits another thread can cut short. Connect
 * resolves the host, starts a non-blocking connect and polls for writability until the deadline,
 * then reads SO_ERROR for the outcome. On success it keeps both the socket and an eventfd.
 * WaitReadable polls both descriptors, so Wake (a write to the eventfd) or Shutdown (shut_, then
 * shutdown, then Wake) ends a wait. recv and send use MSG_DONTWAIT, so all waiting happens in
 * poll.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace ortax::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Floors the time left at 0, so poll gets 0 (a test only) once the deadline has passed rather than
// a negative value, which would mean no limit.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool ResolveIPv4(const std::string& host, int port, sockaddr_in& out) {
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  // A dotted address is used without any name lookup; inet_pton returns 1 only for a valid IPv4
  // address.
  if (::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  // Takes the first IPv4 entry. The port is already set in out, so only the address is copied.
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      out.sin_addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
      found = true;
      break;
    }
  }
  ::freeaddrinfo(list);
  return found;
}

}  // namespace

TTcpSocket::~TTcpSocket() { Close(); }

TTcpConnectResult TTcpSocket::Connect(const std::string& host, int port, int timeoutMs, int sendBuffer) {
  Close();
  // Ports outside 1..65535 would wrap in the uint16_t cast, so they are refused before resolving.
  if (port <= 0 || port > 65535) return TTcpConnectResult::Failed;
  sockaddr_in addr{};
  if (!ResolveIPv4(host, port, addr)) return TTcpConnectResult::ResolveFailed;

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return TTcpConnectResult::Failed;
  // The eventfd is made before connecting, so a failure here leaves only the socket to close.
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    ::close(fd);
    return TTcpConnectResult::Failed;
  }
  // Every failure after this point closes both descriptors through this lambda.
  auto fail = [&](TTcpConnectResult r) {
    ::close(fd);
    ::close(wake);
    return r;
  };
  // Both options are set before connect, and their failures are ignored; TCP_NODELAY sends small
  // writes at once.
  if (sendBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));

  // A non-blocking connect normally gives EINPROGRESS, but it can also succeed or be refused at
  // once, which skips the wait.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    if (errno == ECONNREFUSED) return fail(TTcpConnectResult::Refused);
    if (errno != EINPROGRESS) return fail(TTcpConnectResult::Failed);
    // A negative timeout counts as 0, so poll only tests once.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, RemainingMs(deadline));
      // A retry after EINTR uses only the time left, so the whole wait stays within timeoutMs.
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return fail(TTcpConnectResult::Failed);
      if (r == 0) return fail(TTcpConnectResult::Timeout);
      break;
    }
    // Writability says only that the attempt has ended; SO_ERROR tells whether it succeeded.
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail(TTcpConnectResult::Failed);
    if (err == ECONNREFUSED) return fail(TTcpConnectResult::Refused);
    if (err == ETIMEDOUT) return fail(TTcpConnectResult::Timeout);
    if (err != 0) return fail(TTcpConnectResult::Failed);
  }
  // Descriptors are kept only on success. shut_ is reset here because Close leaves it as it was
  // after a Shutdown.
  fd_ = fd;
  wakeFd_ = wake;
  shut_ = false;
  return TTcpConnectResult::Ok;
}

void TTcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  fd_ = -1;
  wakeFd_ = -1;
}

TTcpWaitResult TTcpSocket::WaitReadable(int timeoutMs) {
  if (fd_ < 0) return TTcpWaitResult::Error;
  // After Shutdown a wait returns Closed at once, without polling.
  if (shut_) return TTcpWaitResult::Closed;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  int r;
  do {
    r = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return TTcpWaitResult::Error;
  if (r == 0) return TTcpWaitResult::Timeout;
  // The wake-up is handled first. Reading the eventfd resets its counter, so several Wake calls
  // before one wait end only that wait.
  if (fds[1].revents & POLLIN) {
    uint64_t count = 0;
    (void)!::read(wakeFd_, &count, sizeof(count));
    // Shutdown sets shut_ before it calls Wake, so its wake-up reports Closed instead of Woken.
    if (shut_) return TTcpWaitResult::Closed;
    return TTcpWaitResult::Woken;
  }
  if (shut_) return TTcpWaitResult::Closed;
  // A hang-up or error is reported as readable: the read that follows sees
  // the end of the stream (or the error) and reports it.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) return TTcpWaitResult::Readable;
  // POLLNVAL: the socket descriptor is not open.
  if (fds[0].revents & POLLNVAL) return TTcpWaitResult::Error;
  return TTcpWaitResult::Woken;
}

long TTcpSocket::ReadAvailable(char* buffer, std::size_t size) {
  if (fd_ < 0 || shut_) return -1;
  // Returns 0 without calling recv, whose 0 would be taken as the peer closing.
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return -1;  // the peer closed
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

TTcpWriteResult TTcpSocket::WriteAll(const char* data, std::size_t size, int timeoutMs, std::size_t& written) {
  written = 0;
  if (fd_ < 0 || shut_) return TTcpWriteResult::Closed;
  // The deadline covers the whole call, not each send.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (written < size) {
    // With MSG_NOSIGNAL a closed peer gives EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd_, data + written, size - written, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) return TTcpWriteResult::Closed;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return TTcpWriteResult::Failed;
    const int left = RemainingMs(deadline);
    if (left <= 0) return TTcpWriteResult::Timeout;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, left);
    if (r < 0 && errno != EINTR) return TTcpWriteResult::Failed;
    // Checked after each wait, so a Shutdown on another thread ends the write with Closed.
    if (shut_) return TTcpWriteResult::Closed;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP))) return TTcpWriteResult::Closed;
  }
  return TTcpWriteResult::Ok;
}

void TTcpSocket::Wake() {
  // Does nothing before Connect or after Close.
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof(one));
}

void TTcpSocket::Shutdown() {
  if (fd_ < 0) return;
  // shut_ is set before the shutdown and the Wake, so a thread woken by them sees it.
  shut_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  Wake();
}

}  // namespace ortax::platform
