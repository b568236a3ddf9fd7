// The API object and its command thread against the controller emulator over
// a pseudo-terminal: connecting and model detection, copy-back rules, error
// handling, retry, nested execution during a motion, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "link/VKComm.h"
#include "models/ModelFactory.h"
#include "models/st_ger.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuProcess;

namespace {

// All protocol lines taken so far, joined.
std::string Drain(TVantikControl& api, std::vector<std::string>& all) {
  // Appends whatever the log still holds to the caller's vector and returns everything gathered so
  // far, one line each. TakeProtLines empties the log's list on each call, so the vector is the
  // only record of earlier lines. Clearing it makes later searches see only what came after.
  for (auto& l : api.Log().TakeProtLines()) all.push_back(l);
  std::string joined;
  for (auto& l : all) joined += l + "\n";
  return joined;
}

// Reads the API's current record first, so fields not set here keep their stored values. It then
// sets interface, device and 115200 baud, and turns demo mode off. Connect's result code is
// returned as is.
int32_t ConnectTo(TVantikControl& api, const std::string& device, int32_t type = kIfaceSerial) {
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = type;
  p.ComName = device;
  p.BaudRate = 115200;
  p.Demo = 0;
  return api.Connect(p);
}

}  // namespace

// With no connection every call ends in kErrNotConnected. The test pins which outputs are left
// untouched, which are overwritten and when the error callback fires.
TEST(VKCommOffline, NotConnectedCopyBackAndErrorCallback) {
  TVantikControl api;
  api.SetLanguage("DEU");  // the texts below are the German ones
  std::vector<int32_t> calls;
  api.SetErrorCallback([&](int32_t r) { calls.push_back(r); });

  TAxisVector pos{1, 2, 3, 4};
  EXPECT_EQ(api.GetPos(pos), kErrNotConnected);
  EXPECT_EQ(pos, (TAxisVector{1, 2, 3, 4})) << "GetPos copies back only on success";
  EXPECT_TRUE(calls.empty()) << "callback not enabled yet";

  // Enabling the callback does not replay the earlier GetPos failure, so only the GetVel result is
  // recorded.
  api.EnableErrorCallback(true);
  TAxisVector vel{5, 5, 5, 5};
  EXPECT_EQ(api.GetVel(vel), kErrNotConnected);
  EXPECT_EQ(vel, (TAxisVector{0, 0, 0, 0})) << "other queries copy the zero-filled record back";
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], kErrNotConnected);

  std::string reply = "old";
  // The reply string is cleared even though nothing was sent; "old" would survive otherwise.
  EXPECT_EQ(api.SendString("?ver\r", reply, true, 100), kErrNotConnected);
  EXPECT_EQ(reply, "") << "a command that never ran has no reply";

  // With the callback disabled again, GetError's failure adds nothing, so the count stays at
  // GetVel plus SendString.
  api.EnableErrorCallback(false);
  int32_t n = 7;
  EXPECT_EQ(api.GetError(n), kErrNotConnected);
  EXPECT_EQ(calls.size(), 2u) << "SendString counted, GetError not";

  std::vector<std::string> lines;
  const std::string log = Drain(api, lines);
  // The failure text goes to the protocol in the language chosen by SetLanguage, German here.
  EXPECT_NE(log.find("Fehler: Keine Verbindung zur Steuerung !!"), std::string::npos);
  EXPECT_EQ(api.SetAbortFlag(), kErrNotConnected);
  // Without a connection the unit text is empty for axis 0 as well as for index 5.
  EXPECT_EQ(api.GetDimensionUnit(0), "");
  EXPECT_EQ(api.GetDimensionUnit(5), "");
}

