/*
 * The loopback TCP front end of the emulator: each connection takes a role from its lines ("c" or
 * "express send ..." for commands, "i" for status, "o" for the oscilloscope). Command lines pass
 * through the fault counters and the controller, and every answer or pushed status, error or
 * recording line is put into one time-ordered pending queue. Run moves due entries into each
 * connection's output buffer, writes them, and waits in a single ppoll on the listener, standard
 * input and the sockets, woken for the earliest pending entry or controller event. Control lines
 * on standard input set faults, push lines or end the server.
 */
#include "TcpServer.h"

#include "EeFrames.h"
#include "EmuText.h"
#include "OsziSignal.h"
#include "StopSignals.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ortax::emu {

namespace {


// Characters beyond this many in one line are dropped; the line still ends at the next CR or LF.
constexpr std::size_t kMaxRequest = 4096;     // one request line
// 1 << 22 is 4194304 bytes; MoveDue drops an entry, logged as "overflow", rather than grow a
// buffer past this.
constexpr std::size_t kMaxOut = 1 << 22;      // bytes waiting for one connection
constexpr std::size_t kMaxConnections = 32;
// Compared case-insensitively, trailing space included; what follows it is the command.
constexpr std::string_view kExpress = "express send ";

// Reads errno, so it must be built right after the failing call.
std::runtime_error SysError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// True only for strings longer than four characters whose first four all come from the set:
// "ACDF1" passes, "ACDF" and "ACDX1" do not.
bool IsStatusText(std::string_view s) {
  if (s.size() <= 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::string_view("-@ACDFJST").find(s[i]) == std::string_view::npos) return false;
  }
  return true;
}

// The faults' shape of a line ("...\r") as a server line ("...\r\n").
std::string ServerBytes(std::string bytes) {
  // "express akn\r" becomes "express akn\r\n"; bytes that do not end in CR stay as they are.
  if (!bytes.empty() && bytes.back() == '\r') bytes += '\n';
  return bytes;
}

}  // namespace

TcpServer::TcpServer(EmuController& controller, FaultInjector& faults, ServerOptions options)
    : ctl_(controller), faults_(faults), opt_(std::move(options)) {}

TcpServer::~TcpServer() {
  CloseAll();
  if (log_) std::fclose(log_);
}

// Must run before Run. Port 0 lets the system choose; getsockname reads back the bound port, which
// is returned. On a throw, listen_ stays open until CloseAll.
int TcpServer::Open(int port) {
  if (!opt_.logFile.empty()) {
    log_ = std::fopen(opt_.logFile.c_str(), "a");
    if (!log_) throw SysError("cannot open log file " + opt_.logFile);
    // Line buffering puts each log entry in the file as soon as it is written.
    std::setvbuf(log_, nullptr, _IOLBF, 0);
  }
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw SysError("socket");
  const int one = 1;
  // Lets a restart bind the same port while old connections are still in TIME_WAIT.
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from outside
  if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw SysError("bind");
  if (listen(listen_, 16) != 0) throw SysError("listen");
  socklen_t len = sizeof a;
  if (getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) throw SysError("getsockname");
  return ntohs(a.sin_port);
}

// Queued replies are discarded too. Resetting listen_ to -1 makes the destructor's second call
// harmless.
void TcpServer::CloseAll() {
  for (auto& c : conns_) {
    if (c->fd >= 0) {
      shutdown(c->fd, SHUT_RDWR);
      close(c->fd);
    }
  }
  conns_.clear();
  pending_.clear();
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
}

void TcpServer::Log(std::string_view direction, std::string_view text) {
  if (!log_) return;
  // Seconds since construction at millisecond resolution, e.g. 1234 ms prints as "1.234"
  // right-aligned in ten columns.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  std::fprintf(log_, "%10.3f %s %s\n", static_cast<double>(ms) / 1000.0, std::string(direction).c_str(),
               Escape(text).c_str());
}

