// Programs against the controller emulator: moves, a loop, waiting for an
// input the emulator sets while the program waits, and a jump on the
// controller's answer to a query.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "automation/ProgTestSupport.h"
#include "automation/ProgThread.h"
#include "link/ApiTypes.h"
#include "link/VKComm.h"
#include "support/EmuProcess.h"

namespace ortax {
namespace {

using test::EmuProcess;
using test::TTestHost;

class ProgEmu : public ::testing::Test {
 protected:
  void SetUp() override {
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = kIfaceSerial;
    p.ComName = emu.path();
    p.BaudRate = 115200;
    ASSERT_EQ(api.Connect(p), 0);
    ASSERT_EQ(p.Result, 0);
  }
  void TearDown() override { api.Disconnect(); }

  TAxisVector Pos() {
    TAxisVector v{};
    EXPECT_EQ(api.GetPos(v), 0);
    return v;
  }

  EmuProcess emu{{"--axes", "3"}};
  TVantikControl api;
  TTestHost host;
};

TEST_F(ProgEmu, RunsLoopsWaitsAndJumpsOnAnswers) {
  std::string syntax;
  TProgThread t(
      {
          "MoveAbs 0 0 0",
          "Loop 3",
          "  MoveRel X 1",
          "EndLoop",
          "WaitForInput 2 100",
          "JumpIfTimeout KeinEingang",
          "MoveAbs Z 5",
          "KeinEingang:",
          "WaitForInput 2",
          "MoveAbs Y 7",
          "JumpIfEqual ?axis \"1 1 1\" DreiAchsen",
          "MoveAbs Z 9",
          "DreiAchsen:",
      },
      TProgOptions{}, api, host, syntax);
  ASSERT_EQ(syntax, "");
  t.Start();
  // The program waits for input 2 without a time-out until the emulator's
  // input changes.
  ASSERT_TRUE(host.WaitFor("line 8"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(t.Finished());
  ASSERT_TRUE(emu.ControlOk("digin 0010000000000000"));
  t.Join();
  EXPECT_EQ(t.EndReason(), TProgEnd::Normal) << t.FailureText();
  EXPECT_EQ(Pos(), (TAxisVector{3, 7, 0, 0}));
  EXPECT_FALSE(host.EventsOf("status").empty());  // the display followed the moves
}

TEST_F(ProgEmu, AControllerThatGoesAwayEndsTheRunWithAnError) {
  std::string syntax;
  TProgThread t({"MoveRel X 1", "MoveRel X 1"}, TProgOptions{false}, api, host, syntax);
  emu.Kill();
  t.Start();
  t.Join();
  EXPECT_EQ(t.EndReason(), TProgEnd::Failed);
  EXPECT_EQ(host.EventsOf("error ").size(), 1u);
}

}  // namespace
}  // namespace ortax
