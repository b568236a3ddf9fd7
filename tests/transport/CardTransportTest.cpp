// The card transport against a pseudo-terminal: the test plays the card on
// the master side.
#include "transport/if_PP.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"
#include "PtyPair.h"
#include "transport/if_RS232t.h"

namespace ortax {
namespace {

using test::WaitUntil;

constexpr int kLong = 600000;  // a read time-out no test may wait out

using CardPty = test::PtyPair;

// Shorthand for the card's value encoding at the given item size.
std::string V(std::uint64_t value, int size) { return EncodeCardValue(value, size); }

// What the message callback saw; its answer to status lines.
struct Messages {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> seen;
  std::atomic<int> statusAnswer{0};

  // Plain C callback shape, data being the Messages passed to SetMessageCallback; the reader
  // thread calls it, hence the lock. It answers statusAnswer only for status lines and 0 for every
  // other code.
  static int Proc(void* data, const char* text, int length, int code) {
    auto* self = static_cast<Messages*>(data);
    std::lock_guard<std::mutex> guard(self->lock);
    self->seen.emplace_back(code, std::string(text, static_cast<std::size_t>(length)));
    return code == kCardStatusCode ? self->statusAnswer.load() : 0;
  }
  // Copies under the lock, so the test can inspect while the reader thread keeps appending.
  std::vector<std::pair<int, std::string>> Seen() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return seen.size();
  }
};

class CardTest : public ::testing::Test {
 protected:
  // All callbacks are set before OpenNet, so the reader thread it starts finds them in place; they
  // run on that thread, hence the lock around data and the atomic counter.
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    t = std::make_unique<TIFACE_PP>(nullptr, &threads);
    t->SettleMs = 0;
    t->SetMessageCallback(&messages, &Messages::Proc);
    t->OnData = [this](TIFACE_GER*, int direction, const std::string& text) {
      std::lock_guard<std::mutex> guard(dataLock);
      data.emplace_back(direction, text);
    };
    t->OnConnectionLost = [this](TIFACE_PP* sender) {
      EXPECT_EQ(sender, t.get());
      ++lost;
    };
    t->OpenNet(pty.slave(), 115200);
  }

  // Sets the time-out on the transport itself, so it stays for later reads; a nonzero ReadLine
  // result fails the test but the line is still returned.
  std::string Read(int timeoutMs = 5000) {
    t->ReadTimeout = timeoutMs;
    std::string line;
    EXPECT_EQ(t->ReadLine(line), 0);
    return line;
  }

  std::vector<std::pair<int, std::string>> Data() {
    std::lock_guard<std::mutex> guard(dataLock);
    return data;
  }

  CardPty pty;
  // Registry of reader threads: the transport adds its reader when opened and removes it when
  // destroyed, as the first test checks.
  TThList threads;
  Messages messages;
  // Declared after pty, threads and messages, so it is destroyed before them.
  std::unique_ptr<TIFACE_PP> t;
  std::mutex dataLock;
  std::vector<std::pair<int, std::string>> data;
  std::atomic<int> lost{0};
};

TEST_F(CardTest, OpenRegistersTheReaderAndDestroyJoinsIt) {
  EXPECT_TRUE(t->IsReady());
  EXPECT_EQ(threads.Count(), 1u);
  EXPECT_EQ(t->ReaderPriority(), 2);
  EXPECT_EQ(t->PortName, pty.slave());
  // Destroying the transport must join its reader and take it off the list.
  t.reset();
  EXPECT_EQ(threads.Count(), 0u);
  EXPECT_EQ(lost.load(), 0);  // closing is not a lost connection
}

// A path that cannot exist makes OpenNet throw EInitIFACE; afterwards no reader is registered and
// the transport is not ready.
TEST(CardOpen, AMissingDeviceFailsAfterItsRetriesAndLeavesNothing) {
  TThList threads;
  TIFACE_PP t(nullptr, &threads);
  t.SettleMs = 0;
  try {
    t.OpenNet("/dev/ortax-no-such-card", 9600);
    FAIL() << "opened";
  } catch (const EInitIFACE& e) {
    EXPECT_STREQ(e.what(), "Error opening com port");
  }
  EXPECT_FALSE(t.IsReady());
  EXPECT_EQ(threads.Count(), 0u);
}

