// The Ethernet transport: a controller with an Ethernet extension runs a
// small line server (TCP port 9001). Three connections go to it:
//
//  - the command connection: every controller command is wrapped in an
//    "express send " request and answered synchronously on the calling
//    (command) thread;
//  - the status connection ("i\r\n"): status lines and error-channel
//    records, received by a thread of its own;
//  - the oscilloscope connection ("o\r\n"): oscilloscope frames and
//    messages, received by a thread of its own.
//
// The listener threads wait in poll() on their socket and a wake-up
// descriptor; they are stopped by shutting the socket down, waking them and
// joining them, never by terminating them. Nothing a listener receives can
// throw, index out of range or make it spin: a malformed record is dropped
// with a note to the log callback.
//
// Losing a connection closes the link: every waiting read ends at once with
// EReadIFACE, and every later exchange fails at once (EWriteIFACE).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "transport/SyncObjects.h"
#include "transport/if_Ger.h"

namespace ortax {

namespace platform {
class TTcpSocket;
}

// Result of TEEConnection::Exchange.
enum : int {
  kExchangeAck = 0,      // acknowledged ("AKN")
  kExchangeRetry = 1,    // "RETRY", protocol refusal, or a send that fell short
  kExchangeRefused = 2,  // "NAK", malformed reply, time-out, not connected, busy
};

// Oscilloscope data handed over by the oscilloscope listener, on its own
// thread: code 1 with a block of sample rows (four values separated by TAB,
// rows separated by CR LF; "0\t0\t0\t0" for a frame that failed its checks),
// code 3 with an oscilloscope message line.
using TEEOsziEvent = std::function<void(int code, const std::string& text)>;
// One error-channel record ("head TAB record", without CR LF) received on the
// status connection, on the status listener's thread. Meant for the log's
// AddErrorChannel.
using TEEErrorChannelEvent = std::function<void(const std::string& record)>;
// A diagnostic note (dropped record, lost connection), on any thread.
using TEELogEvent = std::function<void(const std::string& note)>;

// How the last Exchange that did not end with a reply line ended.
enum class TExchangeEnd {
  Reply,     // a reply line was read (acknowledged, refused or retry)
  Timeout,   // no reply within ReadTimeout; the reply still due is dropped when it comes
  Aborted,   // Abort ended the wait; the reply still due is dropped when it comes
  Lost,      // the peer closed or reset the connection
  Failed,    // not connected, busy, a refused text, an overlong reply, a failed send
};

// The command connection: one request and its reply line at a time.
// Used only by the transport (and tests); all calls on one thread, except
// Shutdown and Abort, which may come from any thread.
//
// The server answers every request with one line, in order. A request given
// up (time-out, abort) keeps the connection: its reply, when it comes, is
// read and dropped before the reply of a later request, so that a late
// answer is never taken for another request's; replies that have come by
// the time the next request goes out are dropped before it is sent. When too
// many replies are overdue the server is taken as gone, and when a reply
// never comes while a later one does (a line was dropped as overdue and the
// request's own reply did not follow), the replies are out of step: in both
// cases the connection is closed.
class TEEConnection {
 public:
  TEEConnection();
  ~TEEConnection();
  TEEConnection(const TEEConnection&) = delete;
  TEEConnection& operator=(const TEEConnection&) = delete;

  // 0 connected (or already connected), 2 failed.
  int Connect(const std::string& host, int port, int connectTimeoutMs);
  // Sends request and reads one reply line; see the result codes above.
  // reply receives the controller's answer (words 2.. joined by blanks, or
  // the whole line when it has exactly two words). After a send, receive or
  // protocol failure the connection is closed; lost tells whether the peer
  // closed or reset it (as opposed to a time-out or a refusal).
  int Exchange(const std::string& request, std::string& reply, bool* lost = nullptr);
  void Disconnect();
  // Ends a running Exchange at once (any thread); the connection is closed.
  void Shutdown();
  // Ends a running Exchange at once (any thread) with TExchangeEnd::Aborted;
  // the connection stays open. An abort when no exchange runs does nothing.
  void Abort();
  bool Connected() const { return connected_.load(); }
  // How the last exchange ended.
  TExchangeEnd LastEnd() const { return lastEnd_.load(); }
  // Replies still due to requests that were given up.
  int Overdue() const { return overdue_.load(); }

  // Milliseconds a reply line may take (30000 by default).
  std::atomic<int> ReadTimeout{30000};
  // Longest reply line kept; a longer one fails the exchange.
  static constexpr std::size_t kMaxReplyLength = 65536;
  // Overdue replies beyond which the server counts as gone.
  static constexpr int kMaxOverdue = 8;

 private:
  enum class TReadResult { Ok, Timeout, Lost, Overlong, Aborted };
  TReadResult ReadReplyLine(std::string& line, std::chrono::steady_clock::time_point deadline);
  // Drops the overdue replies that have arrived by now, without waiting.
  void DropArrivedReplies();

  std::unique_ptr<platform::TTcpSocket> socket_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<TExchangeEnd> lastEnd_{TExchangeEnd::Reply};
  std::atomic<int> overdue_{0};
  // Bytes read past a reply line: the start of the next reply.
  std::string received_;
  std::mutex lock_;  // guards socket_ against Shutdown during Disconnect
};

// Splits and checks a reply line against its request (the rules of
// Exchange step 7). Exposed for tests.
int EvaluateExchangeReply(const std::string& request, std::string line, std::string& reply);

// Whether a request text may go out: it ends in CR LF at its first CR LF, or
// its first CR is its last character. A CR in the middle would smuggle a
// second command and is refused.
bool IsSingleRequest(std::string_view text);

class TEEListener;

class TIFACE_EE_IP : public TIFACE_GER {
 public:
  // Interface kind reported for this transport.
  static constexpr int kInterfaceKind = 3;
  // The controller's line server port.
  static constexpr int kDefaultPort = 9001;
  // Longest line a listener keeps; a longer run is dropped.
  static constexpr std::size_t kMaxListenerLine = 65536;
  // Upper bound of the "?\r" drain in OpenNet and ClearInput.
  static constexpr int kMaxDrainQueries = 200;

