// Watches device folders (/dev and /dev/serial/by-id for the connect
// dialog) and reports when devices come or go.
//
// The monitor puts an inotify watch on each folder that exists (entries
// created, deleted, moved in or out, attributes changed: udev sets a new
// device's owner and mode a moment after creating it). After a change it
// waits until the folders have been quiet for the quiet period (500 ms
// unless told otherwise: a new device needs a moment before it can be
// opened) and then calls the callback once, on its own thread. Whoever
// needs the report in the main thread posts it on from the callback.
//
// A folder that is missing at the start or disappears later
// (/dev/serial/by-id comes and goes with the first and last USB adapter)
// is watched again as soon as it exists: the monitor looks for it after
// every change and before every report. When no folder at all can be
// watched (no inotify, no folders), the monitor reports every poll period
// instead, so that the list is still refreshed.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ortax::platform {

class TDeviceMonitor {
 public:
  static constexpr int kDefaultQuietMs = 500;
  static constexpr int kDefaultPollMs = 2000;

  // Starts at once. `onChange` runs on the monitor's thread; it must not
  // destroy the monitor.
  TDeviceMonitor(std::vector<std::string> folders, std::function<void()> onChange, int quietMs = kDefaultQuietMs,
                 int pollMs = kDefaultPollMs);
  // Asks the thread to end, wakes it and joins it; no report runs after
  // this returns. Must not be called from the callback.
  ~TDeviceMonitor();
  TDeviceMonitor(const TDeviceMonitor&) = delete;
  TDeviceMonitor& operator=(const TDeviceMonitor&) = delete;

  // How many of the folders are watched now.
  int WatchedFolders() const { return watched_.load(); }
  // False when inotify could not be started: the monitor then only polls.
  bool UsesInotify() const { return inotifyFd_ >= 0; }
  // Why inotify could not be started (empty otherwise).
  const std::string& Error() const { return error_; }

 private:
  void Run();
  // Adds a watch for every folder that exists and has none (monitor thread
  // and constructor only).
  void AddMissingWatches();
  void Report();

  const std::vector<std::string> folders_;
  std::function<void()> onChange_;
  const int quietMs_;
  const int pollMs_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;
  std::map<int, std::string> watches_;  // watch descriptor -> folder (monitor thread)
  std::atomic<int> watched_{0};
  std::atomic<bool> stop_{false};
  std::string error_;
  std::thread thread_;
};

}  // namespace ortax::platform
