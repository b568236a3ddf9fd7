// vantik-emu: plays a current-family controller over a pseudo-terminal, for
// tests and demonstrations of the program's link without hardware.
#include "EmuController.h"
#include "EmuText.h"
#include "FaultInjector.h"
#include "Probe.h"
#include "PtyServer.h"
#include "TcpServer.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ortax::emu;

// Writes the whole usage text to standard output; main calls it for "--help" or "-h" and then
// returns 0 without starting any server.
void PrintHelp() {
  // The long text goes in as the format string, so a literal percent sign added to it has to be
  // written "%%" or printf reads it as a conversion.
  std::printf(
      "Usage: vantik-emu --pty [options]\n"
      "       vantik-emu --card [options]\n"
      "       vantik-emu --tcp PORT [options]\n"
      "       vantik-emu --probe DEVICE [--timeout MS] COMMAND...\n"
      "\n"
      "Plays a Vantik controller of the current family (\"!\"/\"?\" keyword protocol)\n"
      "on a pseudo-terminal. The first line on standard output is the device path.\n"
      "Command lines end in CR (CR LF and LF are accepted); replies end in CR.\n"
      "Setters are not answered; every query is answered by one line, a failed\n"
      "query by \"ERR n\". \"?err\" gives the last error number and then 0.\n"
      "\n"
      "Options:\n"
      "  --pty               create the pseudo-terminal pair and serve it\n"
      "  --card              the card front end on a pseudo-terminal: the same lines,\n"
      "                      with data blocks (ENQ ... DC3, seven bits per byte) in\n"
      "                      between: an error record on channel 2 for every failed\n"
      "                      command or motion, a recording requested with\n"
      "                      \"?oszirecord\" on channel 3 (its header line as a\n"
      "                      text block, then its rows as integer records) with\n"
      "                      its last part on 1\n"
      "  --tcp PORT          the Ethernet front end on 127.0.0.1:PORT (0 = a free port);\n"
      "                      the first line on standard output is the port. Requests\n"
      "                      \"c\", \"express send COMMAND\" (answered \"express akn\n"
      "                      [ANSWER]\" or \"express nak\" for a refused command),\n"
      "                      \"i\" (status/error connection: \"?S5emu\" + status line\n"
      "                      at the end of every motion, \"$E1 \" + error record\n"
      "                      \"ERR<TAB>0<TAB>axis<TAB>error<TAB>s<TAB>ms\"), \"o\"\n"
      "                      (oscilloscope: after \"?oszirecord\" the recording's\n"
      "                      header as a message line \"3\" + header, then one\n"
      "                      \"1OSZI \" frame with all its rows),\n"
      "                      \"q\" (close)\n"
      "  --identity NAME     controller identity: VK (default), PP, PE, FR, VD (keyword\n"
      "                      protocol; version \"Vers:<NAME><axes>-EMU 1.00\"), or one of\n"
      "                      the \"U\" protocol family: ndr (\"Vers:ND\"), VANTIK\n"
      "                      (\"Vers:VP<axes>-U 1.00\"), FERRO (\"Vers:FR<axes>-U 1.00\"),\n"
      "                      VANTIKPC (\"Vers:MC-PC-U-V1<axes>\"), VantikServo\n"
      "                      (\"Vers:VD<axes>-U 1.00\"); these answer \"?ver\" with\n"
      "                      \"ERR\" and the probe \"U\" 7 \"b\" CR \"U\" \"P\" CR with\n"
      "                      the version text\n"
      "  --protocol U        the \"U\" protocol with the version given by --version:\n"
      "                      \"U\" + command byte + argument + CR; positions in\n"
      "                      ten-thousandths (\"U\" + byte axis-1 + value), actions\n"
      "                      \"U\" 7 + letter carried out by \"UP\"; queries \"UF\"\n"
      "                      (status), \"UK\" (active axes as mask OR 0x30), \"Ux\",\n"
      "                      \"Uy\", \"Uz\", \"Ua\" (position in ten-thousandths), \"Ut\",\n"
      "                      \"Uu\"+channel, \"Ug\", \"UZ\"; a move, calibration (\"c\")\n"
      "                      or range measurement (\"l\") answers one status line when\n"
      "                      it has ended; \"j\" (joystick off) answers a status line\n"
      "  --link PATH         also make PATH a symbolic link to the device\n"
      "  --axes N            number of axes, 1..4 (default 3)\n"
      "  --version TEXT      answer to \"?ver\" (default \"Vers:VK<axes>-EMU 1.00\")\n"
      "  --det N             answer to \"?det\" (default 0)\n"
      "  --iver TEXT         answer to \"?iver\" (default \"01.00.00001-emu\")\n"
      "  --serial TEXT       answer to \"?readsn\" (default \"EMU00001\")\n"
      "  --travel X          travel range found by \"!rm\" (default 200)\n"
      "  --speed V           motion speed in units per second for every axis (default\n"
      "                      20: a 10-unit move takes half a second); 0 = at once\n"
      "  --cal-time MS       duration of calibration and range measurement (default\n"
      "                      1000; 0 = at once)\n"
      "  --old-protocol      play an old controller: \"?ver\" answers \"ERR\", the probe\n"
      "                      \"U\" 7 \"b\" CR \"U\" \"P\" CR answers the version text\n"
      "                      (otherwise the probe answers \"ERR\")\n"
      "  --rtime-hours H     run time at start for \"?rtime\" (default 0; may exceed 23)\n"
      "  --valid-delay MS    \"?validconfig\"/\"?validpar\" confirm after MS (default 300)\n"
      "  --settle MS         power stage switch or commutation lasts MS (default 200)\n"
      "  --log FILE          append every line received (rx) and sent (tx) to FILE\n"
      "  --delay MS          send every line MS milliseconds late\n"
      "  --drop-every N      do not send every N-th line\n"
      "  --garbage-every N   send garbage bytes before every N-th line\n"
      "  --no-cr-every N     send every N-th line without its CR\n"
      "  --probe DEVICE      client mode: send the COMMANDs to DEVICE, print replies\n"
      "  --timeout MS        client mode: wait this long for a reply (default 2000)\n"
      "  --help              this text\n"
      "\n"
      "Status lines carry one letter per axis, always four (\"-\" for missing\n"
      "axes), then \".\": \"@\" at rest, \"A\" calibrated, \"D\" range measured,\n"
      "\"M\" moving (\"?statusaxis\"), \"F\" failed (see \"?err\"), \"J\" joystick on,\n"
      "\"S\" stopped on a limit switch, \"E\" calibration failed. A status line is\n"
      "sent when a move or a stop (\"a\") has ended, while \"!autostatus\" is not 0,\n"
      "and always when a calibration or range measurement has ended.\n"
      "\n"
      "Motion: the axes of one move travel together at the speed (\"!vel\" is\n"
      "kept but not used; with \"!pot 1\" the potentiometer scales the speed), so\n"
      "\"?pos\" shows positions on the way; \"a\" stops every axis where it is.\n"
      "Positions are the controller's own, without any correction. Moves are\n"
      "refused (status letter, \"?err\") with the joystick on (\"J\", 11), the\n"
      "emergency stop pressed (\"F\", 27), during a calibration (\"F\", 17), with\n"
      "the power stage off (\"F\", 29) and outside the limits (\"F\", 32).\n"
      "Axis states (\"?sysstat\", \"?sysstat l\"): 6 ready, 5 power stage off,\n"
      "8 joystick, 9 calibrating, 15 changing, 1 not configured. Power stages\n"
      "(\"?pa\", \"?pa l\", \"!pa l v\", \"!pa v..\", \"!standby b\"): 1 on, 0 off, 2 soft off.\n"
      "\n"
      "Analogue joystick: \"!joy n\" (n 1..9) switches it on (refused with error 31\n"
      "while an axis moves; the axes are then in state 8 and refuse moves), \"!joy 0\"\n"
      "switches it off and sends a status line while \"!autostatus\" is not 0; \"?joy\"\n"
      "answers the mode, or \"M\" while it was switched on at the controller\n"
      "(\"joymanual 1\"). Its settings \"joyenable\" (0, 1, 2), \"joydir\", \"joyredcur\",\n"
      "\"joyvel\" per axis are kept; the stick itself is not played (no deflection).\n"
      "Software limits: \"!limctr l n\" (0 off, 1 on, 2 forced), \"!lim l min max\";\n"
      "\"?limctr l\" and \"?lim l\" (\"min max\") answer them; while they are on a move\n"
      "whose target lies outside is refused as a whole. \"a\" stops every axis where\n"
      "it is (a key-joystick move is stopped that way).\n"
      "\n"
      "Parameters are kept as written. Per axis: \"?kw\" (every axis), \"?kw l\",\n"
      "\"!kw l v\", \"!kw v1 ..\"; groups per axis: \"!swact l a 0 b\", \"!swpol l a 0 b\",\n"
      "\"!lim l min max\", \"!enctwoemphasispos l p1 p2\"; whole controller: \"?kw\",\n"
      "\"!kw v\" (the triggers \"trig\" .. \"trigh\" and their \"_two\" forms, \"!triga l\");\n"
      "by letter or number: \"?snssource L\", \"?axismap l\", \"?anaoutpreset c n\",\n"
      "\"?digoutlinktosignal n\", \"?invertdigoutsignal n\". \"?speedcontn l\" and\n"
      "\"?speedcontv l\" are read only. \"!joywindow v\" sets every axis, \"?joywindow\"\n"
      "answers the first. A number that does not fit is refused (\"?err\" 5).\n"
      "\n"
      "Inputs and outputs: \"?digin\", \"?diginext\" (16 characters 0/1, input k\n"
      "first), \"?anain c n\" (raw value of channel n), \"?readsw\" (limit switches:\n"
      "character c+1 the minimum, c+9 the maximum switch of axis c), \"?stopstatus\",\n"
      "\"?pt100res\"; outputs \"!digout k 0|1\", \"!digout BITS\", \"!edigout k 0|1\"\n"
      "(output 16+k), \"!digoutext k 0|1\" (k = 16..31), \"?digout [k]\", \"?edigout\",\n"
      "\"?digoutext [k]\", \"!anaout c n v\" (v = 0..100), \"?anaout c n\". The inputs\n"
      "are set by the control lines below (digin, anain, pt100, switch, ...).\n"
      "\n"
      "Oscilloscope: \"?oszisamplerate\" answers the base sample period, 62.5 (us);\n"
      "\"?oszisiginfo\" the highest signal number (3), \"?oszisiginfo j\" the line\n"
      "\"j<TAB>name<TAB>unit\" of signal j: 0 Position (a move of the channel's axis\n"
      "forth and back from where it stands, um), 1 Velocity (of that move, um/s),\n"
      "2 Sine (period 100 ms, mV), 3 Step (0 and 1000 mV every 100 ms). Settings:\n"
      "\"!oszichansigsel ch signal l\" (every channel starts with signal 0 of axis\n"
      "x), \"!osziprescale n\" (1..62018), \"!oszidatasize n\" (2..512, default\n"
      "512), \"!oszipretrigdata n\" (rows before the trigger), \"!oszitrigmode m ch\"\n"
      "(0 free run, 1 rising, 2 falling, 3 either edge of channel ch through the\n"
      "level), \"!oszitriglevel v\" (integer or \"$\" + 16 hex digits of a double);\n"
      "\"?oszichanscale ch\" is 1.0, \"?oszichanunit ch\" the unit of its signal.\n"
      "\"?oszirecord\" answers 1 and sends a recording: its header line (data size,\n"
      "channel count 4, sample time, prescale, trigger position, mode, channel,\n"
      "level, then per channel \"signal;axis;1;name [unit]\", separated by TAB) and\n"
      "its rows of four integer values. The trigger sample is the row given by\n"
      "\"!oszipretrigdata\"; without an edge within 20000 rows the recording starts\n"
      "at once.\n"
      "\n");
  // The control-line help is passed as a "%s" argument, so any percent signs in it print as they
  // are.
  std::printf("%s\n", PtyServer::ControlHelp());
  std::printf("Keywords:");
  // col tracks the width already printed on the current line; it starts at 9, the length of
  // "Keywords:".
  int col = 9;
  for (const auto& kw : EmuController::Keywords()) {
    // Wraps before a keyword that would end past column 78; each keyword costs its length plus its
    // leading space. With col at 70, an 8-character keyword gives 70 + 8 + 1 = 79 > 78, so a new
    // line starts with one space and col becomes 1; printing " keyword" then brings col to 10. A
    // keyword longer than 76 characters still prints whole on a line of its own.
    if (col + kw.size() + 1 > 78) {
      std::printf("\n ");
      col = 1;
    }
    std::printf(" %s", kw.c_str());
    // kw.size() is unsigned; the cast keeps col an int so it can reset to 1 and go on counting.
    col += static_cast<int>(kw.size()) + 1;
  }
  // The leading newline ends the last keyword line before the closing line about the other
  // commands.
  std::printf("\nOther commands: \"a\" (stop), \"m\", \"reset\", \"p<axis>\"/\"n<axis>\" (TVR pulses).\n");
}

