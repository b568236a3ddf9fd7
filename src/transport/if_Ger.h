// The transport contract: every byte between the program and a controller
// passes through a TIFACE_GER. The base class does nothing (it serves as the
// transport of the demonstration model); the serial, Ethernet and card
// transports override what they need.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "transport/LineGate.h"
#include "transport/SyncObjects.h"

namespace ortax {

class TVantikControl;
class TThList;
class TIFACE_GER;

// Failure while opening a transport.
class EInitIFACE : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Failure or time-out while reading.
class EReadIFACE : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Failure while writing.
class EWriteIFACE : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The silent abort: a read gave up because it was told to. The command
// thread reports it as result 4009 and shows no message.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Called after every complete line read (direction 0) or written
// (direction 1), with the line exactly as read or written (CR included).
using TIfaceDataEvent =
    std::function<void(TIFACE_GER* sender, int direction, const std::string& text)>;

// Called by ReadStatus each time WakeEvent fires while it waits.
using TIfaceIdleEvent = std::function<void()>;

// Message callback of the transports: user data, text characters, text
// length, code. Its result matters only where a transport says so.
using TIfaceMessageProc = int (*)(void* userData, const char* text, int length, int code);

// The process-wide message callback, used by every transport whose own
// callback is unset (userData is then null). Null: none.
void SetGlobalIfaceMessageProc(TIfaceMessageProc proc);
TIfaceMessageProc GlobalIfaceMessageProc();

// Request record of SpecialCommand (16 bytes).
struct TSpecialRequest {
  int32_t Code = 0;
  int32_t Par1 = 0;
  int32_t Par2 = 0;
  int32_t Par3 = 0;
};
static_assert(sizeof(TSpecialRequest) == 16);

// Whether a line (as received, terminating CR included) is a status line:
// longer than 4 characters, and its first four characters, one per axis, all
// from "-", "@", "A", "C", "D", "F", "J", "S", "T". Every transport and the
// command thread use this one test.
bool IsStatusLine(std::string_view line);

// Default read time-out of a new transport in milliseconds.
inline constexpr int kDefaultReadTimeout = 500;

class TIFACE_GER {
 public:
  explicit TIFACE_GER(TVantikControl* owner = nullptr, TThList* threadList = nullptr);
  virtual ~TIFACE_GER();
  TIFACE_GER(const TIFACE_GER&) = delete;
  TIFACE_GER& operator=(const TIFACE_GER&) = delete;

  // --- fields ---
  TIfaceDataEvent OnData;
  // The API object that created the transport (may be null).
  TVantikControl* Owner = nullptr;
  // The owner's thread registry; threads started by the transport are
  // recorded there. May be null (no registry).
  TThList* ThreadList = nullptr;
  // (message callback: see SetMessageCallback below)
  std::atomic<bool> Aborted{false};
  std::atomic<bool> ProcessMessages{true};
  // Time-out of every read in milliseconds; callers set it before reading.
  // A negative value counts as 0.
  std::atomic<int> ReadTimeout{kDefaultReadTimeout};
  TIfaceIdleEvent OnIdle;
  // The command thread's "new command" event; null until the thread sets it.
  TEvent* WakeEvent = nullptr;
  // The command thread's gate of the line; null until the thread sets it.
  // ReadStatus lends the line while it waits for the status line.
  TLineGate* Gate = nullptr;
  // While set, the reader diverts status lines to the transport's status
  // store instead of the line queue.
  TSyncFlag StatusCapture;

  // --- operations, in the order of the design's slots ---
  virtual void OpenNet(const std::string& address, int port);
  virtual void OpenSerial(const std::string& portName, int baud, bool handshake);
  virtual void Purge();
  virtual void AbortRead(bool pulseOnly);
  virtual int InQueueCount();
  virtual int OutQueueCount();
  virtual bool IsReady();
  virtual int ReadLine(std::string& line);
  virtual int Write(const std::string& text, bool flag);
  // Write(text, false); 0 when that returned 0, else 2.
  virtual uint8_t SendLine(const std::string& text);
  // Empties reply, SendLine(cmd) (a non-zero result is returned as is), then
  // ReadLine(reply): 0 answered, 1 reading failed, 2 writing failed.
  // Exceptions pass through.
  virtual uint8_t Query(const std::string& cmd, std::string& reply);
  virtual void ReadStatus(std::string& line);
  virtual void ArmStatusCapture();
  virtual void ClearInput();
  virtual void Flush(int mode);
  virtual void SetExtValue(int value);
  virtual int SpecialCommand(TSpecialRequest& request);

  // Message callback (user data and function); null function: the
  // process-wide one is used. Safe to call from any thread.
  void SetMessageCallback(void* userData, TIfaceMessageProc proc);
  // Calls the message callback (own, else process-wide) with the text and
  // code; returns its result, 0 when there is none.
  int DoMessage(const std::string& text, int code);

 protected:
  // Calls OnData when it is set.
  void DoData(int direction, const std::string& text);
  // ReadTimeout, with a negative value taken as 0.
  int EffectiveReadTimeout() const;

 private:
  std::mutex messageLock_;
  void* messageData_ = nullptr;
  TIfaceMessageProc messageProc_ = nullptr;
};

}  // namespace ortax
