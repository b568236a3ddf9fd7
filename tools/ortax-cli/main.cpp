// ortax-cli: the controller API from the command line, for scripts and
// service work. It connects like the program does (serial device and baud
// rate, or the API's settings file), runs the commands given as arguments
// in order on one connection, prints their results and exits with a code
// derived from the first failing result (see --help).
#include <atomic>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/ParamTool.h"
#include "CliAutomation.h"
#include "CliScope.h"
#include "app/VkParamChannel.h"
#include "link/VKComm.h"
#include "link/ApiTypes.h"
#include "link/ResultText.h"
#include "models/st_ger.h"
#include "settings/Numbers.h"
#include "transport/TransportFactory.h"

namespace {

using ortax::TAxisVector;
using ortax::TVantikControl;

// Printed unchanged by --help, which then exits 0.
const char* const kUsage = R"(usage: ortax-cli [options] COMMAND [COMMAND...]

Connects to a Vantik controller and runs the commands in order on one
connection.

options:
  --port DEVICE      serial device (/dev/ttyUSB0, a pseudo-terminal, or COMn
                     for /dev/ttyS(n-1))
  --tcp HOST[:PORT]  Ethernet controller (port 9001 unless given)
  --card DEVICE      plug-in card controller on its serial device
  --demo             the built-in demonstration controller (no hardware)
  --baud N           baud rate (default 115200)
  --handshake        hardware handshake (RTS/CTS)
  --settings FILE    load the API settings file first (connection and
                     configuration); --port, --baud, --handshake override it
  --log FILE         write the communication log to FILE (UTF-16)
  --timeout MS       read time-out of ordinary queries (default 1000)
  --help             this text

commands:
  version                  the controller's version text
  pos                      positions of all axes
  moveabs X Y [Z [A]]      absolute move, waits for its end; axes not given
                           keep their position
  moverel X Y [Z [A]]      relative move, waits for its end
  calibrate                calibrate against the limit switches
  rmeasure                 measure the travel range
  stop                     stop all axes
  status                   per-axis status letters
  send TEXT [--reply]      send TEXT as it is (a CR is added); with --reply
                           read and print one reply line
  params SUBCOMMAND ...    the controller's parameter tree (must be the only
                           command); a PATH is an entry's path as the path
                           list writes it (CONTROL-TLinStepAxis(x)-...):
    params read FILE       read every parameter, save them as a path list
    params write FILE [--changed]
                           load a path list over what the controller holds
                           and write all of it (power stages off meanwhile,
                           configuration validated), or with --changed only
                           what differs from the controller; a file with bad
                           lines is not written
    params diff FILE       print the paths whose values differ between the
                           controller and FILE, one a line
    params export FILE.VKControl
                           the configuration as a command file that can be
                           replayed line by line
    params get PATH        the entry's value (a node: its lines)
    params set PATH VALUE  set one entry and write it
  On a terminal, reads and writes show their progress on standard error.
  run FILE.oxp [--answer N]
                           run a program of the "Programm" page (must be the
                           only command): prints its status texts and the
                           texts of its message boxes on standard output;
                           a Choice is answered with button N (1 = Yes, the
                           default; 2 = No); Ctrl+C stops the program and the
                           axes
  chain FILE.oxc [--from N] [--to M] [--loops K] [--relative]
        [--pause S] [--key]
                           run a chain (must be the only command): every
                           row's axes in turn, absolute unless --relative,
                           rows N to M (default: all), K times; between rows
                           wait S seconds or, with --key, for Enter on the
                           terminal; prints each row as it is reached
  meander FILE.mdr [--unidir B] [--move-back]
                           run a meander scan from the current position as
                           the file says (a file without the pause choice
                           waits for Enter at each point); --unidir scans
                           every row the same way, approaching each row
                           start from B before it; --move-back returns to
                           the start; prints each point as it is reached
  scope --signals A,B[,C,D] [--prescale N] [--size N]
        [--trigger MODE[,CHANNEL[,LEVEL[,POS]]]] [--scope-settings FILE]
        [--wait S] --out FILE [--png FILE]
                           record once with the controller's oscilloscope
                           (must be the only command; Ethernet or card
                           connections only): signals A, B, ... on channels
                           0, 1, ... (default: the first two the controller
                           reports), N controller samples per recorded
                           sample, N samples (2 to 512), the trigger's mode,
                           channel (0 to 3), level (in the channel's units)
                           and pre-trigger samples; what is not given comes
                           from section "Oszi" of the program's settings
                           file (or FILE), read only, else the defaults.
                           Writes the record as the data window shows it
                           (header, channels, rows) to FILE; waits S seconds
                           (default 10) beyond the record's own duration;
                           --png also draws it, autoscaled, as the window
                           does (1024 x 600 PNG)
  check FILE.oxp [--axes N]
                           check a program's syntax without a controller (a
                           vector move needs a value for each of N axes,
                           default 3); prints each error as FILE:LINE: code
                           text

