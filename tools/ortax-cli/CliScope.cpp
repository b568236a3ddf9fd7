/*
 * Takes one oscilloscope record from the controller over an Ethernet or card connection and writes
 * it to a text file; also parses the --signals and --trigger options. RunScope connects a
 * TScopeFeed to the API's message route and configures a TOszi from the settings file and the
 * options. It then requests one recording and waits on a condition variable until one of three
 * things happens: the feed's consumer stores the first record, the deadline passes, or interrupted
 * becomes true. Every exit after the requester exists goes through finish. finish takes the feed
 * offline, detaches and uninstalls the route, stops the requester and closes the oscilloscope.
 */
#include "CliScope.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "OrtaxVersion.h"
#include "app/GD.h"
#include "app/OsziRoute.h"
#include "link/VKComm.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "scope/Oszi.h"
#include "scope/OsziRequester.h"
#include "scope/ScopeFeed.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"
#include "transport/IfaceTypes.h"

namespace ortax::cli {

namespace {

// Splits at every comma and keeps empty parts: "" gives one empty part, and "1,,2" gives three
// parts with an empty middle one, which then fails as a number.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// True only when the text parses as a 32-bit integer within lo to hi inclusive; out may already be
// written when the range check fails.
bool WholeNumber(const std::string& text, int32_t lo, int32_t hi, int32_t& out) {
  return TryParseInt32(text, out) && out >= lo && out <= hi;
}

void Say(const std::string& text) { std::cerr << "ortax-cli: scope: " << text << "\n"; }

}  // namespace

bool ParseScopeSignals(const std::string& text, TScopeOptions& options, std::string& error) {
  const auto parts = SplitCommas(text);
  // More than scope::kChannelCount parts are refused before any of them is parsed.
  if (parts.size() > scope::kChannelCount) {
    error = "--signals takes at most four signals";
    return false;
  }
  // The list is cleared only after the count check, so a bad later part leaves the good parts
  // before it in Signals.
  options.Signals.clear();
  for (const auto& p : parts) {
    int32_t s = 0;
    if (!WholeNumber(p, 0, 1000000, s)) {
      error = "--signals: \"" + p + "\" is not a signal number";
      return false;
    }
    options.Signals.push_back(s);
  }
  return true;
}

// Each given field sets its own optional: "3,1" sets mode 3 and channel 1 and leaves level and
// position untouched. Fields set before a failing one keep their new values.
bool ParseScopeTrigger(const std::string& text, TScopeOptions& options, std::string& error) {
  const auto parts = SplitCommas(text);
  if (parts.size() > 4) {
    error = "--trigger takes MODE[,CHANNEL[,LEVEL[,POS]]]";
    return false;
  }
  int32_t n = 0;
  // parts is never empty, since SplitCommas always yields at least one part.
  if (!WholeNumber(parts[0], 0, 255, n)) {
    error = "--trigger: the mode \"" + parts[0] + "\" is not a number 0 to 255";
    return false;
  }
  options.TrigMode = n;
  if (parts.size() > 1) {
    if (!WholeNumber(parts[1], 0, scope::kChannelCount - 1, n)) {
      error = "--trigger: the channel \"" + parts[1] + "\" is not 0 to 3";
      return false;
    }
    options.TrigChannel = n;
  }
  if (parts.size() > 2) {
    double level = 0;
    if (!TryParseDouble(parts[2], level)) {
      error = "--trigger: the level \"" + parts[2] + "\" is not a finite number";
      return false;
    }
    options.TrigLevel = level;
  }
  if (parts.size() > 3) {
    // Only the range 1 to scope::kMaxDataSize is checked here; RunScope compares the position with
    // the data size actually in effect.
    if (!WholeNumber(parts[3], 1, scope::kMaxDataSize, n)) {
      error = "--trigger: the position \"" + parts[3] + "\" is not 1 to 512";
      return false;
    }
    options.TrigPosition = n;
  }
  return true;
}

std::string DefaultScopeSettingsFile() {
  return platform::CommonDataFolder() + "/Brell/" + TGD::kDefaultInstallation + "/" + TGD::kBaseName + ".ini";
}

int RunScope(TVantikControl& api, const TScopeOptions& options, const std::atomic<bool>& interrupted) {
  TConnectPars cp;
  api.GetConnectPars(cp);
  // Other connection types return 64 before the route is installed.
  if (cp.InterfaceType != kIfaceEthernet && cp.InterfaceType != kIfacePPCard) {
    Say("the oscilloscope needs an Ethernet (--tcp) or card (--card) connection");
    return 64;
  }

  // Records arrive on the transport's thread; the first one is kept.
  std::mutex lock;
  std::condition_variable arrived;
  scope::TScopeRecordPtr record;
  scope::TScopeFeed feed;
  // Runs on the transport's thread. Later records are dropped, and notify_all wakes the wait loop
  // below.
  feed.SetConsumer([&](scope::TScopeRecordPtr r) {
    std::lock_guard<std::mutex> guard(lock);
    if (!record) record = std::move(r);
    arrived.notify_all();
  });
  TOsziRoute route;
  route.Install(&api);
  route.Attach([&feed](int32_t code, const std::string& text) { feed.MessageReceived(code, text); });

  scope::TOszi oszi(&api);
  const std::string settingsFile = options.SettingsFile.empty() ? DefaultScopeSettingsFile() : options.SettingsFile;
  // A missing default file is accepted and TOszi keeps its own settings; a missing file named by
  // the option is a usage error (64).
  if (std::filesystem::exists(settingsFile)) {
    TMyIniFile ini(settingsFile);
    oszi.ReadSettings(ini);
  } else if (!options.SettingsFile.empty()) {
    Say("settings file " + settingsFile + " does not exist");
    return 64;
  }
  const scope::TSignalList list = oszi.LoadSignalList({}, [](int32_t j) { return "Signal " + std::to_string(j); });
  if (list.CountFailed) Say("the controller does not tell its signals; taking 0 to 17");
  std::vector<int32_t> signals = options.Signals;
  // Without --signals, channels 0 and 1 get signals 0 and 1, or signal 0 twice when HighIndex is
  // 0.
  if (signals.empty()) signals = {0, std::min<int32_t>(1, list.HighIndex)};
  for (std::size_t c = 0; c < signals.size(); ++c) {
    if (signals[c] > list.HighIndex) {
      Say("signal " + std::to_string(signals[c]) + " is not one of the controller's (0 to " +
          std::to_string(list.HighIndex) + ")");
      return 64;
    }
    // Channel c gets the c-th signal; channels beyond the list keep what the settings file gave
    // them.
    oszi.Channels[c].Signal = signals[c];
    oszi.Channels[c].Checked = true;
  }
  // Only trigger fields given on the command line override the settings file.
  if (options.TrigMode) oszi.Trigger.Mode.Mode = *options.TrigMode;
  if (options.TrigChannel) oszi.Trigger.Mode.Channel = *options.TrigChannel;
  if (options.TrigLevel) oszi.Trigger.Level = *options.TrigLevel;
  if (options.TrigPosition) oszi.Trigger.Position = *options.TrigPosition;

  scope::TOsziRequester requester(&api);
  requester.Delay = 0;
  auto finish = [&](int code) {
    feed.SetOnline(false);
    route.Detach();
    route.Install(nullptr);
    requester.Stop();
    oszi.Close();
    return code;
  };
  int32_t r = oszi.Create();
  if (r == 0 && options.Size) r = oszi.SetDataSize(*options.Size);
  if (r == 0 && options.Prescale) {
    // The prescale as given; the time base follows it.
    oszi.Prescale = *options.Prescale;
    // With prescale 2, SampleTime 100, DataSize 512 and TimeDivNum 10, TimeDiv becomes
    // 2·100·511/10 = 10220; max(1, …) keeps a TimeDivNum of 0 from dividing by zero.
    oszi.TimeDiv = static_cast<double>(oszi.Prescale) * oszi.SampleTime * (oszi.DataSize - 1) /
                   std::max(1, oszi.TimeDivNum);
    r = api.SetOsziPrescale(oszi.Prescale);
  }
  // Compared after SetDataSize, so a position equal to or beyond the size in effect is refused:
  // with 512 samples, position 512 fails.
  if (r == 0 && options.TrigPosition && options.TrigPosition >= oszi.DataSize) {
    Say("the trigger position " + std::to_string(*options.TrigPosition) + " lies beyond the record of " +
        std::to_string(oszi.DataSize) + " samples");
    return finish(64);
  }
  feed.SetOnline(true);
  bool started = false;
  // If RequestOnce or Wait fails, r stays 0 and started stays false, so the run ends with "did not
  // start".
  if (r == 0 && requester.RequestOnce() && requester.Wait()) r = requester.Request(&started);
  if (r != 0) {
    Say("the controller refused the recording settings or the request: result " + std::to_string(r));
    return finish(66);
  }
  if (!started) {
    Say("the controller did not start the recording");
    return finish(66);
  }

  // The record takes its own duration, then the time to send it.
  const double recordMs = oszi.DataSize * static_cast<double>(oszi.Prescale) * oszi.SampleTime / 1000.0;
  const long long waitMs = options.WaitMs + static_cast<long long>(2 * recordMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  scope::TScopeRecordPtr got;
  {
    std::unique_lock<std::mutex> guard(lock);
    // wait_for in 50 ms steps lets the loop notice interrupted, which nothing notifies.
    while (!record && !interrupted.load() && std::chrono::steady_clock::now() < deadline)
      arrived.wait_for(guard, std::chrono::milliseconds(50));
    got = record;
  }
  if (!got) {
    // An interrupt without a record returns 109; a record that arrived before the interrupt is
    // still written.
    if (interrupted.load()) return finish(109);
    Say("no record arrived within " + FormatGeneral(waitMs / 1000.0, 6) + " s (time-out)");
    return finish(66);
  }
  const scope::TPrepareResult prepared = oszi.PrepareRecord(*got);
  if (!prepared.Accepted) {
    std::string why;
    for (const auto& n : prepared.Notes) why += (why.empty() ? "" : "; ") + n;
    Say("the record cannot be read: " + why);
    return finish(66);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own tm, so the time stamp does not depend on shared static
  // storage.
  localtime_r(&now, &local);
  const std::string text = scope::FormatRecordText(oszi.Params.Header(), got->BlockText, kOrtaxVersion, local);
  const auto written = platform::ReplaceFileContents(options.Out, text);
  // A failed write gives 65, the same status as an unusable input file.
  if (!written) {
    Say(written.Error);
    return finish(65);
  }
  std::cout << prepared.Rows << " rows of " << oszi.Params.Header().DescribedChannels() << " channels written to "
            << options.Out << "\n";
  return finish(0);
}

}  // namespace ortax::cli
