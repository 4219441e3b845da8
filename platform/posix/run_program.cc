// fork, exec, wait. The child learns nothing of the door: default signal
// dispositions (SIGPIPE is ignored in the door and that would be inherited),
// the terminal or /dev/null as its streams; the line's descriptors are
// close-on-exec. An exec failure comes back through a close-on-exec pipe, so
// "could not start" is told apart from a program that exits 127. While the child
// runs the door ignores SIGINT and SIGQUIT, as system() does: the sysop's Ctrl-C
// is for the shell.
#include "platform/posix/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::string ChooseProgram(std::string_view program) {
  if (!program.empty()) return std::string(program);
  const char* shell = getenv("SHELL");
  if (shell != nullptr && *shell != '\0') return shell;
  return "/bin/sh";
}

std::vector<std::string> SplitArgs(std::string_view args) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && (args[i] == ' ' || args[i] == '\t')) ++i;
    size_t start = i;
    while (i < args.size() && args[i] != ' ' && args[i] != '\t') ++i;
    if (i > start) out.emplace_back(args.substr(start, i - start));
  }
  return out;
}

[[noreturn]] void RunChild(const std::vector<char*>& argv, int terminal_fd, int report_fd) {
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  int streams = terminal_fd >= 0 ? terminal_fd : open("/dev/null", O_RDWR);
  if (streams >= 0) {
    for (int fd = 0; fd < 3; ++fd) {
      if (fd == streams)
        fcntl(fd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
      else
        dup2(streams, fd);
    }
  }
  execvp(argv[0], argv.data());
  int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

struct IgnoreKeyboardSignals {
  IgnoreKeyboardSignals() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);
  }
  ~IgnoreKeyboardSignals() {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
  struct sigaction old_int {
  }, old_quit{};
};
}  // namespace

int RunProgram(std::string_view program, std::string_view args, int terminal_fd) {
  std::vector<std::string> words = SplitArgs(args);
  words.insert(words.begin(), ChooseProgram(program));
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  IgnoreKeyboardSignals quiet;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) RunChild(argv, terminal_fd, report[1]);
  close(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int code = WaitFor(child);
  return got == static_cast<ssize_t>(sizeof err) ? -1 : code;
}