Ctrl+C stops the axes and skips the remaining commands.

exit status: 0 all commands succeeded; 1..32 the controller's error number;
101..199 link errors 4001..4099 (code - 3900); 200..255 model errors
4100.. (code - 3900, at most 255); 64 wrong usage. The full result code
and its text are printed on standard error. "params diff" exits 1 when
the controller and the file differ; a params file that cannot be read,
written or used exits 65. "run" exits 0 when the program ended normally
(its last line, Exit or Halt), 65 when the file cannot be read or has
syntax errors, 66 when a line failed while running, 109 when interrupted;
"check" exits 1 when it found errors, 65 when the file cannot be read.
"chain" and "meander" exit 0 when the run completed, 64 when it would wait
for Enter without a terminal, 65 when the file cannot be used or a target
lies outside the soft limits, 66 when a move failed, 109 when interrupted.
"scope" exits 0 when the record was written, 64 on a connection without
oscilloscope data or a signal the controller does not have, 65 when the
file cannot be written, 66 when the controller refused the recording, no
record came in time or the record cannot be read, 109 when interrupted.
)";

// The controller's own error texts come in the API's language (English
// unless the API is told otherwise), so that a message never mixes two.
ortax::TVantikControl* g_api = nullptr;

// Before main sets g_api, for example on a settings load error, no log is passed.
std::string ResultText(int32_t code) { return ortax::ResultText(code, g_api ? &g_api->Log() : nullptr); }

// Maps an API result code to the process exit status. Examples: 0 gives 0, 7 gives 7, 4005 gives
// 105, 4100 gives 200, and 4200 gives 255 because 300 is clamped. Every other code, such as 4000,
// 33 or a negative one, gives 255.
int ExitCodeFor(int32_t code) {
  if (code == 0) return 0;
  if (code >= 1 && code <= 32) return code;
  if (code > 4000 && code < 4100) return code - 3900;
  if (code >= 4100) return code - 3900 > 255 ? 255 : code - 3900;
  return 255;
}

// One command from the command line: args holds what its parser collected, and reply is set only
// for "send ... --reply".
struct TCommand {
  std::string name;
  std::vector<std::string> args;
  bool reply = false;
};

// Ctrl+C: the handler only writes to a pipe; a watcher thread stops the axes.
int g_signalPipe[2] = {-1, -1};
// The watcher reads this to decide: while kConnecting it exits at once, while kRunning it aborts
// and waits, and once kDone it stops waiting.
enum { kConnecting, kRunning, kDone };
// How long the client waits after an interrupt for its commands to end.
constexpr int kInterruptBoundMs = 1500;
// Writing one byte is all the handler does. The byte 1 means an interrupt, while endWatcher writes
// 0 to end the watcher. The handler is installed only after the pipe exists.
void OnSignal(int) {
  char c = 1;
  ssize_t ignored = ::write(g_signalPipe[1], &c, 1);
  (void)ignored;
}

// Only v[0] to v[n-1] are written, where n is the number of arguments; the other entries keep
// whatever the caller put there. Example: "1 2.5" sets v[0] = 1 and v[1] = 2.5.
bool ParseVector(const std::vector<std::string>& args, TAxisVector& v, std::string& error) {
  if (args.size() < 2 || args.size() > 4) {
    error = "needs 2 to 4 coordinates";
    return false;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!ortax::TryParseDouble(args[i], v[i])) {
      error = "\"" + args[i] + "\" is not a finite number";
      return false;
    }
  }
  return true;
}