// Writes straight to the stdout descriptor, resuming after partial writes and EINTR, and gives up
// silently on an error.
void TcpServer::Say(std::string_view line) {
  std::string s(line);
  s += '\n';
  std::size_t off = 0;
  while (off < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

// Matches only open connections, so entries for a closed or erased id are dropped by MoveDue.
TcpServer::Conn* TcpServer::Find(int id) {
  for (auto& c : conns_) {
    if (c->id == id && c->fd >= 0) return c.get();
  }
  return nullptr;
}

void TcpServer::Accept() {
  for (;;) {
    // Loops until accept4 fails, which on the non-blocking listener means the backlog is empty.
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (conns_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    const int one = 1;
    // Disables Nagle's delay so each short reply line leaves at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    c->id = nextId_++;
    Log("accept", std::to_string(c->id));
    conns_.push_back(std::move(c));
  }
}

// Only marks the connection closed; Run erases it later, so references held during a pass stay
// valid.
void TcpServer::CloseConn(Conn& c) {
  if (c.fd < 0) return;
  Log("close", std::to_string(c.id));
  close(c.fd);
  c.fd = -1;
}

void TcpServer::SendTo(const Conn& c, std::string bytes, int delayMs) {
  const auto now = Clock::now();
  // Due times never go backwards: after an entry due at t+500, a zero-delay send at t+10 is also
  // due at t+500. The queue stays sorted, which MoveDue and the wake-up time rely on.
  auto due = std::max(now + std::chrono::milliseconds(std::max(0, delayMs)), lastDue_);
  lastDue_ = due;  // everything keeps its order
  pending_.push_back({due, c.id, std::move(bytes)});
}

// Each matching connection gets its own copy; through lastDue_ the copies stay back to back.
void TcpServer::Broadcast(Role role, const std::string& bytes, int delayMs) {
  for (auto& c : conns_) {
    if (c->fd >= 0 && c->role == role) SendTo(*c, bytes, delayMs);
  }
}

void TcpServer::MoveDue(Clock::time_point now) {
  // Stops at the first entry not yet due, since the queue is sorted; the entry is logged as "tx"
  // before the size check.
  while (!pending_.empty() && pending_.front().due <= now) {
    auto& p = pending_.front();
    if (Conn* c = Find(p.id)) {
      Log("tx" + std::to_string(p.id), p.bytes);
      if (c->out.size() + p.bytes.size() <= kMaxOut) c->out += p.bytes;
      else Log("overflow", p.bytes);
    }
    pending_.pop_front();
  }
}

void TcpServer::WriteConn(Conn& c) {
  while (!c.out.empty() && c.fd >= 0) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; EAGAIN leaves the rest for the next
    // POLLOUT.
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) CloseConn(c);
      return;
    }
    c.out.erase(0, static_cast<std::size_t>(n));
  }
  // After "q" the connection closes once its buffer has drained.
  if (c.out.empty() && c.closeAfterWrite) CloseConn(c);
}

void TcpServer::ReadConn(Conn& c) {
  char buf[4096];
  // One recv per wake-up; a would-block or interrupted read just returns.
  const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    CloseConn(c);
    return;
  }
  if (n < 0) return;
  for (ssize_t i = 0; i < n && c.fd >= 0; ++i) {
    const char ch = buf[i];
    // CR and LF both end a line and empty lines are skipped, so "\r\n" ends only one line.
    if (ch == '\r' || ch == '\n') {
      if (!c.in.empty()) {
        // Moved out and cleared before Request, since Request may queue, close or change the
        // connection.
        const std::string line = std::move(c.in);
        c.in.clear();
        Request(c, line);
      }
    } else if (c.in.size() < kMaxRequest) {
      c.in += ch;
    }
  }
}

