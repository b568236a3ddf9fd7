/*
 * Implements the Ethernet controller transport over three TCP connections to one host and port.
 * The command connection sends one request line and reads one reply line at a time; the status and
 * oscilloscope connections are each read by their own listener thread. TEEConnection runs the
 * exchange, counts replies given up after a time-out or abort, and drops them in order when they
 * arrive later, so each reply still pairs with its request. Listeners cut their stream into lines
 * for ProcessStatusLine and ProcessOsziLine, which feed the callbacks and DoMessage. TIFACE_EE_IP
 * wraps requests as 'express send' and raises on failures. OpenNet must succeed before Write,
 * Query or ReadStatus.
 */
#include "transport/if_EE_IP.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "transport/ThreadHandler.h"
#include "platform/TcpSocket.h"

namespace ortax {

namespace {

const char* const kMsgOpen = "EE does not respond!!";
const char* const kMsgReadTimeout = "Timeout read RS232 !";
const char* const kMsgLost = "Error read EE, connection lost!";
const char* const kMsgClosed = "Error: write EE ! (connection closed)";
const char* const kMsgSmuggled = "Error: write EE ! (line break inside the command, not sent)";
// A reply line containing kProtocolRefused makes Exchange close the connection. kOsziRejected is
// handed on in place of a frame that fails to decode.
const char* const kProtocolRefused = "TARQSERVER: Falsche Protokol";
const char* const kOsziRejected = "0\t0\t0\t0";

// Whether text contains part, letters compared without case.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  // An empty part matches any text. Otherwise std::search compares with case folded, so 'Express
  // AKN 0' contains 'express akn'.
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end() ||
         part.empty();
}

std::string Shorten(const std::string& s) {
  // Keeps notes on one readable line: at most 80 characters plus '...', with every control
  // character except tab replaced by '.'.
  std::string out = s.size() > 80 ? s.substr(0, 80) + "..." : s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 && c != '\t') c = '.';
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Request checks and reply evaluation

bool IsSingleRequest(std::string_view text) {
  std::size_t bodyLength;
  // A request must end in CR LF or a lone CR and carry no other CR or LF. For example, '?pos\r'
  // passes, while '?pos' and '!a 1\r!b 2\r' fail.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
    bodyLength = text.size() - 2;
  } else if (!text.empty() && text.back() == '\r') {
    bodyLength = text.size() - 1;
  } else {
    return false;
  }
  return text.substr(0, bodyLength).find_first_of("\r\n") == std::string_view::npos;
}

int EvaluateExchangeReply(const std::string& request, std::string line, std::string& reply) {
  reply.clear();
  // LF is stripped first, then CR, so 'ver AKN 2.1\r\n' becomes 'ver AKN 2.1'.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The words are separated by single blanks: the first is the echo of the
  // request, the second the verdict, the rest the controller's answer.
  const std::size_t blank1 = line.find(' ');
  // A line of one word carries no verdict.
  if (blank1 == std::string::npos) return kExchangeRefused;
  const std::size_t blank2 = line.find(' ', blank1 + 1);
  const std::string_view text(line);
  const std::string_view echo = text.substr(0, blank1);
  const std::string_view verdict =
      text.substr(blank1 + 1, blank2 == std::string::npos ? std::string_view::npos : blank2 - blank1 - 1);

  auto sameLetters = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  static const char* const kWords[] = {"AKN", "RETRY", "NAK"};
  int keyword = -1;
  // The verdict is compared whole and without case. Its index in kWords becomes the result code at
  // the end, so the order of kWords decides which code each verdict gives.
  for (int i = 0; i < 3; ++i) {
    const std::string_view word(kWords[i]);
    if (verdict.size() == word.size() && std::equal(verdict.begin(), verdict.end(), word.begin(), sameLetters))
      keyword = i;
  }
  // The result stays an acknowledgement when the echo does not match and the verdict is AKN or
  // unknown.
  int result = kExchangeAck;
  // The echo matches when it occurs anywhere in the request, ignoring case. An empty echo, from a
  // line starting with a blank, also matches. With a matching echo, an unknown verdict is a
  // refusal.
  if (std::search(request.begin(), request.end(), echo.begin(), echo.end(), sameLetters) != request.end() ||
      echo.empty()) {
    result = keyword < 0 ? kExchangeRefused : keyword;
  } else if (keyword > 0) {
    // Without a matching echo the reply is still a refusal or a retry:
    // never take those for an acknowledgement.
    result = keyword;
  }
  // The reply is what follows the second blank, or the whole line if there is none. For example,
  // 'ver AKN 2.1' gives echo 'ver', verdict AKN and reply '2.1'.
  reply = blank2 == std::string::npos ? line : line.substr(blank2 + 1);
  return result;
}

// ---------------------------------------------------------------------------
// TEEConnection

