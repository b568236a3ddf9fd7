// The serial transport against a pseudo-terminal: the test plays the
// controller on the master side.
#include "transport/if_RS232t.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"
#include "PtyPair.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::WaitUntil;

// Ten minutes: a read given this time-out must be ended by a line, an abort or a hang-up. A test
// that reaches it has hung.
constexpr int kLong = 600000;  // a read time-out no test may wait out

using Pty = test::PtyPair;

// One OnData call. In these tests direction 1 is text written to the device; direction 0 is a
// received line or a note for the log.
struct DataCall {
  int direction;
  std::string text;
};

// Each test gets a fresh transport on the pty slave at 115200 with handshake off. Its reader
// thread is registered in threads.
class RS232Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    t = std::make_unique<TIFACE_RS232T>(nullptr, &threads);
    // OnData runs on the reader's thread as well as the test's, so dataLock guards data. The check
    // confirms the transport passes itself as sender.
    t->OnData = [this](TIFACE_GER* sender, int direction, const std::string& text) {
      EXPECT_EQ(sender, t.get());
      std::lock_guard<std::mutex> guard(dataLock);
      data.push_back({direction, text});
    };
    t->OpenSerial(pty.slave(), 115200, false);
    // Opening writes "!cts 0\r" (7 bytes), telling the controller that handshake is off. Reading
    // it here means later Receive calls see only what the test caused.
    ASSERT_EQ(pty.Receive(7), "!cts 0\r");
  }

  std::string Read(int timeoutMs = 5000) {
    // Set on every read because tests change ReadTimeout between calls.
    t->ReadTimeout = timeoutMs;
    std::string line;
    EXPECT_EQ(t->ReadLine(line), 0);
    return line;
  }

  std::vector<DataCall> Data() {
    std::lock_guard<std::mutex> guard(dataLock);
    return data;
  }

  // t is declared after pty and threads, so it is destroyed before them: the reader leaves the
  // thread list while that list and the master side still exist.
  Pty pty;
  TThList threads;
  std::unique_ptr<TIFACE_RS232T> t;
  std::mutex dataLock;
  std::vector<DataCall> data;
};

// Opening registers exactly one reader thread whose name contains "RS232". Destroying the
// transport joins that thread and removes it from the list.
TEST_F(RS232Test, OpenRegistersTheReaderAndDestroyJoinsAndDeregistersIt) {
  EXPECT_TRUE(t->IsReady());
  EXPECT_EQ(t->PortName, pty.slave());
  auto entries = threads.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].Name.find("RS232"), std::string::npos);
  EXPECT_EQ(t->InQueueCount(), 0);
  EXPECT_EQ(t->OutQueueCount(), 0);
  t.reset();
  EXPECT_EQ(threads.Count(), 0u);
}

// With handshake on, the transport tells the controller "!cts 1\r" instead.
TEST(RS232OpenTest, HandshakeOnTellsTheController) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TIFACE_RS232T t;
  t.OpenSerial(pty.slave(), 9600, true);
  EXPECT_EQ(pty.Receive(7), "!cts 1\r");
}

// Lines end only at CR, and the CR stays part of the line. The cases run in order on one
// transport, so the LF left after "1 2\r" becomes the head of the next line, "\nok\r".
TEST_F(RS232Test, LinesAreCutAtCarriageReturn) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"a\rb\r"}, {"a\r", "b\r"}},            // two lines in one read, in order
      {{"hel", "lo\r"}, {"hello\r"}},          // a line split across two reads
      {{"\n", "x\r"}, {"\nx\r"}},              // a lone LF stays part of the line
      {{"\r"}, {"\r"}},                        // a bare CR is a line of its own
      {{"1 2\r\n"}, {"1 2\r"}},                // the LF after a CR starts the next line...
      {{"ok\r"}, {"\nok\r"}},                  // ...which it does here
  };
  for (const auto& c : cases) {
    for (const auto& w : c.writes) {
      pty.Send(w);
      // The pause lets the reader take each write as a separate read, so "hel" and "lo\r" really
      // arrive apart.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& expected : c.lines) EXPECT_EQ(Read(), expected);
  }
  // Every line was handed out; nothing is left queued.
  EXPECT_EQ(t->Lines.Count(), 0u);
}

