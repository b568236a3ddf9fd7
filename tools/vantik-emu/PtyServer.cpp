/*
 * Serves the emulated controller on a pseudo terminal. Run loops over these steps: advance the
 * controller, pass its lines through the FaultInjector into a time-ordered pending queue, add card
 * data blocks, move due entries into outBuf_, and write them to the non-blocking master. ppoll
 * then waits for device bytes, standard-input control lines, or the next due time. ReadMaster cuts
 * device bytes into lines for the controller, and ReadStdin hands control lines to Control, which
 * falls back to CommonControl. Open must succeed before Run. CloseAll, which Run, a hangup and the
 * destructor all reach, releases the device and its link.
 */
#include "PtyServer.h"

#include "CardBlocks.h"
#include "EmuText.h"
#include "OsziSignal.h"
#include "StopSignals.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace ortax::emu {

namespace {


// Queued bytes that would push outBuf_ past this are logged as "overflow" and discarded in
// MoveDue.
constexpr std::size_t kMaxOutBytes = 1 << 20;     // bytes waiting for the pty
// Characters beyond this in one control line are dropped, but the line is still handled when its
// newline arrives.
constexpr std::size_t kMaxStdinLine = 4096;       // one control line
// Upper bound for every count argument, which keeps parsed values within int.
constexpr int kMaxCount = 1000000;

// Reads errno when it is built, so it has to be created right after the failing call.
std::runtime_error SysError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Sets n only on success. It accepts 0..kMaxCount and also "+5", while "-1", "1.5" and "2000000"
// fail.
bool ParseCount(std::string_view w, int& n) {
  auto v = ParseInt(w);
  if (!v || *v < 0 || *v > kMaxCount) return false;
  n = static_cast<int>(*v);
  return true;
}

}  // namespace