TEEConnection::TEEConnection() : socket_(std::make_unique<platform::TTcpSocket>()) {}

TEEConnection::~TEEConnection() { Disconnect(); }

int TEEConnection::Connect(const std::string& host, int port, int connectTimeoutMs) {
  // Connecting an open connection does nothing and reports success.
  if (connected_) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  if (socket_->Connect(host, port, connectTimeoutMs, 1000) != platform::TTcpConnectResult::Ok) return kExchangeRefused;
  // Whatever the server sends on its own right after connecting is not a
  // reply: read and discard it (up to 2048 bytes within 100 ms).
  const auto deadline = Clock::now() + std::chrono::milliseconds(100);
  // The discard loop ends at 2048 bytes, after 100 ms, or on a closed or failing wait. Nothing is
  // reported here.
  char buffer[2048];
  std::size_t discarded = 0;
  while (discarded < sizeof(buffer)) {
    const auto w = socket_->WaitReadable(RemainingMs(deadline));
    if (w != platform::TTcpWaitResult::Readable) break;
    // The read size shrinks by what was already discarded, so the total never passes the buffer.
    const long n = socket_->ReadAvailable(buffer, sizeof(buffer) - discarded);
    if (n <= 0) break;
    discarded += static_cast<std::size_t>(n);
  }
  // Every new connection starts with no buffered bytes and no owed replies.
  received_.clear();
  overdue_ = 0;
  connected_ = true;
  return 0;
}

void TEEConnection::Disconnect() {
  std::lock_guard<std::mutex> guard(lock_);
  connected_ = false;
  socket_->Close();
  received_.clear();
  overdue_ = 0;
}

void TEEConnection::Shutdown() {
  std::lock_guard<std::mutex> guard(lock_);
  if (socket_->IsOpen()) socket_->Shutdown();
}

void TEEConnection::Abort() {
  std::lock_guard<std::mutex> guard(lock_);
  // An abort applies only while an exchange runs. One that arrives between exchanges is ignored,
  // and Exchange also clears the flag when it starts.
  if (!busy_) return;
  aborted_ = true;
  // Wake ends the exchange's socket wait, so the exchange sees aborted_ at once.
  if (socket_->IsOpen()) socket_->Wake();
}

// Returns the first complete line, LF included, from bytes buffered earlier or newly read; the
// rest stays in received_ for the next call. It ends with Overlong once more than kMaxReplyLength
// bytes hold no LF, with Aborted on an abort, with Timeout at the deadline, and with Lost on a
// closed or failing socket.
TEEConnection::TReadResult TEEConnection::ReadReplyLine(std::string& line, Clock::time_point deadline) {
  line.clear();
  char piece[1023];
  for (;;) {
    const std::size_t lf = received_.find('\n');
    if (lf != std::string::npos) {
      line = received_.substr(0, lf + 1);
      received_.erase(0, lf + 1);
      return TReadResult::Ok;
    }
    if (received_.size() > kMaxReplyLength) return TReadResult::Overlong;
    if (aborted_) return TReadResult::Aborted;
    const auto w = socket_->WaitReadable(RemainingMs(deadline));
    switch (w) {
      case platform::TTcpWaitResult::Timeout:
        return TReadResult::Timeout;
      case platform::TTcpWaitResult::Closed:
      case platform::TTcpWaitResult::Error:
        return TReadResult::Lost;
      case platform::TTcpWaitResult::Woken:
        if (aborted_) return TReadResult::Aborted;
        // A wake that is not an abort waits again, unless the deadline has passed.
        if (Clock::now() >= deadline) return TReadResult::Timeout;
        continue;
      case platform::TTcpWaitResult::Readable:
        break;
    }
    // Reads until the socket has nothing, the buffer passes the limit, or a short piece shows that
    // no more is waiting.
    for (;;) {
      const long n = socket_->ReadAvailable(piece, sizeof(piece));
      if (n < 0) return TReadResult::Lost;
      if (n == 0) break;
      received_.append(piece, static_cast<std::size_t>(n));
      if (received_.size() > kMaxReplyLength) break;
      // Less than a full piece: the socket has nothing more just now.
      if (static_cast<std::size_t>(n) < sizeof(piece)) break;
    }
    // A line that has arrived is returned by the next pass even at the deadline. Only bytes
    // without an LF give Timeout.
    if (received_.find('\n') == std::string::npos && Clock::now() >= deadline) return TReadResult::Timeout;
  }
}

// Drops the lines owed to requests given up earlier, but only those already buffered or readable
// without waiting; lines still missing are consumed by the next Exchange's read loop. Example:
// overdue_ 2 with one line buffered drops that line, leaves overdue_ 1, and returns once the
// socket has nothing.
void TEEConnection::DropArrivedReplies() {
  char piece[1023];
  while (overdue_ > 0) {
    const std::size_t lf = received_.find('\n');
    if (lf != std::string::npos) {
      received_.erase(0, lf + 1);
      --overdue_;
      continue;
    }
    // A lost peer or an overlong line shows in the exchange that follows.
    if (received_.size() > kMaxReplyLength) return;
    if (socket_->WaitReadable(0) != platform::TTcpWaitResult::Readable) return;
    const long n = socket_->ReadAvailable(piece, sizeof(piece));
    if (n <= 0) return;
    received_.append(piece, static_cast<std::size_t>(n));
  }
}

