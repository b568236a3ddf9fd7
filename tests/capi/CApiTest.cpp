// The C library through its exported functions only, against the controller
// emulator: handles that are wrong or gone, texts cut to small buffers,
// motion and queries from two threads, I/O, command texts, the log, the
// parameter tree and programs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capi/ortax.h"
#include "support/EmuProcess.h"

namespace {

using ortax::test::EmuFrontEnd;
using ortax::test::EmuProcess;
namespace fs = std::filesystem;

// Reads the handle's last error text for failure messages. A text longer than 2048 bytes would
// come back cut, which is enough here.
std::string LastError(ortax_controller* h) {
  char buf[2048];
  ortax_last_error(h, buf, sizeof buf);
  return buf;
}

// A handle connected to a three-axis emulator over a pseudo-terminal.
class CApiEmu : public ::testing::Test {
 protected:
  // Each test gets a new handle connected at 115200 to its own emulator. An ASSERT failure here
  // skips the test body.
  void SetUp() override {
    ASSERT_EQ(ortax_create(&h_), ORTAX_OK);
    ASSERT_EQ(ortax_connect_serial(h_, emu_.path().c_str(), 115200, 0), ORTAX_OK) << LastError(h_);
  }
  // Frees whatever h_ holds at the end, so a test that frees h_ itself must leave a fresh handle
  // in it.
  void TearDown() override { ortax_free(h_); }

  // Returns all four slots even with three axes. It uses EXPECT rather than ASSERT, so on failure
  // callers still get a vector of zeros.
  std::vector<double> Pos() {
    double p[4] = {};
    EXPECT_EQ(ortax_get_pos(h_, p), ORTAX_OK) << LastError(h_);
    return {p[0], p[1], p[2], p[3]};
  }

