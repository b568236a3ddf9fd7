// Replacing a file: the new contents arrive whole with the old permissions,
// and every failure leaves the old file and no temporary file behind.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

using namespace ortax::platform;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// Lists a folder's entry names, sorted so that the comparison with an expected vector does not
// depend on directory order; the tests use it to show that no temporary file is left beside the
// target.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the permission, setuid, setgid and sticky bits (07777) and drops the file-type bits; a
// failed stat yields 0, which matches no mode the tests expect.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh temporary folder holding only settings.ini with "old contents".
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("settings.ini");
    WriteFileBytes(path, "old contents");
  }
  TempDir dir;
  std::string path;
};

}  // namespace

TEST_F(AtomicFileTest, ReplacesTheContentsAndKeepsTheModeOfTheOldFile) {
  // The 0444 case expects success although the old file itself is read-only, and its mode must
  // come through unchanged.
  for (mode_t mode : {0600u, 0640u, 0444u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    // CR LF, a 100000-byte run and an embedded NUL (the length 4 keeps the "\0", which a plain
    // literal would end at) catch text translation, partial writes and C-string truncation.
    const std::string bytes = "new\r\n" + std::string(100000, 'x') + std::string("\0end", 4);
    TAtomicFileResult r = ReplaceFileContents(path, bytes);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(r.Error.empty());
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(ModeOf(path), mode);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Equal inode numbers tie the result's stat data to the file now at the path, not to the
    // temporary file or the old one.
    EXPECT_EQ(r.Written.st_ino, st.st_ino) << "the result describes the file now in place";
    EXPECT_EQ(r.Written.st_size, static_cast<off_t>(bytes.size()));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.ini"});
  }
}

TEST_F(AtomicFileTest, ANewFileGetsTheUmaskOrTheModeAsked) {
  // The old umask is saved and restored below, so the fixed 022 affects only these three calls;
  // plain.txt is then expected at 0644 and the asked modes exactly as given.
  const mode_t mask = umask(022);
  TAtomicFileOptions asked;
  asked.Mode = 0604;
  EXPECT_TRUE(ReplaceFileContents(dir.file("plain.txt"), "a").Ok);
  EXPECT_TRUE(ReplaceFileContents(dir.file("asked.txt"), "b", asked).Ok);
  TAtomicFileOptions over;
  over.Mode = 0600;
  EXPECT_TRUE(ReplaceFileContents(path, "c", over).Ok) << "an asked mode wins over the old file's";
  umask(mask);
  EXPECT_EQ(ModeOf(dir.file("plain.txt")), 0644u);
  EXPECT_EQ(ModeOf(dir.file("asked.txt")), 0604u);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ReadFileBytes(dir.file("asked.txt")), "b");
}

