// The receiving side (records handed over from the transport's thread) and
// the request cycle against a scripted controller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scope/OsziRequester.h"
#include "scope/ScopeFakeApi.h"
#include "scope/ScopeFeed.h"
#include "support/WaitUntil.h"

namespace ortax::scope {
namespace {

// Records each delivered record and the thread that delivered it, guarded by one mutex because the
// consumer runs on the receiving thread.
struct Collector {
  std::mutex m;
  std::vector<TScopeRecordPtr> records;
  std::vector<std::thread::id> threads;
  TScopeConsumer Consumer() {
    return [this](TScopeRecordPtr r) {
      std::lock_guard lock(m);
      records.push_back(std::move(r));
      threads.push_back(std::this_thread::get_id());
    };
  }
  size_t Count() {
    std::lock_guard lock(m);
    return records.size();
  }
};

// Line messages build the header, and a line without a line end gets "\r\n" appended. A block
// message closes the record. Messages of any other type are ignored.
TEST(ScopeFeed, DeliversRecordsFromTheReceivingThread) {
  TScopeFeed feed;
  Collector got;
  feed.SetConsumer(got.Consumer());
  feed.SetOnline(true);
  std::thread receiver([&] {
    for (int i = 0; i < 3; ++i) {
      feed.MessageReceived(kScopeMsgLine, "head " + std::to_string(i));
      feed.MessageReceived(kScopeMsgLine, "more\r\n");
      feed.MessageReceived(2, "not for the scope");
      feed.MessageReceived(kScopeMsgBlock, std::to_string(i) + "\t0\r\n");
    }
  });
  receiver.join();
  ASSERT_EQ(got.Count(), 3u);
  for (int i = 0; i < 3; ++i) {
    const TScopeRecord& r = *got.records[static_cast<size_t>(i)];
    // Serials start at 1 and count delivered records.
    EXPECT_EQ(r.Serial, static_cast<uint64_t>(i + 1));
    EXPECT_EQ(r.HeaderText, "head " + std::to_string(i) + "\r\nmore\r\n");
    EXPECT_EQ(r.BlockText, std::to_string(i) + "\t0\r\n");
    // The consumer runs on the thread that called MessageReceived, not on the test's thread.
    EXPECT_NE(got.threads[static_cast<size_t>(i)], std::this_thread::get_id());
  }
  EXPECT_EQ(feed.Delivered(), 3u);
}

TEST(ScopeFeed, OfflineDataNeverReachesARecord) {
  TScopeFeed feed;
  Collector got;
  feed.SetConsumer(got.Consumer());
  // Offline, header text is dropped and the block is counted as discarded.
  feed.AppendHeaderText("stale while offline");
  feed.DataBlockReceived("1\t1");
  EXPECT_EQ(feed.Discarded(), 1u);
  feed.SetOnline(true);
  feed.AppendHeaderText("half a header, then the window closed");
  // Going offline drops the half-built header, so the next record starts with an empty one.
  feed.SetOnline(false);
  feed.SetOnline(true);
  feed.DataBlockReceived("2\t2");
  ASSERT_EQ(got.Count(), 1u);
  EXPECT_EQ(got.records[0]->HeaderText, "");
  EXPECT_EQ(got.records[0]->BlockText, "2\t2");
  // Without a consumer the block and its header are dropped together.
  feed.SetConsumer(nullptr);
  feed.AppendHeaderText("h1");
  feed.DataBlockReceived("3\t3");
  feed.SetConsumer(got.Consumer());
  feed.DataBlockReceived("4\t4");
  ASSERT_EQ(got.Count(), 2u);
  EXPECT_EQ(got.records[1]->HeaderText, "");
}

TEST(ScopeFeed, ReplacingTheConsumerWaitsForARunningCall) {
  TScopeFeed feed;
  feed.SetOnline(true);
  std::atomic<bool> entered{false};
  std::mutex m;
  std::vector<std::string> order;
  auto note = [&](const char* s) {
    std::lock_guard lock(m);
    order.emplace_back(s);
  };
  feed.SetConsumer([&](TScopeRecordPtr) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    note("consumer done");
  });
  std::thread receiver([&] { feed.DataBlockReceived("1\t1"); });
  // Replacing the consumer starts only while the first consumer is inside its call, so the
  // replacement has to wait for that call to return.
  ASSERT_TRUE(ortax::test::WaitUntil([&] { return entered.load(); }));
  feed.SetConsumer(nullptr);
  note("replaced");
  receiver.join();
  EXPECT_EQ(order, (std::vector<std::string>{"consumer done", "replaced"}));

  // A consumer may clear itself without waiting for its own return.
  int calls = 0;
  feed.SetConsumer([&](TScopeRecordPtr) {
    ++calls;
    // Clearing the consumer from inside its own call must not wait on itself. The second block
    // then finds no consumer.
    feed.SetConsumer(nullptr);
  });
  feed.DataBlockReceived("1\t1");
  feed.DataBlockReceived("1\t1");
  EXPECT_EQ(calls, 1);
}

TEST(OsziRequester, OnceContinuousAndStop) {
  test::TScopeApi api;
  TOsziRequester req(&api);
  // A short delay lets Wait return quickly in the first two cases.
  req.Delay = 2;

  // One record per press.
  ASSERT_TRUE(req.Start(false));
  ASSERT_TRUE(req.Wait());
  bool started = false;
  EXPECT_EQ(req.Request(&started), 0);
  EXPECT_TRUE(started);
  // In single mode, showing the record ends the cycle, so a further Request is refused with −1.
  EXPECT_FALSE(req.RecordShown(true));
  EXPECT_FALSE(req.Active());
  EXPECT_EQ(req.Request(), -1);

  // Rolling: the next request follows each record while online.
  ASSERT_TRUE(req.Start(true));
  ASSERT_TRUE(req.Wait());
  req.Request();
  // In rolling mode, each record shown while online asks for the next one. The first record shown
  // offline stops the cycle.
  EXPECT_TRUE(req.RecordShown(true));
  EXPECT_FALSE(req.RecordShown(false));  // went offline: stops
  EXPECT_EQ(api.CallsOf("SetOsziRecordOn").size(), 2u);

  // Releasing the button ends the wait at once and resets the recording.
  req.Delay = 100000;
  ASSERT_TRUE(req.Start(true));
  int pumps = 0;
  // Wait calls the pump repeatedly while it waits. Stop from the third call ends the wait with
  // false and resets the recording.
  EXPECT_FALSE(req.Wait([&] {
    if (++pumps == 3) req.Stop();
  }));
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(api.Calls.back(), "OsziReset()");
  EXPECT_EQ(req.Request(), -1);

  // Nothing is sent without a connection.
  api.Calls.clear();
  api.Connected = false;
  EXPECT_FALSE(req.Start(false));
  EXPECT_EQ(req.Request(), -1);
  EXPECT_EQ(req.Stop(), 0);
  EXPECT_TRUE(api.Calls.empty());
  // Only the two SetOsziRecordOn requests actually sent are counted. Refused or offline attempts
  // are not.
  EXPECT_EQ(req.Requests(), 2u);
}

}  // namespace
}  // namespace ortax::scope
