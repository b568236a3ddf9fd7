// The Ethernet transport against the controller emulator's TCP front end.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/EmuProcess.h"
#include "support/WaitUntil.h"
#include "transport/ThreadHandler.h"
#include "transport/if_EE_IP.h"

namespace ortax {
namespace {

TEST(EthernetTransportEmu, ExchangesErrorRecordsAndHangUp) {
  // Starts the emulator with its TCP front end; a port of zero or less means it did not come up,
  // so nothing after can run.
  test::EmuProcess emu(test::EmuFrontEnd::Tcp, {});
  ASSERT_GT(emu.port(), 0);
  TThList threads;
  TIFACE_EE_IP link(nullptr, &threads);
  std::mutex lock;
  std::vector<std::string> records;
  link.SetErrorChannelCallback([&](const std::string& r) {
    std::lock_guard<std::mutex> g(lock);
    records.push_back(r);
  });
  link.OpenNet("127.0.0.1", emu.port());
  ASSERT_TRUE(link.IsReady());

  std::string reply;
  EXPECT_EQ(link.Query("?ver\r", reply), 0);
  EXPECT_FALSE(reply.empty());
  EXPECT_EQ(link.Write("?pos\r", false), 0);
  std::string line;
  link.ReadLine(line);
  EXPECT_FALSE(line.empty());

  // With the emulator told to refuse ("nak 1"), the next Write reports -1 while IsReady stays
  // true: a refusal does not drop the connection.
  ASSERT_TRUE(emu.ControlOk("nak 1"));
  EXPECT_EQ(link.Write("?pos\r", false), -1);
  EXPECT_TRUE(link.IsReady());

  ASSERT_TRUE(emu.ControlOk("errorrecord 5 1"));
  // Error records are handed over on a thread of the link, so the test reads the list under the
  // same mutex the callback takes.
  EXPECT_TRUE(test::WaitUntil([&] {
    std::lock_guard<std::mutex> g(lock);
    return !records.empty();
  }));

  // The long read time-out means the throw can only come from the hang-up, and afterwards a Write
  // throws too.
  link.ReadTimeout = 20000;
  emu.Control("hangup", 2000);
  EXPECT_THROW(link.ReadStatus(line), EReadIFACE);
  EXPECT_THROW(link.Write("?pos\r", false), EWriteIFACE);
}

}  // namespace
}  // namespace ortax
