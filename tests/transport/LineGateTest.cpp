// The gate of the line: one command at a time, and a short command lent the
// line while a motion waits.
#include "transport/LineGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace ortax {
namespace {

TEST(LineGate, OnlyALentLineCanBeBorrowedAndOnlyAFreeOneTaken) {
  TLineGate gate;
  EXPECT_FALSE(gate.TryBorrow()) << "a free line is taken, not borrowed";
  EXPECT_FALSE(gate.Lend()) << "only the holder lends";
  ASSERT_TRUE(gate.TryAcquire());
  EXPECT_FALSE(gate.TryAcquire());
  EXPECT_FALSE(gate.TryBorrow());
  ASSERT_TRUE(gate.Lend());
  EXPECT_FALSE(gate.TryAcquire()) << "a lent line still has its holder";
  ASSERT_TRUE(gate.TryBorrow());
  EXPECT_FALSE(gate.TryBorrow()) << "one borrower at a time";
  EXPECT_FALSE(gate.Lend()) << "a borrower cannot lend what it borrowed";
  gate.Release();  // the borrower is done
  EXPECT_TRUE(gate.IsLent());
  gate.Reclaim();
  EXPECT_FALSE(gate.TryBorrow());
  gate.Release();
  EXPECT_TRUE(gate.IsFree());
}

TEST(LineGate, TheHolderTakesTheLineBackOnlyAfterTheBorrowerIsDone) {
  TLineGate gate;
  gate.Acquire();
  ASSERT_TRUE(gate.Lend());
  ASSERT_TRUE(gate.TryBorrow());
  std::atomic<bool> borrowerDone{false};
  auto holder = std::async(std::launch::async, [&] {
    gate.Reclaim();
    return borrowerDone.load();
  });
  EXPECT_EQ(holder.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  borrowerDone = true;
  gate.Release();
  EXPECT_FALSE(gate.TryBorrow()) << "a holder waiting to take the line back goes first";
  ASSERT_EQ(holder.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(holder.get());

  // A waiting Acquire gets the line once the holder lets it go.
  auto next = std::async(std::launch::async, [&] { gate.Acquire(); });
  EXPECT_EQ(next.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  gate.Release();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(gate.IsFree());
}

TEST(LineGate, ALendingScopeTakesTheLineBackHoweverItEnds) {
  TLineGate gate;
  { TLineLend none(nullptr); }
  {
    TLineLend notHeld(&gate);  // nothing to lend: nothing happens
    EXPECT_TRUE(gate.IsFree());
  }
  gate.Acquire();
  try {
    TLineLend lend(&gate);
    EXPECT_TRUE(gate.IsLent());
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(gate.IsLent());
  EXPECT_FALSE(gate.IsFree());
}

}  // namespace
}  // namespace ortax
