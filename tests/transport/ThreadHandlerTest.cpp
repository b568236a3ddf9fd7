/*
 * Tests the thread registry TThList. Workers register with a stop callback; Kill runs that
 * callback and waits until the entry is removed. TThreadRegistration removes its entry when it
 * goes out of scope. OwnedWorker behaves like a transport: a separate owner thread joins the
 * worker and only then deregisters it, and that removal is what Kill waits for.
 */
#include "transport/ThreadHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/WaitUntil.h"
#include "transport/SyncObjects.h"

namespace ortax {
namespace {

// A worker whose owner joins it and deregisters it when asked to stop, the
// way the transports do.
struct OwnedWorker {
  TThList& list;
  TEvent stop{true, false};
  std::thread worker;
  std::thread owner;
  int key = 0;

  explicit OwnedWorker(TThList& l) : list(l) {
    // The worker blocks until the manual-reset stop event is set, either by Kill's callback or by
    // the destructor.
    worker = std::thread([this] { stop.Wait(kWaitInfinite); });
    key = list.Add(worker.get_id(), "worker", [this] { stop.Set(); });
    owner = std::thread([this] {
      worker.join();
      list.Remove(key);
    });
  }
  ~OwnedWorker() {
    // Setting the event again after a Kill does no harm. Without this, the owner thread would wait
    // on a worker that was never asked to end.
    stop.Set();
    owner.join();
  }
};

TEST(TThListTest, KillAsksTheThreadToEndAndWaitsUntilItsOwnerJoinedIt) {
  TThList list;
  OwnedWorker w(list);
  ASSERT_EQ(list.Count(), 1u);
  auto entries = list.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "worker");
  EXPECT_EQ(entries[0].Id, w.worker.get_id());

  EXPECT_TRUE(list.Kill(w.key, 10000));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(list.Kill(w.key, 0));  // unknown key: nothing to do
}

TEST(TThListTest, KillNeverWaitsForTheCallersOwnThreadAndRespectsItsBound) {
  TThList list;
  std::atomic<int> stopCalls{0};
  const int own = list.Add(std::this_thread::get_id(), "self", [&] { ++stopCalls; });
  // Kill refuses the calling thread's own entry and does not run its stop callback.
  EXPECT_FALSE(list.Kill(own, 10000));
  EXPECT_EQ(stopCalls, 0);

  // A thread that does not end within the bound stays registered.
  std::thread other([] {});
  const int stuck = list.Add(other.get_id(), "stuck", [&] { ++stopCalls; });
  // Nothing removes this entry, so Kill times out after 20 ms even if the thread has ended; the
  // stop callback has run once.
  EXPECT_FALSE(list.Kill(stuck, 20));
  EXPECT_EQ(stopCalls, 1);
  // KillAll answers the entries still registered after its bound; both the self entry and the
  // stuck one remain.
  const auto left = list.KillAll(20);
  EXPECT_EQ(left.size(), 2u);
  other.join();
  list.Remove(stuck);
  list.Remove(own);
  EXPECT_TRUE(list.KillAll(0).empty());
}

TEST(TThListTest, RegistrationRemovesItsEntry) {
  TThList list;
  {
    TThreadRegistration reg(&list, list.Add(std::this_thread::get_id(), "x", {}));
    EXPECT_EQ(list.Count(), 1u);
    // After the move the count is still 1; it drops to 0 only when the scope ends.
    TThreadRegistration moved = std::move(reg);
    EXPECT_EQ(list.Count(), 1u);
  }
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace ortax
