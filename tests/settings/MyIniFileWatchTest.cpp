// Reloading the INI store when another program changes its file.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/FileWatcher.h"
#include "platform/MainThread.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

using namespace ortax;
using namespace std::chrono_literals;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// Stands in for the application's event loop: posted jobs wait here until
// the test runs them on its own thread.
class JobQueue {
 public:
  // Post may be called from the watcher's thread, and it wakes any waiting RunOne or WaitPosted.
  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> g(m_);
    q_.push_back(std::move(job));
    cv_.notify_all();
  }
  // Waits for a job (up to `timeout`) and runs it here.
  bool RunOne(std::chrono::milliseconds timeout = 5000ms) {
    // The job is taken out under the lock but run only after the lock is released, so a job may
    // Post again without deadlocking.
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> g(m_);
      if (!cv_.wait_for(g, timeout, [&] { return !q_.empty(); })) return false;
      job = std::move(q_.front());
      q_.pop_front();
    }
    job();
    return true;
  }
  // Waits until a job is queued but leaves it there, so a test can act between the posting and the
  // running.
  bool WaitPosted(std::chrono::milliseconds timeout = 5000ms) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, timeout, [&] { return !q_.empty(); });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

class WatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("settings.ini");
    WriteFileBytes(path, "[S]\r\nv=1\r\n");
    // Every post meant for the main thread goes into this queue, so reloads run only when the test
    // calls RunOne. TearDown removes the route so that no later post reaches a destroyed queue.
    SetMainThreadPoster([this](std::function<void()> job) { jobs.Post(std::move(job)); });
  }
  void TearDown() override { SetMainThreadPoster(nullptr); }

  // Replaces the file the way editors do: a new file renamed over it.
  void ReplaceOutside(const std::string& bytes) {
    std::string tmp = dir.file("editor.tmp");
    WriteFileBytes(tmp, bytes);
    ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);
  }

  TempDir dir;
  std::string path;
  JobQueue jobs;
};

}  // namespace

TEST_F(WatchFixture, OutsideEditReloadsAndCallsOnChangeButOwnSaveDoesNot) {
  TMyIniFile ini(path);
  int changes = 0;
  std::string seen;
  std::thread::id onThread;
  ini.OnChange = [&](TMyIniFile& s) {
    ++changes;
    seen = s.ReadString("S", "v", "");
    onThread = std::this_thread::get_id();
  };
  // Watching switches AutoUpdate on, and turning it off has no effect while the watch lasts.
  ASSERT_TRUE(ini.SetWatchFile(true)) << ini.LastError();
  EXPECT_TRUE(ini.AutoUpdate());
  ini.SetAutoUpdate(false);
  EXPECT_TRUE(ini.AutoUpdate()) << "stays on while the file is watched";

  // The store's own save is noticed and posted like any change. Running every job until 300 ms
  // pass with none checks that it never reaches OnChange.
  ini.WriteString("S", "v", "mine");  // saved at once
  ASSERT_TRUE(jobs.RunOne()) << "the own save is noticed";
  while (jobs.RunOne(300ms)) {
  }
  EXPECT_EQ(changes, 0) << "but not taken for a change by someone else";
  EXPECT_EQ(ini.ReadString("S", "v", ""), "mine");

  ReplaceOutside("[S]\r\nv=outside\r\nnew=1\r\n");
  // Jobs are run until OnChange fires or five seconds pass. The reload must call it exactly once,
  // on this thread, with the new values in place and Modified cleared.
  for (auto until = std::chrono::steady_clock::now() + 5s; changes == 0 && std::chrono::steady_clock::now() < until;) {
    jobs.RunOne(200ms);
  }
  ASSERT_EQ(changes, 1);
  EXPECT_EQ(seen, "outside");
  EXPECT_EQ(onThread, std::this_thread::get_id()) << "reloaded in the thread that runs posted jobs";
  EXPECT_EQ(ini.ReadInteger("S", "new", 0), 1);
  EXPECT_FALSE(ini.Modified());

  // An edit in place (same file, new contents) is seen as well.
  WriteFileBytes(path, "[S]\nv=in place\n");
  for (auto until = std::chrono::steady_clock::now() + 5s; changes == 1 && std::chrono::steady_clock::now() < until;) {
    jobs.RunOne(200ms);
  }
  ASSERT_EQ(changes, 2);
  EXPECT_EQ(seen, "in place");
}

