/*
 * Runs the check directly for an ordinary user; under root it runs it in a forked child that drops
 * its group and user ids, and returns the message the child sends back through a pipe.
 */
#include "WithoutRoot.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ortax::test {

std::string RunWithoutRoot(const std::function<std::string()>& check) {
  if (geteuid() != 0) return check();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The group goes first, because once the user id is dropped the process may no longer change
    // its group.
    std::string msg = (setgid(65534) != 0 || setuid(65534) != 0) ? "cannot drop root" : check();
    ssize_t w = write(fds[1], msg.data(), msg.size());
    (void)w;
    // _exit leaves the parent's exit handlers and buffers alone in the child.
    _exit(0);
  }
  // The parent's copy of the write end must close, or the read loop below never sees end of file.
  close(fds[1]);
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child ended abnormally";
  return msg;
}

}  // namespace ortax::test
