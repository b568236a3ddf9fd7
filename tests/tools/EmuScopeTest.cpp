// The emulated controller's oscilloscope: its signal list and sample period,
// and recordings that follow the settings the program makes (signals and
// axes, prescale, data size, pre-trigger rows, trigger mode and level).
#include "EmuController.h"
#include "OsziSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortax::test {
namespace {

using emu::EmuConfig;
using emu::EmuController;

// The controller is driven directly, without a device. Only the first reply line is returned, and
// "(none)" marks a line that got no reply.
std::string Ask(EmuController& c, const std::string& line) {
  std::vector<std::string> out;
  c.HandleLine(line, out);
  return out.empty() ? std::string("(none)") : out.front();
}

// A setter must produce no reply and leave ?err at 0. A failed ASSERT returns from this helper and
// marks the test failed.
void Set(EmuController& c, const std::string& line) {
  std::vector<std::string> out;
  c.HandleLine(line, out);
  ASSERT_TRUE(out.empty()) << line << " -> " << out.front();
  ASSERT_EQ(Ask(c, "?err"), "0") << line;
}

TEST(EmuScope, AnswersTheQueriesOfTheScopeWindow) {
  EmuController c(EmuConfig{});
  // The signal indices 0 to 3 are asked one by one, and index 4 is rejected.
  EXPECT_EQ(Ask(c, "?oszisamplerate"), "62.5");
  EXPECT_EQ(Ask(c, "?oszisiginfo"), "3");
  const char* names[] = {"Position", "Velocity", "Sine", "Step"};
  for (int j = 0; j <= 3; ++j) {
    const std::string reply = Ask(c, "?oszisiginfo " + std::to_string(j));
    const size_t t1 = reply.find('\t');
    ASSERT_NE(t1, std::string::npos) << reply;
    // The signal name is the field between the first and second tab of the reply.
    EXPECT_EQ(reply.substr(t1 + 1, reply.find('\t', t1 + 1) - t1 - 1), names[j]);
  }
  EXPECT_EQ(Ask(c, "?oszisiginfo 4").rfind("ERR", 0), 0u);
  EXPECT_EQ(Ask(c, "?err"), "5");
  // Channel 2 now records signal 1 (Velocity) of axis Z, which is why its unit reads um/s.
  Set(c, "!oszichansigsel 2 1 z");
  EXPECT_EQ(Ask(c, "?oszichansigsel"), "0[x] 0[x] 1[z] 0[x]");
  EXPECT_EQ(Ask(c, "?oszichanunit 2"), "um/s");
  EXPECT_EQ(Ask(c, "?oszichanscale 2"), "$3FF0000000000000");
}

// Channel n records signal n of axis x, as the scope window starts.
void ChooseSignals(EmuController& c) {
  for (int n = 0; n < 4; ++n) Set(c, "!oszichansigsel " + std::to_string(n) + " " + std::to_string(n) + " x");
}

TEST(EmuScope, RecordingsFollowTheSettings) {
  // Each case runs on a fresh controller and checks the header's leading fields, the row count and
  // one sample. The header fields are the data size, 4, the sample rate, the prescale, the
  // pre-trigger rows, the two trigger-mode values and the trigger level, as the cases' settings
  // show.
  struct TCase {
    const char* name;
    std::vector<std::string> settings;
    std::string header;  // the header's fields before the descriptors
    size_t rows;
    int channel;  // column checked
    size_t row;   // row checked
    long long value;
  };
  const TCase cases[] = {
      {"defaults", {}, "512\t4\t62.5\t1\t0\t0\t0\t0", 512, 2, 400, 1000},  // the sine's period is 1600 samples
      {"prescale stretches the time", {"!osziprescale 4", "!oszidatasize 100"}, "100\t4\t62.5\t4\t0\t0\t0\t0", 100,
       2, 99, 1000},
      {"data size clamped", {"!oszidatasize 5000"}, "512\t4\t62.5\t1\t0\t0\t0\t0", 512, 3, 0, 0},
      {"step of axis y on channel 0, falling edge", {"!oszichansigsel 0 3 y", "!oszitrigmode 2 0",
        "!oszitriglevel 500", "!oszipretrigdata 20", "!oszidatasize 64"},
       "64\t4\t62.5\t1\t20\t2\t0\t500", 64, 0, 20, 0},
      {"rising edge through a level given as a double", {"!oszitrigmode 1 3", "!oszitriglevel $407F400000000000",
        "!oszipretrigdata 7", "!oszidatasize 16", "!osziprescale 100"},
       "16\t4\t62.5\t100\t7\t1\t3\t500", 16, 3, 7, 1000},
      {"no edge: the recording starts at once", {"!oszitrigmode 1 3", "!oszitriglevel 5000", "!oszidatasize 2"},
       "2\t4\t62.5\t1\t0\t1\t3\t5000", 2, 1, 1, 83},
  };
  for (const auto& tc : cases) {
    EmuController c(EmuConfig{});
    ChooseSignals(c);
    for (const auto& s : tc.settings) Set(c, s);
    const emu::OsziRecording rec = c.MakeOsziRecording();
    EXPECT_EQ(rec.header.substr(0, tc.header.size()), tc.header) << tc.name;
    ASSERT_EQ(rec.rows.size(), tc.rows) << tc.name;
    // This guard keeps the sample access below inside the rows actually recorded.
    ASSERT_LT(tc.row, tc.rows) << tc.name;
    EXPECT_EQ(rec.rows[tc.row][static_cast<size_t>(tc.channel)], tc.value) << tc.name;
  }
}

TEST(EmuScope, TheTriggerSampleSitsAtThePreTriggerRow) {
  EmuController c(EmuConfig{});
  ChooseSignals(c);
  Set(c, "!oszitrigmode 1 2");
  Set(c, "!oszitriglevel 700");
  Set(c, "!oszipretrigdata 30");
  const auto rec = c.MakeOsziRecording();
  // With 30 pre-trigger rows, the rising crossing of 700 on the sine lands at row 30: row 29 is
  // still below and row 30 is at or above.
  EXPECT_LT(rec.rows[29][2], 700);
  EXPECT_GE(rec.rows[30][2], 700);
  // Either edge finds the first crossing, whichever way.
  Set(c, "!oszitrigmode 3 3");
  Set(c, "!oszitriglevel 500");
  const auto step = c.MakeOsziRecording();
  EXPECT_EQ(step.rows[29][3], 0);
  EXPECT_EQ(step.rows[30][3], 1000);
}

TEST(EmuScope, DescriptorsNameSignalAxisScaleAndUnit) {
  EmuController c(EmuConfig{});
  ChooseSignals(c);
  Set(c, "!oszichansigsel 1 0 a");
  const auto rec = c.MakeOsziRecording();
  // Each descriptor holds the signal number, the axis letter in upper case, the scale, and the
  // name with its unit. The first one is found by its "\t0;X" start.
  EXPECT_EQ(rec.header.substr(rec.header.find("\t0;X")),
            "\t0;X;1;Position [um]\t0;A;1;Position [um]\t2;X;1;Sine [mV]\t3;X;1;Step [mV]");
  // Channels recording the position of two resting axes at 0 agree.
  for (const auto& row : rec.rows) ASSERT_EQ(row[0], row[1]);
}

}  // namespace
}  // namespace ortax::test