void TcpServer::Request(Conn& c, std::string_view line) {
  Log("rx" + std::to_string(c.id), line);
  if (line.size() >= kExpress.size() && ToLower(line.substr(0, kExpress.size())) == kExpress) {
    c.role = Role::Command;
    Command(c, line.substr(kExpress.size()));
    return;
  }
  // Role words are trimmed and case-insensitive; "i" and "o" switch roles without a reply.
  const std::string word = ToLower(Trim(line));
  if (word == "c") {
    c.role = Role::Command;
    SendTo(c, ee::ReplyLine("c", ee::Verdict::Akn), 0);
  } else if (word == "i") {
    c.role = Role::Status;
  } else if (word == "o") {
    c.role = Role::Oszi;
  } else if (word == "q") {
    c.closeAfterWrite = true;
    if (c.out.empty()) CloseConn(c);
  } else if (c.role == Role::Command || c.role == Role::Unknown) {
    SendTo(c, ee::ProtocolErrorLine(), 0);
  }
}

void TcpServer::Command(Conn& c, std::string_view cmd) {
  std::string_view verdictWord;
  // Fault counters come first, in the order protoerr, retry, nak; each consumes one command that
  // never reaches the controller.
  if (protoErrNext_ > 0) {
    --protoErrNext_;
    SendTo(c, ee::ProtocolErrorLine(), faults_.delayMs());
    return;
  }
  if (retryNext_ > 0 || nakNext_ > 0) {
    const bool retry = retryNext_ > 0;
    (retry ? retryNext_ : nakNext_) -= 1;
    auto o = faults_.Shape(retry ? "express retry" : "express nak");
    if (o.send) SendTo(c, ServerBytes(std::move(o.bytes)), o.delayMs);
    return;
  }
  // The bare "?" with which the program drains the line after connecting
  // is refused by the line server itself: the controller never sees it, so
  // it leaves neither an error number nor an error record.
  if (cmd == "?") {
    auto o = faults_.Shape("express nak");
    if (o.send) SendTo(c, ServerBytes(std::move(o.bytes)), o.delayMs);
    else Log("drop", "express nak");
    return;
  }
  std::vector<std::string> out;
  const bool query = !cmd.empty() && cmd.front() == '?';
  // A command longer than kMaxLineLength passes only its first kMaxLineLength characters, to
  // HandleOverlong.
  if (cmd.size() > kMaxLineLength) ctl_.HandleOverlong(cmd.substr(0, kMaxLineLength), out);
  else ctl_.HandleLine(cmd, out);
  auto failures = ctl_.TakeFailures();
  std::string answer;
  // For a query the first output line is the answer; any further lines are pushed as status below.
  if (query && !out.empty()) {
    answer = out.front();
    out.erase(out.begin());
  }
  // A refused command is answered "nak"; its error goes out as a record on
  // the status connection.
  const bool failed = !failures.empty() && (!query || answer.rfind("ERR", 0) == 0);
  std::string reply = failed ? "express nak" : answer.empty() ? "express akn" : "express akn " + answer;
  // Embedded line breaks become spaces so the reply stays one line.
  for (char& ch : reply) {
    if (ch == '\r' || ch == '\n') ch = ' ';
  }
  auto o = faults_.Shape(reply);
  if (o.send) SendTo(c, ServerBytes(std::move(o.bytes)), o.delayMs);
  else Log("drop", reply);
  // Error records go out even when the fault injector dropped the reply.
  for (const auto& f : failures)
    Broadcast(Role::Status, ee::ErrorRecordLine(f.axis, f.number, ctl_.RunTimeMs()), faults_.delayMs());
  PushStatusLines(out);
}

// Lines that fail IsStatusText are only logged as "unsent"; clearing lets the caller reuse the
// vector.
void TcpServer::PushStatusLines(std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    if (IsStatusText(l)) Broadcast(Role::Status, ee::StatusPushLine(l), faults_.delayMs());
    else Log("unsent", l);
  }
  lines.clear();
}