// Prints the message to standard error and returns 2, which main returns at once, so argument
// errors exit with 2, runtime failures with 1 and a normal end with whatever Run returns.
int Usage(const std::string& msg) {
  std::fprintf(stderr, "vantik-emu: %s (see --help)\n", msg.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Sets the "C" locale so that C library number formatting and parsing in this process use its
  // conventions (such as "." as the decimal point) whatever the environment asks for.
  std::setlocale(LC_ALL, "C");
  // The views point into argv, which stays valid for the whole of main; the program name is
  // skipped.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  EmuConfig config;
  FaultSettings faults;
  ServerOptions server;
  bool pty = false;
  bool card = false;
  int tcpPort = -1;
  std::string identity;
  std::string probeDevice;
  int probeTimeout = 2000;
  std::vector<std::string> probeCommands;

  // One pass over the arguments in the given order. value() and number() assign straight into
  // their targets, so a repeated option keeps its last value: "--axes 2 --axes 4" gives 4 axes.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Consumes the next argument by advancing i, so the loop's own ++i moves past it. At the end
    // of the list it returns false and leaves out unchanged.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = std::string(args[++i]);
      return true;
    };
    // Reads the next argument as an integer and accepts it only within lo..hi inclusive; out is
    // assigned only on success. Every bound passed fits in an int, so the cast cannot truncate.
    auto number = [&](int& out, long long lo, long long hi) {
      std::string text;
      if (!value(text)) return false;
      auto v = ParseInt(text);
      if (!v || *v < lo || *v > hi) return false;
      out = static_cast<int>(*v);
      return true;
    };
    // Scratch text for options that parse their value themselves.
    std::string text;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    } else if (a == "--pty") {
      pty = true;
    } else if (a == "--card") {
      card = true;
    } else if (a == "--tcp") {
      // tcpPort stays -1 unless "--tcp" is given; 0 is a valid request that Open turns into a free
      // port.
      if (!number(tcpPort, 0, 65535)) return Usage("--tcp needs a port 0..65535");
    } else if (a == "--identity") {
      if (!value(identity)) return Usage("--identity needs a name");
    } else if (a == "--protocol") {
      // Only "U" or "u" is accepted. Like a U-family identity, it turns on both uProtocol and
      // oldProtocol.
      if (!value(text) || (text != "U" && text != "u")) return Usage("--protocol takes U");
      config.uProtocol = true;
      config.oldProtocol = true;
    } else if (a == "--link") {
      if (!value(server.link)) return Usage("--link needs a path");
    } else if (a == "--axes") {
      if (!number(config.axes, 1, 4)) return Usage("--axes needs a number 1..4");
    } else if (a == "--version") {
      if (!value(config.version)) return Usage("--version needs a text");
    } else if (a == "--det") {
      int det = 0;
      // The number is stored as its decimal text, the form the "?det" reply takes: "--det 42"
      // stores "42".
      if (!number(det, 0, 0x7fffffff)) return Usage("--det needs a number");
      config.det = std::to_string(det);
    } else if (a == "--iver") {
      if (!value(config.iver)) return Usage("--iver needs a text");
    } else if (a == "--serial") {
      if (!value(config.serial)) return Usage("--serial needs a text");
    } else if (a == "--travel") {
      if (!value(text)) return Usage("--travel needs a number");
      auto v = ParseDouble(text);
      if (!v || *v <= 0) return Usage("--travel needs a positive number");
      config.travel = *v;
    } else if (a == "--speed") {
      if (!value(text)) return Usage("--speed needs a number");
      auto v = ParseDouble(text);
      // Zero is allowed and means a move ends at once; the upper bound keeps the value finite.
      if (!v || *v < 0 || *v > 1e9) return Usage("--speed needs a number 0 or more");
      config.speed = *v;
    } else if (a == "--cal-time") {
      if (!number(config.calTimeMs, 0, 3600000)) return Usage("--cal-time needs milliseconds");
    } else if (a == "--old-protocol") {
      config.oldProtocol = true;
    } else if (a == "--rtime-hours") {
      if (!value(text)) return Usage("--rtime-hours needs a number");
      auto v = ParseDouble(text);
      if (!v || *v < 0 || *v > 1e6) return Usage("--rtime-hours needs hours 0..1000000");
      // Hours become milliseconds, truncated toward zero: 1.5 gives 5400000. The largest accepted
      // value, 1e6 hours, gives 3.6e12 ms, which fits in long long.
      config.runTimeMs = static_cast<long long>(*v * 3600000.0);
    } else if (a == "--valid-delay") {
      if (!number(config.validDelayMs, 0, 600000)) return Usage("--valid-delay needs milliseconds");
    } else if (a == "--settle") {
      if (!number(config.settleMs, 0, 600000)) return Usage("--settle needs milliseconds");
    } else if (a == "--log") {
      if (!value(server.logFile)) return Usage("--log needs a file");
    } else if (a == "--delay") {
      if (!number(faults.delayMs, 0, 600000)) return Usage("--delay needs milliseconds");
    } else if (a == "--drop-every") {
      if (!number(faults.dropEvery, 0, 1000000)) return Usage("--drop-every needs a count");
    } else if (a == "--garbage-every") {
      if (!number(faults.garbageEvery, 0, 1000000)) return Usage("--garbage-every needs a count");
    } else if (a == "--no-cr-every") {
      if (!number(faults.noCrEvery, 0, 1000000)) return Usage("--no-cr-every needs a count");
    } else if (a == "--probe") {
      if (!value(probeDevice)) return Usage("--probe needs a device");
    } else if (a == "--timeout") {
      if (!number(probeTimeout, 1, 600000)) return Usage("--timeout needs milliseconds");
    } else if (!probeDevice.empty()) {
      probeCommands.emplace_back(a);
    } else {
      return Usage("unknown option " + std::string(a));
    }
  }

  // Probe mode wins over everything else: --pty, --card and --tcp are not checked, and the
  // controller and fault settings are not used.
  if (!probeDevice.empty()) return RunProbe(probeDevice, probeCommands, probeTimeout);
  // Adds the three mode flags as 0/1 values. Giving none of them, or two (for example --pty with
  // --tcp), is a usage error with status 2.
  if (static_cast<int>(pty) + static_cast<int>(card) + static_cast<int>(tcpPort >= 0) != 1) {
    return Usage("exactly one of --pty, --card, --tcp or --probe is needed");
  }
  // The Ethernet controller's own version text unless another is asked for.
  if (tcpPort >= 0 && identity.empty() && config.version.empty()) identity = "PE";
  // Builds the version text from the identity and the axis count: "VK" with 3 axes gives
  // "Vers:VK3-EMU 1.00", and "VANTIK" with 2 gives "Vers:VP2-U 1.00". "ndr" ignores the count
  // except that 2 axes give "Vers:N--".
  if (!identity.empty()) {
    const std::string ax = std::to_string(config.axes);
    std::string version;
    if (identity == "VK" || identity == "PP" || identity == "PE" || identity == "FR" || identity == "VD") {
      version = "Vers:" + identity + ax + "-EMU 1.00";
    } else if (identity == "ndr") {
      version = config.axes == 2 ? "Vers:N--" : "Vers:ND";
    } else if (identity == "VANTIK") {
      version = "Vers:VP" + ax + "-U 1.00";
    } else if (identity == "FERRO") {
      version = "Vers:FR" + ax + "-U 1.00";
    } else if (identity == "VANTIKPC") {
      version = "Vers:MC-PC-U-V1" + ax;
    } else if (identity == "VantikServo") {
      version = "Vers:VD" + ax + "-U 1.00";
    } else {
      return Usage("unknown identity " + identity);
    }
    // Only the keyword-protocol identities produce the "-EMU" marker, so every other identity
    // switches on the U protocol and the old-protocol probe reply.
    const bool u = version.find("-EMU") == std::string::npos;
    if (u) {
      config.uProtocol = true;
      config.oldProtocol = true;
    }
    // An explicit --version keeps priority over the identity's text, but the U-protocol switch
    // above still applies.
    if (config.version.empty()) config.version = version;
  }
  // Copied only after the identity has had its chance to set uProtocol, so the server sees the
  // final protocol choice.
  server.card = card;
  server.uProtocol = config.uProtocol;
  if (tcpPort >= 0) {
    // The Ethernet controller reports the end of every motion on its status
    // connection; the program switches the autostatus lines off.
    config.statusAlways = true;
    server.card = false;
    // Everything is built inside the try so that a failure in a constructor, in Open or in Run is
    // reported and exits with 1. The controller and injector are declared before the server, so
    // they are destroyed after it, and its references stay valid for its whole life.
    try {
      EmuController controller(config);
      FaultInjector injector(faults);
      TcpServer serverObj(controller, injector, server);
      // Open returns the port actually bound, which is how a request for port 0 learns the free
      // port it got.
      const int port = serverObj.Open(tcpPort);
      std::printf("%d\n", port);
      // Standard output is usually block-buffered when it is a pipe, so the flush lets a parent
      // process read the port (or, below, the device path) before Run starts serving and no longer
      // returns.
      std::fflush(stdout);
      // Run's return value becomes the exit status.
      return serverObj.Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vantik-emu: %s\n", e.what());
      return 1;
    }
  }

  // Pseudo-terminal front end, with or without card data blocks according to server.card.
  try {
    EmuController controller(config);
    FaultInjector injector(faults);
    PtyServer serverObj(controller, injector, server);
    // Open returns the device path of the pseudo-terminal, which becomes the first line on
    // standard output.
    const std::string path = serverObj.Open();
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return serverObj.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantik-emu: %s\n", e.what());
    return 1;
  }
}