int TEEConnection::Exchange(const std::string& request, std::string& reply, bool* lost) {
  reply.clear();
  if (lost != nullptr) *lost = false;
  lastEnd_ = TExchangeEnd::Failed;
  // The atomic exchange lets only one exchange run at a time. A concurrent caller is refused
  // rather than made to wait.
  if (!connected_ || busy_.exchange(true)) return kExchangeRefused;
  struct BusyOff {
    std::atomic<bool>& busy;
    // Clears busy_ on every return after this point, including the early refusals.
    ~BusyOff() { busy = false; }
  } busyOff{busy_};
  // An abort meant for an earlier exchange does not end this one.
  aborted_ = false;
  // A malformed request is refused before anything is sent, and the connection stays open.
  if (!IsSingleRequest(request)) return kExchangeRefused;

  // Ends the exchange for good by closing the connection, so the next one needs a Connect. lost
  // and lastEnd_ tell whether the peer went away or the failure was local.
  auto fail = [&](int result, bool peerLost) {
    if (lost != nullptr) *lost = peerLost;
    lastEnd_ = peerLost ? TExchangeEnd::Lost : TExchangeEnd::Failed;
    Disconnect();
    return result;
  };
  // The reply of this request is given up: it is dropped when it comes.
  auto giveUp = [&](TExchangeEnd end) {
    lastEnd_ = end;
    // Once more than kMaxOverdue replies are owed, the connection is closed instead of letting the
    // count grow.
    if (++overdue_ > kMaxOverdue) Disconnect();  // the server answers nothing any more
    return kExchangeRefused;
  };

  // Owed replies that are already here are dropped first, so the read below waits for fewer lines.
  DropArrivedReplies();
  // One deadline covers both writing the request and reading its reply.
  const int timeoutMs = std::max(0, ReadTimeout.load());
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t written = 0;
  const auto sent = socket_->WriteAll(request.data(), request.size(), timeoutMs, written);
  switch (sent) {
    case platform::TTcpWriteResult::Ok:
      break;
    case platform::TTcpWriteResult::Timeout:
      // A timed-out write may have sent part of the request, so the line is closed and the caller
      // gets the retry code.
      return fail(kExchangeRetry, false);
    case platform::TTcpWriteResult::Closed:
    case platform::TTcpWriteResult::Failed:
      return fail(kExchangeRefused, true);
  }

  // Replies due to requests given up earlier come first, in order.
  std::string line;
  bool droppedDue = false;
  // While replies are owed, each line read counts as the oldest owed reply and is dropped. The
  // first line read when none is owed is this request's reply. Example: with overdue_ 1, the first
  // line read is dropped and the second is kept.
  for (;;) {
    switch (ReadReplyLine(line, deadline)) {
      case TReadResult::Ok:
        break;
      case TReadResult::Timeout:
        if (droppedDue) {
          // A line was dropped as an earlier request's reply and this one's
          // did not follow: one of the replies never came, and whether the
          // dropped line was this request's cannot be told. A line out of
          // step would hand every later request another one's reply (or
          // none), so it is closed.
          lastEnd_ = TExchangeEnd::Timeout;
          Disconnect();
          return kExchangeRefused;
        }
        return giveUp(TExchangeEnd::Timeout);
      case TReadResult::Aborted:
        return giveUp(TExchangeEnd::Aborted);
      case TReadResult::Overlong:
        return fail(kExchangeRefused, false);
      case TReadResult::Lost:
        return fail(kExchangeRefused, true);
    }
    if (overdue_ == 0) break;
    --overdue_;
    droppedDue = true;
  }
  // Nothing else is due: bytes after the reply belong to no request.
  received_.clear();

  lastEnd_ = TExchangeEnd::Reply;
  // A kProtocolRefused line closes the connection after reading away what arrives within 1 ms, and
  // the caller gets the retry code.
  if (line.find(kProtocolRefused) != std::string::npos) {
    char junk[2048];
    if (socket_->WaitReadable(1) == platform::TTcpWaitResult::Readable) (void)socket_->ReadAvailable(junk, sizeof(junk));
    return fail(kExchangeRetry, false);
  }
  // Only a line that arrived in step with its request gets here; lastEnd_ Reply records that.
  return EvaluateExchangeReply(request, line, reply);
}

// ---------------------------------------------------------------------------
// TEEListener: one listening connection with its own thread.

class TEEListener {
 public:
  enum class TKind { Status, Oszi };

