// The model, the serial transport and the controller emulator together, over
// a real pseudo-terminal: what the operator's program does on a real line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "models/ControlPars.h"
#include "transport/if_Ger.h"
#include "transport/if_RS232t.h"
#include "models/ReplyParser.h"
#include "models/st_VantikIPR.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuProcess;

namespace {

class VantikOverPty : public ::testing::Test {
 protected:
  VantikOverPty() : emu({"--axes", "4", "--version", "Vers:VK4-TEST 2.10", "--det", "14336"}) {
    port.OpenSerial(emu.path(), 115200, false);
    model.Transport = &port;
    model.SetAxisCount(4);
  }

  EmuProcess emu;
  TIFACE_RS232T port;
  Tst_VantikIPR model;
};

}  // namespace

TEST_F(VantikOverPty, ParametersRoundTripThroughTheController) {
  EXPECT_EQ(model.GetVersionStr(), "Vers:VK4-TEST 2.10");
  EXPECT_EQ(model.GetError(), 0);

  model.SetVel({10, 2.5, 3, 0.5});
  EXPECT_EQ(model.GetVel(), (TAxisVector{10, 2.5, 3, 0.5}));

  model.SetLimit(2, -12.5, 80);
  double lo = 0, hi = 0;
  EXPECT_EQ(model.GetLimit(2, lo, hi), 0);
  EXPECT_EQ(lo, -12.5);
  EXPECT_EQ(hi, 80);

  model.SetSwitchActive({5, 2, 7, 0});
  EXPECT_EQ(model.GetSwitchActive(), (TAxisIntVector{5, 2, 7, 0}));

  model.SetPitch({2, 1, 1, 1});
  EXPECT_EQ(model.GetPitch(), (TAxisVector{2, 1, 1, 1}));
  EXPECT_EQ(model.GetError(), 0) << "no command above was refused";
}

TEST_F(VantikOverPty, ConfigurationAndControlRecordAreRead) {
  uint8_t block[4096] = {};
  int32_t count = 0;
  model.GetConfig(block, sizeof block, count);
  ASSERT_GE(count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + count - 3, 3), "END");

  model.SetVel({20, 20, 20, 20});
  TControlPars pars{};
  pars.Size = kControlParsSize;
  model.ReadControlPars(pars);
  double vel = pars.Axis[0].Vel;  // packed field: copy before use
  EXPECT_GT(vel, 0);
  EXPECT_EQ(model.GetError(), 0);
}

TEST_F(VantikOverPty, ARefusedCommandLeavesItsErrorNumberOnce) {
  model.SendCommand("!nosuchkeyword 1\r");
  EXPECT_EQ(model.GetError(), 4);
  EXPECT_EQ(model.GetError(), 0);
  model.SendCommand("vel 1\r");
  EXPECT_EQ(model.GetError(), 7);
}

TEST_F(VantikOverPty, DroppedAndGarbledRepliesFailOneQueryOnly) {
  ASSERT_TRUE(emu.ControlOk("drop 1"));
  EXPECT_THROW(model.GetVersionStr(), EReadIFACE);
  EXPECT_EQ(model.GetVersionStr(), "Vers:VK4-TEST 2.10");

  ASSERT_TRUE(emu.ControlOk("garbage 1"));
  EXPECT_THROW(model.GetVel(), EConvertError);
  EXPECT_EQ(model.GetError(), 0);

  // A reply without its CR never completes: the query times out, and
  // clearing the input drops the partial line, so the next reply is clean.
  ASSERT_TRUE(emu.ControlOk("nocr 1"));
  EXPECT_THROW(model.GetError(), EReadIFACE);
  port.ClearInput();
  EXPECT_EQ(model.GetVersionStr(), "Vers:VK4-TEST 2.10");
}

TEST_F(VantikOverPty, AHangUpEndsAWaitingReadAtOnce) {
  ASSERT_TRUE(emu.ControlOk("delay 60000"));
  model.ReadTimeout = 60000;
  model.SendCommand("?ver\r");
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    emu.Kill();
  });
  const auto start = std::chrono::steady_clock::now();
  std::string reply;
  EXPECT_THROW(model.ReadAnswer(reply), EReadIFACE);
  killer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "the read ended by the hang-up, not by its time-out";
  // Every later exchange fails at once, at its first step (the write).
  EXPECT_THROW(model.GetVersionStr(), EWriteIFACE);
  EXPECT_THROW(model.SetVel({1, 1, 1, 1}), EWriteIFACE);
}
