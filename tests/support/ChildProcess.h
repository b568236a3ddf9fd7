// A child program whose standard input and output are pipes held by its
// owner: text goes in, lines come out with a time-out. The child dies with
// the thread that created this object (so create it in the test's own
// thread, not in a short-lived helper thread); the destructor kills and
// reaps a child that still runs.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ortax::test {

class ChildProcess {
 public:
  // Runs args[0] with args; with env, that is its whole environment.
  // Throws std::runtime_error when the pipes or the fork fail; a program
  // that cannot be run exits with 127.
  explicit ChildProcess(std::vector<std::string> args, const std::vector<std::string>* env = nullptr);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // -1 once the child has been reaped.
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // Writes all of text to the child's input; false when it is closed or
  // the child has gone (never SIGPIPE).
  bool Write(std::string_view text);
  // The next line of the child's output, without its LF; false when none
  // came within timeoutMs or the output ended.
  bool ReadLine(std::string& line, int timeoutMs);
  // Closes the child's input: it reads end of file.
  void CloseInput();
  // Sends a signal to the child while it runs.
  void Signal(int signal);
  // Kills the child at once (SIGKILL) and reaps it.
  void Kill();
  // Waits until the child has ended; its exit status (128 + signal when a
  // signal ended it), or -1 when it still runs after timeoutMs.
  int WaitExit(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buf_;
};

}  // namespace ortax::test
