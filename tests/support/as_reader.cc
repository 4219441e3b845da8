// RunAsReader: fork, drop root, run, send the answer back through a pipe.
#include "tests/support/as_reader.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Runs fn in a forked child, so that giving up root leaves the test process as it was, and brings
// its text back through a pipe. The parent reads to the end before it waits: a long answer would
// fill the pipe and block a child nobody reads from.
std::string RunAsReader(const std::function<std::string()>& fn) {
  int out[2];
  if (pipe(out) != 0) return "child: no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string answer;
    // Groups go first, because after setuid the child may no longer change them.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      answer = "child: cannot give up root";
    } else {
      answer = fn();
    }
    size_t done = 0;
    while (done < answer.size()) {
      const ssize_t n = write(out[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  // While the parent held this end open, its read loop would never see the end.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return "child: cannot fork";
  }
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child: died";
  return answer;
}

void OpenForReaders(const std::string& path) { chmod(path.c_str(), 0755); }

}  // namespace test_support