// "abc" has no CR, so it never becomes a line. The 200 ms read throws and empties line, but the
// bytes are kept, and "def\r" completes them to "abcdef\r".
TEST_F(RS232Test, BytesWithoutCarriageReturnWaitForTheRestOfTheirLine) {
  pty.Send("abc");
  t->ReadTimeout = 200;
  std::string line = "x";
  try {
    t->ReadLine(line);
    FAIL() << "a line without CR was handed over";
  } catch (const EReadIFACE& e) {
    EXPECT_STREQ(e.what(), "Timeout read RS232 !");
  }
  EXPECT_EQ(line, "");
  // The transport stays usable after a time-out; the carry-over is kept.
  pty.Send("def\r");
  EXPECT_EQ(Read(), "abcdef\r");
}

// A run of 5000 bytes with no CR is too long to keep. It is dropped up to and including the next
// CR: 5000 + "tail\r" (5) = 5005 bytes. "ok\r" is then the first line handed over.
TEST_F(RS232Test, OverlongRunWithoutCarriageReturnIsDroppedThroughItsCR) {
  pty.Send(std::string(5000, 'x'));
  pty.Send("tail\r");
  pty.Send("ok\r");
  EXPECT_EQ(Read(), "ok\r");
  EXPECT_EQ(t->DroppedBytes(), 5005u);
  const auto calls = Data();
  ASSERT_GE(calls.size(), 3u);
  // The note goes to the log before the line that follows the garbage.
  EXPECT_EQ(calls[calls.size() - 2].direction, 0);
  EXPECT_NE(calls[calls.size() - 2].text.find("5005 bytes without CR dropped"), std::string::npos);
  EXPECT_EQ(calls.back().text, "ok\r");
}

// When capture is armed, a status line goes to ReadStatus instead of Lines, and one such line ends
// the capture. A non-status line, or any line while capture is not armed, goes to Lines and leaves
// StatusReady unset.
TEST_F(RS232Test, StatusCaptureDivertsOnlyStatusLines) {
  struct Case {
    const char* line;
    bool armed;
    bool status;
  };
  const Case cases[] = {
      {"@@@@\r", true, true},   {"-ACD 1.5\r", true, true}, {"FJST\r", true, true},
      {"@@@\r", true, false},   {"X@@@@\r", true, false},   {"@@@@\r", false, false},
      {"12.5\r", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.armed) t->ArmStatusCapture();
    pty.Send(c.line);
    if (c.status) {
      t->ReadTimeout = 5000;
      std::string status;
      t->ReadStatus(status);
      EXPECT_EQ(status, c.line);
      EXPECT_EQ(t->Lines.Count(), 0u);
    } else {
      EXPECT_EQ(Read(), c.line);
      EXPECT_FALSE(t->StatusReady.IsSet());
      // A non-status line does not end the capture, so the test ends it itself; the next case then
      // starts unarmed unless it arms again.
      t->StatusCapture.Set(false);
    }
    EXPECT_FALSE(t->StatusCapture.Get());
  }
}

// With time-out 0 and no status line present, ReadStatus throws at once and also ends the capture.
// A status line already received is still returned with time-out 0; waiting for StatusReady makes
// sure it is there first.
TEST_F(RS232Test, ReadStatusWithTimeoutZeroFailsAtOnceAndClearsCapture) {
  t->ArmStatusCapture();
  t->ReadTimeout = 0;
  std::string line;
  try {
    t->ReadStatus(line);
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_STREQ(e.what(), "Timeout read RS232 !");
  }
  EXPECT_FALSE(t->StatusCapture.Get());

  // A status line that is there already is taken even with time-out 0.
  t->ArmStatusCapture();
  pty.Send("SSSS\r");
  ASSERT_TRUE(WaitUntil([&] { return t->StatusReady.IsSet(); }));
  t->ReadTimeout = 0;
  t->ReadStatus(line);
  EXPECT_EQ(line, "SSSS\r");
}

