// The companion check against a fake companion in this process: it
// registers in a shared table of its own name and answers status questions.
#include "app/DrTalker.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"
#include "platform/LocalSocket.h"
#include "platform/SharedMemory.h"

namespace ortax {
namespace {

using test::WaitUntil;

std::string UniqueTable() {
  static std::atomic<int> n{0};
  return "BD32Map-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// A process id that has just ended.
long DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class FakeCompanion {
 public:
  explicit FakeCompanion(const std::string& table) : table_(table) {
    EXPECT_NE(map_.OpenOrCreate(table, TDrTalker::kTableSize), platform::TShmOpen::Failed);
  }
  ~FakeCompanion() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    map_.Close();
    platform::TSharedMemory::Remove(table_);
  }

  void Register(std::size_t record, long pid, const std::string& name) {
    TDrTalker::WriteRecord(map_.Data(), record, pid, name);
  }

  // Registers this process and starts answering.
  void Run(std::size_t record, int status) {
    status_ = status;
    ASSERT_TRUE(socket_.Bind(TDrTalker::PartnerSocketName(table_, ::getpid())));
    Register(record, ::getpid(), "companion");
    thread_ = std::thread([this] {
      while (!stop_) {
        TDrTalkerMessage m;
        std::string from;
        const long n = socket_.Receive(&m, sizeof m, 50, &from);
        if (n != static_cast<long>(sizeof m)) continue;
        {
          std::lock_guard<std::mutex> guard(lock_);
          got_.push_back(m);
        }
        if (m.Msg == TDrTalker::kMsgStatus) {
          TDrTalkerMessage answer{TDrTalker::kMsgStatus, 0, status_.load()};
          socket_.SendTo(from, &answer, sizeof answer);
        }
      }
    });
  }

  void SetStatus(int status) { status_ = status; }
  std::vector<TDrTalkerMessage> Got() {
    std::lock_guard<std::mutex> guard(lock_);
    return got_;
  }

 private:
  std::string table_;
  platform::TSharedMemory map_;
  platform::TLocalDatagramSocket socket_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> status_{0};
  std::mutex lock_;
  std::vector<TDrTalkerMessage> got_;
};

TEST(DrTalker, NoTableMeansNoCompanionAndLeavesNoTable) {
  const std::string table = UniqueTable();
  TDrTalker talker(table);
  EXPECT_FALSE(talker.Check());
  EXPECT_EQ(talker.PartnerWindow(), 0);
  EXPECT_FALSE(platform::TSharedMemory::Exists(table));
  EXPECT_FALSE(talker.WindowName().empty());
}

TEST(DrTalker, ARunningCompanionIsFoundAnnouncedAskedAndItsAnswerCounts) {
  const std::string table = UniqueTable();
  FakeCompanion companion(table);
  companion.Register(0, 0, "free record");
  companion.Register(1, DeadPid(), "gone");
  companion.Run(3, 0);

  TDrTalker talker(table, false);
  EXPECT_TRUE(talker.Check());
  EXPECT_EQ(talker.PartnerWindow(), ::getpid());
  ASSERT_TRUE(WaitUntil([&] { return companion.Got().size() >= 2; }));
  const auto got = companion.Got();
  EXPECT_EQ(got[0].Msg, TDrTalker::kMsgAnnounce);
  EXPECT_EQ(got[0].LParam, 0);
  EXPECT_EQ(got[1].Msg, TDrTalker::kMsgStatus);
  EXPECT_EQ(got[1].WParam, ::getpid());
  EXPECT_EQ(got[1].LParam, TDrTalker::kMsgStatus);

  ASSERT_EQ(talker.PumpMessages(5000), 1);
  EXPECT_EQ(talker.Status(), 0);

  // Status 2 and 5 mean the companion is not in the way; other values do not.
  for (const int status : {2, 5, 7, 0}) {
    companion.SetStatus(status);
    talker.Check();  // asks again
    ASSERT_EQ(talker.PumpMessages(5000), 1) << status;
    EXPECT_EQ(talker.Status(), status);
    EXPECT_EQ(talker.Check(), status != 2 && status != 5) << status;
    ASSERT_EQ(talker.PumpMessages(5000), 1) << status;  // the answer to that question
  }
}

TEST(DrTalker, StaleAndEmptyRecordsAreNotTakenForACompanion) {
  const std::string table = UniqueTable();
  FakeCompanion companion(table);
  // A dead process; a live process without its socket (as after the
  // companion died and its id went to another program); a live one without
  // a name.
  companion.Register(0, DeadPid(), "gone");
  companion.Register(1, ::getppid(), "reused id");
  companion.Register(2, ::getpid(), "");
  {
    TDrTalker talker(table);
    EXPECT_FALSE(talker.Check());
    EXPECT_EQ(talker.PartnerWindow(), 0);
  }
  // The same table with a live record behind them: that one is taken.
  companion.Run(5, 0);
  TDrTalker talker(table);
  EXPECT_TRUE(talker.Check());
  EXPECT_EQ(talker.PartnerWindow(), ::getpid());
}

TEST(DrTalker, RecordsKeepTheirLayout) {
  std::vector<unsigned char> table(TDrTalker::kTableSize, 0xAA);
  TDrTalker::WriteRecord(table.data(), 8, 4321, std::string(2000, 'n'));
  long pid = 0;
  std::string name;
  TDrTalker::ReadRecord(table.data(), 8, pid, name);
  EXPECT_EQ(pid, 4321);
  EXPECT_EQ(name, std::string(1000, 'n'));
  EXPECT_EQ(table[9 * TDrTalker::kRecordSize], 0xAA);  // the next record is untouched
  // A name without its zero byte ends with the record.
  std::fill(table.begin() + 16, table.begin() + 1017, 'm');
  TDrTalker::ReadRecord(table.data(), 0, pid, name);
  EXPECT_EQ(name.size(), TDrTalker::kNameSize);
}

}  // namespace
}  // namespace ortax
