// Who controls an Ethernet controller: the decision table, the pages shown
// for it, and the companion check against a second process that registers
// and answers as the companion program does.
#include "app/ControlMode.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/DrTalker.h"
#include "platform/LocalSocket.h"
#include "platform/SharedMemory.h"
#include "support/WaitUntil.h"

// The process environment, copied for the companion process so that it inherits it.
extern char** environ;

namespace ortax {
namespace {

// Set only for the spawned companion. The table variable's presence is what makes ServeAsCompanion
// run instead of skip.
constexpr const char* kTableVar = "ORTAX_TEST_COMPANION_TABLE";
constexpr const char* kStatusVar = "ORTAX_TEST_COMPANION_STATUS";

// For Ethernet, full control follows the wish, and the operator is asked only when the wish meets
// a companion holding the controller. Any other kind gets full control without a question.
TEST(ControlMode, DecisionTable) {
  struct TCase {
    int32_t kind;
    bool wish;
    bool companion;
    bool full;
    bool ask;
  };
  const TCase cases[] = {
      {kIfaceEthernet, true, false, true, false},   // nobody else: take it
      {kIfaceEthernet, true, true, true, true},     // the companion holds it: ask
      {kIfaceEthernet, false, false, false, false}, // no wish: leave it
      {kIfaceEthernet, false, true, false, false},
      {kIfacePPCard, false, true, true, false},     // other links: always full control
      {kIfaceSerialHandshake, true, true, true, false},
  };
  for (const TCase& c : cases) {
    const TControlDecision d = DecideEthernetControl(c.kind, c.wish, c.companion);
    EXPECT_EQ(d.FullControl, c.full) << c.kind << c.wish << c.companion;
    EXPECT_EQ(d.AskOperator, c.ask) << c.kind << c.wish << c.companion;
  }
}

TEST(ControlMode, PagesFollowTheControlAndTheLink) {
  const TPageShow ee = PagesForControl(kIfaceEthernet, false, true);
  EXPECT_FALSE(ee.Visible[pgBefehle]);
  EXPECT_FALSE(ee.Visible[pgKette]);
  EXPECT_FALSE(ee.Visible[pgMaeander]);
  EXPECT_TRUE(ee.Visible[pgIO]);
  EXPECT_TRUE(ee.Visible[pgZusaetze]);
  EXPECT_TRUE(ee.Visible[pgProgramm]);
  EXPECT_EQ(ee.Select, pgZusaetze);
  EXPECT_FALSE(ee.AutoCommutation);
  EXPECT_FALSE(ee.OutputsEnabled);

  const TPageShow eeFull = PagesForControl(kIfaceEthernet, true, true);
  EXPECT_TRUE(eeFull.Visible[pgBefehle]);
  EXPECT_TRUE(eeFull.Visible[pgKette]);
  EXPECT_FALSE(eeFull.Visible[pgMaeander]);
  EXPECT_EQ(eeFull.Select, -1);
  EXPECT_TRUE(eeFull.OutputsEnabled);

  const TPageShow card = PagesForControl(kIfacePPCard, true, true);
  for (bool v : card.Visible) EXPECT_TRUE(v);
  EXPECT_TRUE(card.AutoCommutation);
  EXPECT_TRUE(PagesForControl(kIfaceEthernet, false, false).OutputsEnabled) << "offline pages stay usable";
}

// Run as a second process by CompanionProcess: registers in record 3 of the
// table and answers every status question with the status it was given,
// until it is ended.
TEST(ControlModeCompanion, ServeAsCompanion) {
  // In an ordinary test run the variable is unset, so this test only skips.
  const char* table = std::getenv(kTableVar);
  if (!table) GTEST_SKIP() << "runs only as the companion process of the tests below";
  // With no status variable the companion answers with status 0.
  const int status = std::atoi(std::getenv(kStatusVar) ? std::getenv(kStatusVar) : "0");
  platform::TSharedMemory map;
  // Opening the table of TDrTalker::kTableSize bytes and writing its own pid into record 3 is the
  // registration that CompanionHoldsController looks for.
  ASSERT_NE(map.OpenOrCreate(table, TDrTalker::kTableSize), platform::TShmOpen::Failed);
  TDrTalker::WriteRecord(map.Data(), 3, ::getpid(), "companion");
  platform::TLocalDatagramSocket socket;
  // The socket name is derived from the table and the pid. WaitRegistered polls for this name, so
  // binding marks the companion as ready.
  ASSERT_TRUE(socket.Bind(TDrTalker::PartnerSocketName(table, ::getpid())));
  // The loop is bounded to 60 seconds, so a companion the tests fail to kill still ends. Each
  // receive waits 100 ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    TDrTalkerMessage m;
    std::string from;
    // Short reads and other message kinds are ignored. A status question is answered to the
    // sender's address, with the configured status in the third field.
    if (socket.Receive(&m, sizeof m, 100, &from) != static_cast<long>(sizeof m)) continue;
    if (m.Msg != TDrTalker::kMsgStatus) continue;
    TDrTalkerMessage answer{TDrTalker::kMsgStatus, 0, status};
    socket.SendTo(from, &answer, sizeof answer);
  }
}

// Runs this same test binary as a child, filtered to ServeAsCompanion, with the two variables
// added to the environment.
class CompanionProcess {
 public:
  CompanionProcess(const std::string& table, int status) : table_(table) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kTableVar) + "=" + table);
    env.push_back(std::string(kStatusVar) + "=" + std::to_string(status));
    std::vector<char*> envp;
    // envp points into the strings of env, which live until the end of the constructor and so
    // outlast posix_spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ControlModeCompanion.ServeAsCompanion";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // Its test report would only clutter this one's.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // If the spawn fails, pid_ stays -1, so WaitRegistered returns false and End does nothing.
    if (::posix_spawn(&pid_, "/proc/self/exe", &quiet, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~CompanionProcess() {
    End();
    // A companion killed by SIGKILL cannot remove the table, so the parent removes it.
    platform::TSharedMemory::Remove(table_);
  }
  // Waits up to 20000 ms for the companion's socket to be bound.
  bool WaitRegistered() {
    return pid_ > 0 &&
           test::WaitUntil([&] { return platform::LocalSocketBound(TDrTalker::PartnerSocketName(table_, pid_)); },
                           20000);
  }
  // The kill is followed by waitpid to reap the child. Resetting pid_ makes a second End, or the
  // destructor after an explicit End, a no-op.
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
  }

 private:
  std::string table_;
  pid_t pid_ = -1;
};