  TEEListener(TIFACE_EE_IP& owner, TKind kind) : owner_(owner), kind_(kind) {}
  ~TEEListener() { Stop(); }
  TEEListener(const TEEListener&) = delete;
  TEEListener& operator=(const TEEListener&) = delete;

  // 0 connected (the stream was asked for), 2 failed.
  int Connect(const std::string& host, int port, int timeoutMs) {
    // Stops any earlier connection and thread first, so the same listener can connect again.
    Stop();
    if (socket_.Connect(host, port, timeoutMs) != platform::TTcpConnectResult::Ok) return 2;
    // The first line tells the server which stream to send on this connection. A failed write
    // closes the socket and gives 2.
    const std::string hello = kind_ == TKind::Status ? "i\r\n" : "o\r\n";
    std::size_t written = 0;
    if (socket_.WriteAll(hello.data(), hello.size(), 1000, written) != platform::TTcpWriteResult::Ok) {
      socket_.Close();
      return 2;
    }
    connected_ = true;
    return 0;
  }

  void Start() {
    if (!connected_ || thread_.joinable()) return;
    // Set before the thread starts, so Loop does not leave at once.
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
    if (owner_.ThreadList != nullptr) {
      // The stop routine only clears running_ and wakes the socket, which keeps it quick as the
      // registry requires. Stop still does the join.
      const int key = owner_.ThreadList->Add(thread_.get_id(), kind_ == TKind::Status ? "EE status" : "EE oscilloscope",
                                             [this] {
                                               running_ = false;
                                               socket_.Wake();
                                             });
      registration_ = TThreadRegistration(owner_.ThreadList, key);
    }
  }

  // Says goodbye when still connected, shuts the connection down, wakes and
  // joins the thread, closes the socket.
  void Stop() {
    // Cleared first, so that once the loop is woken by the shutdown it leaves instead of waiting
    // again.
    running_ = false;
    if (socket_.IsOpen()) {
      if (connected_) {
        // Sent only while the stream is up, bounded by 100 ms, and its result is ignored.
        static const std::string bye = "q\r\nq\r\n";
        std::size_t written = 0;
        (void)socket_.WriteAll(bye.data(), bye.size(), 100, written);
      }
      socket_.Shutdown();
    }
    // The join comes before Close, so the thread never reads from a closed socket.
    if (thread_.joinable()) thread_.join();
    // The registry entry goes only after the join, as TThList expects of an owner.
    registration_.Release();
    connected_ = false;
    socket_.Close();
  }

  bool Connected() const { return connected_.load(); }

 private:
  void Loop() {
    std::vector<char> buffer(10240);
    while (running_) {
      // Waits without a limit. Only data, a wake from Stop or from the registry, or a closed or
      // failing socket ends it.
      const auto w = socket_.WaitReadable(-1);
      if (!running_) break;
      if (w == platform::TTcpWaitResult::Woken || w == platform::TTcpWaitResult::Timeout) continue;
      long n = -1;
      if (w == platform::TTcpWaitResult::Readable) n = socket_.ReadAvailable(buffer.data(), buffer.size());
      // A read of zero bytes waits again. A closed or failing wait leaves n at -1 and ends the
      // loop.
      if (n == 0) continue;
      if (n < 0) {
        connected_ = false;
        // Reported only when the stop was not asked for, so a normal Stop leaves no note.
        if (running_) Lost();
        return;
      }
      Take(buffer.data(), static_cast<std::size_t>(n));
    }
  }

  // A lost status stream marks the whole transport lost, which ends ReadStatus waits through
  // endEvent_. A lost oscilloscope stream is only noted.
  void Lost() {
    if (kind_ == TKind::Status)
      owner_.MarkLost("EE: status connection lost");
    else
      owner_.Note("EE: oscilloscope connection lost");
  }

  // Cuts lines at CR, LF or CR LF; empty lines are skipped. A run longer
  // than the limit is dropped up to its line end.
  void Take(const char* data, std::size_t size) {
    // carry_ and discarding_ persist between calls, so a line split across reads is joined.
    // Example: 'ab\r' and then '\ncd' hands on 'ab' once, skips the empty line between CR and LF,
    // and keeps 'cd' until its end arrives.
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (c == '\r' || c == '\n') {
        if (discarding_) {
          discarding_ = false;
        } else if (!carry_.empty()) {
          Hand(carry_);
        }
        carry_.clear();
        continue;
      }
      if (discarding_) continue;
      carry_ += c;
      // Past kMaxListenerLine the collected part is dropped with a note, and the rest of that line
      // up to its CR or LF is skipped.
      if (carry_.size() > TIFACE_EE_IP::kMaxListenerLine) {
        owner_.DropRecord("line too long", carry_);
        carry_.clear();
        discarding_ = true;
      }
    }
  }

  void Hand(const std::string& line) {
    // Every exception from processing is caught, including one thrown by DropRecord itself, so
    // none escapes the listener thread.
    try {
      if (kind_ == TKind::Status)
        owner_.ProcessStatusLine(line);
      else
        owner_.ProcessOsziLine(line);
    } catch (const std::exception& e) {
      try {
        owner_.DropRecord(std::string("failed: ") + e.what(), line);
      } catch (...) {
      }
    } catch (...) {
      try {
        owner_.DropRecord("failed", line);
      } catch (...) {
      }
    }
  }

  TIFACE_EE_IP& owner_;
  TKind kind_;
  platform::TTcpSocket socket_;
  std::thread thread_;
  TThreadRegistration registration_;
  std::atomic<bool> running_{false};
  std::atomic<bool> connected_{false};
  std::string carry_;
  // Only the listener thread, through Loop and Take, uses carry_ and discarding_.
  bool discarding_ = false;
};

