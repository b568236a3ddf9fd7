// Saving: through a new file renamed over the old one, with a backup, and
// with every failure reported and nothing lost.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/MyIniFile.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Collects what the store logs instead of printing it.
class LogCapture {
 public:
  // The log goes into a vector guarded by a mutex, because stores may log from other threads; the
  // destructor unhooks the logger by passing nullptr.
  LogCapture() {
    SetIniErrorLog([this](const std::string& m) {
      std::lock_guard<std::mutex> g(lock_);
      lines_.push_back(m);
    });
  }
  ~LogCapture() { SetIniErrorLog(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// A disk that fills up after `room` bytes.
TWriteHook DiskFullAfter(size_t room) {
  // left is shared, so every copy of the hook spends one budget; with room 7 and a 20-byte write,
  // the first call writes 7 bytes and the next call fails with ENOSPC.
  auto left = std::make_shared<size_t>(room);
  return [left](int fd, const char* data, size_t len) -> ssize_t {
    if (*left == 0) {
      errno = ENOSPC;
      return -1;
    }
    // A write larger than the room left becomes a short write of only the bytes that fit.
    size_t n = std::min(len, *left);
    *left -= n;
    return ::write(fd, data, n);
  };
}

using test::RunWithoutRoot;

class SaveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("settings.ini");
    // Each test starts from a file that holds v=old.
    WriteFileBytes(path, "[S]\r\nv=old\r\n");
  }
  TempDir dir;
  std::string path;
  // The backup and the new file sit beside the target, named by the stem plus "_bak" or "_new".
  std::string backup() const { return dir.file("settings_bak.ini"); }
  std::string fresh() const { return dir.file("settings_new.ini"); }
};

}  // namespace

TEST_F(SaveFixture, FirstSaveKeepsTheOldFileAsBackupAndLaterSavesKeepThatBackup) {
  TMyIniFile ini(path);
  ini.WriteString("S", "v", "one");
  ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
  EXPECT_EQ(ReadFileBytes(backup()), "[S]\r\nv=old\r\n");
  EXPECT_NE(ReadFileBytes(path).find("v=one"), std::string::npos);
  // The new file is renamed over the target, so none is left after a save.
  EXPECT_FALSE(Exists(fresh()));

  ini.WriteString("S", "v", "two");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadFileBytes(backup()), "[S]\r\nv=old\r\n") << "the first backup stays";
  EXPECT_NE(ReadFileBytes(path).find("v=two"), std::string::npos);
  EXPECT_FALSE(Exists(fresh()));
}

TEST_F(SaveFixture, SavingKeepsPermissionsAndReplacesAStaleNewFile) {
  chmod(path.c_str(), 0600);
  // A new file left over from an earlier run must not make the save fail; it is replaced.
  WriteFileBytes(fresh(), "left over from a crash");
  TMyIniFile ini(path);
  // Backups are turned off so that the test can check that none appears.
  ini.SetBackupOnSave(false);
  ini.WriteString("S", "v", "x");
  ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The saved file keeps the old file's mode, 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(Exists(fresh()));
  EXPECT_FALSE(Exists(backup()));
}

TEST_F(SaveFixture, FullDiskLeavesTheFileIntactReportsItAndTheNextSaveWorks) {
  // Room 0 fails on the first write, and room 7 fails after a partial write.
  for (size_t room : {size_t(0), size_t(7)}) {
    SCOPED_TRACE(room);
    WriteFileBytes(path, "[S]\r\nv=old\r\n");
    TMyIniFile ini(path);
    ini.SetBackupOnSave(false);
    ini.SetWriteHook(DiskFullAfter(room));
    ini.WriteString("S", "v", "new value");
    EXPECT_FALSE(ini.UpdateFile());
    // LastError names the path and carries the system's message for ENOSPC.
    EXPECT_NE(ini.LastError().find(path), std::string::npos) << ini.LastError();
    EXPECT_NE(ini.LastError().find(strerror(ENOSPC)), std::string::npos) << ini.LastError();
    // Modified stays set, so the data can still be saved later.
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nv=old\r\n");
    EXPECT_FALSE(Exists(fresh())) << "the half-written file is removed";
    EXPECT_EQ(ini.ReadString("S", "v", ""), "new value") << "nothing lost in memory";

    // Removing the hook brings back plain writes, and the retry then succeeds and clears the
    // error.
    ini.SetWriteHook(nullptr);
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ini.Modified());
    EXPECT_TRUE(ini.LastError().empty());
    EXPECT_NE(ReadFileBytes(path).find("v=new value"), std::string::npos);
  }
}

