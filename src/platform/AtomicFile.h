// The one way the program replaces a file: the new contents go to a fresh
// temporary file in the same folder, which is written completely, flushed
// to disk and then renamed over the old file; the folder is flushed last.
// Readers see either the old file or the new one, never a part of it, and
// after a power loss the disk holds one of the two.
//
// On any failure the temporary file is removed, the old file is left as it
// was, and the result names the failing step and the system's reason.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace ortax::platform {

// Writes of a replacement: fd, data, length -> bytes written, or -1 with
// errno set. Tests install one to simulate a full disk.
using TAtomicWriteFunction = std::function<ssize_t(int fd, const char* data, size_t len)>;

struct TAtomicFileOptions {
  // Permissions of the new file. Negative: those of the file replaced, or
  // 0666 less the umask when there is none.
  int Mode = -1;
  // False: the file is only created; a file already there is kept and the
  // commit fails with EEXIST.
  bool Replace = true;
  // Null: write(2).
  TAtomicWriteFunction Write;
};

// The outcome of a replacement.
struct TAtomicFileResult {
  bool Ok = true;
  // The step that failed: "create", "write", "flush", "stat", "close" or
  // "rename" ("discard" when the writer was given up); empty when none did.
  std::string Step;
  int Errno = 0;            // errno of the failing step
  std::string FileName;     // the file replaced
  std::string TempName;     // the temporary file (gone again afterwards)
  // The whole story as one text (the file, the step and the reason; the
  // same text when the same failure happens again), empty on success.
  std::string Error;
  struct stat Written {};   // after success: the new file as written

  explicit operator bool() const { return Ok; }
};

// Replaces `fileName` with exactly `bytes`.
TAtomicFileResult ReplaceFileContents(const std::string& fileName, std::string_view bytes,
                                      const TAtomicFileOptions& options = {});

// A replacement written in parts: Write() as often as needed, then Commit().
// A writer destroyed (or Discard()ed) without a successful Commit() removes
// its temporary file and leaves the old file alone. After the first failure
// every further Write() and Commit() fails at once with the first error.
class TAtomicFile {
 public:
  // Creates the temporary file at once; Ok() tells whether that worked.
  explicit TAtomicFile(std::string fileName, TAtomicFileOptions options = {});
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  bool Write(std::string_view bytes);
  // Flushes, closes and renames the temporary file over the target.
  bool Commit();
  // Gives the replacement up; Ok() is false afterwards. Nothing happens
  // after a commit or a failure.
  void Discard();

  bool Ok() const { return result_.Ok; }
  const TAtomicFileResult& Result() const { return result_; }

 private:
  void Fail(const char* step, int err, bool removeTemp = true);

  TAtomicFileOptions options_;
  TAtomicFileResult result_;
  int fd_ = -1;
  bool committed_ = false;
};

// Copies `from` over `to` through the atomic writer; the copy gets the
// source's permissions. False when the source is no readable regular file
// or the copy could not be written (`to` then stays as it was).
bool CopyFileAtomically(const std::string& from, const std::string& to);

}  // namespace ortax::platform
