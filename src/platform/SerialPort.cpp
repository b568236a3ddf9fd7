/*
 * Drives a serial device through termios and poll. Open configures the device and makes two
 * eventfds, one per TSerialWaiter, setting the members only once everything succeeded.
 * WaitReadable polls the device together with the caller's eventfd, so Wake from another thread
 * can end the wait. ReadAvailable and WriteAll use the non-blocking descriptor, turning EAGAIN
 * into "nothing yet" and end of file or EIO into hang-up. After Close the calls fail or do
 * nothing.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace ortax::platform {

namespace {

struct BaudEntry {
  int baud;
  speed_t code;
};

// Maps each supported rate to its termios speed constant; a rate missing here makes Open fail with
// CannotConfigure.
constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool BaudCode(int baud, speed_t& code) {
  for (const auto& e : kBauds) {
    if (e.baud == baud) {
      code = e.code;
      return true;
    }
  }
  return false;
}

void CloseFd(int& fd) {
  if (fd >= 0) {
    // close is retried on EINTR, and fd is reset so a second Close does nothing.
    while (::close(fd) != 0 && errno == EINTR) {
    }
    fd = -1;
  }
}

}  // namespace

std::string SerialDevicePath(const std::string& portName) {
  std::string name = portName;
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  if (name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
      std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
      std::toupper(static_cast<unsigned char>(name[2])) == 'M') {
    // At most six digits, so stol cannot overflow; "COM3" gives /dev/ttyS2, while "COM0" and
    // "COMx" fall through to /dev/COM0 and /dev/COMx.
    bool digits = name.size() - 3 <= 6;
    for (std::size_t i = 3; i < name.size() && digits; ++i) {
      digits = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    }
    if (digits) {
      const long n = std::stol(name.substr(3));
      if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    }
  }
  if (name.empty() || name.find('/') != std::string::npos) return name;
  return "/dev/" + name;
}

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::IsSupportedBaud(int baud) {
  speed_t code;
  return BaudCode(baud, code);
}

TSerialOpenResult TSerialPort::Open(const std::string& path, int baud, bool handshake, int stopBits) {
  Close();
  if (path.empty()) return TSerialOpenResult::CannotOpen;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return TSerialOpenResult::CannotOpen;
  if (!::isatty(fd)) {
    CloseFd(fd);
    return TSerialOpenResult::NotATerminal;
  }
  // TIOCEXCL makes later opens of the device fail with EBUSY while it stays open, which
  // ProbeSerialPort reads as in use.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    CloseFd(fd);
    return TSerialOpenResult::CannotOpen;
  }
  ::tcflush(fd, TCIOFLUSH);

  termios tio{};
  speed_t speed;
  if (::tcgetattr(fd, &tio) != 0 || !BaudCode(baud, speed)) {
    CloseFd(fd);
    return TSerialOpenResult::CannotConfigure;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD);
  // CLOCAL ignores the modem status lines and CREAD enables the receiver; any stopBits value other
  // than 2 gives one stop bit.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  if (stopBits == 2) {
    tio.c_cflag |= CSTOPB;
  } else {
    tio.c_cflag &= ~CSTOPB;
  }
  if (handshake) {
    tio.c_cflag |= CRTSCTS;
  } else {
    tio.c_cflag &= ~CRTSCTS;
  }
  // Software flow control is always off, so XON and XOFF bytes pass through as data.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // Non-blocking with VMIN 1: "nothing there" reads as EAGAIN, end of file
  // (hang-up) reads as 0.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
      ::tcsetattr(fd, TCSANOW, &tio) != 0) {
    CloseFd(fd);
    return TSerialOpenResult::CannotConfigure;
  }
  // One eventfd per waiter, so waking the reader thread never ends a command's wait, and the
  // reverse.
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  int commandWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0 || commandWake < 0) {
    CloseFd(wake);
    CloseFd(commandWake);
    CloseFd(fd);
    return TSerialOpenResult::CannotConfigure;
  }
  ::tcflush(fd, TCIOFLUSH);
  // Members are set only here, so a failed Open leaves the port closed.
  fd_ = fd;
  wakeFd_ = wake;
  commandWakeFd_ = commandWake;
  return TSerialOpenResult::Ok;
}

void TSerialPort::Close() {
  CloseFd(fd_);
  CloseFd(wakeFd_);
  CloseFd(commandWakeFd_);
}

TSerialWaitResult TSerialPort::WaitReadable(int timeoutMs, TSerialWaiter waiter) {
  if (fd_ < 0) return TSerialWaitResult::Error;
  const int wakeFd = waiter == TSerialWaiter::Reader ? wakeFd_ : commandWakeFd_;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int r;
  do {
    r = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return TSerialWaitResult::Error;
  if (r == 0) return TSerialWaitResult::Timeout;
  // The wake-up is checked before data, so Wake ends the wait even with bytes waiting; reading the
  // eventfd resets its counter, so several Wake calls before a wait end only that one wait.
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    (void)!::read(wakeFd, &count, sizeof count);
    return TSerialWaitResult::Woken;
  }
  // Bytes still there are read first; the hang-up shows when they are gone.
  if (fds[0].revents & POLLIN) return TSerialWaitResult::Readable;
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return TSerialWaitResult::HangUp;
  // Any other event is reported as a timeout, leaving the caller to wait again.
  return TSerialWaitResult::Timeout;
}

long TSerialPort::ReadAvailable(char* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return -1;  // end of file: the other side hung up
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

TSerialWriteResult TSerialPort::WriteAll(const char* data, std::size_t size, int timeoutMs,
                                         std::size_t& written) {
  using Clock = std::chrono::steady_clock;
  written = 0;
  if (fd_ < 0) return TSerialWriteResult::Failed;
  // One deadline covers the whole write; a negative timeout counts as 0, so only what the driver
  // takes at once is written before Timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return errno == EIO ? TSerialWriteResult::HangUp : TSerialWriteResult::Failed;
    }
    // With 500 ms and the queue full after 300 ms, poll waits at most the remaining 200 ms; if
    // that runs out, the next write meets EAGAIN and left <= 0 ends with Timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return TSerialWriteResult::Timeout;
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return TSerialWriteResult::Failed;
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
      return TSerialWriteResult::HangUp;
    }
  }
  return TSerialWriteResult::Ok;
}

void TSerialPort::Wake(TSerialWaiter waiter) {
  const int wakeFd = waiter == TSerialWaiter::Reader ? wakeFd_ : commandWakeFd_;
  if (wakeFd < 0) return;
  const uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
}

int TSerialPort::InQueue() const {
  int count = 0;
  // A failed ioctl, as on a device without these queues, gives -1.
  if (fd_ < 0 || ::ioctl(fd_, TIOCINQ, &count) != 0) return -1;
  return count;
}

int TSerialPort::OutQueue() const {
  int count = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &count) != 0) return -1;
  return count;
}

bool TSerialPort::OutputHeldForCts() const {
  if (fd_ < 0) return false;
  termios tio{};
  // Without CRTSCTS, CTS cannot hold output, so the modem lines are not read at all.
  if (::tcgetattr(fd_, &tio) != 0 || (tio.c_cflag & CRTSCTS) == 0) return false;
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) return false;
  return (lines & TIOCM_CTS) == 0;
}

bool TSerialPort::Purge(bool input, bool output) {
  if (fd_ < 0) return false;
  if (!input && !output) return true;
  const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
  return ::tcflush(fd_, which) == 0;
}

}  // namespace ortax::platform
