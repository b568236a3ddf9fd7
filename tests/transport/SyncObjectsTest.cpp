#include "transport/SyncObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace ortax {
namespace {

using test::WaitUntil;

TEST(TEventTest, AutoResetIsTakenByOneWaitManualResetStaysUntilReset) {
  TEvent autoEv(false, false);
  autoEv.Set();
  autoEv.Set();  // a second Set does not count twice
  EXPECT_TRUE(autoEv.Wait(0));
  EXPECT_FALSE(autoEv.Wait(0));

  TEvent manualEv(true, false);
  manualEv.Set();
  EXPECT_TRUE(manualEv.Wait(0));
  EXPECT_TRUE(manualEv.Wait(0));
  EXPECT_TRUE(manualEv.IsSet());
  manualEv.Reset();
  EXPECT_FALSE(manualEv.Wait(0));

  TEvent initiallySet(true, true);
  EXPECT_TRUE(initiallySet.IsSet());
}

TEST(TEventTest, WaitTimesOutWhenNothingHappens) {
  TEvent ev;
  EXPECT_FALSE(ev.Wait(30));
  EXPECT_EQ(TEvent::WaitAny({&ev}, 30), kWaitTimeout);
}

TEST(TEventTest, AutoResetSetWakesExactlyOneOfTwoWaiters) {
  TEvent ev;
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (ev.Wait(10000)) ++woken;
  };
  std::thread a(waiter), b(waiter);
  ASSERT_TRUE(WaitUntil([&] { return ev.WaiterCount() == 2; }));
  ev.Set();
  ASSERT_TRUE(WaitUntil([&] { return woken == 1; }));
  EXPECT_FALSE(ev.IsSet());  // handed over, not left signalled
  ev.Set();
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
}

TEST(TEventTest, PulseWakesCurrentWaitersAndLeavesEventUnsignalled) {
  // Nobody waits: the pulse is lost.
  TEvent lost;
  lost.Pulse();
  EXPECT_FALSE(lost.Wait(0));

  // Manual reset: every thread waiting right now wakes, the event stays off.
  TEvent manualEv(true, false);
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (manualEv.Wait(10000)) ++woken;
  };
  std::thread a(waiter), b(waiter);
  ASSERT_TRUE(WaitUntil([&] { return manualEv.WaiterCount() == 2; }));
  manualEv.Pulse();
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
  EXPECT_FALSE(manualEv.IsSet());

  // Auto reset: one waiter wakes.
  TEvent autoEv;
  std::atomic<int> autoWoken{0};
  auto autoWaiter = [&] {
    if (autoEv.Wait(10000)) ++autoWoken;
  };
  std::thread c(autoWaiter), d(autoWaiter);
  ASSERT_TRUE(WaitUntil([&] { return autoEv.WaiterCount() == 2; }));
  autoEv.Pulse();
  ASSERT_TRUE(WaitUntil([&] { return autoWoken == 1; }));
  EXPECT_FALSE(autoEv.IsSet());
  autoEv.Pulse();
  c.join();
  d.join();
  EXPECT_EQ(autoWoken, 2);
}

TEST(TEventTest, WaitAnyReturnsIndexOfTheEventThatFired) {
  TEvent e0, e1, e2(true, false);
  // Already signalled: the lowest index wins and only that one is taken.
  e1.Set();
  e2.Set();
  EXPECT_EQ(TEvent::WaitAny({&e0, &e1, &e2}, 0), 1);
  EXPECT_FALSE(e1.IsSet());
  EXPECT_EQ(TEvent::WaitAny({&e0, &e1, &e2}, 0), 2);
  EXPECT_TRUE(e2.IsSet());  // manual reset stays on
  e2.Reset();

  // Null entries keep their position and are ignored.
  auto waiting = std::async(std::launch::async, [&] {
    return TEvent::WaitAny({&e0, nullptr, &e1}, 10000);
  });
  ASSERT_TRUE(WaitUntil([&] { return e1.WaiterCount() == 1; }));
  e1.Set();
  EXPECT_EQ(waiting.get(), 2);
  EXPECT_FALSE(e1.IsSet());
  EXPECT_EQ(e0.WaiterCount(), 0u);

  // An auto-reset event set while its waiter was already woken by another
  // event keeps its signal for the next wait.
  auto second = std::async(std::launch::async, [&] { return TEvent::WaitAny({&e0, &e1}, 10000); });
  ASSERT_TRUE(WaitUntil([&] { return e0.WaiterCount() == 1; }));
  e0.Set();
  e1.Set();
  EXPECT_EQ(second.get(), 0);
  EXPECT_TRUE(e1.Wait(0));
}

TEST(SyncHoldersTest, QueueIsFirstInFirstOutAndHoldersKeepValues) {
  TSyncStringQueue q;
  std::string s = "unchanged";
  EXPECT_FALSE(q.Pop(s));
  EXPECT_EQ(s, "unchanged");
  q.Push("a");
  q.Push("b");
  q.Push("c");
  EXPECT_EQ(q.Count(), 3u);
  ASSERT_TRUE(q.Pop(s));
  EXPECT_EQ(s, "a");
  ASSERT_TRUE(q.Pop(s));
  EXPECT_EQ(s, "b");
  q.Clear();
  EXPECT_TRUE(q.Empty());

  TSyncFlag flag;
  EXPECT_FALSE(flag.Get());
  flag.Set(true);
  EXPECT_TRUE(flag.Get());

  TSyncString str;
  EXPECT_EQ(str.Get(), "");
  str.Set("@@@@\r");
  EXPECT_EQ(str.Get(), "@@@@\r");

  TSyncRefCounter counter;
  EXPECT_EQ(counter.Increment(), 1);
  EXPECT_EQ(counter.Increment(), 2);
  EXPECT_EQ(counter.Decrement(), 1);
}

TEST(SyncHoldersTest, QueueKeepsEveryItemUnderConcurrentProducers) {
  TSyncStringQueue q;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t) {
    producers.emplace_back([&q, t] {
      for (int i = 0; i < kPerThread; ++i) q.Push(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (auto& p : producers) p.join();
  EXPECT_EQ(q.Count(), 3u * kPerThread);
  // Per producer the order is kept.
  int next[3] = {0, 0, 0};
  std::string s;
  while (q.Pop(s)) {
    const int t = s[0] - '0';
    EXPECT_EQ(s.substr(2), std::to_string(next[t]));
    ++next[t];
  }
}

}  // namespace
}  // namespace ortax