// Connect checks the record's Size before anything else. With 173 it fails with kErrRecordSize and
// writes the same code into the record's Result field. SetConnectPars with a wrong Size is
// ignored, so ComName keeps its stored value.
TEST(VKCommOffline, ConnectRefusesBadRecordsAndUnsupportedInterfaces) {
  TVantikControl api;
  TConnectPars bad;
  bad.Size = 173;
  bad.InterfaceType = 1;
  EXPECT_EQ(api.Connect(bad), kErrRecordSize);
  EXPECT_EQ(bad.Result, kErrRecordSize);
  EXPECT_FALSE(api.IsConnected());

  TConnectPars stored;
  api.GetConnectPars(stored);
  TConnectPars wrong = stored;
  wrong.Size = 100;
  wrong.ComName = "changed";
  api.SetConnectPars(wrong);
  TConnectPars after;
  api.GetConnectPars(after);
  EXPECT_EQ(after.ComName, stored.ComName);

  // Types 3, 4 and 99 are refused as interface types. Types 5 and 12 pass that check, but the
  // connect on /dev/null fails with kErrConnect. No case leaves a connection open.
  const struct {
    int32_t type;
    int32_t result;
  } cases[] = {{3, kErrInterfaceType}, {4, kErrInterfaceType}, {99, kErrInterfaceType},
               {5, kErrConnect}, {12, kErrConnect}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectTo(api, "/dev/null", c.type), c.result) << "interface type " << c.type;
    EXPECT_FALSE(api.IsConnected());
  }
}

// ChooseModel maps interface, version reply, new-command-set flag and detail string to family,
// axis count, controller type and TVR axis count, with one row per rule. For example, "Vers:VD3"
// gives Tst_VantikIPR with the new command set and Tst_VantikServo without it, both with 3 axes
// and type 5. Interface 12 with "Vers:VK4" gives TSt_VantikEE.
TEST(VKCommOffline, ModelDetectionFollowsTheRuleTable) {
  const struct {
    int32_t iface;
    std::string version;
    bool newSet;
    std::string det;
    std::string family;
    int32_t axes, type, tvr;
  } cases[] = {
      {12, "Vers:VK4", true, "0", "TSt_VantikEE", 4, 9, -1},
      {1, "Vers:PP3x", true, "0", "TSt_VantikPP", 3, 8, -1},
      {1, "Vers:PE2x", true, "0", "TSt_VantikPP", 2, 9, -1},
      {1, "Vers:VP3", false, "32768", "Tst_VANTIK", 3, 2, 2},
      {1, "Vers:VK4-TEST 2.10", true, "14336", "Tst_VantikIPR", 4, 6, -1},
      {1, "ERRVers:VK3", true, "32768", "Tst_VantikIPR", 3, 2, 3},
      {1, "VK4", false, "", "Tst_VANTIK", 4, 6, -1},
      {1, "Vers:FR2", true, "0", "Tst_FerroIpr", 2, 4, -1},
      {1, "Vers:FR2", false, "", "Tst_FERRO", 2, 4, -1},
      {1, "Vers:VD3", true, "0", "Tst_VantikIPR", 3, 5, -1},
      {1, "Vers:VD3", false, "", "Tst_VantikServo", 3, 5, -1},
      {1, "X:abcdefPC  3", false, "", "Tst_VANTIKPC", 3, 3, -1},
      {1, "abcdefghij2xx", false, "", "Tst_VANTIK", 2, 2, -1},
      {1, "ab--", false, "", "Tst_ndr", 2, 1, -1},
      {1, "abc", false, "", "Tst_ndr", 3, 1, -1},
  };
  for (const auto& c : cases) {
    const TModelChoice m = ChooseModel(c.iface, c.version, c.newSet, c.det);
    EXPECT_EQ(m.Family, c.family) << c.version;
    EXPECT_EQ(m.AxisCount, c.axes) << c.version;
    EXPECT_EQ(m.ControllerType, c.type) << c.version;
    EXPECT_EQ(m.TvrAxisCount, c.tvr) << c.version;
  }
  // CreateControllerModel returns a model for a known family name and nullptr for an unknown one.
  EXPECT_NE(CreateControllerModel("Tst_VantikIPR", nullptr), nullptr);
  EXPECT_NE(CreateControllerModel("Tst_FERRO", nullptr), nullptr);
  EXPECT_EQ(CreateControllerModel("Tst_NoSuchFamily", nullptr), nullptr);
}

