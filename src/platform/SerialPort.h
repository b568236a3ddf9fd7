// Serial ports over termios: the only place that talks to a terminal device.
#pragma once

#include <cstddef>
#include <string>

namespace ortax::platform {

// The device path for a port name: "COMn" (any case) means /dev/ttyS(n-1),
// a leading "\\.\" is ignored, a name with a "/" is taken as a path as it
// stands, any other name is looked up under /dev/.
std::string SerialDevicePath(const std::string& portName);

enum class TSerialOpenResult {
  Ok,
  CannotOpen,       // missing, busy (held exclusively), no permission
  NotATerminal,     // opened, but not a terminal device
  CannotConfigure,  // attributes could not be read or written, unsupported baud rate
};

enum class TSerialWaitResult { Readable, Woken, HangUp, Timeout, Error };

enum class TSerialWriteResult { Ok, Timeout, Failed, HangUp };

// Two threads may wait on one port at the same time, each with a wake-up of
// its own: the transport's reader thread, and a command's thread that reads
// its reply itself.
enum class TSerialWaiter { Reader, Command };

class TSerialPort {
 public:
  TSerialPort() = default;
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // Opens the device exclusively and non-blocking, without making it the
  // controlling terminal, and sets raw mode, 8 data bits, no parity,
  // stopBits stop bits (1 or 2), the baud rate, and RTS/CTS flow control
  // when handshake is on. Both queues are purged before and after. On
  // failure nothing stays open.
  TSerialOpenResult Open(const std::string& path, int baud, bool handshake, int stopBits = 2);
  // Closes the device and the wake-up descriptor. No other thread may use
  // the port any more.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Waits until bytes can be read, the device hangs up, Wake is called for
  // this waiter, or timeoutMs pass (negative: no limit). A wake-up is
  // consumed.
  TSerialWaitResult WaitReadable(int timeoutMs, TSerialWaiter waiter = TSerialWaiter::Reader);
  // Reads what is there, at most size bytes. Returns the number of bytes,
  // 0 when nothing is there, -1 when the device is gone (end of file, I/O
  // error) or not open.
  long ReadAvailable(char* buffer, std::size_t size);
  // Writes all bytes, waiting for the device to take them within timeoutMs
  // in total. written receives the number of bytes taken.
  TSerialWriteResult WriteAll(const char* data, std::size_t size, int timeoutMs,
                              std::size_t& written);

  // Ends a WaitReadable of the waiter on another thread (or its next one).
  // Thread-safe while the port is open.
  void Wake(TSerialWaiter waiter = TSerialWaiter::Reader);

  // Bytes in the driver's receive and send queues; -1 when unknown.
  int InQueue() const;
  int OutQueue() const;
  // Whether output is held because RTS/CTS flow control is on and the other
  // side does not assert CTS. False when the modem lines cannot be read (a
  // pseudo-terminal has none).
  bool OutputHeldForCts() const;
  // Discards the driver's buffered input and/or output.
  bool Purge(bool input, bool output);

  static bool IsSupportedBaud(int baud);

 private:
  int fd_ = -1;
  int wakeFd_ = -1;
  int commandWakeFd_ = -1;
};

}  // namespace ortax::platform
