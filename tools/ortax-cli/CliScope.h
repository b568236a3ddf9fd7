// "ortax-cli scope": one oscilloscope record over an Ethernet or card
// connection, written as the data window's text. Exit status: 0 written,
// 64 wrong usage (also a connection without oscilloscope data), 65 the file
// cannot be written, 66 the recording failed (the controller refused it, no
// record came in time, or the record cannot be read), 109 interrupted.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ortax {
class TVantikControl;
}

namespace ortax::cli {

struct TScopeOptions {
  // Signals of channels 0, 1, ... (up to four); empty: the first two the
  // controller reports.
  std::vector<int32_t> Signals;
  std::optional<int32_t> Prescale;  // 1 .. 62018
  std::optional<int32_t> Size;      // 2 .. 512
  // MODE[,CHANNEL[,LEVEL[,POS]]]: what is not given keeps the stored value.
  std::optional<int32_t> TrigMode;
  std::optional<int32_t> TrigChannel;
  std::optional<double> TrigLevel;
  std::optional<int32_t> TrigPosition;
  std::string Out;
  // Settings of section "Oszi" (time base, channels, trigger) read, never
  // written; empty: the program's settings file when there is one.
  std::string SettingsFile;
  // How long a record may take beyond its own duration.
  int32_t WaitMs = 10000;
};

// Parses "--trigger MODE[,CHANNEL[,LEVEL[,POS]]]" and "--signals A,B[,C,D]";
// false with `error` saying why.
bool ParseScopeTrigger(const std::string& text, TScopeOptions& options, std::string& error);
bool ParseScopeSignals(const std::string& text, TScopeOptions& options, std::string& error);

// The settings file of the program's default installation.
std::string DefaultScopeSettingsFile();

int RunScope(TVantikControl& api, const TScopeOptions& options, const std::atomic<bool>& interrupted);

}  // namespace ortax::cli
