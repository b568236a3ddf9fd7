// The automation commands of ortax-cli: programs ("run", "check"), chains
// ("chain") and meander scans ("meander"). Each answers the exit status:
// 0 the run completed, 64 wrong usage, 65 a file that cannot be read or
// used (or a scan beyond the soft limits), 66 a run that failed, 109 a run
// interrupted by Ctrl+C.
#pragma once

#include <cstdint>
#include <string>

namespace ortax {
class TVantikControl;
}

namespace ortax::cli {

// Ctrl+C: stops the run in progress, if any (from any thread).
void StopRun();

int RunCheck(const std::string& file, int32_t axes);
int RunProgram(TVantikControl& api, const std::string& file, int answer);

struct TChainOptions {
  int32_t From = 1;
  int32_t To = 0;  // 0: up to the first empty row
  int32_t Loops = 1;
  bool Relative = false;
  double PauseSeconds = 0.0;
  bool WaitForKey = false;  // Enter on a terminal
};
int RunChain(TVantikControl& api, const std::string& file, const TChainOptions& options);

struct TMeanderOptions {
  bool UniDir = false;
  double PosB = 0.0;
  bool MoveBack = false;
};
int RunMeander(TVantikControl& api, const std::string& file, const TMeanderOptions& options);

}  // namespace ortax::cli