// Prints at most four values, one per axis, separated by single spaces. An axis count of 0 or less
// gives an empty string.
std::string FormatVector(const TAxisVector& v, int axes) {
  std::string s;
  for (int i = 0; i < axes && i < 4; ++i) {
    if (i) s += ' ';
    s += ortax::FormatGeneral(v[i], 10);
  }
  return s;
}

// "params ...": the parameter tree on the connected controller. Answers the
// exit status.
int RunParams(TVantikControl& api, const std::vector<std::string>& args, const std::atomic<bool>& interrupted) {
  // The parameter channel works through a handler bound to this connection.
  ortax::TVkHandler vk;
  vk.SetControl(&api);
  ortax::TVkParamChannel channel(vk);
  // Ctrl+C ends the operation at its next exchange.
  channel.CancelRequested = [&interrupted] { return interrupted.load(); };
  // The handler gets the same predicate, so an interrupt ends both the tree exchange and the
  // handler's waits.
  vk.Aborted = channel.CancelRequested;
  ortax::TConnectPars cp;
  api.GetConnectPars(cp);
  ortax::TEntryResult made;
  auto tree = ortax::CreateControlTreeFromController(channel, cp.ControllerType, cp.ControllerType, made);
  if (!tree) {
    // A controller without a tree is a usage problem of this tool and exits 65, not with a
    // controller code.
    if (made.Code == ortax::kTreeNoLink) {
      std::cerr << "ortax-cli: params: this controller (type " << cp.ControllerType << ") has no parameter tree\n";
      return 65;
    }
    std::cerr << "ortax-cli: params: cannot read the controller's axes: " << made.Code << " " << ResultText(made.Code)
              << "\n";
    return ExitCodeFor(made.Code);
  }
  ortax::TParamTool tool(std::move(tree));
  // main has already checked the arguments, so args[1] always exists and args[2] exists for "set"
  // and "write --changed".
  const std::string& sub = args[0];
  // Progress on a terminal: the pass, the node n of m and its path.
  const bool progress = ::isatty(2) != 0;
  // When the count runs past the node total, a new pass begins. Example: with 40 nodes the 41st
  // entry shows "pass 2, node 1". The "\033[K" sequence clears the rest of the line.
  const int total = tool.NodeCount();
  int pass = 1, node = 0;
  if (progress) {
    channel.OnEntering = [&](const ortax::TTreeEntry& entry) {
      if (++node > total) {
        node = 1;
        ++pass;
      }
      std::cerr << "\r" << (pass > 1 ? "pass " + std::to_string(pass) + ", " : std::string()) << "node " << node
                << " of " << total << ": " << entry.GetPath() << "\033[K" << std::flush;
    };
  }
  bool ok = false;
  std::vector<std::string> out;
  if (sub == "read") {
    ok = tool.Read(args[1]);
  } else if (sub == "write") {
    // A third argument can only be "--changed", because main accepts nothing else there.
    ok = tool.Write(args[1], args.size() == 3);
  } else if (sub == "diff") {
    ok = tool.Diff(args[1], out);
  } else if (sub == "export") {
    ok = tool.Export(args[1]);
  } else if (sub == "get") {
    ok = tool.Get(args[1], out);
  } else if (sub == "set") {
    ok = tool.Set(args[1], args[2]);
  }
  // The progress line is cleared before notes and results are printed, so they do not start in its
  // middle.
  if (progress) std::cerr << "\r\033[K" << std::flush;
  for (const std::string& note : tool.Notes) std::cerr << "ortax-cli: " << note << "\n";
  for (const std::string& line : out) std::cout << line << "\n";
  if (ok) return 0;
  // Diff fails with an empty Error when the two differ, which gives exit 1 rather than a file
  // error.
  if (sub == "diff" && tool.Error.empty()) return 1;  // the two differ
  std::cerr << "ortax-cli: params " << sub << ": " << tool.Error;
  if (tool.Code != 0) std::cerr << " (" << ResultText(tool.Code) << ")";
  std::cerr << "\n";
  // Something was already sent. The power-stage note is added only for a full write (no --changed)
  // of a tree that has axes.
  if (tool.Writing)
    std::cerr << "ortax-cli: params " << sub << ": the lines sent before stay in the controller"
              << (sub == "write" && args.size() == 2 && tool.Tree().HasAxes()
                      ? "; its power stages stay off until written again"
                      : "")
              << "\n";
  // A controller result gives its mapped status; a failure without a code, such as a file that
  // cannot be read or written, gives 65.
  if (tool.Code != 0) return ExitCodeFor(tool.Code);
  return 65;
}

}  // namespace