// Help text only. The lines it lists are parsed in Control and CommonControl.
const char* PtyServer::ControlHelp() {
  return "Control lines on standard input (each answered with \"ok ...\" or\n"
         "\"error ...\" on standard output):\n"
         "  delay MS            send every following line MS milliseconds late (0 = off)\n"
         "  drop N              do not send the next N lines\n"
         "  garbage N           send garbage bytes (no CR) before each of the next N lines\n"
         "  nocr N              send the next N lines without their CR\n"
         "  drop-every N        do not send every N-th line (0 = off)\n"
         "  garbage-every N     garbage before every N-th line (0 = off)\n"
         "  nocr-every N        every N-th line without CR (0 = off)\n"
         "  clear               all faults off\n"
         "  send TEXT           send TEXT and CR now, unasked (through the faults)\n"
         "  digin BITS          digital inputs, 16 characters 0/1, character k = input k\n"
         "  diginext BITS       extended digital inputs, the same form\n"
         "  anain CH VALUE      analogue input CH (0..15), raw converter value (the\n"
         "                      program shows channels 6..9 as its analogue inputs 0..3)\n"
         "  pt100 VALUE         the PT100 input's raw value (analogue channel 10)\n"
         "  pt100res TEXT       answer of \"?pt100res\", the PT100 resistance (default 100.00)\n"
         "  motorvolt VALUE     the motor supply's raw value (analogue channel 5)\n"
         "  stopstatus TEXT     answer of \"?stopstatus\": 0 stop input open, 1 pressed, or\n"
         "                      any word (a reply that is no number)\n"
         "  outputs             answers the outputs the program set: \"ok outputs digout\n"
         "                      BITS edigout BITS anaout V0 V1 V2 V3\"\n"
         "  switch L min|max 0|1  press (1) or release (0) the minimum or maximum limit\n"
         "                      switch of axis L (x, y, z, a), as \"?readsw\" reports it\n"
         "  snapshot            record the current positions as a snapshot\n"
         "  error N             set the controller's error number\n"
         "  sendstatus          send the current status line now, unasked\n"
         "  statusbefore N      put the current status line before each of the next N\n"
         "                      replies (a controller still reporting when asked)\n"
         "  speed V             motion speed, units per second (0 = moves end at once)\n"
         "  caltime MS          duration of calibration and range measurement (0 = at once)\n"
         "  limit L             the next move of axis L (x, y, z, a) runs onto a limit\n"
         "                      switch halfway: \"S\" in its status letter, error 12\n"
         "  calfail L           the next calibration or range measurement of axis L\n"
         "                      fails: \"E\" in its status letter, error 14\n"
         "  joymanual 0|1       joystick switched on at the controller (\"?joy\" gives \"M\")\n"
         "  stick L DIST        the operator moves standing axis L by DIST: with the\n"
         "                      joystick while it is on, or by hand while its power\n"
         "                      stage is soft off (\"!pa\" value 2)\n"
         "  poti PERCENT        speed potentiometer, 1..100, used while \"!pot 1\"\n"
         "  estop 0|1           emergency stop: \"?status\" gives \"ERR 27\", motions refused\n"
         "  axisstate L N|auto  fix the \"?sysstat\" state of axis L (0..16), or compute it\n"
         "  rtime HOURS         set the run time (\"?rtime\"), for example 100\n"
         "  validdelay MS       time until \"?validconfig\"/\"?validpar\" confirm\n"
         "  settle MS           time a power stage or commutation spends in state 15\n"
         "  security S E        answers of \"?securitystatus\" and \"?securityerror\"\n"
         "  errorrecord N [AXIS] an error record with error N (axis index 0..3, 4 = none,\n"
         "                      the default): channel 2 block (--card) or a message on\n"
         "                      the status connection (--tcp)\n"
         "  block CH TEXT       (--card) TEXT as a data block on channel CH\n"
         "  scope               send a recording now, as after \"?oszirecord\"\n"
         "  scopemute 0|1       1: \"?oszirecord\" answers 1 but no recording is sent\n"
         "                      (a trigger that never comes); 0: recordings again\n"
         "  retry N             (--tcp) answer the next N requests with \"retry\"\n"
         "  nak N               (--tcp) answer the next N requests with \"nak\"\n"
         "  protoerr N          (--tcp) answer the next N requests with the server's\n"
         "                      protocol refusal\n"
         "  message TEXT        (--tcp) TEXT as a message on the status connection,\n"
         "                      (--card) as a text block on channel 4\n"
         "  hangup              close the device, or every TCP connection and the\n"
         "                      listening socket, at once (a pulled cable) and exit\n"
         "  quit                exit\n";
}

// Keeps references: the controller and the fault injector must outlive the server. Nothing is
// opened until Open.
PtyServer::PtyServer(EmuController& controller, FaultInjector& faults, ServerOptions options)
    : ctl_(controller), faults_(faults), opt_(std::move(options)) {}

PtyServer::~PtyServer() {
  CloseAll();
  if (log_) std::fclose(log_);
}

// Opens the optional log, creates the pty, sets raw mode, makes the master non-blocking and
// creates the optional link, then returns the slave path. It throws std::runtime_error at the
// first failing step. Descriptors opened by then are kept in members, and CloseAll releases them.
std::string PtyServer::Open() {
  if (!opt_.logFile.empty()) {
    log_ = std::fopen(opt_.logFile.c_str(), "a");
    if (!log_) throw SysError("cannot open log file " + opt_.logFile);
    // Line buffering puts each log line in the file as soon as it is written.
    std::setvbuf(log_, nullptr, _IOLBF, 0);
  }
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) throw SysError("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) throw SysError("grantpt/unlockpt");
  const char* name = ptsname(master_);
  if (!name) throw SysError("ptsname");
  path_ = name;
  // Holding the slave open means the master does not see a hang-up when the program closes its
  // end. The raw settings made on it also stay in force for the program that opens the path later.
  slaveKeep_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeep_ < 0) throw SysError("open " + path_);
  // Raw mode: no echo, no CR/LF translation, bytes as they are.
  termios t{};
  if (tcgetattr(slaveKeep_, &t) != 0) throw SysError("tcgetattr");
  cfmakeraw(&t);
  // A read on the slave returns as soon as one byte has arrived, with no inter-byte timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(slaveKeep_, TCSANOW, &t) != 0) throw SysError("tcsetattr");
  const int fl = fcntl(master_, F_GETFL);
  // Non-blocking, so WriteMaster stops at EAGAIN instead of stalling the loop, and ReadMaster's
  // single read cannot block.
  if (fl < 0 || fcntl(master_, F_SETFL, fl | O_NONBLOCK) != 0) throw SysError("fcntl");
  fcntl(master_, F_SETFD, FD_CLOEXEC);

  if (!opt_.link.empty()) {
    struct stat st {};
    // An existing symbolic link is replaced; any other kind of file is refused, so it is never
    // removed.
    if (lstat(opt_.link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        throw std::runtime_error(opt_.link + " exists and is not a symbolic link");
      }
      unlink(opt_.link.c_str());
    }
    if (symlink(path_.c_str(), opt_.link.c_str()) != 0) throw SysError("symlink " + opt_.link);
  }
  return path_;
}

