// The demonstration controller's line: what is written reads back, per
// keyword and axis.
#include <gtest/gtest.h>

#include "transport/if_Demo.h"

namespace ortax {
namespace {

TEST(IfDemo, KeepsWhatIsWrittenPerKeywordAndAxisAndConfirmsAtOnce) {
  TIFACE_Demo line;
  for (const char* w : {"!joyvel x 12.5\r", "!joyvel y 3\r\n", "!swact z 1 0 1\r", "!trigd 2.5\r", "!trigd 4\r",
                        "!validconfig\r"})
    ASSERT_EQ(line.Write(w, false), 0) << w;
  struct Case {
    const char* query;
    const char* reply;
  };
  const Case cases[] = {
      {"?joyvel x\r", "12.5"}, {"?joyvel y\r", "3"},          {"?swact z\r", "1 0 1"}, {"?trigd\r", "4"},
      {"?joyvel z\r", ""},     {"?validconfig\r", "1"},       {"?validpar x\r", "1"},  {"?nothing\r", ""},
  };
  for (const Case& c : cases) {
    std::string reply = "stale";
    EXPECT_EQ(line.Query(c.query, reply), 0) << c.query;
    EXPECT_EQ(reply, c.reply) << c.query;
  }
  // A reply is read once.
  std::string again = "stale";
  EXPECT_EQ(line.ReadLine(again), 0);
  EXPECT_EQ(again, "");
}

}  // namespace
}  // namespace ortax