TEST_F(CardTest, TextLinesSplitAcrossWritesAreJoinedAndQueuedInOrder) {
  pty.Send("V1.2");
  // Waiting for the input queue to drain makes the first piece reach the reader alone, so the line
  // really arrives in two reads.
  ASSERT_TRUE(WaitUntil([&] { return t->InQueueCount() == 0; }));
  pty.Send("3\rsecond\r");
  EXPECT_EQ(Read(), "V1.23\r");
  EXPECT_EQ(Read(), "second\r");
  const auto d = Data();
  ASSERT_GE(d.size(), 2u);
  // Direction 0 marks received text in OnData.
  EXPECT_EQ(d[0], std::make_pair(0, std::string("V1.23\r")));
}

TEST_F(CardTest, StatusLinesGoThroughTheMessageCallbackFirst) {
  // Consumed by the callback while the capture is off: never a reply line.
  messages.statusAnswer = kCardStatusConsumed;
  pty.Send("@@@@\rnext\r");
  EXPECT_EQ(Read(), "next\r");
  // Lines is the reply queue; a consumed status line must not land there.
  EXPECT_EQ(t->Lines.Count(), 0u);
  auto seen = messages.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(kCardStatusCode, std::string("@@@@\r")));

  // Not consumed: an ordinary line.
  messages.statusAnswer = 0;
  pty.Send("-@-@\r");
  EXPECT_EQ(Read(), "-@-@\r");

  // With the capture armed by a Write, the status line is captured even
  // though the callback would consume it.
  messages.statusAnswer = kCardStatusConsumed;
  // The true argument arms the status capture, visible in StatusCapture once the write has reached
  // the card side.
  EXPECT_EQ(t->Write("!moa 1 2\r", true), 0);
  EXPECT_EQ(pty.Receive(9), "!moa 1 2\r");
  EXPECT_TRUE(t->StatusCapture.Get());
  pty.Send("@@@@\r");
  t->ReadTimeout = 5000;
  std::string status;
  // ReadStatus returns the captured line and disarms the capture; the line never enters Lines,
  // although the callback would consume it.
  t->ReadStatus(status);
  EXPECT_EQ(status, "@@@@\r");
  EXPECT_FALSE(t->StatusCapture.Get());
  EXPECT_EQ(t->Lines.Count(), 0u);
  EXPECT_FALSE(t->WriteBusy.load());
}