// Parses every argument before anything connects, so any usage error exits 64 with nothing sent.
// Then it builds the connection from the settings and overrides, starts the interrupt watcher,
// connects, and runs the commands in order.
int main(int argc, char** argv) {
  std::string port, settings, logFile, tcpHost, card;
  bool demo = false;
  int baud = 115200;
  int timeoutMs = 1000;
  bool handshake = false, baudGiven = false;
  std::vector<TCommand> commands;

  // Returns 64, so every caller can write "return usageError(...)".
  auto usageError = [](const std::string& msg) {
    std::cerr << "ortax-cli: " << msg << "\n(see ortax-cli --help)\n";
    return 64;
  };
  // Any argument equal to one of these starts a new command. This ends the coordinate list of
  // moveabs and moverel.
  const std::vector<std::string> known = {"version", "pos",    "moveabs", "moverel", "calibrate", "rmeasure",
                                          "stop",    "status", "send",    "params",  "run",       "check",
                                          "chain",   "meander", "scope"};
  int answer = 1;
  int32_t checkAxes = 3;
  ortax::cli::TChainOptions chainOptions;
  ortax::cli::TMeanderOptions meanderOptions;
  ortax::cli::TScopeOptions scopeOptions;
  auto isCommand = [&](const std::string& s) {
    for (const auto& k : known)
      if (s == k) return true;
    return false;
  };

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the option's value by advancing i; gives nullopt when the option is the last
    // argument.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)what;
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--port") {
      auto v = value("device");
      if (!v) return usageError("--port needs a device");
      port = *v;
    } else if (a == "--tcp") {
      auto v = value("host");
      // The port comes back as 0 when none was given, and then nothing is appended. Example:
      // "ctl:9100" is kept as "ctl:9100", and "ctl" stays "ctl".
      if (!v || v->empty()) return usageError("--tcp needs HOST[:PORT]");
      // Read as the transport reads it; without a port the controller's 9001.
      int32_t tcpPort = 0;
      if (!ortax::SplitEthernetAddress(*v, tcpHost, tcpPort)) {
        return usageError("--tcp: \"" + *v + "\" is not HOST or HOST:PORT (port 1 to 65535)");
      }
      if (tcpPort > 0) tcpHost += ":" + std::to_string(tcpPort);
    } else if (a == "--card") {
      auto v = value("device");
      if (!v) return usageError("--card needs a device");
      card = *v;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--baud") {
      auto v = value("rate");
      int32_t n = 0;
      if (!v || !ortax::TryParseInt32(*v, n) || n <= 0) return usageError("--baud needs a positive number");
      baud = n;
      baudGiven = true;
    } else if (a == "--handshake") {
      handshake = true;
    } else if (a == "--settings") {
      auto v = value("file");
      if (!v) return usageError("--settings needs a file");
      settings = *v;
    } else if (a == "--log") {
      auto v = value("file");
      if (!v) return usageError("--log needs a file");
      logFile = *v;
    } else if (a == "--timeout") {
      auto v = value("ms");
      int32_t n = 0;
      if (!v || !ortax::TryParseInt32(*v, n) || n <= 0) return usageError("--timeout needs a positive number");
      timeoutMs = n;
    } else if (isCommand(a)) {
      TCommand c{a, {}, false};
      if (a == "moveabs" || a == "moverel") {
        // Coordinates are read up to the next command, the next "--" option or the end. They are
        // parsed here only so that bad input is rejected before connecting; they are parsed again
        // when the command runs.
        while (i + 1 < argc && !isCommand(argv[i + 1]) && std::strncmp(argv[i + 1], "--", 2) != 0) {
          c.args.push_back(argv[++i]);
        }
        TAxisVector v{};
        std::string err;
        if (!ParseVector(c.args, v, err)) return usageError(a + ": " + err);
      } else if (a == "params") {
        while (i + 1 < argc) c.args.push_back(argv[++i]);
        const std::string sub = c.args.empty() ? std::string() : c.args[0];
        const size_t n = c.args.size();
        const bool ok = ((sub == "read" || sub == "diff" || sub == "export" || sub == "get") && n == 2) ||
                        (sub == "write" && (n == 2 || (n == 3 && c.args[2] == "--changed"))) ||
                        (sub == "set" && n == 3);
        if (!ok) return usageError("params needs read FILE, write FILE [--changed], diff FILE, export FILE, get PATH "
                                   "or set PATH VALUE");
        // Only earlier commands can exist here, since params has used up all the later arguments.
        if (!commands.empty()) return usageError("params must be the only command");
      } else if (a == "run" || a == "check") {
        if (i + 1 >= argc) return usageError(a + " needs a program file");
        c.args.push_back(argv[++i]);
        // An option is taken only when its value follows it. --answer is valid only for run (1 or
        // 2) and --axes only for check (1 to 4); anything else is a usage error.
        while (i + 2 < argc && (std::string(argv[i + 1]) == "--answer" || std::string(argv[i + 1]) == "--axes")) {
          const std::string opt = argv[++i];
          int32_t n = 0;
          if (!ortax::TryParseInt32(argv[++i], n)) return usageError(opt + " needs a number");
          if (opt == "--answer" && a == "run" && (n == 1 || n == 2)) {
            answer = n;
          } else if (opt == "--axes" && a == "check" && n >= 1 && n <= 4) {
            checkAxes = n;
          } else {
            return usageError(a == "run" ? "run takes --answer 1 or 2" : "check takes --axes 1 to 4");
          }
        }
        if (!commands.empty()) return usageError(a + " must be the only command");
      } else if (a == "chain" || a == "meander") {
        if (i + 1 >= argc) return usageError(a + " needs a file");
        c.args.push_back(argv[++i]);
        // The next argument is consumed even when it is not a number. The lambda gives false only
        // when no argument is left or the parse fails.
        auto number = [&](double& out) { return i + 1 < argc && ortax::TryParseDouble(argv[++i], out); };
        while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) == 0) {
          const std::string opt = argv[++i];
          double v = 0;
          if (a == "chain" && (opt == "--from" || opt == "--to" || opt == "--loops")) {
            // --to may be 0, while --from and --loops need at least 1; all three must be whole
            // numbers up to 1000000. Example: "--loops 2.5" is rejected.
            if (!number(v) || v != std::floor(v) || v < (opt == "--to" ? 0 : 1) || v > 1000000)
              return usageError(opt + " needs a whole number");
            (opt == "--from" ? chainOptions.From : opt == "--to" ? chainOptions.To : chainOptions.Loops) =
                static_cast<int32_t>(v);
          } else if (a == "chain" && opt == "--pause") {
            if (!number(v) || v < 0 || v > 10000) return usageError("--pause needs 0 to 10000 seconds");
            chainOptions.PauseSeconds = v;
          } else if (a == "chain" && opt == "--relative") {
            chainOptions.Relative = true;
          } else if (a == "chain" && opt == "--key") {
            chainOptions.WaitForKey = true;
          } else if (a == "meander" && opt == "--unidir") {
            if (!number(v)) return usageError("--unidir needs a distance");
            meanderOptions.UniDir = true;
            meanderOptions.PosB = v;
          } else if (a == "meander" && opt == "--move-back") {
            meanderOptions.MoveBack = true;
          } else {
            // Steps back so the outer loop reads this "--" argument itself, for example --tcp
            // after the chain file.
            --i;  // a connection option after the command
            break;
          }
        }
        if (!commands.empty()) return usageError(a + " must be the only command");
      } else if (a == "scope") {
        // Every scope option takes a value. The loop stops at the first argument that is not one
        // of them and leaves it to the outer loop.
        while (i + 1 < argc) {
          const std::string opt = argv[i + 1];
          const bool takesValue = opt == "--signals" || opt == "--prescale" || opt == "--size" ||
                                  opt == "--trigger" || opt == "--out" || opt == "--scope-settings" ||
                                  opt == "--wait" || opt == "--png";
          if (!takesValue) break;  // a connection option after the command
          i += 1;
          if (i + 1 >= argc) return usageError(opt + " needs a value");
          const std::string v = argv[++i];
          std::string err;
          int32_t n = 0;
          double d = 0;
          if (opt == "--signals") {
            if (!ortax::cli::ParseScopeSignals(v, scopeOptions, err)) return usageError(err);
          } else if (opt == "--trigger") {
            if (!ortax::cli::ParseScopeTrigger(v, scopeOptions, err)) return usageError(err);
          } else if (opt == "--prescale") {
            if (!ortax::TryParseInt32(v, n) || n < 1 || n > 62018) return usageError("--prescale needs 1 to 62018");
            scopeOptions.Prescale = n;
          } else if (opt == "--size") {
            if (!ortax::TryParseInt32(v, n) || n < 2 || n > 512) return usageError("--size needs 2 to 512");
            scopeOptions.Size = n;
          } else if (opt == "--wait") {
            if (!ortax::TryParseDouble(v, d) || d < 0 || d > 86400) return usageError("--wait needs 0 to 86400 seconds");
            // Seconds become milliseconds, truncated. Example: 2.5 gives 2500, and the largest
            // value, 86400, gives 86400000, which fits an int32_t.
            scopeOptions.WaitMs = static_cast<int32_t>(d * 1000.0);
          } else if (opt == "--out") {
            scopeOptions.Out = v;
          } else if (opt == "--png") {
#ifndef ORTAX_CLI_PNG
            return usageError("--png: this build draws no pictures (built without the windows)");
#endif
            scopeOptions.Png = v;
          } else {
            // The only value-taking option left at this point is --scope-settings.
            scopeOptions.SettingsFile = v;
          }
        }
        // --out is required even when only a picture is wanted.
        if (scopeOptions.Out.empty()) return usageError("scope needs --out FILE");
        if (!commands.empty()) return usageError("scope must be the only command");
      } else if (a == "send") {
        if (i + 1 >= argc) return usageError("send needs a text");
        c.args.push_back(argv[++i]);
        // --reply counts only when it directly follows the text.
        if (i + 1 < argc && std::string(argv[i + 1]) == "--reply") {
          c.reply = true;
          ++i;
        }
      }
      commands.push_back(std::move(c));
    } else {
      return usageError("unknown argument \"" + a + "\"");
    }
  }
  if (commands.empty()) return usageError("no command given");
  // The per-command checks see only earlier commands, so this catches a sole-command kind followed
  // by other commands.
  const std::string& only = commands.front().name;
  if (commands.size() > 1 &&
      (only == "params" || only == "run" || only == "check" || only == "chain" || only == "meander" ||
       only == "scope")) {
    return usageError(commands.front().name + " must be the only command");
  }
  // A check needs no controller.
  if (commands.front().name == "check") return ortax::cli::RunCheck(commands.front().args[0], checkAxes);
  // Each non-empty target counts 1. A settings file alone may supply the connection.
  const int targets = !port.empty() + !tcpHost.empty() + !card.empty() + demo;
  if (targets > 1) return usageError("give only one of --port, --tcp, --card and --demo");
  if (targets == 0 && settings.empty()) {
    return usageError("give --port DEVICE, --tcp HOST, --card DEVICE, --demo or --settings FILE");
  }

  TVantikControl api;
  // Nothing here shows the protocol: only a log file (--log) gets its lines.
  api.Log().SetLinesKept(false);
  g_api = &api;
  if (!logFile.empty()) {
    std::error_code ec;
    // Uses the absolute path, or the path as given when it cannot be made absolute.
    std::string abs = std::filesystem::absolute(logFile, ec).string();
    api.EnableLogFileEx(true, ec ? logFile : abs);
    if (!api.Log().FileLogging()) std::cerr << "ortax-cli: cannot write the log file " << logFile << "\n";
  }
  if (!settings.empty()) {
    // A missing settings file exits 64 before the API tries to load it.
    if (!std::filesystem::exists(settings)) {
      std::cerr << "ortax-cli: settings file " << settings << " does not exist\n";
      return 64;
    }
    int32_t r = api.LoadSettings(settings);
    if (r != 0) {
      std::cerr << "ortax-cli: cannot load " << settings << ": " << r << " " << ResultText(r) << "\n";
      return ExitCodeFor(r);
    }
  }
  // Starts from what the API holds, meaning the loaded settings or its defaults, and lets the
  // command line override it.
  ortax::TConnectPars pars;
  api.GetConnectPars(pars);
  if (!port.empty()) {
    pars.ComName = port;
    pars.InterfaceType = handshake ? ortax::kIfaceSerialHandshake : ortax::kIfaceSerial;
    pars.BaudRate = baud;
  } else if (!tcpHost.empty()) {
    pars.ComName = tcpHost;  // "host" or "host:port"
    pars.InterfaceType = ortax::kIfaceEthernet;
  } else if (!card.empty()) {
    pars.ComName = card;
    pars.InterfaceType = ortax::kIfacePPCard;
    pars.BaudRate = baud;
  } else if (handshake || baudGiven) {
    if (handshake) pars.InterfaceType = ortax::kIfaceSerialHandshake;
    if (baudGiven) pars.BaudRate = baud;
  }
  pars.Demo = demo ? -1 : 0;
  pars.Size = ortax::kConnectParsSize;
  // Also checked against a connection that comes from the settings file, so a serial one there is
  // refused too.
  if (only == "scope" &&
      (demo || (pars.InterfaceType != ortax::kIfaceEthernet && pars.InterfaceType != ortax::kIfacePPCard))) {
    return usageError("scope needs an Ethernet (--tcp) or card (--card) connection: only these deliver "
                      "oscilloscope data");
  }

  // Ctrl+C (or SIGTERM): while connecting there is nothing to stop and the
  // client ends at once; afterwards the running command is aborted, the
  // axes are stopped, and the client ends within a bound whatever the link
  // does.
  std::atomic<int> phase{kConnecting};
  std::atomic<bool> interrupted{false};
  std::thread watcher;
  // If the pipe cannot be made, no handlers are installed and Ctrl+C keeps its default effect.
  if (::pipe(g_signalPipe) == 0) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    watcher = std::thread([&api, &interrupted, &phase] {
      char c;
      while (::read(g_signalPipe[0], &c, 1) == 1) {
        if (c == 0) break;  // end of the program
        // Only the first interrupt acts; later ones are ignored.
        if (interrupted.exchange(true)) continue;
        if (phase.load() == kConnecting) {
          std::cerr << "ortax-cli: interrupted while connecting; nothing was sent to the axes\n";
          // _Exit ends the process at once, without destructors or flushing buffered output; while
          // connecting there is nothing to stop.
          std::_Exit(ExitCodeFor(ortax::kErrAborted));
        }
        std::cerr << "ortax-cli: interrupted, stopping the axes\n";
        // The running program or chain is ended first, then the waiting API call, then the axes
        // are told to stop.
        ortax::cli::StopRun();
        api.SetAbortFlag();  // ends the command that waits now
        api.StopAxes();
        // A link that answers nothing must not keep the client alive.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInterruptBoundMs);
        // Polls every 10 ms for up to kInterruptBoundMs for main to reach kDone, then exits with
        // the aborted code if it has not.
        while (phase.load() != kDone && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (phase.load() != kDone) std::_Exit(ExitCodeFor(ortax::kErrAborted));
      }
    });
  }
  // Sets kDone before waking the watcher, so a watcher inside its bounded wait sees it. The 0 byte
  // ends the watcher's read loop. This has to run before main returns once the watcher exists,
  // because destroying a joinable std::thread terminates the process.
  auto endWatcher = [&] {
    phase = kDone;
    if (watcher.joinable()) {
      char end = 0;
      ssize_t ignored = ::write(g_signalPipe[1], &end, 1);
      (void)ignored;
      watcher.join();
    }
  };

  int32_t result = api.Connect(pars);
  // Connect can return 0 and still report a failure in pars.Result.
  if (result == 0) result = pars.Result;
  if (result != 0) {
    std::cerr << "ortax-cli: cannot connect to " << pars.ComName << ": " << result << " "
              << ResultText(result) << "\n";
    std::string detail = api.Log().TakeLastError();
    if (!detail.empty()) std::cerr << "ortax-cli: " << detail << "\n";
    endWatcher();
    return ExitCodeFor(result);
  }
  // From here an interrupt stops the axes instead of ending the process.
  phase = kRunning;
  api.SetCommandTimeout(timeoutMs, 2000000, 120000);
  const int axes = api.GetAxisCount();

  int32_t firstFailure = 0;
  for (const auto& c : commands) {
    // An interrupt that arrives between commands skips all the remaining ones.
    if (interrupted) break;
    int32_t r = 0;
    if (c.name == "version") {
      std::string text;
      r = api.GetVersionStr(text);
      if (r == 0) std::cout << text << "\n";
    } else if (c.name == "pos") {
      TAxisVector v{};
      r = api.GetPos(v);
      if (r == 0) std::cout << FormatVector(v, axes) << "\n";
    } else if (c.name == "moveabs" || c.name == "moverel") {
      TAxisVector target{};
      std::string err;
      // Already validated while parsing, so err is not checked.
      ParseVector(c.args, target, err);
      // When moveabs gives fewer coordinates than there are axes, the rest come from the current
      // position. Example: with 3 axes, "moveabs 1 2" moves to 1, 2 and the current third
      // coordinate. A failed position read skips the move.
      if (c.name == "moveabs" && c.args.size() < static_cast<size_t>(axes)) {
        TAxisVector now{};
        r = api.GetPos(now);
        for (size_t i = c.args.size(); i < 4; ++i) target[i] = now[i];
      }
      if (r == 0) r = c.name == "moveabs" ? api.MoveAbs(target, true) : api.MoveRel(target, true);
    } else if (c.name == "calibrate") {
      r = api.Calibrate();
    } else if (c.name == "rmeasure") {
      r = api.RMeasure();
    } else if (c.name == "stop") {
      r = api.StopAxes();
    } else if (c.name == "status") {
      std::string text;
      r = api.GetStatusAxis(text);
      if (r == 0) std::cout << text << "\n";
    } else if (c.name == "params") {
      // The sole-command kinds return from inside the loop; an interrupt replaces their status
      // with the aborted code.
      const int code = RunParams(api, c.args, interrupted);
      api.Disconnect();
      endWatcher();
      return interrupted ? ExitCodeFor(ortax::kErrAborted) : code;
    } else if (c.name == "scope") {
      const int code = ortax::cli::RunScope(api, scopeOptions, interrupted);
      api.Disconnect();
      endWatcher();
      return interrupted ? ExitCodeFor(ortax::kErrAborted) : code;
    } else if (c.name == "run" || c.name == "chain" || c.name == "meander") {
      const int code = c.name == "run"     ? ortax::cli::RunProgram(api, c.args[0], answer)
                       : c.name == "chain" ? ortax::cli::RunChain(api, c.args[0], chainOptions)
                                           : ortax::cli::RunMeander(api, c.args[0], meanderOptions);
      api.Disconnect();
      endWatcher();
      return interrupted ? ExitCodeFor(ortax::kErrAborted) : code;
    } else if (c.name == "send") {
      std::string reply;
      // A reply is waited for only with --reply, and for at most the ordinary query time-out.
      r = api.SendString(c.args[0] + "\r", reply, c.reply, timeoutMs);
      if (r == 0 && c.reply) std::cout << std::string(ortax::TrimBlanks(reply)) << "\n";
    }
    if (r != 0 && interrupted) {
      // The interrupt's own line says it all.
      if (firstFailure == 0) firstFailure = r;
      break;
    }
    if (r != 0) {
      std::cerr << "ortax-cli: " << c.name << " failed: " << r << " " << ResultText(r) << "\n";
      std::string detail = api.Log().TakeLastError();
      if (!detail.empty()) std::cerr << "ortax-cli: " << detail << "\n";
      if (firstFailure == 0) firstFailure = r;
      // Result codes 4005 to 4008 with the link lost end the list. Any other failure is reported,
      // and the next command still runs.
      if (r >= 4005 && r <= 4008 && !api.IsConnected()) break;
    }
  }

  api.Disconnect();
  endWatcher();
  // An interrupt that left no failing result still exits with the aborted code.
  if (interrupted && firstFailure == 0) firstFailure = ortax::kErrAborted;
  // The first failure decides the exit status, even when later commands succeeded.
  return ExitCodeFor(firstFailure);
}