// An output argument prints as "=?" before the reply and as "=value" after it. The third value,
// 1e-7, prints as 0. A record with no Name is named from its Cmd number: 31 gives
// SetVelSingleAxis, and 422, with nothing else set, gives GetVel with a single output.
TEST(VKCommOffline, CallLinesShowArgumentsAndResults) {
  TCmdRecord r;
  r.Cmd = 403;
  r.Name = "GetPos";
  r.Shape = TCmdShape::VGET0;
  EXPECT_EQ(FormatCallLine(r, false), "GetPos(=?, =?, =?, =?);");
  r.Vec = {1, 2.5, 0.0000001, -4};
  EXPECT_EQ(FormatCallLine(r, true), "GetPos(=1, =2.5, =0, =-4);");
  TCmdRecord s;
  s.Cmd = 31;  // looked up by number when no name is given
  s.Value = 2;
  s.Vec[0] = 1.5;
  EXPECT_EQ(FormatCallLine(s, false), "SetVelSingleAxis(2, 1.5);");
  TCmdRecord v;
  v.Cmd = 422;
  EXPECT_EQ(FormatCallLine(v, false), "GetVel(=?);");
}

// Records are TAB-separated. No TAB, or a type that is not a number, gives kErrException. A lone
// field followed by TAB comes back unchanged. Type 99 yields the text after the first TAB. Type 0
// is expanded into error number, axis name and a time stamp, and the last field, 250, shows as
// 00:00:00:250 on 1970-01-01.
TEST(VKCommOffline, ErrorChannelRecords) {
  TVantikControl api;
  api.SetLanguage("DEU");
  std::string text;
  EXPECT_EQ(api.FormatErrorChannel("", text), kErrException);
  EXPECT_EQ(api.FormatErrorChannel("plain", text), kErrException) << "a line without TAB has no field";
  EXPECT_EQ(api.FormatErrorChannel("one\t", text), 0);
  EXPECT_EQ(text, "one\t");
  EXPECT_EQ(api.FormatErrorChannel("99\thello", text), 0);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(api.FormatErrorChannel("x\thello", text), kErrException) << "the type must be a number";
  EXPECT_EQ(api.FormatErrorChannel("0\t1\t12\t0\t250 ", text), 0);
  EXPECT_EQ(text.substr(0, 12), "12\tAchse Y: ");
  EXPECT_NE(text.find("1970-01-01  00:00:00:250"), std::string::npos) << text;

  std::vector<std::string> out;
  // Each input record gives one output line: the type-99 record becomes "Error channel: msg(H1)",
  // while the type-5 record yields an empty line.
  EXPECT_EQ(api.FilterErrorChannel({"H1\t99\tmsg", "H2\t5\tx"}, out), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "Error channel: msg(H1)");
  EXPECT_EQ(out[1], "");
}

