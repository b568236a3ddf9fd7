// vantik-emu: plays a current-family controller over a pseudo-terminal, for
// tests and demonstrations of the program's link without hardware.
#include "EmuController.h"
#include "EmuText.h"
#include "FaultInjector.h"
#include "Probe.h"
#include "PtyServer.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ortax::emu;

void PrintHelp() {
  std::printf(
      "Usage: vantik-emu --pty [options]\n"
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
      "  --link PATH         also make PATH a symbolic link to the device\n"
      "  --axes N            number of axes, 1..4 (default 3)\n"
      "  --version TEXT      answer to \"?ver\" (default \"Vers:VK<axes>-EMU 1.00\")\n"
      "  --det N             answer to \"?det\" (default 0)\n"
      "  --iver TEXT         answer to \"?iver\" (default \"01.00.00001-emu\")\n"
      "  --serial TEXT       answer to \"?readsn\" (default \"EMU00001\")\n"
      "  --travel X          travel range found by \"!rm\" (default 200)\n"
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
      "\"F\" failed (see \"?err\"), \"J\" joystick on. They are sent after moves,\n"
      "stops and calibrations while \"!autostatus\" is not 0. Moves end at once.\n"
      "\n");
  std::printf("%s\n", PtyServer::ControlHelp());
  std::printf("Keywords:");
  int col = 9;
  for (const auto& kw : EmuController::Keywords()) {
    if (col + kw.size() + 1 > 78) {
      std::printf("\n ");
      col = 1;
    }
    std::printf(" %s", kw.c_str());
    col += static_cast<int>(kw.size()) + 1;
  }
  std::printf("\nOther commands: \"a\" (stop), \"m\", \"reset\", \"p<axis>\"/\"n<axis>\" (TVR pulses).\n");
}

int Usage(const std::string& msg) {
  std::fprintf(stderr, "vantik-emu: %s (see --help)\n", msg.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  std::vector<std::string_view> args(argv + 1, argv + argc);
  EmuConfig config;
  FaultSettings faults;
  ServerOptions server;
  bool pty = false;
  std::string probeDevice;
  int probeTimeout = 2000;
  std::vector<std::string> probeCommands;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = std::string(args[++i]);
      return true;
    };
    auto number = [&](int& out, long long lo, long long hi) {
      std::string text;
      if (!value(text)) return false;
      auto v = ParseInt(text);
      if (!v || *v < lo || *v > hi) return false;
      out = static_cast<int>(*v);
      return true;
    };
    std::string text;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    } else if (a == "--pty") {
      pty = true;
    } else if (a == "--link") {
      if (!value(server.link)) return Usage("--link needs a path");
    } else if (a == "--axes") {
      if (!number(config.axes, 1, 4)) return Usage("--axes needs a number 1..4");
    } else if (a == "--version") {
      if (!value(config.version)) return Usage("--version needs a text");
    } else if (a == "--det") {
      int det = 0;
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

  if (!probeDevice.empty()) return RunProbe(probeDevice, probeCommands, probeTimeout);
  if (!pty) return Usage("--pty or --probe is needed");

  try {
    EmuController controller(config);
    FaultInjector injector(faults);
    PtyServer serverObj(controller, injector, server);
    const std::string path = serverObj.Open();
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return serverObj.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantik-emu: %s\n", e.what());
    return 1;
  }
}
