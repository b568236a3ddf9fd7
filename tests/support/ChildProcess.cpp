/*
 * Runs a program with its standard input and output on two pipes, feeds it text, reads its output
 * back line by line within deadlines, and kills and reaps it. The constructor builds argv and envp
 * from owned strings, opens both pipes and forks; the child wires its pipe ends to its standard
 * input and output and then execs, while the parent keeps the other two ends. ReadLine keeps
 * unread output in buf_ between calls. Every method checks pid_, which becomes -1 once the child
 * has been reaped.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ortax::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 so that a passed deadline makes poll return at once; a negative time-out would make
// it wait forever.
int MsLeft(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, const std::vector<std::string>* env) {
  if (args.empty()) throw std::invalid_argument("no program to run");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy;
  std::vector<char*> envp;
  if (env) {
    envCopy = *env;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting stray pipe ends; the dup2 copies on descriptors
  // 0 and 1 do not carry the flag, so they survive the exec.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  // Taken before the fork so the child can tell whether its parent died before the death signal
  // was armed.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (env)
      execve(argv[0], argv.data(), envp.data());
    else
      execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent drops the child's ends, so its read sees end of file once the child exits, and the
  // child's reads see end of file after CloseInput.
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseInput();
  if (fromChild_ >= 0) close(fromChild_);
}

bool ChildProcess::Write(std::string_view text) {
  if (toChild_ < 0 || pid_ <= 0) return false;
  // A child that has gone must not take its owner down with SIGPIPE: block
  // it for this write and swallow one that the write raised.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  std::size_t off = 0;
  bool failed = false;
  while (off < text.size()) {
    const ssize_t n = write(toChild_, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      break;
    }
    off += static_cast<std::size_t>(n);
  }
  if (failed) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return !failed;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Output after the first LF stays in buf_: a chunk "a\nb" returns "a" and keeps "b" for the
    // next call.
    const auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return true;
    }
    if (fromChild_ < 0) return false;
    pollfd p{fromChild_, POLLIN, 0};
    const int r = poll(&p, 1, MsLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the time ran out.
    if (r <= 0) return false;
    char chunk[512];
    const ssize_t n = read(fromChild_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the child has gone
    buf_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::CloseInput() {
  if (toChild_ >= 0) close(toChild_);
  toChild_ = -1;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Retried on EINTR so the child is always reaped and leaves no zombie.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

int ChildProcess::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // For example, a child ended by SIGTERM (15) gives 143.
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    // Other waitpid errors, such as a child already reaped, count as gone.
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace ortax::test
