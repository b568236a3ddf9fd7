// What the controller sends unasked, through the API object, against the
// emulator's Ethernet and card front ends: oscilloscope records reach the
// receiver as header line(s) then one block, on the receiving thread;
// controller messages reach the protocol and the error list's feed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/VKComm.h"
#include "support/EmuProcess.h"
#include "transport/IfaceTypes.h"

using namespace ortax;
using ortax::test::EmuFrontEnd;
using ortax::test::EmuProcess;

namespace {

struct TScopeNetCase {
  const char* name;
  EmuFrontEnd frontEnd;
  int32_t interfaceType;
  const char* identity;
};

const TScopeNetCase kScopeCases[] = {
    {"Ethernet", EmuFrontEnd::Tcp, kIfaceEthernet, "PE"},
    {"Card", EmuFrontEnd::Card, kIfacePPCard, "PP"},
};

// Everything the oscilloscope receiver got, with the threads it came on.
struct TOsziLog {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<int32_t, std::string>> items;
  std::vector<std::thread::id> threads;

  void Add(int32_t code, const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    items.emplace_back(code, text);
    threads.push_back(std::this_thread::get_id());
    cv.notify_all();
  }
  // Waits until `blocks` blocks have come (or 20 s passed).
  bool WaitForBlocks(size_t blocks) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(20), [&] {
      size_t n = 0;
      for (const auto& i : items) n += i.first == 1;
      return n >= blocks;
    });
  }
};

size_t Rows(const std::string& block) {
  if (block.empty()) return 0;
  size_t n = 1;
  for (size_t p = block.find("\r\n"); p != std::string::npos; p = block.find("\r\n", p + 2)) ++n;
  return n;
}

class VKCommScope : public ::testing::TestWithParam<TScopeNetCase> {
 protected:
  int32_t Connect(EmuProcess& emu) {
    const auto& c = GetParam();
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = c.interfaceType;
    p.ComName = c.frontEnd == EmuFrontEnd::Tcp ? "127.0.0.1:" + std::to_string(emu.port()) : emu.path();
    p.BaudRate = 115200;
    return api.Connect(p);
  }
  bool WaitForLog(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      for (auto& l : api.Log().TakeProtLines()) log += l + "\n";
      if (log.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // Polls the feed until `text` has been taken over from it.
  bool WaitForFeed(std::string& taken, bool errors, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      auto& feed = api.ErrorListFeed();
      taken += errors ? feed.TakeErrorRecords() : feed.TakeMessages();
      if (taken.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  TVantikControl api;
  std::string log;
};

}  // namespace

TEST_P(VKCommScope, RecordsReachTheReceiverAsHeaderThenBlockOnTheTransportsThread) {
  EmuProcess emu(GetParam().frontEnd, {"--axes", "3", "--identity", GetParam().identity, "--speed", "0"});
  TOsziLog got;
  api.SetOsziCallback([&got](int32_t code, const std::string& text) { got.Add(code, text); });
  ASSERT_EQ(Connect(emu), 0);
  ASSERT_EQ(api.SetOsziChanelSignal(0, 3, 2), 0);  // the step, on axis y
  ASSERT_EQ(api.SetOsziDataSize(200), 0);          // more than one card block
  ASSERT_EQ(api.SetOsziPrescale(4), 0);
  bool started = false;
  ASSERT_EQ(api.SetOsziRecordOn(started), 0);
  EXPECT_TRUE(started);
  ASSERT_TRUE(got.WaitForBlocks(1));
  // A second record: nothing of the first may stick to it.
  ASSERT_EQ(api.SetOsziDataSize(10), 0);
  ASSERT_EQ(api.SetOsziRecordOn(started), 0);
  ASSERT_TRUE(got.WaitForBlocks(2));

  std::lock_guard<std::mutex> g(got.lock);
  ASSERT_EQ(got.items.size(), 4u);
  const std::string descriptors = "\t3;Y;1;Step [mV]\t0;X;1;Position [um]\t0;X;1;Position [um]\t0;X;1;Position [um]";
  EXPECT_EQ(got.items[0], std::make_pair(3, "200\t4\t62.5\t4\t0\t0\t0\t0" + descriptors));
  EXPECT_EQ(got.items[1].first, 1);
  EXPECT_EQ(Rows(got.items[1].second), 200u);
  EXPECT_EQ(got.items[1].second.substr(0, got.items[1].second.find("\r\n")), "0\t0\t0\t0");
  EXPECT_EQ(got.items[2], std::make_pair(3, "10\t4\t62.5\t4\t0\t0\t0\t0" + descriptors));
  EXPECT_EQ(got.items[3].first, 1);
  EXPECT_EQ(Rows(got.items[3].second), 10u);
  for (const auto& [code, text] : got.items) {
    EXPECT_EQ(text.find(" \r"), std::string::npos) << "rows end without a blank";
    EXPECT_NE(text.substr(text.size() - 1), "\n") << "no line end after the last row";
  }
  // Ethernet: always the oscilloscope listener. The card's stream is read by
  // its reader or by a command reading its reply, so there the receiver may
  // also run on a caller's thread.
  if (GetParam().frontEnd == EmuFrontEnd::Tcp)
    for (const auto& id : got.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_P(VKCommScope, ControllerMessagesReachTheProtocolAndTheErrorListFeed) {
  const bool card = GetParam().frontEnd == EmuFrontEnd::Card;
  EmuProcess emu(GetParam().frontEnd, {"--axes", "3", "--identity", GetParam().identity, "--speed", "0"});
  ASSERT_EQ(Connect(emu), 0);
  ASSERT_TRUE(emu.ControlOk("message axis x warm"));
  const std::string line = card ? "ChannelId: 4 SubId: axis x warm" : "axis x warm";
  EXPECT_TRUE(WaitForLog(line)) << log;
  std::string messages;
  ASSERT_TRUE(WaitForFeed(messages, false, line + "\r\n")) << messages;

  // An error record: in the protocol as before (once), and in the feed.
  ASSERT_TRUE(emu.ControlOk("errorrecord 12 1"));
  std::string records;
  if (card) {
    ASSERT_TRUE(WaitForFeed(records, true, "0\t1\t12\t")) << records;
    EXPECT_EQ(records.rfind("0\t1\t12\t", 0), 0u) << records;
  } else {
    ASSERT_TRUE(WaitForFeed(messages, false, "ERR\t0\t1\t12\t")) << messages;
    EXPECT_EQ(api.ErrorListFeed().TakeErrorRecords(), "");
  }
  ASSERT_TRUE(WaitForLog("Error channel")) << log;
  EXPECT_EQ(log.find("ERR\t0"), std::string::npos) << "the raw record stays out of the protocol: " << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one protocol line per message: " << log;
}

INSTANTIATE_TEST_SUITE_P(Transports, VKCommScope, ::testing::ValuesIn(kScopeCases),
                         [](const auto& info) { return std::string(info.param.name); });
