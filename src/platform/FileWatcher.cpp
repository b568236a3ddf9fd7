/*
 * Watches one file by watching its folder, so a file replaced by a rename onto its name is still
 * seen. Events naming the file make a report pending. While it is pending, any event in the folder
 * restarts the quiet period. The callback then runs once on the watcher's own thread. Any setup
 * failure sets error_ and starts no thread. The thread ends on the destructor's wake-up, on a poll
 * error or when the folder's watch is dropped.
 */
#include "platform/FileWatcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace ortax::platform {

namespace {
// IN_CLOSE_WRITE catches writes in place and IN_MOVED_TO catches a temporary file renamed onto the
// name.
constexpr uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
}

TFileWatcher::TFileWatcher(const std::string& fileName, std::function<void()> onChange, int quietMs)
    : fileName_(fileName), onChange_(std::move(onChange)), quietMs_(quietMs < 0 ? 0 : quietMs) {
  // "cfg" gives folder "." and name "cfg"; "/cfg" gives "/" and "cfg"; "a/b/" gives an empty name
  // and fails below.
  auto slash = fileName_.rfind('/');
  if (slash == std::string::npos) {
    folder_ = ".";
    name_ = fileName_;
  } else {
    folder_ = slash == 0 ? "/" : fileName_.substr(0, slash);
    name_ = fileName_.substr(slash + 1);
  }
  if (name_.empty()) {
    error_ = "no file name to watch in \"" + fileName_ + "\"";
    return;
  }
  // Each failure below closes what was already opened and returns before the thread exists, so the
  // destructor has nothing to join.
  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0) {
    error_ = std::string("cannot start watching \"") + fileName_ + "\": " + std::strerror(errno);
    return;
  }
  if (inotify_add_watch(inotifyFd_, folder_.c_str(), kWatchMask) < 0) {
    error_ = std::string("cannot watch folder \"") + folder_ + "\": " + std::strerror(errno);
    close(inotifyFd_);
    inotifyFd_ = -1;
    return;
  }
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    error_ = std::string("cannot start watching \"") + fileName_ + "\": " + std::strerror(errno);
    close(inotifyFd_);
    inotifyFd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

// The stop flag and the wake-up end the thread's poll; the descriptors are closed only after the
// join, so Run never reads a closed one.
TFileWatcher::~TFileWatcher() {
  stop_ = true;
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    ssize_t r = write(wakeFd_, &one, sizeof one);
    (void)r;
  }
  if (thread_.joinable()) thread_.join();
  if (inotifyFd_ >= 0) close(inotifyFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void TFileWatcher::Run() {
  using Clock = std::chrono::steady_clock;
  bool pending = false;
  Clock::time_point quietUntil{};
  alignas(struct inotify_event) char buf[8192];

  while (!stop_) {
    int timeout = -1;
    if (pending) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quietUntil - Clock::now()).count();
      // The +1 makes poll return after the quiet deadline, not a rounding step before it.
      timeout = left < 0 ? 0 : static_cast<int>(left) + 1;
    }
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int n = poll(fds, 2, timeout);
    if (stop_) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "ortax: watching \"%s\" ended: %s\n", fileName_.c_str(), std::strerror(errno));
      break;
    }
    if (fds[1].revents & POLLIN) break;  // asked to end

    bool folderGone = false;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        ssize_t len = read(inotifyFd_, buf, sizeof buf);
        if (len <= 0) break;
        for (char* p = buf; p < buf + len;) {
          auto* ev = reinterpret_cast<struct inotify_event*>(p);
          if (ev->mask & IN_IGNORED) folderGone = true;
          // Events about the folder itself carry no name (len 0) and never start a report by
          // themselves.
          if (ev->len > 0 && name_ == ev->name) {
            pending = true;
            quietUntil = Clock::now() + std::chrono::milliseconds(quietMs_);
          }
          // Any activity in the folder restarts the quiet period of a
          // pending report, so a save in several steps is reported once.
          if (pending) quietUntil = Clock::now() + std::chrono::milliseconds(quietMs_);
          p += sizeof(struct inotify_event) + ev->len;
        }
      }
    }
    // A report due after this batch runs before the folder-gone check below, so it is still
    // delivered.
    if (pending && Clock::now() >= quietUntil) {
      pending = false;
      try {
        if (onChange_) onChange_();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "ortax: change report for \"%s\" failed: %s\n", fileName_.c_str(), e.what());
      } catch (...) {
        std::fprintf(stderr, "ortax: change report for \"%s\" failed\n", fileName_.c_str());
      }
    }
    // IN_IGNORED means the kernel dropped the folder's watch; nothing watches the folder again, so
    // the thread ends.
    if (folderGone) break;  // the folder was deleted or unmounted
  }
}

}  // namespace ortax::platform