// Writes that the system cuts short or interrupts are carried on; a disk
// that refuses more fails the replacement at the write.
TEST_F(AtomicFileTest, WritesAreCarriedOnOrFailTheReplacement) {
  // make builds a fresh write function for each case, so the counters below start anew; ok and err
  // are the expected outcome and errno.
  struct Case {
    const char* name;
    std::function<TAtomicWriteFunction()> make;
    bool ok;
    int err;
  };
  const std::vector<Case> cases = {
      {"one byte at a time, interrupted every other call",
       [] {
         // The counter lives in a shared_ptr so that every copy of the lambda shares one count;
         // even calls fail with EINTR and odd calls write one byte, so the 18-byte text takes 36
         // calls and still has to succeed.
         auto calls = std::make_shared<int>(0);
         return [calls](int fd, const char* p, size_t) -> ssize_t {
           if ((*calls)++ % 2 == 0) {
             errno = EINTR;
             return -1;
           }
           return ::write(fd, p, 1);
         };
       },
       true, 0},
      {"full after 5 bytes",
       [] {
         // Lets 5 bytes through, then fails with ENOSPC, which leaves a partial temporary file
         // that the replacement has to remove.
         auto left = std::make_shared<size_t>(5);
         return [left](int fd, const char* p, size_t n) -> ssize_t {
           if (*left == 0) {
             errno = ENOSPC;
             return -1;
           }
           n = std::min(n, *left);
           *left -= n;
           return ::write(fd, p, n);
         };
       },
       false, ENOSPC},
      {"takes nothing", [] { return [](int, const char*, size_t) -> ssize_t { return 0; }; }, false, ENOSPC},
      {"i/o error", [] { return [](int, const char*, size_t) -> ssize_t { errno = EIO; return -1; }; }, false,
       EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the old contents each round so that an earlier successful case does not change what
    // a failing case must leave.
    WriteFileBytes(path, "old contents");
    TAtomicFileOptions o;
    o.Write = c.make();
    TAtomicFileResult r = ReplaceFileContents(path, "brand new contents", o);
    EXPECT_EQ(r.Ok, c.ok) << r.Error;
    EXPECT_EQ(ReadFileBytes(path), c.ok ? "brand new contents" : "old contents");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.ini"});
    if (!c.ok) {
      // A failure must name the step, the errno, the path, the word "writing" and the system's
      // text for the errno.
      EXPECT_EQ(r.Step, "write");
      EXPECT_EQ(r.Errno, c.err);
      EXPECT_TRUE(Contains(r.Error, path)) << r.Error;
      EXPECT_TRUE(Contains(r.Error, "writing")) << r.Error;
      EXPECT_TRUE(Contains(r.Error, std::strerror(c.err))) << r.Error;
    }
  }
}

TEST_F(AtomicFileTest, AWriterInPartsReplacesOnlyOnCommit) {
  {
    // Until Commit the writes go to a temporary file beside the target, and destruction without a
    // commit removes it.
    TAtomicFile f(path);
    ASSERT_TRUE(f.Ok()) << f.Result().Error;
    EXPECT_TRUE(f.Write("part one, "));
    EXPECT_TRUE(f.Write("part two"));
    EXPECT_EQ(ReadFileBytes(path), "old contents") << "nothing visible before the commit";
    EXPECT_EQ(Entries(dir.path()).size(), 2u) << "the temporary file sits beside the old one";
  }  // destroyed without a commit
  EXPECT_EQ(ReadFileBytes(path), "old contents");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.ini"});

  TAtomicFile f(path);
  EXPECT_TRUE(f.Write("part one, "));
  // An empty part is accepted and changes nothing.
  EXPECT_TRUE(f.Write(""));
  EXPECT_TRUE(f.Write("part two"));
  ASSERT_TRUE(f.Commit()) << f.Result().Error;
  // Commit is repeatable, but once committed the writer accepts no more writes.
  EXPECT_TRUE(f.Commit()) << "a second commit changes nothing";
  EXPECT_FALSE(f.Write("late")) << "nothing is written after the commit";
  EXPECT_EQ(ReadFileBytes(path), "part one, part two");

  TAtomicFile given(path);
  given.Write("never");
  // After Discard the writer is no longer Ok, cannot commit and leaves no temporary file behind.
  given.Discard();
  EXPECT_FALSE(given.Ok());
  EXPECT_FALSE(given.Commit());
  EXPECT_EQ(ReadFileBytes(path), "part one, part two");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.ini"});
}

TEST_F(AtomicFileTest, AReadOnlyFolderFailsAtCreateAndLeavesTheOldFile) {
  // Opens the test folder for reading and search by all users before the closure below runs.
  chmod(dir.path().c_str(), 0755);
  const std::string sub = dir.file("ro");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string file = sub + "/settings.ini";
  WriteFileBytes(file, "old contents");
  chmod(file.c_str(), 0666);  // the file itself may be written; the folder not
  // With the folder at 0555 no new entry can be made in it, so creating the temporary file fails
  // even though the file itself is writable.
  chmod(sub.c_str(), 0555);
  // The closure returns the first broken expectation as text, or an empty string, and the result
  // is checked once outside it.
  const std::string msg = ortax::test::RunWithoutRoot([&]() -> std::string {
    TAtomicFileResult r = ReplaceFileContents(file, "new");
    if (r.Ok) return "replaced in a read-only folder";
    if (r.Step != "create") return "failed at " + r.Step + ", not at create";
    if (r.Errno != EACCES) return "errno " + std::to_string(r.Errno);
    if (!Contains(r.Error, file) || !Contains(r.Error, "creating") || !Contains(r.Error, std::strerror(EACCES)))
      return "error does not name the file, the step and the reason: " + r.Error;
    // Two identical failures must give identical messages, so the text contains nothing that
    // changes between attempts.
    if (ReplaceFileContents(file, "new").Error != r.Error) return "the same failure reads differently the second time";
    TAtomicFile f(file);
    // A writer whose create failed refuses both writes and commit.
    if (f.Write("x") || f.Commit()) return "the writer went on after a failed create";
    return {};
  });
  EXPECT_EQ(msg, "");
  EXPECT_EQ(ReadFileBytes(file), "old contents");
  EXPECT_EQ(Entries(sub), std::vector<std::string>{"settings.ini"});
}

TEST_F(AtomicFileTest, AMissingFolderOrAFolderInPlaceOfTheFileFailsCleanly) {
  // Create fails with ENOENT, and no missing folder is made along the way.
  TAtomicFileResult r = ReplaceFileContents(dir.file("no/such/folder/x.ini"), "new");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Step, "create");
  EXPECT_EQ(r.Errno, ENOENT);
  EXPECT_TRUE(Contains(r.Error, dir.file("no/such/folder/x.ini"))) << r.Error;
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));

  // A non-empty folder sits where the file should go: the temporary file can be made beside it,
  // but the rename fails, and the folder's contents and the listing stay as they were.
  const std::string folder = dir.file("folder.ini");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteFileBytes(folder + "/inside", "kept");
  r = ReplaceFileContents(folder, "new");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Step, "rename");
  EXPECT_TRUE(Contains(r.Error, "renaming")) << r.Error;
  EXPECT_EQ(ReadFileBytes(folder + "/inside"), "kept");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder.ini", "settings.ini"}));
}

TEST_F(AtomicFileTest, CreatingOnlyNeverReplacesAFileThatIsThere) {
  TAtomicFileOptions create;
  create.Replace = false;
  // With Replace off, an existing target makes the rename step fail with EEXIST.
  TAtomicFileResult r = ReplaceFileContents(path, "new", create);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Step, "rename");
  EXPECT_EQ(r.Errno, EEXIST);
  EXPECT_EQ(ReadFileBytes(path), "old contents");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.ini"});

  // Bytes that are not valid UTF-8 must be written exactly as given.
  r = ReplaceFileContents(dir.file("fresh.ini"), "\xFF\xFE", create);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(ReadFileBytes(dir.file("fresh.ini")), "\xFF\xFE");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"fresh.ini", "settings.ini"}));
}

TEST_F(AtomicFileTest, AVeryLongNameStillGetsATemporaryFileBesideIt) {
  // 254 characters is close to the 255-byte name limit of common Linux file systems, so a
  // temporary name made by adding a suffix would not fit; the replacement is still expected to
  // succeed and leave only two entries.
  const std::string longName = dir.file(std::string(250, 'n') + ".ini");
  TAtomicFileResult r = ReplaceFileContents(longName, "long");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(ReadFileBytes(longName), "long");
  EXPECT_EQ(Entries(dir.path()).size(), 2u);
}