void TcpServer::PushErrors() {
  for (const auto& f : ctl_.TakeFailures()) {
    Broadcast(Role::Status, ee::ErrorRecordLine(f.axis, f.number, ctl_.RunTimeMs()), faults_.delayMs());
  }
}

// A recording goes out as its header (an oscilloscope message line) and
// one data frame with all its rows.
void TcpServer::PushScope() {
  // Called on every pass so that a request from the controller is consumed even when no recording
  // follows; a "scope" control line forces one.
  const bool asked = ctl_.TakeOsziRequest();
  if (!asked && !scopeNow_) return;
  scopeNow_ = false;
  const OsziRecording rec = ctl_.MakeOsziRecording();
  // All three lines share one delay and, through lastDue_, keep their order.
  const int delay = faults_.delayMs();
  Broadcast(Role::Oszi, ee::OsziCommentLine("recording " + std::to_string(rec.rows.size()) + " rows"), delay);
  Broadcast(Role::Oszi, ee::OsziMessageLine(rec.header), delay);
  Broadcast(Role::Oszi, ee::OsziFrame(rec.rows), delay);
}

std::string TcpServer::Control(std::string_view raw, Action& action) {
  const std::string_view line = Trim(raw);
  if (line.empty()) return {};
  Log("control", line);
  const auto words = SplitWords(line);
  const std::string cmd = ToLower(words[0]);
  const std::string ok = "ok " + std::string(line);
  // Accepts exactly one argument from 0 to 1000000.
  auto count = [&](int& n) {
    if (words.size() != 2) return false;
    auto v = ParseInt(words[1]);
    if (!v || *v < 0 || *v > 1000000) return false;
    n = static_cast<int>(*v);
    return true;
  };
  int n = 0;
  // Each counter is replaced, not added to: "nak 2" then "nak 1" leaves 1.
  if (cmd == "retry" && count(n)) { retryNext_ = n; return ok; }
  if (cmd == "nak" && count(n)) { nakNext_ = n; return ok; }
  if (cmd == "protoerr" && count(n)) { protoErrNext_ = n; return ok; }
  if (cmd == "sendstatus" && words.size() == 1) {
    Broadcast(Role::Status, ee::StatusPushLine(ctl_.StatusLine()), faults_.delayMs());
    return ok;
  }
  if (cmd == "send" && words.size() >= 2) {
    // A status line goes to the status connection, any other text to the
    // command connections (unasked, as a late answer would come).
    std::string text(Trim(line.substr(4)));
    if (IsStatusText(text)) Broadcast(Role::Status, ee::StatusPushLine(text), faults_.delayMs());
    else Broadcast(Role::Command, text + "\r\n", faults_.delayMs());
    return ok;
  }
  if (cmd == "message" && words.size() >= 2) {
    // The offset of words[1] within line keeps the message's own spacing and case after the first
    // word.
    const auto textStart = static_cast<std::size_t>(words[1].data() - line.data());
    Broadcast(Role::Status, ee::MessagePushLine(line.substr(textStart)), faults_.delayMs());
    return ok;
  }
  if (cmd == "errorrecord" && (words.size() == 2 || words.size() == 3)) {
    auto num = ParseInt(words[1]);
    // The axis defaults to 4 when omitted.
    std::optional<long long> ax = words.size() == 3 ? ParseInt(words[2]) : std::optional<long long>(4);
    if (!num || *num < 0 || *num > 255 || !ax || *ax < 0 || *ax > 4) return "error expected NUMBER [AXIS 0..4]";
    Broadcast(Role::Status, ee::ErrorRecordLine(static_cast<int>(*ax), static_cast<int>(*num), ctl_.RunTimeMs()),
              faults_.delayMs());
    return ok;
  }
  if (cmd == "scope" && words.size() == 1) {
    scopeNow_ = true;
    PushScope();
    return ok;
  }
  if (cmd == "hangup" && words.size() == 1) { action = Action::Hangup; return ok; }
  if (cmd == "quit" && words.size() == 1) { action = Action::Quit; return ok; }
  // These control lines are refused here.
  if (cmd == "statusbefore" || cmd == "block") return "error not on the TCP front end";
  // Anything left goes to CommonControl; an unknown line is echoed escaped and cut to 200
  // characters.
  if (auto r = CommonControl(ctl_, faults_, line)) return *r;
  return "error unknown control line: " + Escape(line.substr(0, 200));
}

