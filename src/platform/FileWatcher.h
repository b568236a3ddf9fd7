// Watches one file for changes made to it on disk.
//
// The watcher puts an inotify watch on the file's folder and reports
// changes of that one name (written and closed, moved or created there,
// deleted, attributes changed). After a change it waits until the folder has
// been quiet for the quiet period (100 ms unless told otherwise) and then
// calls the callback once, on its own thread. Whoever needs the report in
// the main thread posts it on from the callback (platform/MainThread.h).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace ortax::platform {

class TFileWatcher {
 public:
  // Starts watching at once. When the folder cannot be watched (it does not
  // exist, no inotify), Active() is false and Error() says why; nothing is
  // ever reported then.
  TFileWatcher(const std::string& fileName, std::function<void()> onChange, int quietMs = 100);
  // Asks the thread to end, wakes it and joins it. Must not be called from
  // the callback itself.
  ~TFileWatcher();
  TFileWatcher(const TFileWatcher&) = delete;
  TFileWatcher& operator=(const TFileWatcher&) = delete;

  bool Active() const { return thread_.joinable(); }
  const std::string& Error() const { return error_; }
  const std::string& FileName() const { return fileName_; }

 private:
  void Run();

  std::string fileName_;
  std::string folder_;
  std::string name_;
  std::function<void()> onChange_;
  int quietMs_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
  std::string error_;
  std::thread thread_;
};

}  // namespace ortax::platform