// Arming again throws away a status line left from the previous capture, so the next ReadStatus
// times out after 100 ms.
TEST_F(RS232Test, ArmingDropsAStatusLeftFromAnEarlierCapture) {
  t->ArmStatusCapture();
  pty.Send("@@@@\r");
  ASSERT_TRUE(WaitUntil([&] { return t->StatusReady.IsSet(); }));
  t->ArmStatusCapture();  // the next motion
  t->ReadTimeout = 100;
  std::string line;
  EXPECT_THROW(t->ReadStatus(line), EReadIFACE);
}

// While ReadStatus waits, a fired WakeEvent makes it run OnIdle. Here OnIdle does a full command
// round on the same line and then sends the status line that ends the wait. idleCalls == 1 shows
// OnIdle ran once for the single Set.
TEST_F(RS232Test, ReadStatusRunsOnIdleWhenWakeEventFires) {
  TEvent wake;
  int idleCalls = 0;
  t->WakeEvent = &wake;
  t->OnIdle = [&] {
    // A command served in between: it talks over the same line.
    ++idleCalls;
    pty.Send("1.0\r");
    std::string reply;
    t->ReadLine(reply);
    EXPECT_EQ(reply, "1.0\r");
    pty.Send("@@@@\r");
  };
  t->ArmStatusCapture();
  wake.Set();
  t->ReadTimeout = 10000;
  std::string line;
  t->ReadStatus(line);
  EXPECT_EQ(line, "@@@@\r");
  EXPECT_EQ(idleCalls, 1);
  EXPECT_FALSE(t->StatusCapture.Get());
}

TEST_F(RS232Test, AbortReadPulseEndsOnlyTheWaitingRead) {
  // The read must already be waiting when the pulse comes; ReadsWaiting confirms this first.
  auto waiting = std::async(std::launch::async, [&] {
    t->ReadTimeout = kLong;
    std::string line;
    try {
      t->ReadLine(line);
    } catch (const EAbort&) {
      return true;
    }
    return false;
  });
  ASSERT_TRUE(WaitUntil([&] { return t->ReadsWaiting() == 1; }));
  // The pulse ends only the read waiting at that moment, with EAbort. The next 100 ms read just
  // times out with EReadIFACE.
  t->AbortRead(true);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
  // Nothing is left over for the next read.
  t->ReadTimeout = 100;
  std::string line;
  EXPECT_THROW(t->ReadLine(line), EReadIFACE);
}

// AbortRead(false) leaves the abort set until a read uses it up. The first read throws EAbort at
// once despite kLong; the second times out normally.
TEST_F(RS232Test, AbortReadSetMakesTheNextReadGiveUp) {
  t->AbortRead(false);
  t->ReadTimeout = kLong;
  std::string line;
  EXPECT_THROW(t->ReadLine(line), EAbort);
  t->ReadTimeout = 100;
  EXPECT_THROW(t->ReadLine(line), EReadIFACE);  // auto-reset: only once
}

// After Purge, a line already queued is still returned, and only the read after it is aborted.
// Purge followed by Flush(0) clears the pending abort and leaves ReadTimeout at 500.
TEST_F(RS232Test, PurgeAbortsTheNextReadUnlessALineWaitsAndFlushResetsIt) {
  pty.Send("waiting\r");
  ASSERT_TRUE(WaitUntil([&] { return t->Lines.Count() == 1; }));
  t->Purge();
  EXPECT_EQ(Read(kLong), "waiting\r");
  std::string line;
  t->ReadTimeout = kLong;
  EXPECT_THROW(t->ReadLine(line), EAbort);

  t->Purge();
  t->Flush(0);
  EXPECT_EQ(t->ReadTimeout, 500);  // ClearInput leaves it so
  t->ReadTimeout = 100;
  EXPECT_THROW(t->ReadLine(line), EReadIFACE);
  pty.Send("after\r");
  EXPECT_EQ(Read(), "after\r");
}