// The version has four dot-separated numbers, and the same string is written to the protocol.
TEST(VKCommOffline, VersionIsTheProgramsVersion) {
  TVantikControl api;
  std::string v;
  EXPECT_EQ(api.GetDLLVersionStr(v), 0);
  int a, b, c, d;
  EXPECT_EQ(std::sscanf(v.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4) << v;
  std::vector<std::string> lines;
  EXPECT_NE(Drain(api, lines).find("VantikAPI Version = " + v), std::string::npos);
}

TEST(VKCommOffline, AFailedOpeningIsNamedInWordsForTheApplication) {
  // The protocol keeps the class name; the text the application shows says
  // in the API's language what failed.
  struct Case {
    const char* language;
    const char* logLine;
    const char* shown;
  };
  const Case cases[] = {
      {"DEU", "Fehler: EInitIFACE (Error opening com port)",
       "Fehler: Die Schnittstelle konnte nicht ge\xC3\xB6""ffnet werden (Error opening com port)"},
      {"ENG", "Error: EInitIFACE (Error opening com port)",
       "Error: The interface could not be opened (Error opening com port)"},
      {"FRA", "Erreur : EInitIFACE (Error opening com port)",
       "Erreur : L'interface n'a pas pu \xC3\xAAtre ouverte (Error opening com port)"},
  };
  // A fresh API per language, so the notify texts and protocol lines of one case cannot leak into
  // the next.
  for (const Case& c : cases) {
    TVantikControl api;
    ASSERT_EQ(api.SetLanguage(c.language), 0);
    std::vector<std::pair<int32_t, std::string>> shown;
    api.SetNotifyCallback([&](int32_t message, const std::string& text) { shown.emplace_back(message, text); });
    // Opening a path that does not exist fails with kErrConnect. The protocol names the exception
    // class EInitIFACE, while the application gets a translated sentence instead.
    EXPECT_EQ(ConnectTo(api, "/nonexistent/ttyNone"), kErrConnect);
    std::vector<std::string> lines;
    EXPECT_NE(Drain(api, lines).find(c.logLine), std::string::npos) << c.language;
    // The check comes after TimerTick(true), which hands the pending text to the notify callback.
    // Exactly one message of kind kNotifyMessage must arrive.
    api.TimerTick(true);
    ASSERT_EQ(shown.size(), 1u) << c.language;
    EXPECT_EQ(shown[0].first, kNotifyMessage);
    EXPECT_EQ(shown[0].second, c.shown);
  }
}

// ---------------------------------------------------------------------------

class VKCommPty : public ::testing::Test {
 protected:
  // Each test starts its own emulator with four axes and the version and detail string of the
  // rule-table row that gives Tst_VantikIPR, controller type 6.
  VKCommPty() : emu({"--axes", "4", "--version", "Vers:VK4-TEST 2.10", "--det", "14336"}) {
    api.SetLanguage("DEU");  // the API starts in English; the checks read the German texts
  }
  void ConnectOk() {
    // The drained protocol is printed only when the connect fails, to show why.
    ASSERT_EQ(ConnectTo(api, emu.path()), 0) << Drain(api, lines);
    ASSERT_TRUE(api.IsConnected());
  }
  std::string Log() { return Drain(api, lines); }

  EmuProcess emu;
  TVantikControl api;
  std::vector<std::string> lines;
};

TEST_F(VKCommPty, ConnectDetectsTheModelAndLogsCalls) {
  ConnectOk();
  TConnectPars p;
  api.GetConnectPars(p);
  EXPECT_EQ(p.Version, "Vers:VK4-TEST 2.10");
  // Type 6 and four axes match the rule-table row with the same version and detail string.
  EXPECT_EQ(p.ControllerType, 6);
  EXPECT_EQ(p.AxisCount, 4);
  EXPECT_EQ(p.NewCommandSet, -1);
  // Only the low four bits of the detail value are stored. 14336 is a multiple of 16, so DetInfo
  // ends up 0.
  EXPECT_EQ(p.DetInfo, 14336 & 15);
  EXPECT_EQ(api.GetAxisCount(), 4);

  ASSERT_EQ(api.SetPos({1, 2, 3, 4}), 0);
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0);
  EXPECT_EQ(pos, (TAxisVector{1, 2, 3, 4}));
  const std::string log = Log();
  // The connect is logged as a ConnectSimple call with interface 1, the device and the baud rate.
  // Each query appears twice: with "=?" when issued, and indented after "-->" with the returned
  // values.
  EXPECT_NE(log.find("ConnectSimple(1, \"" + emu.path() + "\", 115200"), std::string::npos) << log;
  EXPECT_NE(log.find("GetPos(=?, =?, =?, =?);"), std::string::npos) << log;
  EXPECT_NE(log.find("    --> GetPos(=1, =2, =3, =4);"), std::string::npos) << log;
  EXPECT_NE(log.find("CallingThreadID=$"), std::string::npos);

  EXPECT_EQ(api.Disconnect(), 0);
  EXPECT_FALSE(api.IsConnected());
  EXPECT_NE(Log().find("Disconnect();"), std::string::npos);
  // After Disconnect the same query fails again with kErrNotConnected.
  EXPECT_EQ(api.GetPos(pos), kErrNotConnected);
}