// ---------------------------------------------------------------------------
// TIFACE_EE_IP

// Counts the calls running in the transport, so that the destructor can wait
// until calls on other threads have left before it frees anything.
class TIFACE_EE_IP::CallGuard {
 public:
  explicit CallGuard(TIFACE_EE_IP& t) : t_(t) {
    std::lock_guard<std::mutex> guard(t_.callLock_);
    ++t_.activeCalls_;
  }
  ~CallGuard() {
    std::lock_guard<std::mutex> guard(t_.callLock_);
    // The destructor's wait wakes only when the count falls to zero.
    if (--t_.activeCalls_ == 0) t_.callsDone_.notify_all();
  }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  TIFACE_EE_IP& t_;
};

TIFACE_EE_IP::TIFACE_EE_IP(TVantikControl* owner, TThList* threadList) : TIFACE_GER(owner, threadList) {
  ReadTimeout = kDefaultReadTimeout;
}

// The order matters. closing_ makes running and new calls raise EAbort, endEvent_ and the abort
// pulse end ReadStatus waits, and shutting the command socket down ends a blocked exchange. Only
// then can the count of calls reach zero, and after that CloseAll stops the listeners.
TIFACE_EE_IP::~TIFACE_EE_IP() {
  closing_ = true;
  endEvent_.Set();
  AbortEvent.Pulse();
  command_.Shutdown();
  {
    std::unique_lock<std::mutex> lock(callLock_);
    callsDone_.wait(lock, [this] { return activeCalls_ == 0; });
  }
  CloseAll();
}

// A port outside 1 to 65535, such as 0 from an address without a port, falls back to ORTAX_EE_PORT
// when that holds only an in-range number, and otherwise to kDefaultPort. For example,
// ORTAX_EE_PORT '9100' gives 9100, while '91x' gives kDefaultPort.
int TIFACE_EE_IP::EffectivePort(int port) {
  if (port > 0 && port <= 65535) return port;
  if (const char* env = std::getenv("ORTAX_EE_PORT")) {
    char* end = nullptr;
    const long value = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && value > 0 && value <= 65535) return static_cast<int>(value);
  }
  return kDefaultPort;
}

void TIFACE_EE_IP::CloseAll() {
  // open_ is cleared first, so IsReady and CheckUsable refuse new requests while the connections
  // close.
  open_ = false;
  if (status_) status_->Stop();
  if (oszi_) oszi_->Stop();
  command_.Shutdown();
  command_.Disconnect();
  status_.reset();
  oszi_.reset();
}

void TIFACE_EE_IP::OpenNet(const std::string& address, int port) {
  CallGuard call(*this);
  // A second open, or one during destruction, is refused.
  if (closing_ || open_) throw EInitIFACE(kMsgOpen);
  Address = address;
  Port = EffectivePort(port);
  lost_ = false;
  endEvent_.Reset();
  PendingAnswers = 0;
  Answer.clear();
  // Order: the status listener connects and starts, then the command connection connects and its
  // 'c' exchange must be acknowledged, then Drain runs. A status stream lost by then fails the
  // open. Any failure in the block closes every connection and raises EInitIFACE.
  try {
    const int connectTimeout = std::max(0, ConnectTimeout.load());
    status_ = std::make_unique<TEEListener>(*this, TEEListener::TKind::Status);
    if (status_->Connect(address, Port, connectTimeout) != 0) throw EInitIFACE(kMsgOpen);
    status_->Start();

    command_.ReadTimeout = std::max(0, CommandReplyTimeout.load());
    if (command_.Connect(address, Port, connectTimeout) != 0) throw EInitIFACE(kMsgOpen);
    std::string reply;
    if (command_.Exchange("c\r\n", reply) != kExchangeAck) throw EInitIFACE(kMsgOpen);
    open_ = true;
    Drain();
    // lost_ may have been set by the status listener's thread during the drain.
    if (lost_ || closing_) throw EInitIFACE(kMsgOpen);

    // The oscilloscope connection is optional.
    oszi_ = std::make_unique<TEEListener>(*this, TEEListener::TKind::Oszi);
    if (oszi_->Connect(address, Port, connectTimeout) == 0)
      oszi_->Start();
    else
      Note("EE: oscilloscope connection not available");

    // The version query and the autostatus setting go through Write, so their failures also reach
    // the catch. The version reply is read and then discarded.
    ReadTimeout = kDefaultReadTimeout;
    Write("?ver\r", false);
    std::string version;
    ReadLine(version);
    Write("!autostatus 0\r", false);
  } catch (...) {
    CloseAll();
    throw EInitIFACE(kMsgOpen);
  }
}