// Can be called repeatedly: the descriptors become -1 and the link name is cleared, so the later
// call from the destructor or from Run does nothing.
void PtyServer::CloseAll() {
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
  master_ = slaveKeep_ = -1;
  if (!opt_.link.empty()) {
    // Remove the link only while it still points to this device.
    char buf[4096];
    // readlink does not add a terminating NUL, so the target is compared using the returned
    // length.
    const ssize_t n = readlink(opt_.link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string_view(buf, static_cast<std::size_t>(n)) == path_) unlink(opt_.link.c_str());
    opt_.link.clear();
  }
}

// Writes seconds since start_ with millisecond steps (1234 ms gives "     1.234"), the direction
// word and the escaped text. It does nothing without a log file.
void PtyServer::Log(std::string_view direction, std::string_view text) {
  if (!log_) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  std::fprintf(log_, "%10.3f %s %s\n", static_cast<double>(ms) / 1000.0, std::string(direction).c_str(),
               Escape(text).c_str());
}

// Writes straight to descriptor 1 and retries partial writes and EINTR. Any other failure ends the
// attempt silently.
void PtyServer::Say(std::string_view line) {
  std::string s(line);
  s += '\n';
  std::size_t off = 0;
  while (off < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody listens; not an error for the emulator
    off += static_cast<std::size_t>(n);
  }
}

// The due time is never earlier than that of the previous entry, so pending_ stays sorted.
// Example: a line queued at t=0 with 500 ms delay is due at 500; after "delay 0", a line queued at
// t=100 is also held until 500.
void PtyServer::QueueRaw(std::string bytes, int delayMs) {
  const auto now = Clock::now();
  auto due = now + std::chrono::milliseconds(std::max(0, delayMs));
  due = std::max(due, lastDue_);  // lines keep their order
  lastDue_ = due;
  pending_.push_back({due, std::move(bytes)});
}

// Dropped lines appear only in the log. The vector is emptied so callers can reuse it.
void PtyServer::Queue(std::vector<std::string>& lines) {
  for (auto& line : lines) {
    auto o = faults_.Shape(line);
    if (!o.send) {
      Log("drop", line);
      continue;
    }
    QueueRaw(std::move(o.bytes), o.delayMs);
  }
  lines.clear();
}

// Relies on pending_ being sorted by due time and stops at the first entry that is not yet due.
// Each moved entry is logged as "tx", even when it then overflows.
void PtyServer::MoveDue(Clock::time_point now) {
  while (!pending_.empty() && pending_.front().due <= now) {
    auto& p = pending_.front();
    Log("tx", p.bytes);
    if (outBuf_.size() + p.bytes.size() <= kMaxOutBytes) {
      outBuf_ += p.bytes;
    } else {
      Log("overflow", p.bytes);
    }
    pending_.pop_front();
  }
}