void TcpServer::ReadStdin() {
  char buf[1024];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  // At end of input stdinOpen_ is cleared, so Run stops polling standard input while the server
  // keeps serving.
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    stdinOpen_ = false;
    return;
  }
  if (n < 0) return;
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] != '\n') {
      // Only LF ends a control line; characters beyond 4096 are dropped.
      if (stdinBuf_.size() < 4096) stdinBuf_ += buf[i];
      continue;
    }
    Action action = Action::None;
    const std::string line = std::move(stdinBuf_);
    stdinBuf_.clear();
    const std::string ack = Control(line, action);
    if (action == Action::Hangup) {
      CloseAll();  // every connection sees the hang-up before the test sees the answer
      Say(ack);
      // -1 ends Run like a stop signal; the rest of this read is not processed.
      StopRequested = -1;
      return;
    }
    if (!ack.empty()) Say(ack);
    if (action == Action::Quit) {
      StopRequested = -1;
      return;
    }
  }
}

int TcpServer::Run() {
  // Lives for the whole loop, so the stop signals stay blocked except inside ppoll.
  const TStopSignals stopSignals;

  while (StopRequested == 0) {
    const auto now = Clock::now();
    std::vector<std::string> out;
    ctl_.Advance(now, out);
    PushStatusLines(out);
    PushErrors();
    PushScope();
    MoveDue(now);
    for (auto& c : conns_) WriteConn(*c);
    // Closed connections are erased only here, before the poll set is built, so conns_[i] matches
    // fds[i + 2] below.
    conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](const auto& c) { return c->fd < 0; }),
                 conns_.end());

    std::optional<Clock::time_point> wake;
    if (!pending_.empty()) wake = pending_.front().due;
    // With neither a pending entry nor a controller event, tsp stays null and ppoll waits without
    // a timeout.
    if (auto e = ctl_.NextEvent(); e && (!wake || *e < *wake)) wake = e;
    timespec ts{};
    timespec* tsp = nullptr;
    if (wake) {
      // An overdue wake-up is clamped to zero, so ppoll returns at once.
      const auto d = std::max(Clock::duration::zero(), *wake - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
      tsp = &ts;
    }
    std::vector<pollfd> fds;
    fds.push_back({listen_, POLLIN, 0});
    // A negative descriptor makes ppoll skip this entry once standard input is closed.
    fds.push_back({stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0});
    for (auto& c : conns_) {
      // POLLOUT is asked only while output waits, or ppoll would return at once on every pass.
      fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
    }
    const int r = ppoll(fds.data(), fds.size(), tsp, stopSignals.WaitMask());
    if (r < 0) {
      // A stop signal interrupts ppoll with EINTR; the loop condition then sees StopRequested.
      if (errno == EINTR) continue;
      std::perror("vantik-emu: poll");
      break;
    }
    if (fds[0].revents & POLLIN) Accept();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadStdin();
    if (StopRequested != 0) break;
    // Accept may have appended connections after the poll set was built; only the first ones have
    // a pollfd entry, and new ones are polled from the next pass.
    const std::size_t known = fds.size() - 2;
    for (std::size_t i = 0; i < known && i < conns_.size(); ++i) {
      Conn& c = *conns_[i];
      const short ev = fds[i + 2].revents;
      if (c.fd < 0) continue;
      if (ev & (POLLIN | POLLHUP | POLLERR)) ReadConn(c);
    }
  }
  CloseAll();
  return 0;
}

}  // namespace ortax::emu