TEST_F(SaveFixture, FailuresNobodyAsksForAreLoggedNotThrown) {
  LogCapture log;
  {
    TMyIniFile ini(path);
    ini.SetWriteHook(DiskFullAfter(0));
    // With auto update, each write saves at once, so this write's failed save is logged
    // immediately.
    ini.SetAutoUpdate(true);
    ini.WriteString("S", "v", "auto");  // the automatic save fails
    EXPECT_TRUE(ini.Modified());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find(path), std::string::npos);
  }  // and the save at destruction fails again: logged, not thrown
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nv=old\r\n");
}

TEST_F(SaveFixture, MissingFolderGivesDefaultsAndAReportedSaveFailure) {
  LogCapture log;
  std::string gone = dir.file("no/such/folder/s.ini");
  {
    TMyIniFile ini(gone);
    EXPECT_EQ(ini.ReadString("S", "v", "def"), "def");
    EXPECT_TRUE(ini.LastError().empty()) << "a missing file is no error";
    ini.WriteString("S", "v", "x");
    // The folder is missing, so the new file cannot be created.
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_NE(ini.LastError().find(gone), std::string::npos) << ini.LastError();
    EXPECT_TRUE(ini.Modified());
  }
  ASSERT_EQ(log.Lines().size(), 1u) << "destruction logs the lost save";
  EXPECT_NE(log.Lines()[0].find(gone), std::string::npos);
}

TEST_F(SaveFixture, ReadOnlyFolderReportsTheFailureAndLeavesTheFile) {
  // The file is writable but its folder is read-only, so neither the new file nor the rename can
  // be made there.
  chmod(dir.path().c_str(), 0755);
  chmod(path.c_str(), 0644);
  std::string sub = dir.file("ro");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string file = sub + "/settings.ini";
  WriteFileBytes(file, "[S]\r\nv=old\r\n");
  chmod(file.c_str(), 0644);
  chmod(sub.c_str(), 0555);
  std::string msg = RunWithoutRoot([&]() -> std::string {
    SetIniErrorLog([](const std::string&) {});
    TMyIniFile ini(file);
    if (ini.ReadString("S", "v", "") != "old") return "file not read";
    ini.WriteString("S", "v", "new");
    if (ini.UpdateFile()) return "save reported success in a read-only folder";
    if (ini.LastError().find(file) == std::string::npos) return "error does not name the file: " + ini.LastError();
    if (!ini.Modified()) return "Modified was cleared";
    ini.SetBackupOnSave(false);
    ini.WriteString("S", "v", "");  // leave nothing to save at destruction
    ini.WriteString("S", "v", "old");
    return {};
  });
  EXPECT_EQ(msg, "");
  EXPECT_EQ(ReadFileBytes(file), "[S]\r\nv=old\r\n");
  // The failed save left no new file behind.
  EXPECT_FALSE(Exists(sub + "/settings_new.ini"));
}

TEST_F(SaveFixture, AnUnreadableFileIsNeverOverwrittenByTheEmptyStore) {
  chmod(dir.path().c_str(), 0777);
  // Mode 0 makes even reading fail for a process without root.
  chmod(path.c_str(), 0);
  std::string msg = RunWithoutRoot([&]() -> std::string {
    SetIniErrorLog([](const std::string&) {});
    std::string err;
    {
      TMyIniFile ini(path);
      // The constructor already records the read error, naming the file.
      if (ini.LastError().find(path) == std::string::npos) return "no error naming the file: " + ini.LastError();
      if (ini.ReadString("S", "v", "def") != "def") return "not the default";
      ini.WriteString("S", "other", "1");
      // A store that could not read its file refuses to save over it; otherwise the file's old
      // contents would be replaced by the single new key.
      if (ini.UpdateFile()) return "saved over a file it could not read";
      if (ini.LastError().find(path) == std::string::npos) return "save error does not name the file";
    }
    return {};
  });
  EXPECT_EQ(msg, "");
  chmod(path.c_str(), 0644);
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nv=old\r\n");
}

