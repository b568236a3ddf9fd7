/*
 * Wraps AF_UNIX datagram sockets whose addresses live in the abstract namespace, plus two process
 * checks. MakeAddress turns a plain name into a sockaddr_un whose path starts with a zero byte,
 * and NameOf turns one back; Bind, SendTo and LocalSocketBound use the first, BindAuto and Receive
 * the second. Close resets both the descriptor and the stored name.
 */
#include "platform/LocalSocket.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace ortax::platform {

namespace {

// Fills an abstract address; false when the name does not fit.
bool MakeAddress(const std::string& name, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // One byte of sun_path goes to the leading zero, so the name must be at least one byte shorter
  // than sun_path.
  if (name.empty() || name.size() + 1 > sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  // The length counts the family, the leading zero and the name bytes, with no terminator: for
  // "ortax" on Linux, 2 + 1 + 5 = 8.
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

std::string NameOf(const sockaddr_un& addr, socklen_t len) {
  const std::size_t base = offsetof(sockaddr_un, sun_path);
  // Gives empty for an unbound sender, whose address holds only the family, and for a path-named
  // socket, whose first byte is not zero.
  if (len <= base + 1 || addr.sun_path[0] != '\0') return std::string();
  return std::string(addr.sun_path + 1, len - base - 1);
}

}  // namespace

TLocalDatagramSocket::~TLocalDatagramSocket() { Close(); }

bool TLocalDatagramSocket::Open() {
  // Reopening closes any previous descriptor first and clears the stored name.
  Close();
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  return fd_ >= 0;
}

bool TLocalDatagramSocket::Bind(const std::string& name) {
  sockaddr_un addr{};
  socklen_t len = 0;
  if (!MakeAddress(name, addr, len) || !Open()) return false;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    Close();
    return false;
  }
  name_ = name;
  return true;
}

bool TLocalDatagramSocket::BindAuto() {
  if (!Open()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Only the family: the system picks a fresh abstract name.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(sa_family_t)) != 0) {
    Close();
    return false;
  }
  // getsockname is the only way to learn the name the system picked; NameOf drops its leading
  // zero.
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Close();
    return false;
  }
  name_ = NameOf(addr, len);
  return true;
}

void TLocalDatagramSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
}

bool TLocalDatagramSocket::SendTo(const std::string& name, const void* data, std::size_t size) {
  sockaddr_un addr{};
  socklen_t len = 0;
  if (fd_ < 0 || !MakeAddress(name, addr, len)) return false;
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; a datagram goes whole or not at all, so
  // anything but the full size is failure.
  const ssize_t n = ::sendto(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&addr), len);
  return n == static_cast<ssize_t>(size);
}

long TLocalDatagramSocket::Receive(void* data, std::size_t size, int timeoutMs, std::string* from) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (r == 0) return 0;
  sockaddr_un addr{};
  socklen_t len = sizeof addr;
  const ssize_t n = ::recvfrom(fd_, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), &len);
  // poll reported data that may already be gone; that counts as nothing received, not as failure.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  if (from != nullptr) *from = NameOf(addr, len);
  return static_cast<long>(n);
}

bool LocalSocketBound(const std::string& name) {
  sockaddr_un addr{};
  socklen_t len = 0;
  if (!MakeAddress(name, addr, len)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // connect on a datagram socket succeeds only while a socket is bound to the name, and nothing is
  // sent.
  const bool bound = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return bound;
}

bool ProcessExists(long pid) {
  if (pid <= 0) return false;
  // Signal 0 only tests the process; EPERM means it exists but this process may not signal it.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }
unsigned long CurrentUserId() { return static_cast<unsigned long>(::getuid()); }

}  // namespace ortax::platform