// Writes as much as the pty accepts and erases that prefix. On EAGAIN or any other error the rest
// stays in outBuf_, and Run then polls for POLLOUT.
void PtyServer::WriteMaster() {
  while (!outBuf_.empty() && master_ >= 0) {
    const ssize_t n = write(master_, outBuf_.data(), outBuf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: the device's buffer is full; poll says when to go on
    }
    outBuf_.erase(0, static_cast<std::size_t>(n));
  }
}

// Runs one received line through the controller, queues its reply lines, then queues card blocks
// so that they follow the reply.
void PtyServer::Received(std::string_view line, bool overlong) {
  std::vector<std::string> out;
  if (overlong) {
    Log("rx-overlong", line);
    ctl_.HandleOverlong(line, out);
  } else {
    if (!line.empty()) Log("rx", line);
    ctl_.HandleLine(line, out);
  }
  // Only a command that produced output uses up a statusBefore_ count: after "statusbefore 2", the
  // next two replies each start with a status line, and silent commands do not count.
  if (statusBefore_ > 0 && !out.empty()) {
    --statusBefore_;
    out.insert(out.begin(), ctl_.StatusLine());
  }
  Queue(out);
  PushCardData();
}

// The card's data blocks: an error record on channel 2 for every failed
// command or motion, and a requested recording on channel 3 with its last
// part on channel 1: first its header line as a text block, then its rows
// as blocks of integer records. They go out behind the lines queued so far.
void PtyServer::PushCardData() {
  // Both are fetched and scopeNow_ is reset before the card check, so this runs the same way on
  // every front end.
  auto failures = ctl_.TakeFailures();
  const bool scope = ctl_.TakeOsziRequest() || scopeNow_;
  scopeNow_ = false;
  if (!opt_.card) return;
  // Card blocks get the current delay but bypass Shape, so drop, garbage and missing-CR faults
  // never touch them.
  const int delay = faults_.delayMs();
  for (const auto& f : failures) QueueRaw(card::ErrorRecordBlock(f.axis, f.number, ctl_.RunTimeMs()), delay);
  if (!scope) return;
  const OsziRecording rec = ctl_.MakeOsziRecording();
  QueueRaw(card::TextBlock(card::kChannelScopePart, rec.header + "\r\n"), delay);
  const auto& rows = rec.rows;
  // Rows go out in parts of kOsziRowsPerPart. For 300 rows that is 128, 128 and 44 rows, on the
  // part channel, the part channel and the end channel. Without rows only the header block is
  // sent.
  for (std::size_t i = 0; i < rows.size(); i += kOsziRowsPerPart) {
    std::vector<std::vector<std::int32_t>> part;
    for (std::size_t k = i; k < std::min(rows.size(), i + kOsziRowsPerPart); ++k) {
      std::vector<std::int32_t> values;
      for (long long v : rows[k])
        values.push_back(static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN + 1, INT32_MAX)));
      part.push_back(std::move(values));
    }
    const bool last = i + kOsziRowsPerPart >= rows.size();
    QueueRaw(card::IntRecordsBlock(last ? card::kChannelScopeEnd : card::kChannelScopePart, part), delay);
  }
}

// Handles one read per POLLIN and builds lines in lineBuf_, which keeps a partial line between
// reads. CR always ends a line; LF ends one only outside the U protocol.
void PtyServer::ReadMaster() {
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  // Nothing read or a read error, such as EAGAIN, leaves the state unchanged; the next poll tries
  // again.
  if (n <= 0) return;
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buf[i];
    // In the U protocol the byte after a leading "U" is taken as the command byte whatever its
    // value, so "U" followed by byte 13 and then CR gives the line "U\r" instead of ending at the
    // first CR.
    if (opt_.uProtocol && lineBuf_ == "U") {
      lineBuf_ += c;  // the command byte, whatever its code (CR and LF among them)
      continue;
    }
    if (c == '\r' || (c == '\n' && !opt_.uProtocol)) {
      Received(lineBuf_, overlong_);
      lineBuf_.clear();
      overlong_ = false;
    } else if (lineBuf_.size() < kMaxLineLength) {
      lineBuf_ += c;
    } else {
      // An overlong line is passed on when its CR arrives, holding its first kMaxLineLength
      // characters and the overlong flag.
      overlong_ = true;  // the rest of the line is dropped; its start stays for the log
    }
  }
}