  // The emulator is started when the fixture is built, before SetUp connects to its path.
  EmuProcess emu_{{"--axes", "3"}};
  ortax_controller* h_ = nullptr;
};

// A null, a freed and a made-up pointer all give BAD_HANDLE from every call tried, a second free
// included. None of the output arguments is written. A null out-pointer for create gives ARGUMENT
// instead.
TEST(CApiHandles, WrongOrGoneHandlesGiveTheirCodeAndNothingElse) {
  ortax_controller* freed = nullptr;
  ASSERT_EQ(ortax_create(&freed), ORTAX_OK);
  ASSERT_EQ(ortax_free(freed), ORTAX_OK);
  // An address that ortax_create never returned.
  ortax_controller* madeUp = reinterpret_cast<ortax_controller*>(static_cast<uintptr_t>(0xdeadbeef));
  for (ortax_controller* h : {static_cast<ortax_controller*>(nullptr), freed, madeUp}) {
    double pos[4] = {1, 2, 3, 4};
    char text[16] = "untouched";
    int32_t n = -7;
    EXPECT_EQ(ortax_get_pos(h, pos), ORTAX_ERR_BAD_HANDLE);
    EXPECT_EQ(ortax_move_abs(h, pos, ORTAX_AXES_ALL, 1), ORTAX_ERR_BAD_HANDLE);
    EXPECT_EQ(ortax_version(h, text, sizeof text), ORTAX_ERR_BAD_HANDLE);
    EXPECT_EQ(ortax_is_connected(h, &n), ORTAX_ERR_BAD_HANDLE);
    EXPECT_EQ(ortax_stop(h), ORTAX_ERR_BAD_HANDLE);
    EXPECT_EQ(ortax_free(h), ORTAX_ERR_BAD_HANDLE);
    EXPECT_EQ(pos[0], 1);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(n, -7);
  }
  EXPECT_EQ(ortax_create(nullptr), ORTAX_ERR_ARGUMENT);
}

// Before connecting, queries give NOT_CONNECTED. The demo controller then moves and reports its
// position. After disconnect the handle gives NOT_CONNECTED again with an error text set, and it
// can still be freed.
TEST(CApiHandles, DemoControllerBeforeAndAfterDisconnect) {
  ortax_controller* h = nullptr;
  ASSERT_EQ(ortax_create(&h), ORTAX_OK);
  double pos[4] = {9, 9, 9, 9};
  EXPECT_EQ(ortax_get_pos(h, pos), ORTAX_ERR_NOT_CONNECTED);
  EXPECT_EQ(pos[0], 9);  // a failed query leaves the caller's values alone
  ASSERT_EQ(ortax_connect_demo(h), ORTAX_OK) << LastError(h);
  int32_t axes = 0;
  EXPECT_EQ(ortax_axis_count(h, &axes), ORTAX_OK);
  EXPECT_GE(axes, 1);
  const double by[4] = {1.5, 0, 0, 0};
  ASSERT_EQ(ortax_move_rel(h, by, ORTAX_AXIS_X, 1), ORTAX_OK) << LastError(h);
  ASSERT_EQ(ortax_get_pos(h, pos), ORTAX_OK);
  EXPECT_DOUBLE_EQ(pos[0], 1.5);
  EXPECT_EQ(ortax_disconnect(h), ORTAX_OK);
  EXPECT_EQ(ortax_get_pos(h, pos), ORTAX_ERR_NOT_CONNECTED);
  EXPECT_EQ(ortax_axis_count(h, &axes), ORTAX_ERR_NOT_CONNECTED);
  EXPECT_FALSE(LastError(h).empty());
  EXPECT_EQ(ortax_free(h), ORTAX_OK);
}

// The error text holds a two-byte "ä", so a cut can fall inside a character. For every size from 1
// to one past the text's length, the result must be a prefix shorter than size. It must end before
// any continuation byte, and it is TRUNCATED unless the whole text fits. Size 1 leaves just the
// terminator, an empty string.
TEST(CApiTexts, EveryBufferSizeGivesAWholeCharacterPrefix) {
  ortax_controller* h = nullptr;
  ASSERT_EQ(ortax_create(&h), ORTAX_OK);
  // The failure names the device, whose name holds two-byte characters.
  EXPECT_NE(ortax_connect_serial(h, "/nonexistent/gerät-ä", 115200, 0), ORTAX_OK);
  char big[4096];
  ASSERT_EQ(ortax_last_error(h, big, sizeof big), ORTAX_OK);
  const std::string full = big;
  ASSERT_NE(full.find("ä"), std::string::npos) << full;
  for (size_t size = 1; size <= full.size() + 1; ++size) {
    std::vector<char> buf(size + 4, 'X');
    const int32_t r = ortax_last_error(h, buf.data(), size);
    const std::string got = buf.data();
    ASSERT_LT(got.size(), size);
    EXPECT_EQ(full.compare(0, got.size(), got), 0);
    // Never the first byte of a character without the rest.
    EXPECT_TRUE(got.size() == full.size() || (static_cast<unsigned char>(full[got.size()]) & 0xC0) != 0x80);
    // The size must exceed the length to hold the terminator too.
    EXPECT_EQ(r, size > full.size() ? ORTAX_OK : ORTAX_ERR_TRUNCATED) << size;
    // The vector is 4 bytes longer than size and filled with X, so a byte written past the limit
    // would show here.
    EXPECT_EQ(buf[size], 'X');  // nothing written beyond the size
  }
  char one[1];
  // Size 0 or a null buffer cannot even hold a terminator, so both are argument errors.
  EXPECT_EQ(ortax_result_text(4006, one, 0), ORTAX_ERR_ARGUMENT);
  EXPECT_EQ(ortax_result_text(4006, nullptr, 10), ORTAX_ERR_ARGUMENT);
  ortax_free(h);
}

// Each code's text contains the listed part. An unknown code shows its own number.
TEST(CApiTexts, ResultTextsNameTheCodes) {
  const struct {
    int32_t code;
    const char* part;
  } cases[] = {{0, "ok"},
               {4006, "not connected"},
               {ORTAX_ERR_BAD_HANDLE, "handle"},
               {ORTAX_ERR_TRUNCATED, "cut"},
               {4113, "error 13"},
               {12345, "12345"}};
  for (const auto& c : cases) {
    char text[256];
    EXPECT_EQ(ortax_result_text(c.code, text, sizeof text), ORTAX_OK);
    EXPECT_NE(std::string(text).find(c.part), std::string::npos) << c.code << ": " << text;
  }
  // The header's ABI constant and the built library's value must match.
  EXPECT_EQ(ortax_abi_version(), ORTAX_ABI_VERSION);
  EXPECT_NE(std::string(ortax_library_version()), "");
}

TEST_F(CApiEmu, MovesKeepTheAxesOutsideTheMaskStill) {
  int32_t axes = 0;
  ASSERT_EQ(ortax_axis_count(h_, &axes), ORTAX_OK);
  EXPECT_EQ(axes, 3);
  char version[128];
  EXPECT_EQ(ortax_version(h_, version, sizeof version), ORTAX_OK);
  EXPECT_NE(std::string(version), "");

  const double nan = std::nan("");
  const double target[4] = {10, nan, 3, nan};  // Y and A keep still: their slots are not read
  // Only X and Z are in the mask: X goes to 10 and Z to 3.
  ASSERT_EQ(ortax_move_abs(h_, target, ORTAX_AXIS_X | ORTAX_AXIS_Z, 1), ORTAX_OK) << LastError(h_);
  EXPECT_EQ(Pos(), (std::vector<double>{10, 0, 3, 0}));
  const double by[4] = {-4, 2, 0, 0};
  ASSERT_EQ(ortax_move_rel(h_, by, ORTAX_AXIS_X | ORTAX_AXIS_Y, 1), ORTAX_OK);
  ASSERT_EQ(ortax_move_abs_axis(h_, 3, 1, 1), ORTAX_OK);
  // X: 10 - 4 = 6. Y: 0 + 2 = 2. Axis 3, Z, is set to 1, so {6, 2, 1, 0}.
  EXPECT_EQ(Pos(), (std::vector<double>{6, 2, 1, 0}));
  double x = 0;
  EXPECT_EQ(ortax_get_pos_axis(h_, 1, &x), ORTAX_OK);
  EXPECT_EQ(x, 6);

  // Arguments that cannot be meant move nothing.
  EXPECT_EQ(ortax_move_abs(h_, target, 0, 1), ORTAX_ERR_ARGUMENT);
  // 16 is refused like an empty mask.
  EXPECT_EQ(ortax_move_abs(h_, target, 16, 1), ORTAX_ERR_ARGUMENT);
  EXPECT_EQ(ortax_move_abs(h_, nullptr, 1, 1), ORTAX_ERR_ARGUMENT);
  // No axis 5 exists, and the error text names it.
  EXPECT_EQ(ortax_move_rel_axis(h_, 5, 1, 1), ORTAX_ERR_ARGUMENT);
  EXPECT_NE(LastError(h_).find("axis 5"), std::string::npos);
  EXPECT_NE(ortax_move_abs(h_, target, ORTAX_AXIS_Y, 1), ORTAX_OK);  // NaN where it is read
  // None of the refused calls moved anything.
  EXPECT_EQ(Pos(), (std::vector<double>{6, 2, 1, 0}));

  char status[64];
  EXPECT_EQ(ortax_status_axis(h_, status, sizeof status), ORTAX_OK);
  EXPECT_EQ(std::string(status).substr(0, 3), "@@@");
}

// At the low emulator speed the 1000 move lasts long enough to be stopped. The main thread's
// position queries while the mover waits show queries are not held up. Stop returns the mover
// early, and the position holds still afterwards.
TEST_F(CApiEmu, StopFromASecondThreadEndsAWaitingMove) {
  ASSERT_TRUE(emu_.ControlOk("speed 5"));
  std::atomic<int32_t> moveResult{-1};
  std::thread mover([&] {
    const double far[4] = {1000, 0, 0, 0};
    moveResult = ortax_move_abs(h_, far, ORTAX_AXIS_X, 1);
  });
  // Queries go through while the move waits.
  double p[4] = {};
  // Polls for up to 200 × 20 ms, about 4 s, until X has left 0.
  for (int i = 0; i < 200 && p[0] < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ortax_get_pos(h_, p), ORTAX_OK) << LastError(h_);
  }
  EXPECT_GT(p[0], 0);
  EXPECT_EQ(ortax_stop(h_), ORTAX_OK);
  mover.join();
  const double stoppedAt = Pos()[0];
  // Well short of 1000: the move was cut off, not finished.
  EXPECT_LT(stoppedAt, 100);
  int32_t stopped = 0;
  EXPECT_EQ(ortax_wait_for_stop(h_, ORTAX_AXIS_X, 2000, &stopped), ORTAX_OK);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(Pos()[0], stoppedAt);