bool TIFACE_EE_IP::OsziConnected() const { return oszi_ && oszi_->Connected(); }

void TIFACE_EE_IP::CheckUsable() {
  if (closing_) throw EAbort();
  if (lost_ || !open_ || !command_.Connected()) throw EWriteIFACE(kMsgClosed);
}

int TIFACE_EE_IP::ExchangeTimeoutMs() const {
  // The caller's read time-out, as for every other transport; the command
  // connection's own time-out is the upper bound.
  const int bound = std::max(0, CommandReplyTimeout.load());
  const int wanted = EffectiveReadTimeout();
  // Example: a bound of 3000 with a read time-out of 500 gives 500; a read time-out of 0 or of
  // 8000 gives 3000.
  return wanted > 0 ? std::min(wanted, bound) : bound;
}

int TIFACE_EE_IP::Exchange(const std::string& request, std::string& reply) {
  bool lost = false;
  command_.ReadTimeout = ExchangeTimeoutMs();
  const int result = command_.Exchange(request, reply, &lost);
  // During destruction every exchange ends in EAbort, whatever its result.
  if (closing_) throw EAbort();
  const TExchangeEnd end = command_.LastEnd();
  // A closed command connection marks the transport lost, with a note chosen by how the exchange
  // ended. Only a lost peer raises here; time-outs and aborts raise below, and other ends return
  // the result.
  if (!command_.Connected()) {
    MarkLost(lost                              ? "EE: command connection lost"
             : end == TExchangeEnd::Timeout ||
                       end == TExchangeEnd::Aborted ? "EE: replies missing on the command connection"
                                                    : "EE: command connection closed after a failed request");
    if (lost) throw EReadIFACE(kMsgLost);
  }
  // A request given up raises: a setter must never pass for done when the
  // controller did not confirm it.
  if (end == TExchangeEnd::Aborted) throw EAbort();
  if (end == TExchangeEnd::Timeout) throw EReadIFACE(std::string(kMsgReadTimeout) + " (no reply to \"" + Shorten(request) + "\")");
  return result;
}

