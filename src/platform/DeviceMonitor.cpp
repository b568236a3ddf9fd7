/*
 * Runs a background thread that waits on an eventfd and an inotify descriptor, gathers folder
 * changes and calls the callback once the folders have been quiet for quietMs_. The constructor
 * adds the first watches before it starts the thread; after that, only the thread touches
 * watches_. The thread publishes the size of watches_ through the atomic watched_. The destructor
 * ends the thread through stop_ plus a write to the eventfd, and closes the descriptors only after
 * the join.
 */
#include "platform/DeviceMonitor.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ortax::platform {

namespace {

// IN_ONLYDIR makes inotify_add_watch fail on a path that is not a directory, so only folders are
// ever watched.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR;

// Retries while close is interrupted by a signal; a negative descriptor is skipped so unopened
// members can be passed.
void CloseFd(int fd) {
  if (fd < 0) return;
  while (::close(fd) != 0 && errno == EINTR) {
  }
}

}  // namespace

// quietMs is clamped to at least 0 and pollMs to at least 1, so a poll timeout is never negative
// from this source.
TDeviceMonitor::TDeviceMonitor(std::vector<std::string> folders, std::function<void()> onChange, int quietMs,
                               int pollMs)
    : folders_(std::move(folders)),
      onChange_(std::move(onChange)),
      quietMs_(std::max(0, quietMs)),
      pollMs_(std::max(1, pollMs)) {
  // Without the eventfd the thread could not be woken to end, so no thread is started and no
  // report ever runs.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    error_ = std::string("cannot watch devices: ") + std::strerror(errno);
    return;
  }
  // Without inotify the thread still starts; Run then waits on the eventfd alone.
  inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0) {
    error_ = std::string("cannot watch devices, looking every few seconds instead: ") + std::strerror(errno);
  } else {
    AddMissingWatches();
  }
  // Started last, so Run sees the watches added above and both descriptors in their final state.
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set before the wake-up, so the thread's check right after poll returns sees it and
// breaks.
TDeviceMonitor::~TDeviceMonitor() {
  stop_ = true;
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    const ssize_t r = ::write(wakeFd_, &one, sizeof one);
    (void)r;
  }
  if (thread_.joinable()) thread_.join();
  CloseFd(inotifyFd_);
  CloseFd(wakeFd_);
}

// A folder is skipped if a watch already names it; one that is missing or cannot be watched is
// left for a later call.
void TDeviceMonitor::AddMissingWatches() {
  if (inotifyFd_ < 0) return;
  for (const std::string& folder : folders_) {
    if (folder.empty()) continue;
    const bool watched =
        std::any_of(watches_.begin(), watches_.end(), [&](const auto& w) { return w.second == folder; });
    if (watched) continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    const int wd = ::inotify_add_watch(inotifyFd_, folder.c_str(), kWatchMask);
    if (wd < 0) continue;  // gone again, or no right to watch it: tried again later
    watches_[wd] = folder;
  }
  watched_ = static_cast<int>(watches_.size());
}

void TDeviceMonitor::Report() {
  try {
    if (onChange_) onChange_();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ortax: device change report failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ortax: device change report failed\n");
  }
}

void TDeviceMonitor::Run() {
  using Clock = std::chrono::steady_clock;
  bool pending = false;
  Clock::time_point quietUntil{};
  alignas(struct inotify_event) char buf[8192];

  while (!stop_) {
    const bool allWatched = watches_.size() >= folders_.size();
    // With every folder watched, the thread sleeps until an event; otherwise it wakes every
    // pollMs_ to look for missing folders.
    int timeout = allWatched ? -1 : pollMs_;
    if (pending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quietUntil - Clock::now()).count();
      // The +1 keeps poll from waking just before the deadline: 0.4 ms left truncates to 0, giving
      // a 1 ms wait.
      timeout = left < 0 ? 0 : static_cast<int>(left) + 1;
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    const int n = ::poll(fds, inotifyFd_ >= 0 ? 2 : 1, timeout);
    if (stop_) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "ortax: watching devices ended: %s\n", std::strerror(errno));
      break;
    }
    // A readable eventfd means the destructor asked the thread to end.
    if (fds[0].revents & POLLIN) break;  // asked to end

    // Zero ready descriptors without a pending report means a poll period ran out.
    if (n == 0 && !pending) {
      // A poll period passed: look for folders that appeared; with none
      // watched at all, report anyway.
      AddMissingWatches();
      if (watches_.empty()) Report();
      continue;
    }

    if (inotifyFd_ >= 0 && (fds[1].revents & POLLIN)) {
      for (;;) {
        const ssize_t len = ::read(inotifyFd_, buf, sizeof buf);
        if (len <= 0) break;
        // Each record is the fixed header followed by ev->len name bytes, which is how p steps to
        // the next one.
        for (char* p = buf; p < buf + len;) {
          auto* ev = reinterpret_cast<struct inotify_event*>(p);
          // The folder itself went away (deleted, unmounted): its watch
          // ends; it is watched again once it is back.
          if (ev->mask & IN_IGNORED) watches_.erase(ev->wd);
          pending = true;
          p += sizeof(struct inotify_event) + ev->len;
        }
      }
      watched_ = static_cast<int>(watches_.size());
      AddMissingWatches();
      // Every batch restarts the quiet period: with 500 ms, events at 0 and 300 ms are reported
      // once, around 800 ms.
      if (pending) quietUntil = Clock::now() + std::chrono::milliseconds(quietMs_);
    }

    // Reached both after a batch and after a poll timeout that ended the quiet period.
    if (pending && Clock::now() >= quietUntil) {
      pending = false;
      AddMissingWatches();
      Report();
    }
  }
}

}  // namespace ortax::platform
