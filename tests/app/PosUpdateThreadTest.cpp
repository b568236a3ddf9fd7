// The position-polling and keep-alive threads against a fake API whose
// calls can be held inside until the test lets them go.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/KeepAliveThread.h"
#include "app/PosUpdateThread.h"
#include "link/ProcessMessages.h"
#include "link/VantikConfigFakeApi.h"

namespace ortax {
namespace {

class ThreadApi : public test::TFakeApiBase {
 public:
  std::mutex M;
  std::condition_variable Cv;
  // Guarded by M.
  int Entered = 0;    // GetPos calls begun
  int Returned = 0;   // GetPos calls ended
  bool Inside = false;
  bool Hold = false;  // GetPos waits inside while set
  bool HoldSend = false;  // SendString waits inside while set
  int FailCall = 0;   // this GetPos call (1-based) fails
  int Asked = 0;      // IsConnected calls
  std::vector<std::string> Sent;  // SendString: command, read flag, time-out
  std::atomic<bool> Online{true};

  bool IsConnected() override {
    std::lock_guard<std::mutex> g(M);
    ++Asked;
    Cv.notify_all();
    return Online;
  }
  int32_t GetPos(TAxisVector& v) override {
    std::unique_lock<std::mutex> g(M);
    const int n = ++Entered;
    Inside = true;
    Cv.notify_all();
    Cv.wait(g, [this] { return !Hold; });
    Inside = false;
    ++Returned;
    Cv.notify_all();
    if (n == FailCall) return 4005;
    v = {double(n), n + 0.5, -double(n), 1000.0 + n};
    return 0;
  }
  int32_t SendString(const std::string& command, std::string& reply, bool readReply, int32_t timeoutMs) override {
    std::unique_lock<std::mutex> g(M);
    Sent.push_back(command + "|" + test::FakeTxt(readReply) + "|" + std::to_string(timeoutMs));
    Cv.notify_all();
    Cv.wait(g, [this] { return !HoldSend; });
    reply = "12:00:00";
    Cv.notify_all();
    return 0;
  }
  template <class Pred>
  void WaitFor(Pred pred) {
    std::unique_lock<std::mutex> g(M);
    Cv.wait(g, pred);
  }
};

// Positions the callback received.
struct Received {
  std::mutex M;
  std::condition_variable Cv;
  std::vector<TAxisVector> List;
  TPosUpdateThread::TPositionProc Proc() {
    return [this](TAxisVector v) {
      std::lock_guard<std::mutex> g(M);
      List.push_back(v);
      Cv.notify_all();
    };
  }
  void WaitCount(size_t n) {
    std::unique_lock<std::mutex> g(M);
    Cv.wait(g, [&] { return List.size() >= n; });
  }
};

TEST(PosUpdateThread, DeliversEachSuccessfulReadAsItsOwnCopy) {
  ThreadApi api;
  api.FailCall = 2;
  Received got;
  TPosUpdateThread t(api, got.Proc(), 1);
  got.WaitCount(3);
  t.Stop();
  EXPECT_TRUE(t.Finished());
  ASSERT_GE(got.List.size(), 3u);
  // The second read failed: it is not delivered.
  EXPECT_EQ(got.List[0], (TAxisVector{1, 1.5, -1, 1001}));
  EXPECT_EQ(got.List[1], (TAxisVector{3, 3.5, -3, 1003}));
  EXPECT_EQ(got.List[2], (TAxisVector{4, 4.5, -4, 1004}));
}

TEST(PosUpdateThread, ReadsNothingWhileDisconnected) {
  ThreadApi api;
  api.Online = false;
  Received got;
  TPosUpdateThread t(api, got.Proc(), 1);
  api.WaitFor([&] { return api.Asked >= 3; });
  t.Stop();
  EXPECT_EQ(api.Entered, 0);
  EXPECT_TRUE(got.List.empty());
}

TEST(PosUpdateThread, SuspendReturnsOnlyOnceNoReadIsRunning) {
  ThreadApi api;
  api.Hold = true;
  Received got;
  TPosUpdateThread t(api, got.Proc(), 1);
  api.WaitFor([&] { return api.Inside; });

  // Let the read go only once Suspend has been asked for and is waiting.
  std::thread releaser([&] {
    while (!t.Suspended()) std::this_thread::yield();
    std::lock_guard<std::mutex> g(api.M);
    api.Hold = false;
    api.Cv.notify_all();
  });
  t.Suspend();
  {
    std::lock_guard<std::mutex> g(api.M);
    EXPECT_FALSE(api.Inside);
    EXPECT_EQ(api.Returned, 1);
  }
  releaser.join();
  got.WaitCount(1);  // the read that was running is still delivered

  int before = 0;
  {
    std::lock_guard<std::mutex> g(api.M);
    before = api.Entered;
  }
  t.Resume();
  api.WaitFor([&] { return api.Entered > before; });
  t.Stop();
}

TEST(PosUpdateThread, SuspendAndStopKeepTheWindowsServedWhileAReadWaits) {
  // The read goes on only after the waiting caller has served its windows
  // a few times: a wait that does not run the process-messages hook would
  // never return.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Stop" : "Suspend");
    ThreadApi api;
    api.Hold = true;
    Received got;
    TPosUpdateThread t(api, got.Proc(), 1);
    api.WaitFor([&] { return api.Inside; });
    std::atomic<int> pumped{0};
    SetProcessMessagesProc([&] {
      if (++pumped == 3) {
        std::lock_guard<std::mutex> g(api.M);
        api.Hold = false;
        api.Cv.notify_all();
      }
    });
    if (stop) {
      t.Stop();
      EXPECT_TRUE(t.Finished());
    } else {
      t.Suspend();
      EXPECT_TRUE(t.Suspended());
    }
    SetProcessMessagesProc(nullptr);
    EXPECT_GE(pumped.load(), 3);
    EXPECT_EQ(api.Returned, 1);
  }
}

TEST(PosUpdateThread, StopWakesAWaitingOrSuspendedThread) {
  ThreadApi api;
  Received got;
  {
    TPosUpdateThread t(api, got.Proc(), 3600 * 1000);
    got.WaitCount(1);
    t.Stop();  // in the hour-long wait
    EXPECT_TRUE(t.Finished());
    t.Stop();  // again: nothing happens
  }
  {
    TPosUpdateThread t(api, got.Proc(), 1);
    t.Suspend();
    EXPECT_TRUE(t.Suspended());
  }  // the destructor stops the parked thread
}

TEST(KeepAliveThread, AsksTheTimeWhileConnectedAndStopsPromptly) {
  ThreadApi api;
  TKeepAliveThread t(api, 3600 * 1000);
  EXPECT_EQ(t.Period(), 3600 * 1000);
  api.WaitFor([&] { return !api.Sent.empty(); });
  t.Stop();  // in the hour-long wait
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(api.Sent, std::vector<std::string>{"?time\r\n|1|5000"});

  ThreadApi offline;
  offline.Online = false;
  TKeepAliveThread idle(offline, 1);
  offline.WaitFor([&] { return offline.Asked >= 3; });
  idle.Stop();
  EXPECT_TRUE(offline.Sent.empty());

  // A question still waiting for its answer: Stop serves the windows until
  // the thread has ended.
  ThreadApi slow;
  slow.HoldSend = true;
  TKeepAliveThread held(slow, 3600 * 1000);
  slow.WaitFor([&] { return !slow.Sent.empty(); });
  std::atomic<int> pumped{0};
  SetProcessMessagesProc([&] {
    if (++pumped == 3) {
      std::lock_guard<std::mutex> g(slow.M);
      slow.HoldSend = false;
      slow.Cv.notify_all();
    }
  });
  held.Stop();
  SetProcessMessagesProc(nullptr);
  EXPECT_TRUE(held.Finished());
  EXPECT_GE(pumped.load(), 3);
}

}  // namespace
}  // namespace ortax
