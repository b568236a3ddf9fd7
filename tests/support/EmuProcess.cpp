#include "support/EmuProcess.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/TempDir.h"

namespace ortax::test {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

}  // namespace

EmuProcess::EmuProcess(const std::vector<std::string>& options) { Start(EmuFrontEnd::Pty, options); }

EmuProcess::EmuProcess(EmuFrontEnd frontEnd, const std::vector<std::string>& options) { Start(frontEnd, options); }

void EmuProcess::Start(EmuFrontEnd frontEnd, const std::vector<std::string>& options) {
  std::vector<std::string> args{ORTAX_EMU_PATH};
  if (frontEnd == EmuFrontEnd::Tcp) {
    args.insert(args.end(), {"--tcp", "0"});
  } else {
    args.push_back(frontEnd == EmuFrontEnd::Card ? "--card" : "--pty");
  }
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Child: only async-signal-safe calls until exec. It dies with the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  std::string first;
  const bool got = ReadLine(first, 20000);
  if (frontEnd == EmuFrontEnd::Tcp) {
    int port = 0;
    for (char c : first) {
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');
    }
    if (!got || port <= 0 || port > 65535) {
      Kill();
      throw std::runtime_error("vantik-emu did not report its port: " + first);
    }
    port_ = port;
    return;
  }
  if (!got || first.empty() || first.front() != '/') {
    Kill();
    throw std::runtime_error("vantik-emu did not report its device: " + first);
  }
  path_ = first;
}

EmuProcess::~EmuProcess() {
  if (pid_ > 0) {
    // A gentle end first, so that the emulator removes its --link.
    kill(pid_, SIGTERM);
    if (WaitExit(3000) == -1) Kill();
  }
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
}

bool EmuProcess::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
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
    if (r <= 0) return false;
    char chunk[512];
    const ssize_t n = read(fromChild_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the emulator has gone
    buf_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string EmuProcess::Control(const std::string& line, int timeoutMs) {
  if (toChild_ < 0 || pid_ <= 0) return {};
  const std::string text = line + "\n";
  // An emulator that has gone must not take the test down with SIGPIPE:
  // block it for this write and swallow one that the write raised.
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
  if (failed) return {};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string answer;
  while (ReadLine(answer, MsLeft(deadline))) {
    if (answer.rfind("ok", 0) == 0 || answer.rfind("error", 0) == 0) return answer;
  }
  return {};
}

bool EmuProcess::ControlOk(const std::string& line, int timeoutMs) {
  return Control(line, timeoutMs).rfind("ok", 0) == 0;
}

void EmuProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

int EmuProcess::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> EmuLogCommands(const std::string& logFile, size_t offset) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(logFile);
  size_t pos = std::min(offset, text.size());
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t rx = line.find(" rx !");
    if (rx == std::string::npos) continue;
    const std::string command = line.substr(rx + 4);
    if (command.rfind("!cts", 0) == 0 || command.rfind("!errorchannel", 0) == 0 ||
        command.rfind("!autostatus", 0) == 0)
      continue;
    lines.push_back(command);
  }
  return lines;
}

std::vector<std::string> EmuLogReceived(const std::string& logFile, size_t offset) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(logFile);
  size_t pos = std::min(offset, text.size());
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t rx = line.find(" rx ");
    if (rx != std::string::npos) lines.push_back(line.substr(rx + 4));
  }
  return lines;
}

}  // namespace ortax::test