// The pid and a counter keep tables apart between processes and between tests in one process.
std::string UniqueTable() {
  static std::atomic<int> n{0};
  return "BD32Map-ctl-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// The whole choice for an Ethernet link with the wish for full control.
struct TChoice {
  // full is the result of ChooseEthernetControl, and asked counts the calls to the operator
  // question.
  bool full = false;
  int asked = 0;
};
// Always an Ethernet link with the wish for full control. The companion check waits up to 2000 ms,
// and the operator callback returns the fixed answer.
TChoice Choose(const std::string& table, bool operatorSaysYes) {
  TChoice c;
  c.full = ChooseEthernetControl(
      kIfaceEthernet, true, [&] { return CompanionHoldsController(table, 2000); },
      [&] {
        ++c.asked;
        return operatorSaysYes;
      });
  return c;
}

// Without a companion there is no question. With one answering status 0 the operator is asked
// once, and the answer decides. Once the companion is killed, its record remains, yet control is
// taken without a question.
TEST(ControlModeCompanion, ACompanionHoldingTheControllerMakesTheOperatorChoose) {
  const std::string table = UniqueTable();
  {
    const TChoice alone = Choose(table, false);
    EXPECT_TRUE(alone.full);
    EXPECT_EQ(alone.asked, 0);
    // The check must not create the table it looks in.
    EXPECT_FALSE(platform::TSharedMemory::Exists(table)) << "the check leaves no table behind";
  }
  CompanionProcess companion(table, 0);
  ASSERT_TRUE(companion.WaitRegistered());
  const TChoice no = Choose(table, false);
  EXPECT_FALSE(no.full);
  EXPECT_EQ(no.asked, 1);
  const TChoice yes = Choose(table, true);
  EXPECT_TRUE(yes.full);
  EXPECT_EQ(yes.asked, 1);
  // Gone, its record left behind: nobody holds the controller.
  companion.End();
  const TChoice after = Choose(table, false);
  EXPECT_TRUE(after.full);
  EXPECT_EQ(after.asked, 0);
}

// Statuses 2 and 5 count as letting go: full control without asking.
TEST(ControlModeCompanion, ACompanionThatLetsGoIsNotAskedAbout) {
  for (int status : {2, 5}) {
    const std::string table = UniqueTable();
    CompanionProcess companion(table, status);
    ASSERT_TRUE(companion.WaitRegistered());
    const TChoice c = Choose(table, false);
    EXPECT_TRUE(c.full) << status;
    EXPECT_EQ(c.asked, 0) << status;
  }
}

}  // namespace
}  // namespace ortax
