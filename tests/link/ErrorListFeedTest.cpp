// The error list's feed: texts appended by feeders on any thread, taken over
// whole by the consumer, each line ending in CR LF, bounded.
#include "link/ErrorListFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ortax {
namespace {

// Two separate queues: each text gets CR LF appended unless it already ends in one, and each kind
// notifies with its own constant.
TEST(ErrorListFeed, KeepsBothKindsApartEndsLinesAndNotifiesWithTheListsMessage) {
  TErrorListFeed feed;
  std::vector<int> notified;
  feed.SetOnPending([&](int message) { notified.push_back(message); });
  feed.AddMessage("error: 3 1108 0 5\r\n");
  feed.AddErrorRecords("0\t1\t17\t10\t250 \r\n0\t2\t18\t11\t0 \r\n");
  feed.AddMessage("abc def ghi");
  feed.AddMessage("\r\n");  // nothing to show: no notification either
  // Three notifications for four adds, because the fourth text was only a line end and added
  // nothing.
  EXPECT_EQ(notified, (std::vector<int>{TErrorListFeed::kShowMessages, TErrorListFeed::kShowErrors,
                                        TErrorListFeed::kShowMessages}));
  EXPECT_TRUE(feed.HasPending());
  EXPECT_EQ(feed.TakeMessages(), "error: 3 1108 0 5\r\nabc def ghi\r\n");
  // HasPending stays true while either queue still holds text, so taking the messages alone does
  // not clear it.
  EXPECT_TRUE(feed.HasPending()) << "the error records are still there";
  EXPECT_EQ(feed.TakeErrorRecords(), "0\t1\t17\t10\t250 \r\n0\t2\t18\t11\t0 \r\n");
  EXPECT_FALSE(feed.HasPending());
  // Taking an already emptied queue yields an empty string.
  EXPECT_EQ(feed.TakeMessages(), "");
  EXPECT_FALSE(feed.Feeding());
}

TEST(ErrorListFeed, ABacklogBeyondItsBoundDropsNewTextsUntilTakenOver) {
  TErrorListFeed feed;
  // Half the bound plus the two appended line-end bytes fits once; the second copy would take the
  // backlog past kMaxPending, so it is dropped whole and counted.
  const std::string big(TErrorListFeed::kMaxPending / 2, 'x');
  feed.AddMessage(big);
  feed.AddMessage(big);  // would pass the bound
  EXPECT_EQ(feed.Dropped(), 1u);
  // Only the first text is left, with its CR LF: big.size() + 2.
  EXPECT_EQ(feed.TakeMessages().size(), big.size() + 2);
  // Once the backlog is taken over it is empty again, so new texts are accepted.
  feed.AddMessage("after");
  EXPECT_EQ(feed.TakeMessages(), "after\r\n");
}

// 4 feeders times 500 messages gives the 2000 lines expected below.
TEST(ErrorListFeed, FeedersOnManyThreadsLoseNoLine) {
  TErrorListFeed feed;
  std::vector<std::thread> feeders;
  for (int t = 0; t < 4; ++t) {
    feeders.emplace_back([&feed, t] {
      for (int i = 0; i < 500; ++i) feed.AddMessage("m" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  std::string taken;
  // The consumer takes over while the feeders still run; the take after the joins collects what is
  // left.
  for (int i = 0; i < 200; ++i) taken += feed.TakeMessages();
  for (auto& f : feeders) f.join();
  taken += feed.TakeMessages();
  size_t lines = 0;
  // Counts CR LF pairs, one per message, so 2000 shows that no line was lost or split.
  for (size_t p = taken.find("\r\n"); p != std::string::npos; p = taken.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 2000u);
  EXPECT_NE(taken.find("m3-499\r\n"), std::string::npos);
}

}  // namespace
}  // namespace ortax