// Splits standard input at '\n', keeping a partial line in stdinBuf_ between reads. A trailing CR
// stays in the line, and Trim in Control removes it.
void PtyServer::ReadStdin() {
  char buf[1024];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    // With stdinOpen_ false, Run no longer polls standard input.
    stdinOpen_ = false;  // no more control lines; go on serving the device
    return;
  }
  if (n < 0) return;
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buf[i];
    if (c != '\n') {
      if (stdinBuf_.size() < kMaxStdinLine) stdinBuf_ += c;
      continue;
    }
    Action action = Action::None;
    const std::string line = stdinBuf_;
    stdinBuf_.clear();
    std::string ack = Control(line, action);
    if (action == Action::Hangup) {
      CloseAll();  // the program's reads see the hang-up before the test sees the answer
      Say(ack);
      // Any non-zero StopRequested ends Run's loop. Bytes after this line in buf are not handled.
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

// Control lines shared by the front ends. The line must be trimmed and non-empty, because words[0]
// is read at once. It returns nullopt when no form matches, including a known word with the wrong
// number of arguments, and the caller then reports the line as unknown. Success answers "ok "
// followed by the line.
std::optional<std::string> CommonControl(EmuController& ctl_, FaultInjector& faults_, std::string_view line) {
  const auto words = SplitWords(line);
  const std::string cmd = ToLower(words[0]);
  const std::string ok = "ok " + std::string(line);
  int n = 0;
  // True only for exactly one argument that ParseCount accepts, which also sets n.
  auto oneCount = [&]() { return words.size() == 2 && ParseCount(words[1], n); };

  if (cmd == "delay" && oneCount()) { faults_.SetDelay(n); return ok; }
  if (cmd == "drop" && oneCount()) { faults_.DropNext(n); return ok; }
  if (cmd == "garbage" && oneCount()) { faults_.GarbageNext(n); return ok; }
  if (cmd == "nocr" && oneCount()) { faults_.NoCrNext(n); return ok; }
  if (cmd == "drop-every" && oneCount()) { faults_.SetDropEvery(n); return ok; }
  if (cmd == "garbage-every" && oneCount()) { faults_.SetGarbageEvery(n); return ok; }
  if (cmd == "nocr-every" && oneCount()) { faults_.SetNoCrEvery(n); return ok; }
  if (cmd == "clear" && words.size() == 1) { faults_.Clear(); return ok; }
  if (cmd == "scopemute" && words.size() == 2 && (words[1] == "0" || words[1] == "1")) {
    ctl_.SetOsziMute(words[1] == "1");
    return ok;
  }
  // Character k of BITS is input k, as in ParseBits.
  if ((cmd == "digin" || cmd == "diginext") && words.size() == 2) {
    auto bits = ParseBits(words[1]);
    if (!bits) return "error expected 16 characters 0/1";
    ctl_.SetDigitalInputs(*bits, cmd == "diginext");
    return ok;
  }
  if (cmd == "anain" && words.size() == 3) {
    auto ch = ParseInt(words[1]);
    auto v = ParseInt(words[2]);
    // Both numbers must parse and the value must lie in ±1000000. The channel range is left to
    // SetAnalogInput, whose false result gives the error.
    if (ch && v && *v >= -1000000 && *v <= 1000000 && ctl_.SetAnalogInput(static_cast<int>(*ch), static_cast<int>(*v)))
      return ok;
    return "error bad channel or value";
  }
  // The inputs of the inputs and outputs page: PT100 (analogue channel 10),
  // motor voltage (channel 5), the PT100 resistance text, the stop input
  // and the limit switches.
  auto rawValue = [&](int channel) -> std::string {
    auto v = ParseInt(words[1]);
    if (!v || *v < -1000000 || *v > 1000000) return "error bad value";
    ctl_.SetAnalogInput(channel, static_cast<int>(*v));
    return ok;
  };
  if (cmd == "pt100" && words.size() == 2) return rawValue(10);
  if (cmd == "motorvolt" && words.size() == 2) return rawValue(5);
  if ((cmd == "pt100res" || cmd == "stopstatus") && words.size() >= 2) {
    // The text after the keyword keeps its inner spaces: "stopstatus  not ready" stores "not
    // ready".
    const std::string_view rest = Trim(Trim(line).substr(words[0].size()));
    if (rest.size() > kMaxLineLength) return "error text too long";
    if (cmd == "pt100res") {
      ctl_.SetPT100Resistance(std::string(rest));
    } else {
      ctl_.SetStopStatus(std::string(rest));
    }
    return ok;
  }
  if (cmd == "switch" && words.size() == 4) {
    static const std::string_view letters = "xyza";
    const std::string l = ToLower(words[1]);
    const std::string which = ToLower(words[2]);
    // Exactly one letter out of x, y, z or a, in either case, gives axis 0..3.
    const auto axis = l.size() == 1 ? letters.find(l) : std::string_view::npos;
    if (axis == std::string_view::npos) return "error no such axis";
    if ((which != "min" && which != "max") || (words[3] != "0" && words[3] != "1"))
      return "error expected: switch L min|max 0|1";
    ctl_.SetLimitSwitch(static_cast<int>(axis), which == "max", words[3] == "1");
    return ok;
  }
  if (cmd == "outputs" && words.size() == 1) {
    // Reply form: "ok outputs digout BITS edigout BITS anaout" followed by one number for each
    // analogue output.
    std::string r = "ok outputs digout " + BitsText(ctl_.DigitalOutputs(false)) + " edigout " +
                    BitsText(ctl_.DigitalOutputs(true)) + " anaout";
    for (int v : ctl_.AnalogOutputs()) r += " " + std::to_string(v);
    return r;
  }
  if (cmd == "snapshot" && words.size() == 1) { ctl_.TakeSnapshot(); return ok; }
  if (cmd == "error" && words.size() == 2) {
    auto v = ParseInt(words[1]);
    if (!v || *v < 0 || *v > 255) return "error bad error number";
    ctl_.SetError(static_cast<int>(*v));
    return ok;
  }
  // The size check matters: find treats "" as found at 0 and would find "xy" at 0 too. Any word
  // other than one axis letter gives -1, and the callers below answer a false result with "error
  // no such axis".
  auto axisOf = [&](std::string_view w) {
    const std::string l = ToLower(w);
    const auto idx = std::string_view("xyza").find(l);
    return l.size() == 1 && idx != std::string_view::npos ? static_cast<int>(idx) : -1;
  };
  // Accepts exactly one argument, "0" or "1", and sets on from it.
  auto flag = [&](bool& on) {
    if (words.size() != 2 || (words[1] != "0" && words[1] != "1")) return false;
    on = words[1] == "1";
    return true;
  };
  bool on = false;
  if (cmd == "speed" && words.size() == 2) {
    auto v = ParseDouble(words[1]);
    // Speeds from 0 to 1e9 units per second. According to the help text, 0 makes moves end at
    // once.
    if (!v || *v < 0 || *v > 1e9) return "error bad speed";
    ctl_.SetSpeed(*v);
    return ok;
  }
  if (cmd == "caltime" && oneCount()) { ctl_.SetCalTime(n); return ok; }
  if (cmd == "validdelay" && oneCount()) { ctl_.SetValidDelay(n); return ok; }
  if (cmd == "settle" && oneCount()) { ctl_.SetSettleTime(n); return ok; }
  if (cmd == "limit" && words.size() == 2) {
    return ctl_.ArmLimitFault(axisOf(words[1])) ? ok : "error no such axis";
  }
  if (cmd == "calfail" && words.size() == 2) {
    return ctl_.ArmCalibrationFault(axisOf(words[1])) ? ok : "error no such axis";
  }
  if (cmd == "joymanual" && flag(on)) { ctl_.SetJoystickManual(on); return ok; }
  if (cmd == "stick" && words.size() == 3) {
    const int axis = axisOf(words[1]);
    auto d = ParseDouble(words[2]);
    if (axis < 0 || !d || !std::isfinite(*d) || std::fabs(*d) > 1e6) return "error expected: stick L DISTANCE";
    return ctl_.MoveByOperator(axis, *d) ? ok : "error the axis is moving, or neither the joystick is on nor its power stage soft off";
  }
  if (cmd == "estop" && flag(on)) { ctl_.SetEmergencyStop(on); return ok; }
  if (cmd == "poti" && oneCount()) {
    if (n < 1 || n > 100) return "error expected 1..100";
    ctl_.SetPoti(n);
    return ok;
  }
  if (cmd == "axisstate" && words.size() == 3) {
    int state = -1;
    if (ToLower(words[2]) != "auto") {
      auto v = ParseInt(words[2]);
      if (!v || *v < 0 || *v > 16) return "error expected a state 0..16 or auto";
      state = static_cast<int>(*v);
    }
    return ctl_.SetAxisStateOverride(axisOf(words[1]), state) ? ok : "error no such axis";
  }
  if (cmd == "rtime" && words.size() == 2) {
    auto v = ParseDouble(words[1]);
    if (!v || *v < 0 || *v > 1e6) return "error expected hours 0..1000000";
    // Hours become milliseconds: "rtime 100" sets 360000000, and "rtime 1.5" sets 5400000.
    ctl_.SetRunTime(static_cast<long long>(*v * 3600000.0));
    return ok;
  }
  if (cmd == "security" && words.size() == 3) {
    auto st = ParseInt(words[1]);
    auto er = ParseInt(words[2]);
    if (!st || !er || *st < 0 || *er < 0 || *st > 1000000 || *er > 1000000) return "error bad numbers";
    ctl_.SetSecurity(static_cast<int>(*st), static_cast<int>(*er));
    return ok;
  }
  return std::nullopt;
}


// Trims and logs the line, tries the forms of this front end first, then CommonControl, else
// answers with at most 200 escaped characters of it. A blank line gives an empty answer, which
// ReadStdin does not print. action tells ReadStdin whether to hang up or quit after answering.
std::string PtyServer::Control(std::string_view raw, Action& action) {
  const std::string_view line = Trim(raw);
  if (line.empty()) return {};
  Log("control", line);
  const auto words = SplitWords(line);
  const std::string cmd = ToLower(words[0]);
  const std::string ok = "ok " + std::string(line);
  int n = 0;
  auto oneCount = [&]() { return words.size() == 2 && ParseCount(words[1], n); };
  if (cmd == "send" && words.size() >= 2) {
    // Since the first word is "send", skipping four characters leaves only the text, which is
    // trimmed. It then goes through the faults like any reply.
    std::string text(Trim(line.substr(4)));
    if (text.size() > kMaxLineLength) return "error line too long";
    std::vector<std::string> lines{text};
    Queue(lines);
    return ok;
  }
  if (cmd == "sendstatus" && words.size() == 1) {
    std::vector<std::string> lines{ctl_.StatusLine()};
    Queue(lines);
    return ok;
  }
  if (cmd == "statusbefore" && oneCount()) { statusBefore_ = n; return ok; }
  if (cmd == "block" && words.size() >= 3) {
    auto ch = ParseInt(words[1]);
    if (!opt_.card) return "error blocks only on the card front end (--card)";
    if (!ch || *ch < 1 || *ch > 0xFFFF) return "error bad channel";
    // Offset of the third word in line, so TEXT keeps its inner spaces: "block 3 a  b" sends "a
    // b" on channel 3.
    const auto textStart = static_cast<std::size_t>(words[2].data() - line.data());
    QueueRaw(card::TextBlock(static_cast<int>(*ch), line.substr(textStart)), 0);
    return ok;
  }
  if (cmd == "errorrecord" && (words.size() == 2 || words.size() == 3)) {
    auto num = ParseInt(words[1]);
    // Without an axis argument the record uses 4, meaning no axis.
    std::optional<long long> ax = words.size() == 3 ? ParseInt(words[2]) : std::optional<long long>(4);
    if (!num || *num < 0 || *num > 255 || !ax || *ax < 0 || *ax > 4) return "error expected NUMBER [AXIS 0..4]";
    if (!opt_.card) return "error error records only on the card and TCP front ends";
    QueueRaw(card::ErrorRecordBlock(static_cast<int>(*ax), static_cast<int>(*num), ctl_.RunTimeMs()), 0);
    return ok;
  }
  if (cmd == "scope" && words.size() == 1) {
    if (!opt_.card) return "error the recording goes out on the card and TCP front ends";
    // PushCardData reads scopeNow_ and resets it right away, so the recording is queued before the
    // answer.
    scopeNow_ = true;
    PushCardData();
    return ok;
  }
  if (cmd == "message" && words.size() >= 2) {
    if (!opt_.card) return "error messages only on the card and TCP front ends";
    const auto textStart = static_cast<std::size_t>(words[1].data() - line.data());
    QueueRaw(card::TextBlock(card::kChannelReport, line.substr(textStart)), 0);
    return ok;
  }
  if (cmd == "hangup" && words.size() == 1) { action = Action::Hangup; return ok; }
  if (cmd == "quit" && words.size() == 1) { action = Action::Quit; return ok; }
  if (auto r = CommonControl(ctl_, faults_, line)) return *r;
  return "error unknown control line: " + Escape(line.substr(0, 200));
}

// Runs until StopRequested becomes non-zero, then closes the device and returns 0. Within one
// pass, controller output is queued before the due lines are moved and written, so a reply that
// has no delay leaves in the same pass.
int PtyServer::Run() {
  const TStopSignals stopSignals;

  while (StopRequested == 0) {
    auto now = Clock::now();
    std::vector<std::string> out;
    ctl_.Advance(now, out);
    Queue(out);
    PushCardData();
    MoveDue(now);
    WriteMaster();

    // Wakes at the earlier of the next pending line and the controller's next event. With neither,
    // ppoll waits only for input.
    std::optional<Clock::time_point> wake;
    if (!pending_.empty()) wake = pending_.front().due;
    if (auto e = ctl_.NextEvent(); e && (!wake || *e < *wake)) wake = e;
    timespec ts{};
    timespec* tsp = nullptr;
    if (wake) {
      // A time already past becomes zero, so ppoll returns at once instead of getting a negative
      // timeout.
      auto d = std::max(Clock::duration::zero(), *wake - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
      tsp = &ts;
    }
    pollfd fds[2]{};
    fds[0].fd = master_;
    // POLLOUT only while bytes wait; a writable pty with nothing to send would otherwise wake the
    // loop constantly.
    fds[0].events = static_cast<short>(POLLIN | (outBuf_.empty() ? 0 : POLLOUT));
    // poll ignores a descriptor of -1, so standard input is no longer watched once it has closed.
    fds[1].fd = stdinOpen_ ? STDIN_FILENO : -1;
    fds[1].events = POLLIN;
    // ppoll installs the signal mask given by the TStopSignals object while it waits.
    const int r = ppoll(fds, 2, tsp, stopSignals.WaitMask());
    if (r < 0) {
      if (errno == EINTR) continue;
      std::perror("vantik-emu: poll");
      break;
    }
    // Device bytes are handled before control lines in the same pass.
    if (master_ >= 0 && (fds[0].revents & POLLIN)) ReadMaster();
    if (fds[0].revents & (POLLHUP | POLLERR) && !(fds[0].revents & POLLIN)) {
      // Cannot happen while slaveKeep_ is open; do not spin if it does.
      usleep(10000);
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadStdin();
  }
  // Any path that leaves the loop releases the device here, and the destructor's later CloseAll
  // then finds nothing left to close.
  CloseAll();
  return 0;
}

}  // namespace ortax::emu