// ClearInput empties Lines, and later lines are read as usual.
TEST_F(RS232Test, ClearInputDropsQueuedLines) {
  pty.Send("a\rb\rc\r");
  ASSERT_TRUE(WaitUntil([&] { return t->Lines.Count() == 3; }));
  t->ClearInput();
  EXPECT_EQ(t->Lines.Count(), 0u);
  pty.Send("fresh\r");
  EXPECT_EQ(Read(), "fresh\r");
}

// A read that times out leaves its reply owed; the tests below play a
// controller that answers late, never, or with a status line meanwhile.
class RS232LateTest : public RS232Test {
 protected:
  // Reads for 20 ms and fails, so the transport counts one reply as owed.
  void TimeOut() {
    t->ReadTimeout = 20;
    std::string line;
    EXPECT_THROW(t->ReadLine(line), EReadIFACE);
  }
  // One command round: the device gets exactly cmd, then the reply comes back as the next line.
  void Exchange(const std::string& cmd, const std::string& reply) {
    t->Write(cmd, false);
    EXPECT_EQ(pty.Receive(cmd.size()), cmd);
    pty.Send(reply);
    EXPECT_EQ(Read(), reply);
  }
};

// The owed reply comes only after 1 s. ClearInput waits for it and drops it instead of leaving it
// for the next command. The drop is counted and logged in direction 0 with the prefix "[late reply
// dropped] ".
TEST_F(RS232LateTest, ALateReplyIsDroppedByClearInputNotTakenByTheNextCommand) {
  t->Write("?pos\r", false);
  EXPECT_EQ(pty.Receive(5), "?pos\r");
  TimeOut();
  EXPECT_EQ(t->LateRepliesOwed(), 1);
  // The reply comes later than ClearInput's own short read would wait.
  auto clear = std::async(std::launch::async, [&] { t->ClearInput(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  pty.Send("1 2 3 4\r");
  clear.get();
  EXPECT_EQ(t->LateRepliesDropped(), 1u);
  EXPECT_EQ(t->LateRepliesOwed(), 0);
  Exchange("?err\r", "0\r");
  bool noted = false;
  for (const auto& d : Data()) noted |= d.direction == 0 && d.text == "[late reply dropped] 1 2 3 4\r";
  EXPECT_TRUE(noted) << "the protocol shows what was dropped";
}

TEST_F(RS232LateTest, AReplyThatNeverComesDropsNoLaterReply) {
  // A command written after the time-out takes the next line as its reply.
  TimeOut();
  Exchange("?a\r", "A\r");
  // ClearInput waits for the owed reply only so long, then the link goes on.
  TimeOut();
  // With no late reply arriving, ClearInput gives up waiting: the owed count goes back to 0 and
  // nothing is counted as dropped.
  t->ClearInput();
  EXPECT_EQ(t->LateRepliesOwed(), 0);
  EXPECT_EQ(t->LateRepliesDropped(), 0u);
  Exchange("?b\r", "B\r");
}

// A captured status line does not settle the owed reply. The second status line arrives after the
// capture has ended, so it is queued like a normal line. "late\r" then settles the owed reply.
TEST_F(RS232LateTest, StatusLinesAreNeverTakenForLateReplies) {
  TimeOut();
  t->ArmStatusCapture();
  pty.Send("@@@@\r");
  t->ReadTimeout = 5000;
  std::string status;
  t->ReadStatus(status);
  EXPECT_EQ(status, "@@@@\r");
  EXPECT_EQ(t->LateRepliesOwed(), 1) << "a status line does not pay for the owed reply";
  pty.Send("@@-@\r");  // not captured: it waits for a read
  pty.Send("late\r");
  ASSERT_TRUE(WaitUntil([&] { return t->Lines.Count() == 2; }));
  EXPECT_EQ(t->LateRepliesOwed(), 0);
  // The next command drops the late reply and keeps the status line.
  t->Write("?x\r", false);
  EXPECT_EQ(pty.Receive(3), "?x\r");
  EXPECT_EQ(t->LateRepliesDropped(), 1u);
  EXPECT_EQ(Read(), "@@-@\r");
  pty.Send("X\r");
  EXPECT_EQ(Read(), "X\r");
}

// A late reply already sitting in Lines is dropped when the next command is written, so Exchange
// reads "0\r", not "5 6 7 8\r".
TEST_F(RS232LateTest, ALateReplyQueuedBeforeTheNextCommandIsDropped) {
  t->Write("?vel\r", false);
  EXPECT_EQ(pty.Receive(5), "?vel\r");
  TimeOut();
  pty.Send("5 6 7 8\r");
  ASSERT_TRUE(WaitUntil([&] { return t->Lines.Count() == 1; }));
  Exchange("?err\r", "0\r");
  EXPECT_EQ(t->LateRepliesDropped(), 1u);
}

TEST_F(RS232Test, QueryWritesAndReadsAndOnDataSeesBothDirections) {
  // Sent before the query, so the reply is already queued when Query reads.
  pty.Send("Vers:VK4\r");
  std::string reply;
  t->ReadTimeout = 5000;
  EXPECT_EQ(t->Query("?ver\r", reply), 0);
  EXPECT_EQ(reply, "Vers:VK4\r");
  EXPECT_EQ(pty.Receive(5), "?ver\r");
  const auto calls = Data();
  // OnData saw the open's "!cts 0\r", the command, and the reply, in that order.
  ASSERT_EQ(calls.size(), 3u);  // "!cts 0\r", "?ver\r", the reply
  EXPECT_EQ(calls[0].direction, 1);
  EXPECT_EQ(calls[0].text, "!cts 0\r");
  EXPECT_EQ(calls[1].direction, 1);
  EXPECT_EQ(calls[1].text, "?ver\r");
  EXPECT_EQ(calls[2].direction, 0);
  EXPECT_EQ(calls[2].text, "Vers:VK4\r");
}

// The limit is 126 bytes including the CR. 127 bytes are refused before anything is sent; 125 + CR
// = 126 goes out whole.
TEST_F(RS232Test, WriteRefusesTextsLongerThan126Bytes) {
  try {
    t->Write(std::string(127, 'a'), false);
    FAIL();
  } catch (const EWriteIFACE& e) {
    EXPECT_STREQ(e.what(), "Error: write RS232 ! (Text longer than 126 bytes)");
  }
  const std::string longest = std::string(125, 'b') + "\r";
  EXPECT_EQ(t->Write(longest, false), 0);
  EXPECT_EQ(pty.Receive(126), longest);  // nothing of the refused text went out
}

TEST_F(RS232Test, WriteThatTheDeviceDoesNotTakeTimesOut) {
  // The controller never reads: the device's send buffer fills up and a
  // write finally cannot finish within its second.
  const std::string text = std::string(125, 'm') + "\r";
  std::string message;
  // 20000 writes of 126 bytes bound the loop at about 2.5 MB, so it ends even if no write ever
  // times out.
  for (int i = 0; i < 20000 && message.empty(); ++i) {
    try {
      t->Write(text, false);
    } catch (const EWriteIFACE& e) {
      message = e.what();
    }
  }
  // A write the device cannot take within its time is reported as "(TimeOut)", while the port
  // stays ready.
  EXPECT_EQ(message, "Error: write RS232 ! (TimeOut)");
  EXPECT_TRUE(t->IsReady());  // a slow device is not a dead one
}

// Once the master is closed, Write fails with "(ClearCommError)". The port is marked dead,
// possibly a little later, hence WaitUntil. A kLong read then fails at once instead of waiting.
TEST_F(RS232Test, WriteAfterHangUpFailsAndMarksThePortDead) {
  pty.CloseMaster();
  try {
    t->Write("?pos\r", false);
    FAIL();
  } catch (const EWriteIFACE& e) {
    EXPECT_STREQ(e.what(), "Error: write RS232 ! (ClearCommError)");
  }
  ASSERT_TRUE(WaitUntil([&] { return t->PortDead(); }));
  t->ReadTimeout = kLong;
  std::string line;
  EXPECT_THROW(t->ReadLine(line), EReadIFACE);
}

// Hang-up: the controller's side goes away while a read waits.
class RS232HangUpTest : public RS232Test,
                        public ::testing::WithParamInterface<bool /*status*/> {};

// Run once waiting in ReadStatus and once in ReadLine. The hang-up comes only after the waiter
// count shows the call is really waiting.
TEST_P(RS232HangUpTest, WaitingReadEndsAtOnceAndLaterCallsFail) {
  const bool status = GetParam();
  auto waiting = std::async(std::launch::async, [&]() -> std::string {
    t->ReadTimeout = kLong;
    std::string line;
    try {
      if (status) {
        t->ArmStatusCapture();
        t->ReadStatus(line);
      } else {
        t->ReadLine(line);
      }
    } catch (const EReadIFACE& e) {
      return e.what();
    } catch (...) {
      return "other exception";
    }
    return "no exception";
  });
  ASSERT_TRUE(WaitUntil(
      [&] { return status ? t->StatusReady.WaiterCount() == 1 : t->ReadsWaiting() == 1; }));
  pty.CloseMaster();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "read still waits after the hang-up";
  // The wait ends with "connection lost", and the port becomes dead, not ready, and unarmed.
  EXPECT_EQ(waiting.get(), "Error read RS232, connection lost!");
  EXPECT_TRUE(t->PortDead());
  EXPECT_FALSE(t->IsReady());
  EXPECT_FALSE(t->StatusCapture.Get());

  // Later calls fail at once (a 10 s time-out would show they waited).
  t->ReadTimeout = kLong;
  std::string line;
  try {
    t->ReadLine(line);
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_STREQ(e.what(), "Error read RS232, connection lost!");
  }
  try {
    t->ReadStatus(line);
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_STREQ(e.what(), "Error read RS232, connection lost!");
  }
  try {
    t->Write("?pos\r", false);
    FAIL();
  } catch (const EWriteIFACE& e) {
    EXPECT_STREQ(e.what(), "Error: write RS232 ! (ClearCommError)");
  }
  std::string reply;
  // Query throws the write error, because its write fails before any read.
  EXPECT_THROW(t->Query("?pos\r", reply), EWriteIFACE);
  t->ClearInput();  // swallows the failure
  t.reset();
  EXPECT_EQ(threads.Count(), 0u);
}

// Bool() gives the two runs, false (ReadLine) and true (ReadStatus).
INSTANTIATE_TEST_SUITE_P(ReadLineAndReadStatus, RS232HangUpTest, ::testing::Bool());

// The motion thread holds the gate, and while its ReadStatus waits the line becomes lent. The test
// borrows the line for a query. The status line arriving right after the reply must not end the
// motion's wait until the borrower releases the line. After that the motion has the line back,
// held and not lent.
TEST_F(RS232Test, AQueryOnALentLineLeavesTheStatusLineToTheWaitingMotion) {
  TLineGate gate;
  t->Gate = &gate;
  auto motion = std::async(std::launch::async, [&] {
    gate.Acquire();
    t->ArmStatusCapture();
    t->ReadTimeout = kLong;
    std::string status;
    t->ReadStatus(status);
    const bool held = !gate.IsFree() && !gate.IsLent();
    gate.Release();
    return held ? status : std::string("line not held after the wait");
  });
  ASSERT_TRUE(WaitUntil([&] { return gate.IsLent(); }));
  ASSERT_TRUE(gate.TryBorrow());
  ASSERT_EQ(t->Write("?pos\r", false), 0);
  ASSERT_EQ(pty.Receive(5), "?pos\r");
  pty.Send("1 2 3 4\r@@@@\r");  // the reply, and the motion ends right after
  EXPECT_EQ(Read(), "1 2 3 4\r");
  EXPECT_EQ(motion.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the motion went on while the line was borrowed";
  gate.Release();
  ASSERT_EQ(motion.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(motion.get(), "@@@@\r");
  // Cleared before the local gate goes out of scope, since t outlives it.
  t->Gate = nullptr;
}

// After three command rounds, an unasked status line is still queued by the reader, and a hang-up
// is still noticed. This shows the reader went back to watching the device after each reply.
TEST_F(RS232Test, AfterACommandReadItsReplyTheReaderTakesUnaskedLinesAgain) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(t->Write("?pos\r", false), 0);
    ASSERT_EQ(pty.Receive(5), "?pos\r");
    pty.Send("0 0 0 0\r");
    EXPECT_EQ(Read(), "0 0 0 0\r");
  }
  pty.Send("@@@@\r");  // nobody reads: the reader hands it over
  EXPECT_TRUE(WaitUntil([&] { return t->Lines.Count() == 1u; }));
  pty.CloseMaster();
  EXPECT_TRUE(WaitUntil([&] { return t->PortDead(); })) << "the reader watches the device again";
}

TEST_F(RS232Test, DestroyWhileAReadWaitsOnAnotherThread) {
  auto waiting = std::async(std::launch::async, [&]() -> std::string {
    t->ReadTimeout = kLong;
    std::string line;
    try {
      t->ReadLine(line);
    } catch (const EAbort&) {
      return "abort";
    } catch (...) {
      return "other exception";
    }
    return "line";
  });
  ASSERT_TRUE(WaitUntil([&] { return t->ReadsWaiting() == 1; }));
  // Destroying the transport ends the other thread's waiting read with EAbort and returns only
  // after that read has left. The reader is also removed from threads.
  t.reset();  // returns only when the waiting read has left
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "abort");
  EXPECT_EQ(threads.Count(), 0u);
}

TEST(RS232OpenTest, OpenErrorsLeaveNoThreadAndNoPort) {
  test::TempDir dir;
  const std::string regular = dir.file("not-a-port");
  test::WriteFileBytes(regular, "x");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    std::string port;
    int baud;
    const char* message;
  };
  // In order: a missing file, a directory, a regular file, a device that is not a terminal, and an
  // unsupported baud rate on a real pty.
  const Case cases[] = {
      {dir.file("missing"), 9600, "Error opening com port"},
      {dir.path(), 9600, "Error opening com port"},
      {regular, 9600, "File handle is not a comm handle. "},
      {"/dev/null", 9600, "File handle is not a comm handle. "},
      {pty.slave(), 12345, "Error: init RS232 !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    TThList threads;
    TIFACE_RS232T t(nullptr, &threads);
    try {
      t.OpenSerial(c.port, c.baud, false);
      FAIL() << "opened";
    } catch (const EInitIFACE& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(t.IsReady());
    EXPECT_EQ(threads.Count(), 0u);
    // A port that failed to open reports -1 for its input queue, and writes throw.
    EXPECT_EQ(t.InQueueCount(), -1);
    EXPECT_THROW(t.Write("x\r", false), EWriteIFACE);
  }
  // The pty was not kept busy by the failed attempt.
  TIFACE_RS232T ok;
  // Opening the pty again succeeds, so the failed baud-rate attempt did not keep it.
  EXPECT_NO_THROW(ok.OpenSerial(pty.slave(), 9600, false));
}

TEST(RS232OpenTest, PortIsHeldExclusively) {
  // Root is not bound by a terminal's exclusive mode, so the second open would succeed there.
  if (::geteuid() == 0) GTEST_SKIP() << "exclusive mode does not bind root";
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TIFACE_RS232T first;
  first.OpenSerial(pty.slave(), 9600, false);
  TIFACE_RS232T second;
  EXPECT_THROW(second.OpenSerial(pty.slave(), 9600, false), EInitIFACE);
}

TEST(SerialDevicePathTest, PortNames) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},          {"com12", "/dev/ttyS11"},
      {"\\\\.\\COM3", "/dev/ttyS2"},   {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"ttyACM0", "/dev/ttyACM0"},     {"COM0", "/dev/COM0"},
      {"COMX", "/dev/COMX"},           {"", ""},
  };
  // "COMn" in any case maps to /dev/ttyS(n-1), e.g. com12 to ttyS11, and a "\\.\" prefix is
  // removed first. A name already under /dev is kept. Any other name, including COM0 and COMX,
  // gets "/dev/" in front, and "" stays "".
  for (const auto& c : cases) EXPECT_EQ(platform::SerialDevicePath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace ortax