TEST_F(SaveFixture, AFolderInPlaceOfTheFileGivesAnEmptyStoreAndANamedError) {
  LogCapture log;
  std::string folder = dir.file("folder.ini");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  {
    TMyIniFile ini(folder);
    EXPECT_EQ(ini.ReadString("S", "v", "def"), "def");
    // A folder where the file should be counts as a read error that names the path, and the store
    // starts empty.
    EXPECT_NE(ini.LastError().find(folder), std::string::npos);
    ini.WriteString("S", "v", "x");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_NE(ini.LastError().find(folder), std::string::npos);
  }
  EXPECT_EQ(log.Lines().size(), 1u);
  // The failed save leaves the folder in place and creates no new file.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(Exists(dir.file("folder_new.ini")));
}

TEST_F(SaveFixture, FileReplacedByAnotherProgramIsSeenOnReload) {
  TMyIniFile ini(path);
  int changes = 0;
  std::string seen;
  ini.OnChange = [&](TMyIniFile& s) {
    ++changes;
    seen = s.ReadString("S", "v", "");
  };
  std::string other = dir.file("other.tmp");
  // The other program's file uses LF-only line ends, and these are read too.
  WriteFileBytes(other, "[S]\nv=theirs\n");
  // The rename replaces the file the way another program would.
  ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(ini.ReadString("S", "v", ""), "old") << "until it is read again";
  // Reload reads the file again and calls OnChange once with the new contents.
  EXPECT_TRUE(ini.Reload());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen, "theirs");
  EXPECT_FALSE(ini.Modified());

  // A vanished file keeps the store as it was.
  ASSERT_EQ(unlink(path.c_str()), 0);
  LogCapture log;
  // When the file is gone, Reload fails, keeps the old contents and does not call OnChange; the
  // log capture keeps the failure message out of the output.
  EXPECT_FALSE(ini.Reload());
  EXPECT_EQ(ini.ReadString("S", "v", ""), "theirs");
  EXPECT_EQ(changes, 1);
}

TEST_F(SaveFixture, ReloadNeverShowsDefaultsAndKeepsWritesMadeMeanwhile) {
  TMyIniFile ini(path);
  ini.SetBackupOnSave(false);
  std::atomic<bool> stop{false};
  std::atomic<int> defaultsSeen{0}, reloads{0};
  // One thread reloads without pause while the other checks that v never reads as the default,
  // which would show a moment when the store was empty.
  std::thread reloader([&] {
    while (!stop) {
      ini.Reload();
      ++reloads;
    }
  });
  std::thread reader([&] {
    while (!stop) {
      if (ini.ReadString("S", "v", "DEFAULT") == "DEFAULT") ++defaultsSeen;
    }
  });
  // There are 300 writes, with a save at every 50th (i = 0, 50, ..., 250), so the writes after 250
  // exist only in memory and Reload must not drop them.
  for (int i = 0; i < 300; ++i) {
    ini.WriteInteger("W", "k" + std::to_string(i), i);
    if (i % 50 == 0) {
      ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
    }
  }
  while (reloads < 20) std::this_thread::yield();
  stop = true;
  reloader.join();
  reader.join();
  EXPECT_EQ(defaultsSeen, 0);
  ASSERT_TRUE(ini.UpdateFile());
  TMyIniFile back(path);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(back.ReadInteger("W", "k" + std::to_string(i), -1), i) << i;
  }
}

TEST_F(SaveFixture, TwoThreadsSharingOneAutoSavingStore) {
  TMyIniFile ini(path);
  ini.SetAutoUpdate(true);
  auto work = [&](const std::string& section) {
    for (int i = 0; i < 100; ++i) {
      // The keys cycle through i % 10, so the last value written to key k is 90 + k (i from 90 to
      // 99).
      ini.WriteInteger(section, "k" + std::to_string(i % 10), i);
      EXPECT_EQ(ini.ReadInteger(section, "k" + std::to_string(i % 10), -1), i);
      EXPECT_EQ(ini.ReadString("S", "v", ""), "old");
    }
  };
  std::thread a(work, "A"), b(work, "B");
  a.join();
  b.join();
  // Every automatic save finished, so nothing is left modified and no new file remains.
  EXPECT_FALSE(ini.Modified());
  EXPECT_FALSE(Exists(fresh()));
  TMyIniFile back(path);
  for (const char* s : {"A", "B"}) {
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(back.ReadInteger(s, "k" + std::to_string(k), -1), 90 + k);
    }
  }
}