  // A move without waiting, then the wait for its end.
  ASSERT_TRUE(emu_.ControlOk("speed 200"));
  // The last argument 0 returns without waiting. Axis 2, Y, moves by 20, and the wait then sees it
  // end at 20.
  ASSERT_EQ(ortax_move_rel_axis(h_, 2, 20, 0), ORTAX_OK);
  EXPECT_EQ(ortax_wait_for_stop(h_, ORTAX_AXES_ALL, 10000, &stopped), ORTAX_OK);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(Pos()[1], 20);
}

// Free is called while the mover waits. The mover's call returns a code that is neither OK nor the
// -1 start value, so it did return with a failure. The freed h_ then gives BAD_HANDLE.
TEST_F(CApiEmu, FreeWhileAnotherThreadWaitsEndsItsCallWithACode) {
  ASSERT_TRUE(emu_.ControlOk("speed 5"));
  std::atomic<int32_t> moveResult{-1};
  std::thread mover([&] {
    const double far[4] = {1000, 0, 0, 0};
    moveResult = ortax_move_abs(h_, far, ORTAX_AXIS_X, 1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ortax_free(h_), ORTAX_OK);
  mover.join();
  EXPECT_NE(moveResult.load(), ORTAX_OK);
  EXPECT_NE(moveResult.load(), -1);
  double p[4];
  EXPECT_EQ(ortax_get_pos(h_, p), ORTAX_ERR_BAD_HANDLE);
  ASSERT_EQ(ortax_create(&h_), ORTAX_OK);  // for TearDown
}

TEST_F(CApiEmu, InputsOutputsAndCommandTexts) {
  // Character i of the string is input i: the 1s at indices 2 and 15 give (1 << 2) | (1 << 15).
  ASSERT_TRUE(emu_.ControlOk("digin 0010000000000001"));
  int32_t bits = 0;
  ASSERT_EQ(ortax_get_digital_inputs(h_, &bits), ORTAX_OK) << LastError(h_);
  EXPECT_EQ(bits, (1 << 2) | (1 << 15));
  ASSERT_EQ(ortax_set_digital_output(h_, 3, 1), ORTAX_OK);
  EXPECT_EQ(ortax_set_digital_output(h_, 32, 1), ORTAX_ERR_ARGUMENT);
  // Output 3 set to 1 shows as the fourth character of the emulator's output string.
  EXPECT_NE(emu_.Control("outputs").find("digout 0001"), std::string::npos);

  char reply[64];
  // The reply comes back without its carriage return. A 3-byte buffer cannot hold the version
  // reply, so that gives TRUNCATED.
  ASSERT_EQ(ortax_send(h_, "?pos", 1, 0, reply, sizeof reply), ORTAX_OK) << LastError(h_);
  EXPECT_EQ(std::string(reply).substr(0, 1), "0");
  EXPECT_EQ(std::string(reply).find('\r'), std::string::npos);
  char tiny[3];
  EXPECT_EQ(ortax_send(h_, "?ver", 1, 0, tiny, sizeof tiny), ORTAX_ERR_TRUNCATED);
  // A text with a \r or \n inside, which would make a second command, is refused. X staying at 0
  // shows the embedded move never ran.
  EXPECT_EQ(ortax_send(h_, "!moa 5 0 0\r?pos", 1, 0, reply, sizeof reply), ORTAX_ERR_ARGUMENT);
  EXPECT_EQ(ortax_send(h_, "!moa 5 0 0\n", 0, 0, nullptr, 0), ORTAX_ERR_ARGUMENT);
  EXPECT_EQ(Pos()[0], 0);
}

// A large first read drains the whole log, leaving pending 0. Later reads use 200 bytes, and each
// OK read holds whole lines ending in a newline. The loop runs until pending reaches 0 and is
// capped at 1000 calls, so a pending count that never falls cannot hang the test.
TEST_F(CApiEmu, LogLinesComeWholeAndWaitForTheNextCall) {
  for (int i = 0; i < 5; ++i) Pos();
  char all[65536];
  // Starts at 99, so the check proves ortax_log_read wrote pending.
  size_t pending = 99;
  ASSERT_EQ(ortax_log_read(h_, all, sizeof all, &pending), ORTAX_OK);
  EXPECT_EQ(pending, 0u);
  EXPECT_NE(std::string(all).find("?pos"), std::string::npos);
  for (int i = 0; i < 5; ++i) Pos();
  // A buffer for about one line: whole lines only, the rest pending.
  char small[200];
  std::string joined;
  int calls = 0;
  do {
    const int32_t r = ortax_log_read(h_, small, sizeof small, &pending);
    ASSERT_TRUE(r == ORTAX_OK || r == ORTAX_ERR_TRUNCATED);
    const std::string got = small;
    if (r == ORTAX_OK && !got.empty()) {
      EXPECT_EQ(got.back(), '\n');
    }
    joined += got;
  } while (pending > 0 && ++calls < 1000);
  EXPECT_EQ(pending, 0u);
  EXPECT_NE(joined.find("?pos"), std::string::npos);
}

// A directory named after the process id keeps concurrent runs apart. The test saves the whole
// parameter list, takes the first CONTROL- line that has a value, and checks that params_get
// returns that same text. An unknown path gives PARAMS with the name in the error. Diffing against
// the file just saved finds 0 differences. Writing a line that is not path=value is refused, and
// so is saving into a missing directory.
TEST_F(CApiEmu, ParametersReadGetSetAndRefuseABadFile) {
  const fs::path dir = fs::temp_directory_path() / ("capi_params_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "all.txt").string();
  ASSERT_EQ(ortax_params_read(h_, file.c_str()), ORTAX_OK) << LastError(h_);
  // Any leaf of the list reads back with the value it was saved with.
  std::ifstream in(file);
  std::string line, path, value;
  while (std::getline(in, line)) {
    // The saved file may end its lines with \r\n, so the \r is dropped before splitting.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    // rfind at 0 tests for the CONTROL- prefix, and eq + 1 < size requires a non-empty value.
    if (line.rfind("CONTROL-", 0) == 0 && eq != std::string::npos && eq + 1 < line.size()) {
      path = line.substr(0, eq);
      value = line.substr(eq + 1);
      break;
    }
  }
  ASSERT_FALSE(path.empty());
  char got[4096];
  ASSERT_EQ(ortax_params_get(h_, path.c_str(), got, sizeof got), ORTAX_OK) << LastError(h_);
  EXPECT_EQ(std::string(got), value);
  EXPECT_EQ(ortax_params_get(h_, "CONTROL-NoSuchEntry", got, sizeof got), ORTAX_ERR_PARAMS);
  EXPECT_NE(LastError(h_).find("NoSuchEntry"), std::string::npos) << LastError(h_);

  int32_t differ = -1;
  ASSERT_EQ(ortax_params_diff(h_, file.c_str(), &differ, got, sizeof got), ORTAX_OK) << LastError(h_);
  EXPECT_EQ(differ, 0);

  const std::string bad = (dir / "bad.txt").string();
  std::ofstream(bad) << "this is no path list line\r\n";
  EXPECT_EQ(ortax_params_write(h_, bad.c_str(), 0), ORTAX_ERR_PARAMS);
  EXPECT_FALSE(LastError(h_).empty());
  EXPECT_EQ(ortax_params_read(h_, (dir / "no" / "such" / "dir.txt").string().c_str()), ORTAX_ERR_PARAMS);
  fs::remove_all(dir);
}

// Texts the callback received, in order, with the answer it gives to each choice.
struct TTexts {
  std::vector<std::pair<int32_t, std::string>> seen;
  int32_t answer = 1;
};
// Records every text with its kind. It returns t->answer for choices and 0 for any other kind.
int32_t Collect(void* user, int32_t kind, const char* text) {
  auto* t = static_cast<TTexts*>(user);
  t->seen.emplace_back(kind, text);
  return kind == ORTAX_TEXT_CHOICE ? t->answer : 0;
}

TEST_F(CApiEmu, ProgramsRunWithTheirTextsAndAnswers) {
  const char* program =
      "MessageBox \"start\"\r\n"
      "Choice \"move?\" Ende\n"
      "MoveRel X 5\n"
      "Ende:\n"
      "Exit\n";
  for (int32_t answer : {1, 0}) {
    TTexts texts;
    texts.answer = answer;
    const double before = Pos()[0];
    ASSERT_EQ(ortax_program_run_text(h_, program, Collect, &texts), ORTAX_OK) << LastError(h_);
    EXPECT_EQ(Pos()[0], before + (answer ? 5 : 0));
    ASSERT_GE(texts.seen.size(), 2u);
    EXPECT_EQ(texts.seen[0], std::make_pair(ORTAX_TEXT_MESSAGE, std::string("start")));
    EXPECT_EQ(texts.seen[1], std::make_pair(ORTAX_TEXT_CHOICE, std::string("move?")));
  }
  EXPECT_EQ(ortax_program_run_text(h_, "NoSuchCommand 1\n", nullptr, nullptr), ORTAX_ERR_PROGRAM);
  EXPECT_NE(LastError(h_).find("line 1"), std::string::npos) << LastError(h_);
  EXPECT_EQ(ortax_program_run_file(h_, "/nonexistent/prog.oxp", nullptr, nullptr), ORTAX_ERR_PROGRAM);

  // Stopped from another thread while it waits; a second run meanwhile is refused.
  std::atomic<int32_t> result{-1};
  std::thread runner([&] { result = ortax_program_run_text(h_, "Delay 600000\nMoveRel X 1\n", nullptr, nullptr); });
  // Gives the runner time to reach the Delay before the busy check and the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ortax_program_run_text(h_, "Exit\n", nullptr, nullptr), ORTAX_ERR_BUSY);
  const double before = Pos()[0];
  EXPECT_EQ(ortax_program_stop(h_), ORTAX_OK);
  runner.join();
  EXPECT_EQ(result.load(), ORTAX_ERR_ABORTED);
  EXPECT_EQ(Pos()[0], before);
}

TEST(CApiTcp, ConnectsAndQueriesOverEthernet) {
  EmuProcess emu(EmuFrontEnd::Tcp, {"--axes", "2"});
  ortax_controller* h = nullptr;
  ASSERT_EQ(ortax_create(&h), ORTAX_OK);
  // A host string with its own port, given together with port 0, is an argument error.
  EXPECT_EQ(ortax_connect_tcp(h, "127.0.0.1:1", 0), ORTAX_ERR_ARGUMENT);
  ASSERT_EQ(ortax_connect_tcp(h, "127.0.0.1", emu.port()), ORTAX_OK) << LastError(h);
  int32_t axes = 0, type = 0;
  EXPECT_EQ(ortax_axis_count(h, &axes), ORTAX_OK);
  EXPECT_EQ(axes, 2);
  EXPECT_EQ(ortax_controller_type(h, &type), ORTAX_OK);
  EXPECT_TRUE(type == 8 || type == 9 || type == 10) << type;
  const double to[4] = {1, 2, 0, 0};
  ASSERT_EQ(ortax_move_abs(h, to, ORTAX_AXIS_X | ORTAX_AXIS_Y, 1), ORTAX_OK) << LastError(h);
  double p[4] = {};
  ASSERT_EQ(ortax_get_pos(h, p), ORTAX_OK);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  // The controller goes away: a clear code, the handle stays usable.
  emu.Kill();
  EXPECT_NE(ortax_get_pos(h, p), ORTAX_OK);
  EXPECT_EQ(ortax_free(h), ORTAX_OK);
}

// Lists the library's defined dynamic symbols with nm. Every name but ORTAX_1 must start with
// ortax_, and more than 40 must be found.
TEST(CApiLibrary, ExportsOnlyTheCInterface) {
  FILE* p = ::popen("nm -D --defined-only " ORTAX_CAPI_PATH " 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ASSERT_EQ(::pclose(p), 0) << out;
  int exported = 0;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? out.size() : end + 1;
    // The symbol name is the last blank-separated field of an nm line.
    const std::string name = line.substr(line.rfind(' ') + 1);
    if (name.empty() || name == "ORTAX_1") continue;
    EXPECT_EQ(name.rfind("ortax_", 0), 0u) << line;
    ++exported;
  }
  EXPECT_GT(exported, 40);
}

}  // namespace