void TIFACE_EE_IP::Drain() {
  command_.ReadTimeout = ExchangeTimeoutMs();
  // Queries until the controller stops acknowledging, at most kMaxDrainQueries times, pausing 1 ms
  // between queries. Reaching the limit is only noted.
  for (int i = 0; i < kMaxDrainQueries; ++i) {
    std::string reply;
    if (lost_ || closing_ || !command_.Connected()) return;
    bool lost = false;
    if (command_.Exchange("express send ?\r", reply, &lost) != kExchangeAck) {
      if (!command_.Connected()) MarkLost("EE: command connection lost while draining");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Note("EE: drain stopped after " + std::to_string(kMaxDrainQueries) + " acknowledged queries");
}

void TIFACE_EE_IP::AbortRead(bool pulseOnly) {
  // A running exchange ends now; its reply is dropped when it comes.
  command_.Abort();
  // pulseOnly wakes only threads waiting on AbortEvent right now, twice, and leaves it
  // unsignalled. Set leaves it signalled, so a later wait can still take it.
  if (pulseOnly) {
    AbortEvent.Pulse();
    AbortEvent.Pulse();
  } else {
    AbortEvent.Set();
  }
}

bool TIFACE_EE_IP::IsReady() { return open_ && !lost_ && !closing_ && command_.Connected(); }

int TIFACE_EE_IP::ReadLine(std::string& line) {
  CallGuard call(*this);
  line.clear();
  // Hands out the answer kept by the last query's Write, once for each query counted in
  // PendingAnswers. With none pending the line stays empty, and the count never goes below 0.
  if (PendingAnswers > 0) {
    line = Answer;
    DoData(0, line);
  }
  const int32_t pending = PendingAnswers.load();
  PendingAnswers = pending > 1 ? pending - 1 : 0;
  return 0;
}

int TIFACE_EE_IP::Write(const std::string& text, bool /*flag*/) {
  CallGuard call(*this);
  // A CR or LF before the last character is allowed only in a request ending in CR LF with nothing
  // else inside. '?pos\r\n' passes, while '!a 1\r!b 2\r' raises before anything is sent.
  if (text.find_first_of("\r\n") < text.size() - 1 && !IsSingleRequest(text)) throw EWriteIFACE(kMsgSmuggled);
  CheckUsable();
  DoData(1, text);
  bool raised = false;
  int result = 0;
  // A query raises PendingAnswers for the ReadLine that follows. A second query before that read
  // is still sent, but Write returns -1.
  if (!text.empty() && text[0] == '?') {
    raised = true;
    if (++PendingAnswers > 1) result = -1;
  }
  std::string reply;
  int exchanged = kExchangeRefused;
  try {
    exchanged = Exchange("express send " + text, reply);
  } catch (...) {
    Answer.clear();
    // On failure the count raised above is taken back and the answer cleared, so ReadLine never
    // hands out an older reply.
    if (raised && --PendingAnswers < 0) PendingAnswers = 0;
    throw;
  }
  if (exchanged != kExchangeAck) {
    Answer.clear();
    if (raised && --PendingAnswers < 0) PendingAnswers = 0;
    return -1;
  }
  // An empty reply also clears the answer, so that a stale one is never
  // handed out for this request.
  Answer = ContainsNoCase(reply, "express akn") ? std::string() : reply;
  return result;
}

uint8_t TIFACE_EE_IP::Query(const std::string& cmd, std::string& reply) {
  CallGuard call(*this);
  reply.clear();
  if (cmd.find_first_of("\r\n") < cmd.size() - 1 && !IsSingleRequest(cmd)) throw EWriteIFACE(kMsgSmuggled);
  CheckUsable();
  // Gives 0 for an acknowledged exchange and 2 for any other verdict. Time-outs, aborts and a lost
  // peer raise instead.
  return Exchange("express send " + cmd, reply) == kExchangeAck ? 0 : 2;
}

void TIFACE_EE_IP::ReadStatus(std::string& line) {
  CallGuard call(*this);
  // StatusCapture stays true for the whole wait and is cleared on every exit by the guard below.
  StatusCapture.Set(true);
  struct CaptureOff {
    TSyncFlag& flag;
    ~CaptureOff() { flag.Set(false); }
  } captureOff{StatusCapture};

  line.clear();
  auto check = [this] {
    if (closing_) throw EAbort();
    if (lost_) throw EReadIFACE(kMsgLost);
  };
  check();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  auto take = [&] {
    line = LastStatus.Get();
    DoData(0, line);
  };
  while (Clock::now() < deadline) {
    int fired;
    {
      // Another thread may run a short command meanwhile (see TLineGate).
      TLineLend lend(Gate);
      // When several events are signalled, the index order decides: end of connection, then status
      // line, then abort, then wake. A null WakeEvent is ignored.
      fired = TEvent::WaitAny({&endEvent_, &StatusEvent, &AbortEvent, WakeEvent}, RemainingMs(deadline));
    }
    switch (fired) {
      case 0:
        check();
        // endEvent_ without closing_ or lost_ set still ends the wait as a lost connection.
        throw EReadIFACE(kMsgLost);
      case 1:
        take();
        return;
      case 2:
        throw EAbort();
      case 3:
        // A wake runs the idle routine and keeps waiting until the same deadline.
        if (OnIdle) OnIdle();
        check();
        continue;
      default:
        break;
    }
  }
  // One last test without waiting, so a status line that came just at the deadline is still taken.
  if (StatusEvent.Wait(0)) {
    take();
    return;
  }
  throw EReadIFACE(kMsgReadTimeout);
}

// Resetting before the status is requested keeps an older status line from ending the next
// ReadStatus.
void TIFACE_EE_IP::ArmStatusCapture() { StatusEvent.Reset(); }

void TIFACE_EE_IP::ClearInput() {
  CallGuard call(*this);
  Answer.clear();
  // Drains only a usable connection; otherwise only the kept answer is cleared.
  if (open_ && !lost_ && !closing_) Drain();
}

void TIFACE_EE_IP::Flush(int /*mode*/) {}

void TIFACE_EE_IP::SetExtValue(int /*value*/) {}

void TIFACE_EE_IP::SetOsziCallback(TEEOsziEvent callback) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  onOszi_ = std::move(callback);
}

void TIFACE_EE_IP::SetErrorChannelCallback(TEEErrorChannelEvent callback) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  onErrorChannel_ = std::move(callback);
}

void TIFACE_EE_IP::SetLogCallback(TEELogEvent callback) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  onLog_ = std::move(callback);
}

void TIFACE_EE_IP::Note(const std::string& note) {
  TEELogEvent log;
  {
    std::lock_guard<std::mutex> guard(callbackLock_);
    // The callback is copied under the lock and called outside it, so it may replace callbacks
    // without deadlock, and a setter on another thread cannot swap it during the call.
    log = onLog_;
  }
  if (log) log(note);
}

