/*
 * Tests the base transport TIFACE_GER and the IsStatusLine predicate. A default TIFACE_GER is
 * checked for its starting fields and for read, write and query calls that do nothing and return
 * 0. ScriptedIface overrides Write and ReadLine so the test chooses their results, which shows how
 * Query turns them into its own return codes. A callback that logs through the global gLog shows
 * DoMessage choosing between the object's own callback, the process-wide one, and none at all.
 */
#include "transport/if_Ger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortax {
namespace {

// The table fixes the rule: the first four characters must be status characters, such as '@', '-'
// or capitals. The whole line must also be longer than four characters, so a bare "@@@@" fails. A
// lowercase letter or a leading LF in the first four also fails.
TEST(IsStatusLineTest, FourStatusCharactersAndMoreThanFourInAll) {
  struct Case {
    const char* line;
    bool status;
  };
  const Case cases[] = {
      {"@@@@\r", true},      {"-ACD\r", true},     {"FJST\r", true},
      {"@@@@ 12.5\r", true}, {"@@@\r", false},     {"@@@@", false},
      {"X@@@\r", false},     {"@@@a\r", false},    {"\n@@@@\r", false},
      {"", false},           {"1.000 2.000\r", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStatusLine(c.line), c.status) << '"' << c.line << '"';
  }
}

TEST(TIfaceGerTest, BaseDefaults) {
  TIFACE_GER t;
  EXPECT_EQ(t.ReadTimeout, 500);
  EXPECT_TRUE(t.ProcessMessages);
  EXPECT_FALSE(t.Aborted);
  EXPECT_FALSE(t.StatusCapture.Get());
  EXPECT_EQ(t.WakeEvent, nullptr);
  EXPECT_TRUE(t.IsReady());
  EXPECT_EQ(t.InQueueCount(), 0);

  // The "old" prefill shows that ReadLine and ReadStatus clear their out-parameter instead of
  // leaving it as it was.
  std::string line = "old";
  EXPECT_EQ(t.ReadLine(line), 0);
  EXPECT_EQ(line, "");
  line = "old";
  t.ReadStatus(line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(t.Write("?pos\r", false), 0);
  std::string reply = "old";
  EXPECT_EQ(t.Query("?pos\r", reply), 0);
  EXPECT_EQ(reply, "");

  // AbortRead on the base only sets the Aborted flag.
  t.AbortRead(true);
  EXPECT_TRUE(t.Aborted);
  TSpecialRequest req;
  EXPECT_EQ(t.SpecialCommand(req), 0);
}

// A transport whose Write and ReadLine results the test chooses.
class ScriptedIface : public TIFACE_GER {
 public:
  // Write returns this value unchanged. A non-zero value makes Query and SendLine report a failed
  // write.
  int writeResult = 0;
  int readResult = 0;
  bool throwOnRead = false;
  std::vector<std::string> written;
  // Counts ReadLine calls, so a test can show that Query did not read after a failed write.
  int reads = 0;

  int Write(const std::string& text, bool) override {
    written.push_back(text);
    return writeResult;
  }
  int ReadLine(std::string& line) override {
    ++reads;
    // The message matches the serial transport's time-out text; only the exception type matters to
    // Query.
    if (throwOnRead) throw EReadIFACE("Timeout read RS232 !");
    // The reply is filled in before readResult is returned, even when the result marks a failure.
    line = "reply\r";
    return readResult;
  }
};

// Query returns 0 on success and 2 when Write returns non-zero; in that case the reply is emptied
// and ReadLine is never called. It returns 1 when ReadLine returns non-zero. An exception thrown
// by ReadLine leaves Query uncaught.
TEST(TIfaceGerTest, QueryResultCodes) {
  {
    ScriptedIface t;
    std::string reply = "old";
    EXPECT_EQ(t.Query("?ver\r", reply), 0);
    EXPECT_EQ(reply, "reply\r");
    EXPECT_EQ(t.written, std::vector<std::string>{"?ver\r"});
  }
  {  // write fails by its result: 2, and nothing is read
    ScriptedIface t;
    t.writeResult = 7;
    std::string reply = "old";
    EXPECT_EQ(t.SendLine("x\r"), 2);
    EXPECT_EQ(t.Query("?ver\r", reply), 2);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(t.reads, 0);
  }
  {  // read fails by its result: 1
    ScriptedIface t;
    t.readResult = 3;
    std::string reply;
    EXPECT_EQ(t.Query("?ver\r", reply), 1);
  }
  {  // exceptions pass through
    ScriptedIface t;
    t.throwOnRead = true;
    std::string reply;
    EXPECT_THROW(t.Query("?ver\r", reply), EReadIFACE);
  }
}

struct MessageLog {
  std::vector<std::string> texts;
  std::vector<int> codes;
  std::vector<void*> data;
};
// A global, because the callback only gets userData, and that carries the test's marker instead of
// the log.
MessageLog* gLog = nullptr;

int RecordMessage(void* userData, const char* text, int length, int code) {
  gLog->texts.emplace_back(text, static_cast<std::size_t>(length));
  gLog->codes.push_back(code);
  gLog->data.push_back(userData);
  // An unusual value, so the test can tell that DoMessage returns the callback's own result.
  return 65536;
}

TEST(TIfaceGerTest, MessageCallbackFallsBackToTheProcessWideOne) {
  MessageLog log;
  gLog = &log;
  TIFACE_GER t;
  // With no callback of any kind, DoMessage returns 0 and logs nothing; this is why the log ends
  // with two entries, not three.
  EXPECT_EQ(t.DoMessage("none", 1), 0);

  SetGlobalIfaceMessageProc(&RecordMessage);
  EXPECT_EQ(t.DoMessage("global", 7), 65536);
  int marker = 0;
  // Once the object has its own callback, it is used instead of the global one, and its userData
  // (&marker) is passed along. The global one got nullptr.
  t.SetMessageCallback(&marker, &RecordMessage);
  t.DoMessage("own", 3);
  // Cleared before any ASSERT can leave early, so later tests never call RecordMessage through a
  // stale gLog.
  SetGlobalIfaceMessageProc(nullptr);

  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[0], "global");
  EXPECT_EQ(log.data[0], nullptr);
  EXPECT_EQ(log.codes[1], 3);
  EXPECT_EQ(log.data[1], &marker);
  gLog = nullptr;
}

}  // namespace
}  // namespace ortax
