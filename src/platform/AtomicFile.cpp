#include "platform/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ortax::platform {

namespace {

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A name no other writer uses at the same time: the process, a counter and
// the clock, mixed into eight letters or digits.
std::string UniqueTag() {
  static std::atomic<uint64_t> counter{0};
  const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t x = Mix(now ^ (static_cast<uint64_t>(::getpid()) << 32) ^ Mix(counter.fetch_add(1)));
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  for (int i = 0; i < 8; ++i) {
    tag += kDigits[x % 36];
    x /= 36;
  }
  return tag;
}

// ".<name>.<tag>.tmp" beside the file, cut to fit a file name's limit.
std::string TempNameFor(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  constexpr size_t kExtra = 1 + 1 + 8 + 4;  // "." "." tag ".tmp"
  if (base.size() + kExtra > NAME_MAX) base.resize(NAME_MAX - kExtra);
  return folder + "." + base + "." + UniqueTag() + ".tmp";
}

// What a step did, for the error text. The temporary file's name is left
// out, so a failure that happens again reads the same.
std::string StepText(const std::string& step, const std::string& fileName) {
  if (step == "create") return "creating a new file in \"" + FolderOf(fileName) + "\"";
  if (step == "write") return "writing the new file";
  if (step == "flush") return "flushing the new file to disk";
  if (step == "stat") return "checking the new file";
  if (step == "close") return "closing the new file";
  if (step == "rename") return "renaming the new file to it";
  return step;
}

// Moves the finished temporary file to its name without replacing a file
// that is there: an atomic rename where the file system offers one, else a
// second link and the temporary name removed.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

TAtomicFile::TAtomicFile(std::string fileName, TAtomicFileOptions options) : options_(std::move(options)) {
  result_.FileName = std::move(fileName);
  const std::string& target = result_.FileName;

  mode_t mode = 0666;
  bool exact = false;  // a mode to keep, not to be cut by the umask
  if (options_.Mode >= 0) {
    mode = static_cast<mode_t>(options_.Mode) & 07777;
    exact = true;
  } else {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      mode = old.st_mode & 07777;
      exact = true;
    }
  }

  // Another writer may have picked the same name by chance: try again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    result_.TempName = TempNameFor(target);
    fd_ = ::open(result_.TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail("create", errno, false);  // the name may be another writer's: nothing of ours to remove
    return;
  }
  // The umask may have cut the permissions; a file system without them
  // (vfat) still takes the file.
  if (exact) (void)::fchmod(fd_, mode);
}

TAtomicFile::~TAtomicFile() { Discard(); }

void TAtomicFile::Fail(const char* step, int err, bool removeTemp) {
  if (!result_.Ok) return;
  result_.Ok = false;
  result_.Step = step;
  result_.Errno = err;
  result_.Error = std::string("cannot ") + (options_.Replace ? "replace" : "create") + " \"" + result_.FileName +
                  "\": " + StepText(result_.Step, result_.FileName) + " failed: " + std::strerror(err);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (removeTemp) ::unlink(result_.TempName.c_str());
}

bool TAtomicFile::Write(std::string_view bytes) {
  if (!result_.Ok || committed_) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = options_.Write ? options_.Write(fd_, p, left) : ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
      return false;
    }
    if (n == 0) {  // a disk that takes nothing more
      Fail("write", ENOSPC);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool TAtomicFile::Commit() {
  if (!result_.Ok) return false;
  if (committed_) return true;
  if (::fsync(fd_) != 0) {
    Fail("flush", errno);
    return false;
  }
  if (::fstat(fd_, &result_.Written) != 0) {
    Fail("stat", errno);
    return false;
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    Fail("close", errno);
    return false;
  }
  const int renamed = options_.Replace ? ::rename(result_.TempName.c_str(), result_.FileName.c_str())
                                       : RenameNoReplace(result_.TempName, result_.FileName);
  if (renamed != 0) {
    Fail("rename", errno);
    return false;
  }
  committed_ = true;
  // The new name is safe on disk only once the folder is; a folder that
  // refuses to be flushed (some network and FUSE file systems) leaves the
  // file itself safe, so that is no failure.
  const int dfd = ::open(FolderOf(result_.FileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void TAtomicFile::Discard() {
  if (committed_ || !result_.Ok) return;
  ::close(std::exchange(fd_, -1));
  ::unlink(result_.TempName.c_str());
  result_.Ok = false;
  result_.Step = "discard";
  result_.Error = "not " + std::string(options_.Replace ? "replaced" : "created") + " \"" + result_.FileName +
                  "\": the new contents were given up";
}

TAtomicFileResult ReplaceFileContents(const std::string& fileName, std::string_view bytes,
                                      const TAtomicFileOptions& options) {
  TAtomicFile file(fileName, options);
  if (file.Write(bytes)) file.Commit();
  return file.Result();
}

bool CopyFileAtomically(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  TAtomicFileOptions options;
  options.Mode = static_cast<int>(st.st_mode & 07777);
  TAtomicFile out(to, options);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(in);
      return false;  // the unfinished copy is discarded
    }
    if (n == 0 || !out.Write(std::string_view(buf, static_cast<size_t>(n)))) break;
  }
  ::close(in);
  return out.Commit();
}

}  // namespace ortax::platform
