/*
 * Exercises the Ethernet transport TIFACE_EE_IP against an in-process LoopbackServer whose
 * responder scripts each reply, and checks its pure helpers for ports, reply words, single
 * requests and oscilloscope frames on their own. The fixture builds a link with short connect and
 * reply time-outs and routes the message, oscilloscope, error-channel and log callbacks into one
 * mutex-guarded Collected. Open connects and then waits until the server has seen both the status
 * and the oscilloscope streams. Tests drive Write, Query, ReadLine and ReadStatus and check
 * connection state, pending-answer bookkeeping and dropped-record counts. Callbacks run on the
 * link's threads, so results are polled with WaitUntil and read through snapshot copies.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"
#include "LoopbackServer.h"
#include "transport/ThreadHandler.h"
#include "transport/if_EE_IP.h"

namespace ortax {
namespace {

using test::LoopbackServer;
using test::WaitUntil;

// Everything the link's callbacks hand over; they run on the link's own threads, so every vector
// is guarded by lock.
struct Collected {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> messages;
  std::vector<std::pair<int, std::string>> oszi;
  std::vector<std::string> channel;
  std::vector<std::string> notes;

  // Returns a copy of one of the vectors taken under lock, so a test can inspect it while
  // callbacks keep appending.
  template <class T>
  std::vector<T> Copy(const std::vector<T>& v) {
    std::lock_guard<std::mutex> g(lock);
    return v;
  }
};

// Message callback in the C style: data is the Collected given to SetMessageCallback, and text is
// copied by length, not up to a terminator. Returns 0.
int CollectMessage(void* data, const char* text, int length, int code) {
  auto* c = static_cast<Collected*>(data);
  std::lock_guard<std::mutex> g(c->lock);
  c->messages.emplace_back(code, std::string(text, static_cast<std::size_t>(length)));
  return 0;
}

// A valid oscilloscope line for data (rows joined by "&|", one trailing
// character that the transport drops).
std::string OsziFrame(const std::string& data) {
  // Example: data "1;" gives body "OSZI:1;&& " of 10 characters, so the frame is "1OSZI:1;&& 10".
  // The count is the body length; the leading "1" is the code the callback receives, as "3" in
  // "3trigger armed" below, and DecodeOsziFrame is given the frame without it.
  const std::string body = "OSZI:" + data + "&& ";
  return "1" + body + std::to_string(body.size());
}

class EthernetTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No owner is passed; the link registers its threads in threads_, which the tests count to
    // check start-up and shut-down.
    link_ = std::make_unique<TIFACE_EE_IP>(nullptr, &threads_);
    // Short time-outs keep failed opens and missed replies quick.
    link_->ConnectTimeout = 2000;
    link_->CommandReplyTimeout = 3000;
    link_->SetMessageCallback(&got_, &CollectMessage);
    link_->SetOsziCallback([this](int code, const std::string& text) {
      std::lock_guard<std::mutex> g(got_.lock);
      got_.oszi.emplace_back(code, text);
    });
    link_->SetErrorChannelCallback([this](const std::string& record) {
      std::lock_guard<std::mutex> g(got_.lock);
      got_.channel.push_back(record);
    });
    link_->SetLogCallback([this](const std::string& note) {
      std::lock_guard<std::mutex> g(got_.lock);
      got_.notes.push_back(note);
    });
  }

  // ASSERT inside this helper only leaves Open, so the calling test goes on even when a stream
  // never arrived.
  void Open() {
    link_->OpenNet("127.0.0.1", server_.port());
    ASSERT_TRUE(server_.WaitStatus());
    ASSERT_TRUE(server_.WaitOszi());
  }

  // Declared before link_, so the link, destroyed first, still finds its thread list, server and
  // collector alive.
  TThList threads_;
  LoopbackServer server_;
  Collected got_;
  std::unique_ptr<TIFACE_EE_IP> link_;
};

TEST_F(EthernetTransportTest, OpenRunsTheHandshakeAndCloseSaysGoodbye) {
  Open();
  EXPECT_TRUE(link_->IsReady());
  EXPECT_TRUE(link_->OsziConnected());
  EXPECT_EQ(link_->Port, server_.port());
  EXPECT_EQ(link_->ReadTimeout.load(), 500);
  // Open leaves two threads registered; resetting the link must remove both.
  EXPECT_EQ(threads_.Count(), 2u);
  // With the default replies the command stream carries, in this order, "c", a single drain query,
  // the version query and switching automatic status off.
  const std::vector<std::string> expected = {"c", "express send ?", "express send ?ver",
                                             "express send !autostatus 0"};
  EXPECT_EQ(server_.Requests(), expected);
  link_.reset();
  EXPECT_EQ(threads_.Count(), 0u);
  // Both streams were asked for and both said goodbye.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string s = server_.StreamBytes();
    std::size_t count = 0;
    // Counts non-overlapping "q\r\nq\r\n" in the bytes of both streams, resuming six characters
    // (the match length) after each hit; one per stream gives exactly two.
    for (std::size_t at = s.find("q\r\nq\r\n"); at != std::string::npos; at = s.find("q\r\nq\r\n", at + 6)) ++count;
    return count == 2;
  })) << ::testing::PrintToString(server_.StreamBytes());
}

TEST_F(EthernetTransportTest, DrainIsBoundedWhenTheServerAcknowledgesEverything) {
  // Every request is acknowledged, so nothing ends the drain early; the number of drain queries
  // sent must equal the kMaxDrainQueries bound.
  server_.SetResponder([](const std::string& r) {
    return r == "c" ? std::string("c akn\r\n") : std::string("express akn\r\n");
  });
  Open();
  std::size_t drains = 0;
  for (const auto& r : server_.Requests()) drains += r == "express send ?";
  EXPECT_EQ(drains, static_cast<std::size_t>(TIFACE_EE_IP::kMaxDrainQueries));
}

// A non-zero argument wins; with 0, ORTAX_EE_PORT counts only as a whole number within the port
// range, so "12x" (trailing junk) and 70000 (above 65535) fall back to 9001. The variable is
// cleared at the end for the other tests.
TEST(EthernetTransportPort, PortArgumentThenEnvironmentThenDefault) {
  ::unsetenv("ORTAX_EE_PORT");
  EXPECT_EQ(TIFACE_EE_IP::EffectivePort(0), 9001);
  EXPECT_EQ(TIFACE_EE_IP::EffectivePort(5000), 5000);
  ::setenv("ORTAX_EE_PORT", "12345", 1);
  EXPECT_EQ(TIFACE_EE_IP::EffectivePort(0), 12345);
  EXPECT_EQ(TIFACE_EE_IP::EffectivePort(5000), 5000);
  ::setenv("ORTAX_EE_PORT", "12x", 1);
  EXPECT_EQ(TIFACE_EE_IP::EffectivePort(0), 9001);
  ::setenv("ORTAX_EE_PORT", "70000", 1);
  EXPECT_EQ(TIFACE_EE_IP::EffectivePort(0), 9001);
  ::unsetenv("ORTAX_EE_PORT");
}

// A port on loopback that nobody listens on.
int DeadPort() {
  // Binding to port 0 lets the system pick a free port; reading it back and closing the socket
  // leaves a port where connects are refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(EthernetTransportOpen, FailuresRaiseInitErrorAndLeaveNothingBehind) {
  // A listener with a full backlog that never accepts: the handshake of a
  // further connection never completes.
  const int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // Backlog 0 plus three non-blocking connects fill the queue; since nothing ever accepts, the
  // link's connect cannot complete and must run into ConnectTimeout.
  ASSERT_EQ(::listen(full, 0), 0);
  socklen_t len = sizeof(addr);
  ::getsockname(full, reinterpret_cast<sockaddr*>(&addr), &len);
  const int fullPort = ntohs(addr.sin_port);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    fillers.push_back(f);
  }
  // Gives the filler connections time to settle in the backlog before any link connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  LoopbackServer silent;  // accepts, but never answers "c"
  // An empty reply string means nothing is sent back.
  silent.SetResponder([](const std::string&) { return std::string(); });
  LoopbackServer nak;  // refuses "c"
  nak.SetResponder([](const std::string&) { return std::string("c nak\r\n"); });

  struct Case {
    const char* name;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {"nobody listens", "127.0.0.1", DeadPort()},
      {"listener never accepts", "127.0.0.1", fullPort},
      {"no answer to c", "127.0.0.1", silent.port()},
      {"c refused", "127.0.0.1", nak.port()},
  };
  // Each case gets its own thread list and link, so a thread left behind shows in that case alone.
  // Every failure must raise the same EInitIFACE text, leave the link not ready with no threads,
  // and make a later Write throw.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TThList threads;
    TIFACE_EE_IP link(nullptr, &threads);
    link.ConnectTimeout = 400;
    link.CommandReplyTimeout = 400;
    try {
      link.OpenNet(c.host, c.port);
      ADD_FAILURE() << "open succeeded";
    } catch (const EInitIFACE& e) {
      EXPECT_STREQ(e.what(), "EE does not respond!!");
    }
    EXPECT_FALSE(link.IsReady());
    EXPECT_EQ(threads.Count(), 0u);
    EXPECT_THROW(link.Write("?pos\r", false), EWriteIFACE);
  }
  for (int f : fillers) ::close(f);
  ::close(full);
}

TEST_F(EthernetTransportTest, AnswersAndPendingAnswers) {
  std::atomic<int> pos{0};
  server_.SetResponder([&](const std::string& r) {
    // Each "?pos" answer carries a fresh counter, so the test can tell which request it belongs
    // to: 1.5 first, then 2.5 and 3.5 for the pair, 4.5 for the Query.
    if (r == "express send ?pos") return "express akn " + std::to_string(++pos) + ".5 2 0 0\r\n";
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  std::string line;

  EXPECT_EQ(link_->Write("!vel 1 1 1 1\r", false), 0);
  // A setter's bare acknowledgement leaves no answer, so ReadLine gives 0 and an empty line.
  EXPECT_TRUE(server_.WaitRequest("express send !vel 1 1 1 1"));
  EXPECT_EQ(link_->ReadLine(line), 0);
  EXPECT_EQ(line, "");

  EXPECT_EQ(link_->Write("?pos\r", false), 0);
  link_->ReadLine(line);
  EXPECT_EQ(line, "1.5 2 0 0");

  // Two requests before a read: the second reports -1, both reads give the
  // second answer, a third read gives nothing.
  EXPECT_EQ(link_->Write("?pos\r", false), 0);
  EXPECT_EQ(link_->Write("?pos\r", false), -1);
  // PendingAnswers counts both writes, including the one that reported -1.
  EXPECT_EQ(link_->PendingAnswers.load(), 2);
  link_->ReadLine(line);
  EXPECT_EQ(line, "3.5 2 0 0");
  link_->ReadLine(line);
  EXPECT_EQ(line, "3.5 2 0 0");
  link_->ReadLine(line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(link_->PendingAnswers.load(), 0);

  // Query does not touch the answer bookkeeping.
  std::string reply;
  EXPECT_EQ(link_->Query("?pos\r", reply), 0);
  EXPECT_EQ(reply, "4.5 2 0 0");
  EXPECT_EQ(link_->PendingAnswers.load(), 0);
}

TEST_F(EthernetTransportTest, RefusedAnswerCountsBackAndClearsTheAnswer) {
  server_.SetResponder([](const std::string& r) {
    // "?bad" is refused with "express nak"; "?pos" is acknowledged with "7".
    if (r == "express send ?bad") return std::string("express nak\r\n");
    if (r == "express send ?pos") return std::string("express akn 7\r\n");
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  std::string line;
  ASSERT_EQ(link_->Write("?pos\r", false), 0);
  // The refusal reports -1, and afterwards PendingAnswers counts only the earlier "?pos".
  EXPECT_EQ(link_->Write("?bad\r", false), -1);
  EXPECT_EQ(link_->PendingAnswers.load(), 1);
  link_->ReadLine(line);
  EXPECT_EQ(line, "");  // the failed request cleared the answer
  std::string reply;
  // Query reports the refusal as 2, the code EvaluateExchangeReply gives for "nak".
  EXPECT_EQ(link_->Query("?bad\r", reply), 2);
  EXPECT_TRUE(link_->IsReady());  // a refusal keeps the connection
}

// The word after the first one decides: "akn" gives 0 with the text after its one following space
// as reply, or the whole line without CRLF when nothing follows; "retry" gives 1; "nak" or any
// other word gives 2. Case is ignored and the first word need not echo the request. "akn  5" keeps
// " 5", and a lone word or an empty line leave the reply empty.
TEST(EthernetTransportReply, EvaluatesReplyWords) {
  struct Case {
    const char* request;
    const char* line;
    int result;
    const char* reply;
  };
  const Case cases[] = {
      {"express send ?pos\r", "express akn 1.5 2 0 0\r\n", 0, "1.5 2 0 0"},
      {"express send !vel 1\r", "express akn\r\n", 0, "express akn"},
      {"express send !vel 1\r", "express nak\r\n", 2, "express nak"},
      {"express send !vel 1\r", "express retry\r\n", 1, "express retry"},
      {"express send !vel 1\r", "Express AKN x\r\n", 0, "x"},
      {"express send ?pos\r", "xyz akn 5\r\n", 0, "5"},
      {"express send ?pos\r", "xyz nak\r\n", 2, "xyz nak"},  // a refusal stays one without echo
      {"express send ?pos\r", "express what\r\n", 2, "express what"},
      {"express send ?pos\r", "express\r\n", 2, ""},
      {"express send ?pos\r", "\r\n", 2, ""},
      {"express send ?pos\r", "express akn  5\r\n", 0, " 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string reply;
    EXPECT_EQ(EvaluateExchangeReply(c.request, c.line, reply), c.result);
    EXPECT_EQ(reply, c.reply);
  }
}

// A single request ends in exactly one line break, CR or CR LF, and holds no CR or LF before it;
// empty text and text without an end are refused.
TEST(EthernetTransportReply, SingleRequestCheck) {
  EXPECT_TRUE(IsSingleRequest("c\r\n"));
  EXPECT_TRUE(IsSingleRequest("express send !vel 1\r"));
  EXPECT_FALSE(IsSingleRequest("express send !vel 1"));
  EXPECT_FALSE(IsSingleRequest("!vel 1\r!reset\r"));
  EXPECT_FALSE(IsSingleRequest("!vel 1\n!reset\r"));
  EXPECT_FALSE(IsSingleRequest("!vel 1\r\n!reset\r\n"));
  EXPECT_FALSE(IsSingleRequest(""));
}

TEST_F(EthernetTransportTest, LineBreakInsideACommandIsRefusedUnsent) {
  Open();
  const std::size_t before = server_.Requests().size();
  // Each text has a break before its end; Write and Query both throw EWriteIFACE, and the Write
  // message names the line break.
  for (const std::string text : {"!vel 1\r!reset\r", "!vel 1\n!reset\r", "?pos\r\n!reset\r\n"}) {
    try {
      link_->Write(text, false);
      ADD_FAILURE() << "sent";
    } catch (const EWriteIFACE& e) {
      EXPECT_NE(std::string(e.what()).find("line break"), std::string::npos);
    }
    std::string reply;
    EXPECT_THROW(link_->Query(text, reply), EWriteIFACE);
  }
  // A command without its CR is refused by the exchange (not sent either).
  EXPECT_EQ(link_->Write("!vel 1", false), -1);
  EXPECT_EQ(link_->Write("?pos\r", false), 0);  // the link is still fine
  ASSERT_TRUE(server_.WaitRequest("express send ?pos"));
  // Only the one "?pos" reached the server: neither the texts with breaks nor the command without
  // its CR went out.
  EXPECT_EQ(server_.Requests().size(), before + 1);
}

TEST_F(EthernetTransportTest, StatusLinesEndReadStatus) {
  Open();
  link_->ReadTimeout = 5000;
  std::string line;
  // Too short to be a status, then a real one.
  server_.PushStatus("?A5xyz@@@@\r\n?A5xyz@@@@ 1\r\n");
  // ReadStatus skips the short line and returns the text after the six-character lead-in "?A5xyz"
  // of the second.
  link_->ReadStatus(line);
  EXPECT_EQ(line, "@@@@ 1");
  // Taking a line leaves StatusCapture unset.
  EXPECT_FALSE(link_->StatusCapture.Get());

  // Time-out 0: only what has arrived already counts.
  link_->ReadTimeout = 0;
  try {
    link_->ReadStatus(line);
    ADD_FAILURE() << "no time-out";
  } catch (const EReadIFACE& e) {
    // The message text is matched exactly.
    EXPECT_STREQ(e.what(), "Timeout read RS232 !");
  }
  server_.PushStatus("?A5xyzSSSS 2\r\n");
  // Once StatusEvent is set the line has arrived, so even the zero time-out read succeeds.
  ASSERT_TRUE(WaitUntil([&] { return link_->StatusEvent.IsSet(); }));
  link_->ReadStatus(line);
  EXPECT_EQ(line, "SSSS 2");

  // ArmStatusCapture forgets a line that came before it.
  server_.PushStatus("?A5xyzTTTT 3\r\n");
  ASSERT_TRUE(WaitUntil([&] { return link_->StatusEvent.IsSet(); }));
  link_->ArmStatusCapture();
  link_->ReadTimeout = 200;
  // The earlier line is forgotten and nothing new comes, so the read must end in its 200 ms
  // time-out.
  EXPECT_THROW(link_->ReadStatus(line), EReadIFACE);
}

TEST_F(EthernetTransportTest, OnIdleRunsWhileReadStatusWaitsAndAbortEndsIt) {
  Open();
  TEvent wake;
  // While ReadStatus waits it runs OnIdle each time WakeEvent is set; the second idle pushes the
  // status line that ends the wait.
  link_->WakeEvent = &wake;
  std::atomic<int> idles{0};
  link_->OnIdle = [&] {
    if (++idles == 2) server_.PushStatus("?A5xyzAAAA 9\r\n");
  };
  link_->ReadTimeout = 10000;
  // Sets the wake event twice, each time only once the reader waits on it and after the previous
  // OnIdle has run, so exactly two idles happen.
  auto waker = std::async(std::launch::async, [&] {
    for (int i = 0; i < 2; ++i) {
      WaitUntil([&] { return wake.WaiterCount() > 0; });
      wake.Set();
      WaitUntil([&] { return idles.load() > i; });
    }
  });
  std::string line;
  link_->ReadStatus(line);
  waker.get();
  EXPECT_EQ(line, "AAAA 9");
  EXPECT_EQ(idles.load(), 2);

  // AbortRead is called only once ReadStatus waits on AbortEvent, so the abort cannot come before
  // the wait and the read must end in EAbort.
  auto aborter = std::async(std::launch::async, [&] {
    WaitUntil([&] { return link_->AbortEvent.WaiterCount() > 0; });
    link_->AbortRead(false);
  });
  EXPECT_THROW(link_->ReadStatus(line), EAbort);
  aborter.get();
  // The wake event is a local, so the link must not keep a pointer to it past the test.
  link_->WakeEvent = nullptr;
}

TEST_F(EthernetTransportTest, ErrorChannelAndMessagesReachTheirCallbacks) {
  Open();
  // Of these pushes, three records reach the error channel with their lead-in removed, the line
  // with a BEL character is dropped and counted, and "x" and "!ignored" reach no callback. The
  // first two messages checked below arrive with code 7 and keep their CRLF.
  server_.PushStatus("$E1 0\t2\t1700000000\t250\r\n");
  server_.PushStatus("$E1 bad\a\r\n");
  server_.PushStatus("?Hello there\r\n");
  server_.PushStatus("x\r\n");
  server_.PushStatus("!ignored\r\n$E2 99\tdone\r\n");
  ASSERT_TRUE(WaitUntil([&] { return got_.Copy(got_.channel).size() == 3; }));
  const std::vector<std::string> channel = {"0\t2\t1700000000\t250", "Hello there", "99\tdone"};
  EXPECT_EQ(got_.Copy(got_.channel), channel);
  const auto messages = got_.Copy(got_.messages);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], std::make_pair(7, std::string("0\t2\t1700000000\t250\r\n")));
  EXPECT_EQ(messages[1], std::make_pair(7, std::string("Hello there\r\n")));
  EXPECT_EQ(link_->DroppedRecords(), 1u);  // the BEL message
}

TEST(EthernetTransportOszi, DecodesAndRejectsFrames) {
  std::string block, note;
  // DecodeOsziFrame takes the frame without its leading code character; rows joined by "&|" come
  // out joined by CRLF, without the trailing ";".
  const std::string good = OsziFrame("1\t2\t3\t4&|5\t6\t7\t8;").substr(1);
  ASSERT_TRUE(TIFACE_EE_IP::DecodeOsziFrame(good, block, note)) << note;
  EXPECT_EQ(block, "1\t2\t3\t4\r\n5\t6\t7\t8");

  // Each malformed frame must be refused with a note; the last two carry rows of five and of two
  // values, while only four-value rows pass here.
  const std::string malformed[] = {
      "",
      "no marker at all",
      "OSZI",
      "OSZI:1\t2\t3\t4;",                      // no "&&"
      "OSZI:1\t2\t3\t4;&& ",                   // empty count
      "OSZI:1\t2\t3\t4;&& 1x",                 // not a number
      "OSZI:1\t2\t3\t4;&& -5",                 // not a number
      "OSZI:1\t2\t3\t4;&& 99999999999999999",  // far too long
      "OSZI:1\t2\t3\t4;&& 3",                  // disagrees with the frame
      OsziFrame("1\t2\t3\t4\t5;").substr(1),   // five values in a row
      OsziFrame("1\t2&|3\t4\t5\t6\t7;").substr(1),
  };
  for (const auto& f : malformed) {
    SCOPED_TRACE(f);
    note.clear();
    EXPECT_FALSE(TIFACE_EE_IP::DecodeOsziFrame(f, block, note));
    EXPECT_FALSE(note.empty());
  }
}

TEST_F(EthernetTransportTest, OscilloscopeFramesReachTheCallbackAndBadOnesAreDropped) {
  Open();
  // The "#" line reaches no callback; "3trigger armed" is handed over as code 3 without its digit.
  server_.PushOszi("# comment\r\n3trigger armed\r\n");
  server_.PushOszi(OsziFrame("1\t2\t3\t4&|5\t6\t7\t8;") + "\r\n");
  server_.PushOszi("1OSZI:1\t2\t3\t4;&& 3\r\n");     // count disagrees
  server_.PushOszi("1no header\r\n1OSZI:x&& zz\r\n");  // missing OSZI, bad count
  server_.PushOszi(std::string(TIFACE_EE_IP::kMaxListenerLine + 100, '1') + "\r\n");  // overlong
  server_.PushOszi(OsziFrame("9\t9\t9\t9;") + "\r\n");
  ASSERT_TRUE(WaitUntil([&] {
    const auto o = got_.Copy(got_.oszi);
    return !o.empty() && o.back().second == "9\t9\t9\t9";
  }));
  // Four bad lines are dropped, counted and each noted in the log; three of them still hand over a
  // "0\t0\t0\t0" row, six deliveries in all.
  const std::vector<std::pair<int, std::string>> expected = {
      {3, "trigger armed"},           {1, "1\t2\t3\t4\r\n5\t6\t7\t8"}, {1, "0\t0\t0\t0"},
      {1, "0\t0\t0\t0"},              {1, "0\t0\t0\t0"},               {1, "9\t9\t9\t9"},
  };
  EXPECT_EQ(got_.Copy(got_.oszi), expected);
  EXPECT_EQ(link_->DroppedRecords(), 4u);
  EXPECT_EQ(got_.Copy(got_.notes).size(), 4u);
  // The message callback sees the same hand-overs.
  EXPECT_EQ(got_.Copy(got_.messages).size(), expected.size());
  // Bad frames do not close the link.
  EXPECT_TRUE(link_->IsReady());
}

TEST_F(EthernetTransportTest, PeerClosingEndsAWaitingReadAndClosesTheLink) {
  Open();
  // A long time-out so that only the close can end the read in time.
  link_->ReadTimeout = 20000;
  auto closer = std::async(std::launch::async, [&] {
    WaitUntil([&] { return link_->StatusEvent.WaiterCount() > 0; });
    // The server closes only once ReadStatus is waiting on StatusEvent.
    server_.CloseConnections();
  });
  std::string line;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(link_->ReadStatus(line), EReadIFACE);
  closer.get();
  // Ended by the close, not by the 20 s time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // After the loss every operation throws except ClearInput.
  EXPECT_TRUE(link_->LinkLost());
  EXPECT_FALSE(link_->IsReady());
  EXPECT_THROW(link_->Write("?pos\r", false), EWriteIFACE);
  std::string reply;
  EXPECT_THROW(link_->Query("?pos\r", reply), EWriteIFACE);
  EXPECT_THROW(link_->ReadStatus(line), EReadIFACE);
  EXPECT_NO_THROW(link_->ClearInput());
}

TEST_F(EthernetTransportTest, CommandConnectionLostDuringAnExchange) {
  server_.SetResponder([](const std::string& r) {
    // "<close>" makes the server drop the connection instead of replying, which Write reports as
    // EReadIFACE.
    if (r == "express send ?pos") return std::string("<close>");
    if (r == "express send ?long") return std::string(TEEConnection::kMaxReplyLength + 10, 'x');
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  EXPECT_THROW(link_->Write("?pos\r", false), EReadIFACE);
  // The lost request is not left counted as pending.
  EXPECT_EQ(link_->PendingAnswers.load(), 0);
  EXPECT_TRUE(link_->LinkLost());
  EXPECT_THROW(link_->Write("!vel 1\r", false), EWriteIFACE);
}

TEST_F(EthernetTransportTest, OverlongOrRefusedProtocolReplyClosesTheCommandConnection) {
  // Both an over-long reply and the server's protocol refusal line make Write report -1 and close
  // the link.
  for (const char* request : {"?long\r", "?protocol\r"}) {
    SCOPED_TRACE(request);
    LoopbackServer server;
    server.SetResponder([](const std::string& r) {
      if (r == "express send ?long") return std::string(TEEConnection::kMaxReplyLength + 10, 'x');
      if (r == "express send ?protocol") return std::string("TARQSERVER: Falsche Protokoll\r\n");
      return LoopbackServer::DefaultReply(r);
    });
    // Built with default arguments and given its own server, so each case starts fresh.
    TIFACE_EE_IP link;
    link.CommandReplyTimeout = 300;
    link.OpenNet("127.0.0.1", server.port());
    EXPECT_EQ(link.Write(request, false), -1);
    EXPECT_FALSE(link.IsReady());
    EXPECT_THROW(link.Write("!vel 1\r", false), EWriteIFACE);
  }
}

TEST_F(EthernetTransportTest, ALateReplyIsDroppedNeverTakenForTheNextRequest) {
  server_.SetResponder([](const std::string& r) {
    if (r == "express send ?late") {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return std::string("express akn LATE\r\n");
    }
    if (r == "express send !vel 5") {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return std::string("express akn\r\n");
    }
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  // The caller's read time-out bounds the exchange, as on every transport.
  link_->ReadTimeout = 250;
  std::string reply;
  // The Query gives up at 250 ms while the reply is due at 400 ms; the link stays, and "LATE" must
  // not be taken as the answer to the next "?pos", which gets "1".
  EXPECT_THROW(link_->Query("?late\r", reply), EReadIFACE);
  EXPECT_TRUE(link_->IsReady()) << "a time-out keeps the connection";
  link_->ReadTimeout = 2000;
  EXPECT_EQ(link_->Query("?pos\r", reply), 0);
  EXPECT_EQ(reply, "1") << "the late reply was dropped";

  // A setter whose confirmation does not come in time is no success.
  link_->ReadTimeout = 250;
  // A setter's Write throws like a Query when its acknowledgement is late, and that late reply is
  // dropped too.
  EXPECT_THROW(link_->Write("!vel 5\r", false), EReadIFACE);
  link_->ReadTimeout = 2000;
  EXPECT_EQ(link_->Query("?pos\r", reply), 0);
  EXPECT_EQ(reply, "1");
}

TEST_F(EthernetTransportTest, AbortEndsAWaitingExchangeAndTheNextOneGoesOutAtOnce) {
  std::atomic<bool> slowAnswered{false};
  server_.SetResponder([&](const std::string& r) {
    if (r == "express send ?slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      slowAnswered = true;
      return std::string("express akn SLOW\r\n");
    }
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  link_->ReadTimeout = 20000;
  // The Query runs on its own thread so the main thread can abort it once the server has seen the
  // request.
  auto query = std::async(std::launch::async, [&] {
    std::string reply;
    try {
      link_->Query("?slow\r", reply);
    } catch (const EAbort&) {
      return 1;
    } catch (...) {
      return 2;
    }
    return 0;
  });
  ASSERT_TRUE(server_.WaitRequest("express send ?slow"));
  // Ends the waiting Query with EAbort well before the reply due after 1500 ms.
  link_->AbortRead(true);
  EXPECT_EQ(query.get(), 1);
  EXPECT_FALSE(slowAnswered) << "the wait ended before the reply came";
  // The stop goes out while the slow reply is still due, and its own reply
  // is the one taken.
  EXPECT_EQ(link_->Write("!stop\r", false), 0);
  EXPECT_TRUE(server_.WaitRequest("express send !stop"));
  std::string reply;
  EXPECT_EQ(link_->Query("?pos\r", reply), 0);
  EXPECT_EQ(reply, "1");
}

TEST_F(EthernetTransportTest, AServerThatAnswersNothingAnyMoreClosesTheLink) {
  server_.SetResponder([](const std::string& r) {
    if (r == "express send ?silent") return std::string();
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  link_->ReadTimeout = 20;
  std::string reply;
  // A time-out with a reply still overdue is tolerated kMaxOverdue times; the next one closes the
  // link.
  for (int i = 0; i < TEEConnection::kMaxOverdue; ++i) {
    EXPECT_THROW(link_->Query("?silent\r", reply), EReadIFACE);
    EXPECT_TRUE(link_->IsReady()) << i;
  }
  EXPECT_THROW(link_->Query("?silent\r", reply), EReadIFACE);
  EXPECT_FALSE(link_->IsReady());
  EXPECT_THROW(link_->Write("!vel 1\r", false), EWriteIFACE);
}

TEST_F(EthernetTransportTest, AReplyThatNeverComesClosesTheLinkInsteadOfLeavingItOutOfStep) {
  // "?lost" is never answered; every other request is, at once. The next
  // request's reply is dropped as the overdue one and its own never follows:
  // the link cannot tell which reply belongs to which request any more.
  server_.SetResponder([](const std::string& r) {
    if (r == "express send ?lost") return std::string();
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  link_->ReadTimeout = 100;
  std::string reply;
  EXPECT_THROW(link_->Query("?lost\r", reply), EReadIFACE);
  EXPECT_TRUE(link_->IsReady());
  EXPECT_THROW(link_->Query("?pos\r", reply), EReadIFACE);
  EXPECT_FALSE(link_->IsReady()) << "out of step: closed after one more time-out, not left timing out forever";
  EXPECT_THROW(link_->Write("!vel 1\r", false), EWriteIFACE);
}

TEST_F(EthernetTransportTest, AnOverdueReplyThatCameMeanwhileIsDroppedBeforeTheNextRequest) {
  server_.SetResponder([](const std::string& r) {
    if (r == "express send ?late") {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return std::string("express akn LATE\r\n");
    }
    if (r == "express send ?slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return std::string("express akn SLOW\r\n");
    }
    return LoopbackServer::DefaultReply(r);
  });
  Open();
  link_->ReadTimeout = 50;
  std::string reply;
  // The 50 ms time-out ends the Query about 100 ms before "LATE" arrives.
  EXPECT_THROW(link_->Query("?late\r", reply), EReadIFACE);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // The late reply is in by now: it is dropped before "?slow" goes out, so
  // the time-out of "?slow" is an ordinary one and the link stays.
  EXPECT_THROW(link_->Query("?slow\r", reply), EReadIFACE);
  EXPECT_TRUE(link_->IsReady());
  link_->ReadTimeout = 2000;
  EXPECT_EQ(link_->Query("?pos\r", reply), 0);
  EXPECT_EQ(reply, "1");
}

TEST_F(EthernetTransportTest, DestructionEndsAWaitingRead) {
  Open();
  link_->ReadTimeout = 20000;
  // The reader blocks in ReadStatus with a 20 s time-out, so only destruction can end it in time.
  auto reader = std::async(std::launch::async, [&] {
    std::string line;
    try {
      link_->ReadStatus(line);
    } catch (const EAbort&) {
      return 1;
    } catch (...) {
      return 2;
    }
    return 0;
  });
  ASSERT_TRUE(WaitUntil([&] { return link_->StatusEvent.WaiterCount() > 0; }));
  TIFACE_EE_IP* raw = link_.get();
  // The link is deleted on another thread while the reader waits; destruction must end the read
  // with EAbort, and release hands ownership over so the fixture does not delete the link again.
  std::thread destroyer([raw] { delete raw; });
  (void)link_.release();
  EXPECT_EQ(reader.get(), 1);
  destroyer.join();
  // Destruction left no thread registered.
  EXPECT_EQ(threads_.Count(), 0u);
}

}  // namespace
}  // namespace ortax
