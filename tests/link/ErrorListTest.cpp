// The error list's rows: card records and status messages to cells, the
// newest row on top with the highest number, times from the controller's
// run time, and lines that do not convert skipped with a note while the
// rest of their batch stays.
#include "link/ErrorList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/ErrorListFeed.h"

namespace ortax {
namespace {

using Cells = std::vector<std::string>;

TErrorList MakeList() {
  TErrorList list;
  list.ErrorText = [](int32_t n) { return n == 1108 ? std::string("Following error") : std::string(); };
  list.MessageWord = "Meldung";
  return list;
}

struct TLineCase {
  bool record;  // a card record (1357) or a status message (1358)
  const char* line;
  Cells cells;  // without the running number; empty: no row
  bool bad;
};

TEST(ErrorList, LinesBecomeCells) {
  const TLineCase cases[] = {
      {true, "0\t1\t17\t10\t250", {"17", "Y", "", "1899-12-30  00:00:10:250"}, false},
      {true, "0\t1\t0\t10\t250", {"0", "Y"}, false},
      {true, "0\t7\t1108\t0\t5 ", {"1108", "", "Following error", "1899-12-30  00:00:00:005"}, false},
      {true, "99\tcard restarted", {"Meldung", "", "card restarted", ""}, false},
      {true, "5\t1\t2\t3\t4", {}, false},           // another kind: nothing
      {true, "0", {}, false},                       // one field: nothing
      {true, "x\t1\t17\t10\t250", {}, true},        // kind no number
      {true, "0\t1\t17\tten\t250", {}, true},       // seconds no number
      {true, "0\t1\t17", {}, true},                 // time missing
      {false, "error: 3 1108 0 5", {"1108", "a", "Following error", "1899-12-30  00:00:00:005"}, false},
      {false, "ERROR:  9 4  86400 0", {"4", " ", "", "1899-12-31  00:00:00:000"}, false},
      {false, "abc def   ghi", {"abc", " ", "def ghi"}, false},
      {false, "lonely", {}, false},
      {false, "error: 1 x 0 0", {}, true},
      {false, "error: 1 2", {}, true},
      {false, "ERR\t0\t2\t32\t61\t7", {"32", "z", "", "1899-12-30  00:01:01:007"}, false},
      {false, "MSG\t99\tready", {"MSG", " ", "ready"}, false},
      {false, "ERR\tzero\t2\t32\t61\t7", {}, true},
  };
  const TErrorList list = MakeList();
  for (const TLineCase& c : cases) {
    bool bad = false;
    const Cells got = c.record ? list.RecordCells(c.line, bad) : list.MessageCells(c.line, bad);
    EXPECT_EQ(got, c.cells) << c.line;
    EXPECT_EQ(bad, c.bad) << c.line;
  }
}

TEST(ErrorList, TimesCountFromTheBaseAndCrossDays) {
  EXPECT_EQ(TErrorList::FormatTime(0.0), "1899-12-30  00:00:00:000");
  EXPECT_EQ(TErrorList::FormatTime(TErrorList::kUnixEpochDays + 0.5), "1970-01-01  12:00:00:000");
  TErrorList list = MakeList();
  // Started at 2024-05-17 08:30:00 local time; the error came 5.25 s later.
  list.TimeBase = 45429.0 + 8.5 / 24.0;
  bool bad = false;
  EXPECT_EQ(list.RecordCells("0\t0\t3\t5\t250", bad).back(), "2024-05-17  08:30:05:250");
  // A run time of several days.
  EXPECT_EQ(list.RecordCells("0\t0\t3\t172800\t0", bad).back(), "2024-05-19  08:30:00:000");
  // Before the controller's start is known (a record of the connection
  // itself) the row shows today, not a day in 1899.
  list.TimeBaseKnown = false;
  const std::string today = TErrorList::FormatTime(TErrorList::LocalNowDays()).substr(0, 10);
  EXPECT_EQ(list.RecordCells("0\t0\t3\t2\t77", bad).back().substr(0, 10), today);
}

TEST(ErrorList, ABatchAddsInOrderNewestOnTopAndSkipsOnlyTheBadLine) {
  TErrorList list = MakeList();
  std::vector<std::string> notes;
  list.Log = [&](const std::string& n) { notes.push_back(n); };
  EXPECT_EQ(list.AddMessages("one a\r\nerror: 0 x 1 2\r\ntwo b\r\nthree c\r\n"), 3);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Rows()[0], (Cells{"3", "three", " ", "c"}));
  EXPECT_EQ(list.Rows()[2], (Cells{"1", "one", " ", "a"}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("error: 0 x 1 2"), std::string::npos);
  EXPECT_EQ(list.AddErrorRecords("0\t0\t5\t1\t0\r\n"), 1);
  EXPECT_EQ(list.Rows()[0][0], "4");
  EXPECT_EQ(list.Text().substr(0, list.Text().find("\r\n")), " \tNo.\taxis\ttext\ttime");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  list.AddMessages("again x");
  EXPECT_EQ(list.Rows()[0][0], "1") << "numbering starts again after clearing";
}

// Two transport threads feed while the consumer takes over; a malformed
// record in one batch costs only that line.
TEST(ErrorList, FedFromTwoThreadsLosesNoGoodLine) {
  TErrorListFeed feed;
  TErrorList list = MakeList();
  int skipped = 0;
  list.Log = [&](const std::string&) { ++skipped; };
  constexpr int kEach = 300;
  std::atomic<int> finished{0};
  std::thread card([&] {
    for (int i = 0; i < kEach; ++i) {
      // Every 50th batch holds a damaged record between two good ones.
      std::string batch = "0\t0\t" + std::to_string(i + 1) + "\t1\t0\r\n";
      if (i % 50 == 0) batch += "0\t0\tbroken\t1\t0\r\n0\t1\t" + std::to_string(i + 1) + "\t2\t0\r\n";
      feed.AddErrorRecords(batch);
    }
    ++finished;
  });
  std::thread ethernet([&] {
    for (int i = 0; i < kEach; ++i) feed.AddMessage("status m" + std::to_string(i));
    ++finished;
  });
  int errorRows = 0;
  auto take = [&] {
    bool deferred = false;
    int errors = 0;
    list.TakeOver(feed, deferred, &errors);
    errorRows += errors;
  };
  while (finished.load() < 2) {
    take();
    std::this_thread::yield();
  }
  card.join();
  ethernet.join();
  take();
  EXPECT_FALSE(feed.HasPending());
  const int extra = kEach / 50;
  EXPECT_EQ(list.Count(), static_cast<std::size_t>(2 * kEach + extra));
  EXPECT_EQ(skipped, extra);
  EXPECT_EQ(errorRows, kEach + extra);
  std::set<std::string> messages;
  for (const auto& row : list.Rows()) {
    if (row[1] == "status") messages.insert(row[3]);
  }
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(kEach));
  EXPECT_EQ(list.Rows().front()[0], std::to_string(2 * kEach + extra));
}

}  // namespace
}  // namespace ortax