  explicit TIFACE_EE_IP(TVantikControl* owner = nullptr, TThList* threadList = nullptr);
  // Shuts every connection down, ends every waiting read (EAbort), waits
  // until calls on other threads have left, wakes and joins both listener
  // threads.
  ~TIFACE_EE_IP() override;

  // The port actually used: port when it is not 0, else ORTAX_EE_PORT from
  // the environment when it holds a valid port number, else 9001.
  static int EffectivePort(int port);

  // Connects the status listener, the command connection ("c\r\n" must be
  // acknowledged) and the oscilloscope listener (optional), then "?ver\r" and
  // "!autostatus 0\r". Raises EInitIFACE "EE does not respond!!" on failure;
  // nothing stays open then.
  void OpenNet(const std::string& address, int port) override;
  void AbortRead(bool pulseOnly) override;
  // Whether the link is open and no connection has been lost.
  bool IsReady() override;
  // Never waits: the answer of the last "?" request while one is pending.
  int ReadLine(std::string& line) override;
  // Sends "express send " + text. -1 when the controller refused it or a
  // second "?" request is pending. Raises EWriteIFACE for a text with a CR
  // before its end (not sent), when the link is closed, or when the send
  // loses the connection; EReadIFACE when no reply came within ReadTimeout
  // or the connection is lost while the reply is awaited; EAbort when
  // AbortRead ended the wait.
  int Write(const std::string& text, bool flag) override;
  // The exchange straight into reply: 0 on success, 2 when refused. Raises
  // as Write does on a refused text, a time-out, an abort or a lost/closed
  // link.
  uint8_t Query(const std::string& cmd, std::string& reply) override;
  // Waits (up to ReadTimeout) for a status line from the status connection.
  // EReadIFACE on time-out or lost link, EAbort on AbortRead or destruction;
  // calls OnIdle whenever WakeEvent fires meanwhile.
  void ReadStatus(std::string& line) override;
  void ArmStatusCapture() override;
  void ClearInput() override;
  void Flush(int mode) override;
  void SetExtValue(int value) override;

  // --- hand-over interfaces (set before OpenNet or at any time; the
  // callbacks run on the listener threads and must not call back into the
  // transport's destructor) ---
  void SetOsziCallback(TEEOsziEvent callback);
  void SetErrorChannelCallback(TEEErrorChannelEvent callback);
  void SetLogCallback(TEELogEvent callback);

  // --- fields ---
  std::string Address;
  int Port = 0;  // the port used by the last OpenNet
  // Time-outs (ms) for connecting and for a reply on the command connection.
  std::atomic<int> ConnectTimeout{4000};
  std::atomic<int> CommandReplyTimeout{30000};
  // The answer of the most recent request that expects one.
  std::string Answer;
  // "?" requests whose answer has not been read yet; never below 0 after a
  // read.
  std::atomic<int32_t> PendingAnswers{0};
  TSyncString LastStatus;
  TEvent AbortEvent;   // auto-reset
  TEvent StatusEvent;  // auto-reset: a status line was stored in LastStatus

  // Diagnostics and tests.
  bool LinkLost() const { return lost_.load(); }
  std::uint64_t DroppedRecords() const { return dropped_.load(); }
  std::uint64_t OsziCharacters() const { return osziChars_.load(); }
  bool OsziConnected() const;

  // Record parsing, exposed for tests. Each returns what would be handed
  // over; none throws.
  // Status line -> (code 7 text with CR LF | status text); see .cpp.
  void ProcessStatusLine(const std::string& line);
  void ProcessOsziLine(const std::string& line);
  // Checks an oscilloscope data frame (the line without its leading "1");
  // true with the block (rows separated by CR LF), false when malformed
  // (note receives why).
  static bool DecodeOsziFrame(const std::string& frame, std::string& block, std::string& note);

 private:
  class CallGuard;
  friend class TEEListener;

  // One request on the command connection with the caller's read time-out.
  // Raises EAbort when aborted or destroyed, EReadIFACE when the reply did
  // not come in time or the connection was lost.
  int Exchange(const std::string& request, std::string& reply);
  int ExchangeTimeoutMs() const;
  void Drain();
  void StoreStatus(const std::string& text);
  void MarkLost(const std::string& why);
  void Note(const std::string& note);
  void DropRecord(const std::string& why, const std::string& line);
  void CloseAll();
  void CheckUsable();

  TEEConnection command_;
  std::unique_ptr<TEEListener> status_;
  std::unique_ptr<TEEListener> oszi_;

  // Manual-reset: set when a connection is lost or the transport is
  // destroyed; every wait of a read includes it.
  TEvent endEvent_{true, false};
  std::atomic<bool> open_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> closing_{false};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> osziChars_{0};

  std::mutex callbackLock_;
  TEEOsziEvent onOszi_;
  TEEErrorChannelEvent onErrorChannel_;
  TEELogEvent onLog_;

  std::mutex callLock_;
  std::condition_variable callsDone_;
  int activeCalls_ = 0;
};

}  // namespace ortax