TEST_F(CardTest, BlocksOfEveryChannelReachTheirConsumersBetweenTextLines) {
  TCardBlockQueue scope;
  std::mutex lock;
  std::vector<std::pair<int, std::string>> direct;
  // Channels 1 and 3 share one queue, so their order of arrival can be checked; 2 and 4 go
  // straight to a lambda.
  t->SetChannelConsumer(1, scope.Consumer());
  t->SetChannelConsumer(3, scope.Consumer());
  for (int ch : {2, 4}) {
    t->SetChannelConsumer(ch, [&](int channel, const std::string& text) {
      std::lock_guard<std::mutex> guard(lock);
      direct.emplace_back(channel, text);
    });
  }
  const std::string errorRecord =
      EncodeCardBlock(2, {5, 5, 5, 5, 5}, V(0, 5) + V(1, 5) + V(17, 5) + V(10, 5) + V(250, 5));
  // Text "a1\r", "a2\r", "a3\r" with blocks inside the second line and between lines; the channel
  // 0 block has no consumer.
  const std::string wire = "a1\r" + EncodeCardBlock(3, {1}, V('p', 1) + V('q', 1)) + "a" +
                           EncodeCardBlock(1, {3}, V(5, 3)) + "2\r" + errorRecord +
                           EncodeCardBlock(4, {1}, V('k', 1)) + EncodeCardBlock(0, {3}, V(1, 3)) + "a3\r";
  // Split in the middle of a block and in the middle of a line.
  pty.Send(wire.substr(0, 20));
  ASSERT_TRUE(WaitUntil([&] { return t->InQueueCount() == 0; }));
  pty.Send(wire.substr(20));
  EXPECT_EQ(Read(), "a1\r");
  EXPECT_EQ(Read(), "a2\r");
  EXPECT_EQ(Read(), "a3\r");

  TCardBlock b;
  // Pop waits up to 5000 ms; the shared queue keeps wire order, channel 3 before channel 1.
  ASSERT_TRUE(scope.Pop(b, 5000));
  EXPECT_EQ(b.Channel, 3);
  EXPECT_EQ(b.Text, "pq");
  ASSERT_TRUE(scope.Pop(b, 5000));
  EXPECT_EQ(b.Channel, 1);
  EXPECT_EQ(b.Text, "5 \r\n");
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0], std::make_pair(2, std::string("0\t1\t17\t10\t250 \r\n")));
    EXPECT_EQ(direct[1], std::make_pair(4, std::string("k")));
  }
  // Channel 0 is dropped silently: four blocks counted.
  EXPECT_EQ(t->BlockCount.load(), 4);
  EXPECT_EQ(t->BadBlocks(), 0u);
  // The message callback sees every block with its channel as the code.
  std::vector<int> codes;
  for (const auto& m : messages.Seen()) codes.push_back(m.first);
  // Channel 0 gets no callback either, matching its absence from the block count.
  EXPECT_EQ(codes, (std::vector<int>{3, 1, 2, 4}));
  // Channel 2 goes to OnData with direction 2: time of day, TAB, text.
  bool found = false;
  for (const auto& d : Data()) {
    if (d.first != kCardErrorDataDirection) continue;
    found = true;
    // Thirteen extra characters: a twelve-character time stamp and the TAB; only the colon
    // positions are checked, since the time varies.
    ASSERT_EQ(d.second.size(), 13u + std::string("0\t1\t17\t10\t250 \r\n").size());
    EXPECT_EQ(d.second[2], ':');
    EXPECT_EQ(d.second[8], ':');
    EXPECT_EQ(d.second.substr(12), "\t0\t1\t17\t10\t250 \r\n");
  }
  EXPECT_TRUE(found);
}

TEST_F(CardTest, MalformedBlocksAndStrayMarkersAreDroppedWithANoteAndTextSurvives) {
  const std::string good = EncodeCardBlock(4, {1}, V('g', 1));
  std::string offByOne = good;
  offByOne[1 + 4 + 4 + 4 + 8 + 7] += 1;
  // One hundred bytes past the transport's pending text limit, so this line must overflow and be
  // discarded.
  const std::string overlong(TIFACE_PP::kMaxPendingText + 100, 'x');
  // Order on the wire: bad-length block, a lone DC3, a too-short ENQ header, overlong text, then
  // lines around one valid channel 4 block.
  pty.Send("before\r" + offByOne + "\x13" + std::string("\x05") + "00\x13" + overlong + "\rafter\r" + good +
           "last\r");
  EXPECT_EQ(Read(), "before\r");
  EXPECT_EQ(Read(), "after\r");
  EXPECT_EQ(Read(), "last\r");
  // Two bad blocks are counted, and only the valid block enters BlockCount.
  EXPECT_EQ(t->BadBlocks(), 2u);
  EXPECT_EQ(t->BlockCount.load(), 1);
  // Every byte of the discarded overlong text counts as dropped.
  EXPECT_GE(t->DroppedBytes(), overlong.size());
  bool noted = false;
  for (const auto& d : Data()) {
    // A drop is also reported as a received-direction OnData entry starting with "[blockerror: ".
    if (d.first == 0 && d.second.rfind("[blockerror: ", 0) == 0) noted = true;
  }
  EXPECT_TRUE(noted);
}

TEST_F(CardTest, HangUpEndsAWaitingReadAtOnceAndReportsTheLostConnection) {
  // The read runs on its own thread with a time-out so long that only the hang-up can end it.
  auto reading = std::async(std::launch::async, [&] {
    t->ReadTimeout = kLong;
    std::string line;
    try {
      t->ReadLine(line);
    } catch (const EReadIFACE& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  });
  // Wait until the read is blocked, so closing hits a waiting read rather than a later one.
  ASSERT_TRUE(WaitUntil([&] { return t->ReadsWaiting() > 0; }));
  pty.CloseMaster();
  // Ten seconds is far below kLong, so readiness here shows the hang-up ended the wait.
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reading.get(), "Error read RS232, connection lost!");
  // The lost-connection report may follow the failed read, hence the wait; it must come exactly
  // once.
  EXPECT_TRUE(WaitUntil([&] { return lost.load() == 1; }));
  EXPECT_FALSE(t->IsReady());
  EXPECT_THROW(t->Write("?pos\r", false), EWriteIFACE);
  // A status wait after the hang-up fails at once as well.
  t->ReadTimeout = kLong;
  std::string s;
  EXPECT_THROW(t->ReadStatus(s), EReadIFACE);
}