// A NaN or infinity in any axis makes the call fail with kErrException and log kNotFiniteText. No
// "!mo", "!pos" or "!vel" command appears, so the check runs before anything is written to the
// link.
TEST_F(VKCommPty, NonFiniteNumbersAreRefusedBeforeAnythingIsSent) {
  ConnectOk();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  lines.clear();
  EXPECT_EQ(api.MoveRel({nan, 0, 0, 0}, true), kErrException);
  EXPECT_EQ(api.MoveAbs({0, -inf, 0, 0}, true), kErrException);
  EXPECT_EQ(api.SetPos({0, 0, inf, 0}), kErrException);
  EXPECT_EQ(api.SetVel({nan, 1, 1, 1}), kErrException);
  const std::string log = Log();
  EXPECT_EQ(log.find("!mo"), std::string::npos) << log;
  EXPECT_EQ(log.find("!pos"), std::string::npos) << log;
  EXPECT_EQ(log.find("!vel"), std::string::npos) << log;
  EXPECT_NE(log.find(kNotFiniteText), std::string::npos) << log;
  // The link is untouched: the next command runs normally.
  TAxisVector pos{};
  EXPECT_EQ(api.GetPos(pos), 0) << Log();
}

TEST(VKCommPtyConnect, AnAbortEndsAConnectionAttemptAtOnce) {
  // Replies 20 s late: the attempt would take many seconds; the abort ends
  // it with 4009 and leaves nothing running.
  EmuProcess emu({"--axes", "2", "--delay", "20000"});
  TVantikControl api;
  std::atomic<int32_t> result{-1};
  // Connect blocks, so it runs on its own thread. While the attempt is in progress, SetAbortFlag
  // succeeds, whereas offline it returns kErrNotConnected.
  std::thread connecting([&] { result = ConnectTo(api, emu.path()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(api.SetAbortFlag(), 0);
  connecting.join();
  EXPECT_EQ(result.load(), kErrAborted);
  EXPECT_FALSE(api.IsConnected());
  // The next attempt is not cancelled by the earlier abort.
  EmuProcess quick({"--axes", "2"});
  EXPECT_EQ(ConnectTo(api, quick.path()), 0);
  api.Disconnect();
}

TEST_F(VKCommPty, StatusLineBeforeTheVersionIsResynchronised) {
  // Replies come 200 ms late, and 50 ms into the connect the emulator is told to send a status
  // text first. The connect must skip it and still store the real version reply.
  ASSERT_TRUE(emu.ControlOk("delay 200"));
  std::thread inject([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    emu.Control("send @@@@.");
  });
  const int32_t res = ConnectTo(api, emu.path());
  inject.join();
  EXPECT_EQ(res, 0) << Log();
  TConnectPars p;
  api.GetConnectPars(p);
  EXPECT_EQ(p.Version, "Vers:VK4-TEST 2.10");
}

TEST_F(VKCommPty, RetryOnceForAQueryNeverForASetter) {
  ConnectOk();
  // After "drop 1" the first GetVel gets no usable reply. As a query it is sent once more,
  // succeeds and logs "Retrying command:".
  ASSERT_TRUE(emu.ControlOk("drop 1"));
  TAxisVector vel{};
  EXPECT_EQ(api.GetVel(vel), 0) << Log();
  EXPECT_NE(Log().find("Retrying command:"), std::string::npos);

  lines.clear();
  ASSERT_TRUE(emu.ControlOk("drop 1"));
  std::string reply;
  // SendString gets no second attempt and fails with kErrRead once its 300 ms are up.
  EXPECT_EQ(api.SendString("?ver\r", reply, true, 300), kErrRead);
  EXPECT_EQ(Log().find("Retrying command:"), std::string::npos) << "command 36 is not a query";
}

TEST_F(VKCommPty, ErrorQueryReplacesTheReadFailure) {
  ConnectOk();
  api.EnableErrorCallback(true);
  std::vector<int32_t> codes;
  api.SetErrorCallback([&](int32_t r) { codes.push_back(r); });
  // The emulator reports error 12 and loses one reply. GetVel then returns the controller's error
  // number instead of the read failure, and the callback sees only 12.
  ASSERT_TRUE(emu.ControlOk("error 12"));
  ASSERT_TRUE(emu.ControlOk("drop 1"));
  TAxisVector vel{};
  EXPECT_EQ(api.GetVel(vel), 12) << Log();
  ASSERT_EQ(codes, std::vector<int32_t>{12});
  EXPECT_NE(Log().find("Vantik-Fehlermeldung: 12"), std::string::npos);
}

TEST_F(VKCommPty, AnUnreadableReplyIsLoggedByClassAndShownInWords) {
  ConnectOk();
  std::vector<std::string> shown;
  api.SetNotifyCallback([&](int32_t, const std::string& text) { shown.push_back(text); });
  std::string log;  // what the protocol window gets
  // The sink receives protocol lines on TimerTick. The first tick and the two clears drop what the
  // connect produced, so only the garbled reply's output is checked.
  api.SetProtLineSink([&](const std::vector<std::string>& lines) {
    for (const auto& l : lines) log += l + "\n";
  });
  api.TimerTick(true);
  shown.clear();
  log.clear();
  ASSERT_TRUE(emu.ControlOk("garbage 1"));
  TAxisVector vel{};
  api.GetVel(vel);
  api.TimerTick(true);
  EXPECT_NE(log.find("Fehler: EConvertError ("), std::string::npos) << log;
  ASSERT_EQ(shown.size(), 1u) << log;
  // rfind(prefix, 0) == 0 tests that the shown text starts with the translated sentence, and the
  // class name must not appear in it.
  EXPECT_EQ(shown[0].rfind("Fehler: Die Antwort der Steuerung ist unlesbar (", 0), 0u) << shown[0];
  EXPECT_EQ(shown[0].find("EConvertError"), std::string::npos) << shown[0];
}

// Distinct values, 1 to 4 for position and 5 to 8 for velocity, let each later reply be matched to
// its query.
TEST_F(VKCommPty, RepliesThreeSecondsLateNeverAnswerALaterCommand) {
  ConnectOk();
  ASSERT_EQ(api.SetPos({1, 2, 3, 4}), 0);
  ASSERT_EQ(api.SetVel({5, 6, 7, 8}), 0);
  ASSERT_TRUE(emu.ControlOk("delay 3000"));
  TAxisVector pos{};
  // A 3 s delay makes GetPos fail with kErrRead. After a further 3.5 s every late reply has
  // arrived, and the next queries must still get their own answers.
  EXPECT_EQ(api.GetPos(pos), kErrRead) << Log();
  ASSERT_TRUE(emu.ControlOk("delay 0"));
  // Whatever the controller still had to say has been said by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  TAxisVector vel{};
  EXPECT_EQ(api.GetVel(vel), 0) << Log();
  EXPECT_EQ(vel, (TAxisVector{5, 6, 7, 8})) << Log();
  EXPECT_EQ(api.GetPos(pos), 0) << Log();
  EXPECT_EQ(pos, (TAxisVector{1, 2, 3, 4}));
  int32_t err = -1;
  EXPECT_EQ(api.GetError(err), 0);
  EXPECT_EQ(err, 0);
}

// Every reply is 3 s late, so the connect fails. If the stored Version equalled the emulator's, a
// late reply would have been taken as the answer to a later request.
TEST_F(VKCommPty, AConnectWithRepliesThreeSecondsLateFailsWithoutTheOldProtocol) {
  ASSERT_TRUE(emu.ControlOk("delay 3000"));
  EXPECT_EQ(ConnectTo(api, emu.path()), kErrConnect) << Log();
  EXPECT_FALSE(api.IsConnected());
  TConnectPars p;
  api.GetConnectPars(p);
  EXPECT_NE(p.Version, "Vers:VK4-TEST 2.10") << "a late version reply answered the fallback";
}

TEST_F(VKCommPty, QueriesRunDuringAWaitingMoveAndStopEndsIt) {
  ConnectOk();
  // At speed 10 the 50-unit move takes 5 s. MoveRel with waiting blocks its own thread, and GetPos
  // at 300 ms must be answered with the axis still short of 50.
  ASSERT_TRUE(emu.ControlOk("speed 10"));  // 50 units take 5 s
  auto move = std::async(std::launch::async, [&] { return api.MoveRel({50, 0, 0, 0}, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0) << Log();
  EXPECT_EQ(move.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the query was answered while the move still ran";
  EXPECT_LT(pos[0], 50);

  // A second move waits until the first ends: queue it, then stop.
  auto second = std::async(std::launch::async, [&] { return api.MoveRel({0, 1, 0, 0}, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(api.StopAxes(), 0) << Log();
  ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The move's result is not checked; it only has to return.
  move.get();  // a stopped move may report the stop; it must end
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  second.get();
}

TEST_F(VKCommPty, DisconnectReleasesAWaitingCallerWithAbort) {
  ConnectOk();
  ASSERT_TRUE(emu.ControlOk("speed 1"));
  // At speed 1 the 100-unit move would take far longer than the test. Disconnect must release the
  // waiting caller with kErrAborted.
  auto move = std::async(std::launch::async, [&] { return api.MoveRel({100, 0, 0, 0}, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(api.Disconnect(), 0);
  ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(move.get(), kErrAborted);
}

TEST_F(VKCommPty, AbortFlagEndsAWaitingMove) {
  ConnectOk();
  ASSERT_TRUE(emu.ControlOk("speed 1"));
  auto move = std::async(std::launch::async, [&] { return api.MoveRel({100, 0, 0, 0}, true); });
  int32_t res = -1;
  // The abort is set again every 50 ms, up to 100 times, until the move returns. This covers the
  // case where the first flag is set before the move has started waiting.
  for (int i = 0; i < 100 && move.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i)
    api.SetAbortFlag();
  ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  res = move.get();
  EXPECT_EQ(res, kErrAborted) << Log();
  EXPECT_NE(Log().find("Warnung: Befehl abgebrochen (EAbort)"), std::string::npos);
  api.StopAxes();
}

TEST(VKCommPtyFamilies, AVersionWithoutAxisCountFailsTheConnect) {
  // "Vers:VKx-TEST" gives no axis count, so the connect fails with kErrConnect and a German error
  // line.
  EmuProcess emu({"--axes", "2", "--version", "Vers:VKx-TEST"});
  TVantikControl api;
  api.SetLanguage("DEU");
  EXPECT_EQ(ConnectTo(api, emu.path()), kErrConnect);
  std::vector<std::string> lines;
  EXPECT_NE(Drain(api, lines).find("Fehler:"), std::string::npos);
  EXPECT_FALSE(api.IsConnected());
}

// "Vers:VD3-TEST" connects with controller type 5 and 3 axes, as in the VD3 rows of the rule
// table.
TEST(VKCommPtyFamilies, ServoVersionWithNewCommandSetConnects) {
  EmuProcess emu({"--axes", "3", "--version", "Vers:VD3-TEST"});
  TVantikControl api;
  ASSERT_EQ(ConnectTo(api, emu.path()), 0);
  TConnectPars p;
  api.GetConnectPars(p);
  EXPECT_EQ(p.ControllerType, 5);
  EXPECT_EQ(p.AxisCount, 3);
}