void TIFACE_EE_IP::DropRecord(const std::string& why, const std::string& line) {
  ++dropped_;
  Note("EE: record dropped (" + why + "): " + Shorten(line));
}

void TIFACE_EE_IP::MarkLost(const std::string& why) {
  if (closing_) return;
  // Only the first caller writes the note, but endEvent_ is set every time.
  const bool first = !lost_.exchange(true);
  endEvent_.Set();
  if (first) Note(why);
}

void TIFACE_EE_IP::StoreStatus(const std::string& text) {
  if (!IsStatusLine(text)) return;
  LastStatus.Set(text);
  StatusEvent.Set();
}

void TIFACE_EE_IP::ProcessStatusLine(const std::string& line) {
  // Lines of at most two characters are ignored, and so are lines starting with anything but '$'
  // or '?'.
  if (line.size() <= 2) return;
  std::string text;
  // A '$' message loses its first two characters and then its first word with the blank after it.
  // For example, '$ E12 axis stuck' gives 'axis stuck'. A message that contains BEL is dropped.
  if (line[0] == '$') {
    text = line.substr(2);
    if (text.find('\a') != std::string::npos) {
      DropRecord("message with BEL", line);
      return;
    }
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) text.erase(0, blank + 1);
  } else if (line[0] == '?') {
    // line[2] exists because the line is longer than two characters. A status passes from its
    // seventh character on, so '?x5abcREADY' stores 'READY'. Any other '?' line loses only the
    // '?'.
    if (line[2] == '5') {
      StoreStatus(line.size() > 6 ? line.substr(6) : std::string());
      return;
    }
    text = line.substr(1);
  } else {
    return;
  }
  TEEErrorChannelEvent channel;
  {
    std::lock_guard<std::mutex> guard(callbackLock_);
    channel = onErrorChannel_;
  }
  if (channel) channel(text);
  // The text goes to the error channel callback and to DoMessage with code 7 and CR LF appended.
  DoMessage(text + "\r\n", 7);
}

// Expects text, 'OSZI', one skipped character, data, '&&', one skipped character, and then a
// count. The count must be all digits, at most nine, and equal the frame's length minus its own
// digits. Each '&' in the data, together with the character after it, becomes CR LF. A row may
// hold at most four tab-separated values, and the last character of the result is removed.
bool TIFACE_EE_IP::DecodeOsziFrame(const std::string& frame, std::string& block, std::string& note) {
  block.clear();
  const std::size_t n = frame.size();
  const std::size_t oszi = frame.find("OSZI");
  if (oszi == std::string::npos) {
    note = "no OSZI";
    return false;
  }
  const std::string rest = frame.substr(std::min(frame.size(), oszi + 5));
  const std::size_t amp = rest.find("&&");
  if (amp == std::string::npos) {
    note = "no &&";
    return false;
  }
  const std::string countField = rest.substr(std::min(rest.size(), amp + 3));
  if (countField.empty() || countField.size() > 9 ||
      !std::all_of(countField.begin(), countField.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    note = "count is not a number";
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(std::stoul(countField));
  if (count != n - countField.size()) {
    note = "count " + countField + " disagrees with the frame";
    return false;
  }
  // The block is the data before "&&": the trailer is never sample data.
  const std::string data = rest.substr(0, std::min(count, amp));
  std::string converted;
  converted.reserve(data.size() + 16);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '&') {
      converted += "\r\n";
      ++i;  // the character after "&" belongs to the separator
    } else {
      converted += data[i];
    }
  }
  int tabs = 0;
  for (char c : converted) {
    if (c == '\t') {
      if (++tabs > 3) {
        note = "row with more than four values";
        return false;
      }
    } else if (c == '\r' || c == '\n') {
      tabs = 0;
    }
  }
  if (!converted.empty()) converted.pop_back();
  block = std::move(converted);
  return true;
}

void TIFACE_EE_IP::ProcessOsziLine(const std::string& line) {
  if (line.empty()) return;
  int code;
  std::string text;
  // A '3' line passes on without its code character, a '1' line is a frame to decode, and any
  // other line is ignored.
  if (line[0] == '3') {
    code = 3;
    text = line.substr(1);
  } else if (line[0] == '1') {
    code = 1;
    // Counts the characters of every frame line, rejected ones included.
    osziChars_ += line.size();
    std::string note;
    if (!DecodeOsziFrame(line.substr(1), text, note)) {
      DropRecord("oscilloscope frame, " + note, line);
      // A rejected frame is still handed on, as kOsziRejected, so consumers receive one record for
      // each frame line.
      text = kOsziRejected;
    }
  } else {
    return;
  }
  TEEOsziEvent oszi;
  {
    std::lock_guard<std::mutex> guard(callbackLock_);
    oszi = onOszi_;
  }
  if (oszi) oszi(code, text);
  DoMessage(text, code);
}

}  // namespace ortax