TEST_F(CardTest, AbortPurgeFlushAndSpecialRequests) {
  // Purge with nobody waiting: the next read gives up; Flush clears that.
  t->Purge();
  std::string line;
  t->ReadTimeout = kLong;
  EXPECT_THROW(t->ReadLine(line), EAbort);
  // Flush(0) clears the pending abort so ordinary reads work again.
  t->Flush(0);
  pty.Send("x\r");
  EXPECT_EQ(Read(), "x\r");

  // AbortRead from another thread ends a waiting status read.
  auto waiting = std::async(std::launch::async, [&] {
    std::string s;
    try {
      t->ReadStatus(s);
    } catch (const EAbort&) {
      return true;
    }
    return false;
  });
  // Abort only once the status read is waiting on StatusReady, so a blocked wait is what gets
  // ended.
  ASSERT_TRUE(WaitUntil([&] { return t->StatusReady.WaiterCount() > 0; }));
  t->AbortRead(false);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(waiting.get());

  TSpecialRequest a{1, 2, 3, 4};
  TSpecialRequest b{5, 6, 7, 8};
  // SpecialCommand returns the index of the stored request; the fourth initializer of b lands in
  // Par3, as the last check shows.
  EXPECT_EQ(t->SpecialCommand(a), 0);
  EXPECT_EQ(t->SpecialCommand(b), 1);
  ASSERT_EQ(t->SpecialRequests().size(), 2u);
  EXPECT_EQ(t->SpecialRequests()[1].Par3, 8);
}

TEST_F(CardTest, ConcurrentWritesNeverInterleave) {
  const std::string a(60, 'a');
  const std::string b(60, 'b');
  auto one = std::async(std::launch::async, [&] {
    for (int i = 0; i < 20; ++i) t->Write(a + "\r", false);
  });
  auto two = std::async(std::launch::async, [&] {
    for (int i = 0; i < 20; ++i) t->Write(b + "\r", false);
  });
  // 40 writes of 61 bytes in all, gathered within 10 seconds.
  const std::string got = pty.Receive(40 * 61, 10000);
  one.get();
  two.get();
  ASSERT_EQ(got.size(), 40u * 61u);
  // Each 61-byte slice must be one whole write, so neither thread's write was split by the
  // other's.
  for (std::size_t i = 0; i < got.size(); i += 61) {
    const std::string rec = got.substr(i, 61);
    EXPECT_TRUE(rec == a + "\r" || rec == b + "\r") << rec;
  }
}

TEST(CardLineSettings, TheCardRunsWithOneStopBitTheSerialControllerWithTwo) {
  struct Case {
    const char* name;
    bool card;
    bool twoStopBits;
    bool flowControl;
  };
  // The card needs RTS/CTS flow control and one stop bit; the serial transport two stop bits and
  // no flow control; both use 8 data bits.
  const Case cases[] = {{"card", true, false, true}, {"serial", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Opened before the transport makes the device exclusive; the settings
    // belong to the device, so this descriptor sees what the transport set.
    const int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::unique_ptr<TIFACE_GER> t;
    if (c.card) {
      auto card = std::make_unique<TIFACE_PP>();
      card->SettleMs = 0;
      card->OpenNet(pty.slave(), 115200);
      EXPECT_TRUE(card->IsReady()) << "a pseudo-terminal has no CTS line that could hold the output";
      t = std::move(card);
    } else {
      auto serial = std::make_unique<TIFACE_RS232T>();
      serial->OpenSerial(pty.slave(), 115200, false);
      t = std::move(serial);
    }
    termios tio{};
    // Read through the separate descriptor, so the check sees the settings the device now holds.
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.flowControl);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // The transport goes before the probe descriptor is closed.
    t.reset();
    ::close(fd);
  }
}

}  // namespace
}  // namespace ortax
