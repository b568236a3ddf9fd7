// Position queries per second over TCP to the controller emulator's Ethernet
// front end: through the API object (caller thread -> command thread ->
// Ethernet transport -> emulator -> back) next to a minimal raw socket client
// on the same emulator in the same run ("c", then "express send ?pos\r" and
// read to LF).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "link/VKComm.h"
#include "RawClient.h"
#include "support/EmuProcess.h"

namespace {

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu(ortax::test::EmuFrontEnd::Tcp, {"--axes", "4"});
  return emu;
}

bool ReadToLf(int fd, std::string& line) {
  line.clear();
  char buf[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    long n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    line.append(buf, static_cast<size_t>(n));
    if (line.back() == '\n') return true;
  }
}

void BM_Baseline_RawSocketClient(benchmark::State& state) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(Emulator().port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string line;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, "c\r\n", 3, 0) != 3 || !ReadToLf(fd, line)) {
    state.SkipWithError("cannot open the command connection");
    ::close(fd);
    return;
  }
  const std::string query = "express send ?pos\r";
  for (auto _ : state) {
    if (::send(fd, query.data(), query.size(), 0) != static_cast<long>(query.size()) ||
        !ReadToLf(fd, line)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  ::send(fd, "q\r\n", 3, 0);
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_RawSocketClient)->UseRealTime();

void BM_ApiGetPosOverTcp(benchmark::State& state) {
  ortax::TVantikControl api;
  // Like the program while its protocol window is closed.
  api.Log().SetLinesKept(false);
  ortax::TConnectPars pars;
  pars.InterfaceType = ortax::kIfaceEthernet;
  pars.ComName = "127.0.0.1:" + std::to_string(Emulator().port());
  if (api.Connect(pars) != 0 || pars.Result != 0) {
    state.SkipWithError("cannot connect to the emulator");
    return;
  }
  ortax::bench::GetPosLoop(api, state);
  api.Disconnect();
}
BENCHMARK(BM_ApiGetPosOverTcp)->UseRealTime();

}  // namespace