TEST_F(WatchFixture, StoreDestroyedWhileANotificationIsPending) {
  int changes = 0;
  auto ini = std::make_unique<TMyIniFile>(path);
  ini->OnChange = [&](TMyIniFile&) { ++changes; };
  // The notification is posted before the store is destroyed and run afterwards, so the pending
  // job must do nothing and changes stays 0.
  ASSERT_TRUE(ini->SetWatchFile(true));
  ReplaceOutside("[S]\r\nv=2\r\n");
  ASSERT_TRUE(jobs.WaitPosted());
  ini.reset();
  while (jobs.RunOne(300ms)) {
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(WatchFixture, WithoutAPosterTheReloadRunsOnTheWatchThread) {
  // With no poster, the reload and OnChange run on the watcher's own thread. That is why the
  // handler guards the shared strings with a mutex and the test waits on the condition.
  SetMainThreadPoster(nullptr);
  TMyIniFile ini(path);
  std::mutex m;
  std::condition_variable cv;
  std::string seen;
  std::thread::id onThread;
  ini.OnChange = [&](TMyIniFile& s) {
    std::lock_guard<std::mutex> g(m);
    seen = s.ReadString("S", "v", "");
    onThread = std::this_thread::get_id();
    cv.notify_all();
  };
  ASSERT_TRUE(ini.SetWatchFile(true));
  ReplaceOutside("[S]\r\nv=3\r\n");
  std::unique_lock<std::mutex> g(m);
  ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return !seen.empty(); }));
  EXPECT_EQ(seen, "3");
  EXPECT_NE(onThread, std::this_thread::get_id());
}

TEST_F(WatchFixture, AMissingFolderCannotBeWatchedAndSaysSo) {
  std::string gone = dir.file("missing/s.ini");
  // A watcher for a file whose folder does not exist is inactive, and its error names that folder.
  platform::TFileWatcher w(gone, [] {});
  EXPECT_FALSE(w.Active());
  EXPECT_NE(w.Error().find(dir.file("missing")), std::string::npos) << w.Error();

  // A silent error log keeps the failing SetWatchFile from printing, while the store still keeps
  // the message in LastError. The log is reset afterwards.
  SetIniErrorLog([](const std::string&) {});
  {
    TMyIniFile ini(gone);
    EXPECT_FALSE(ini.SetWatchFile(true));
    EXPECT_FALSE(ini.WatchFile());
    EXPECT_NE(ini.LastError().find("missing"), std::string::npos);
  }
  SetIniErrorLog(nullptr);
}

TEST_F(WatchFixture, WatcherReportsOnlyItsOwnFileAndStopsPromptly) {
  std::mutex m;
  std::condition_variable cv;
  int reports = 0;
  {
    // A write to another file in the same folder must not be reported, only the write to path.
    platform::TFileWatcher w(path, [&] {
      std::lock_guard<std::mutex> g(m);
      ++reports;
      cv.notify_all();
    });
    ASSERT_TRUE(w.Active()) << w.Error();
    WriteFileBytes(dir.file("other.ini"), "x");
    WriteFileBytes(path, "y");
    // The lock is declared after w, so it is released before w's destructor ends the watch thread.
    // A callback still waiting for m can therefore finish.
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return reports > 0; }));
  }  // ends and joins here, woken without waiting for anything
  EXPECT_EQ(reports, 1);
}
