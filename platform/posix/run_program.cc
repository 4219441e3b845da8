// fork, exec, wait. The child learns nothing of the door: default signal
// dispositions (SIGPIPE is ignored in the door and that would be inherited),
// the terminal or /dev/null as its streams; the line's descriptors are
// close-on-exec. A failure before the program runs comes back through a
// close-on-exec pipe as {stage, errno}, so "could not start" is told apart from a
// program that exits 127. While a child shares the door's session the door
// ignores SIGINT and SIGQUIT, as system() does: the sysop's Ctrl-C is for the
// shell. A child of its own session takes the terminal as its controlling
// terminal; where another session holds it, the child gets a pseudo-terminal and
// the door relays bytes and the window size between the two until it ends.
#include "platform/posix/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/descriptors.h"

namespace {
enum Stage : int { kNoTerminal = 1, kNoExec = 2 };
struct ChildReport {
  int stage = 0;
  int err = 0;
};

// For the sysop: what could not be done, and the system's word for it.
void Say(std::string* why, const std::string& what, int err) {
  if (why != nullptr) *why = what + ": " + std::strerror(err);
}

constexpr int kRelaySliceMs = 200;  // how often the relay looks at the size and the child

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

[[noreturn]] void Fail(int report_fd, Stage stage) {
  ChildReport r{stage, errno};
  ssize_t ignored = write(report_fd, &r, sizeof r);
  (void)ignored;
  _exit(127);
}

// A session leader that opens no terminal: the terminal becomes its controlling
// terminal, and its process group (its own) the terminal's foreground.
bool TakeTerminal(int fd) {
  if (setsid() < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return false;
  return tcsetpgrp(fd, getpgrp()) == 0;
}

[[noreturn]] void RunChild(const std::vector<char*>& argv, int terminal_fd, bool own_session,
                           int report_fd) {
  for (int sig :
       {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (own_session && !TakeTerminal(terminal_fd)) Fail(report_fd, kNoTerminal);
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
  Fail(report_fd, kNoExec);
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCode(status);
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

struct Started {
  pid_t pid = -1;
  ChildReport report;  // stage 0: the program runs
};

// Forks the child and waits until it has exec'd or failed.
Started Start(const std::vector<char*>& argv, int terminal_fd, bool own_session) {
  Started s;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    s.report = {kNoExec, errno};
    return s;
  }
  s.pid = fork();
  if (s.pid == 0) RunChild(argv, terminal_fd, own_session, report[1]);
  close(report[1]);
  if (s.pid < 0) {
    s.report = {kNoExec, errno};
    close(report[0]);
    return s;
  }
  ssize_t got;
  do {
    got = read(report[0], &s.report, sizeof s.report);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof s.report)) s.report = {};
  close(report[0]);
  return s;
}

// Reads what fd has and hands it to to_fd; false when fd has ended.
bool Carry(int fd, int to_fd) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  (void)WriteWhole(to_fd, buf, static_cast<size_t>(n), WhenFull::kWait);
  return true;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void CopySize(int from_fd, int to_fd, winsize* last) {
  winsize ws{};
  if (ioctl(from_fd, TIOCGWINSZ, &ws) != 0) return;
  if (ws.ws_row == last->ws_row && ws.ws_col == last->ws_col) return;
  *last = ws;
  ioctl(to_fd, TIOCSWINSZ, &ws);
}

// The terminal raw for the time of the relay: its keys are bytes for the program's
// pseudo-terminal, whose own line discipline turns them into signals for its jobs.
class RawForRelay {
 public:
  explicit RawForRelay(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_oflag = saved_.c_oflag;  // the program's pseudo-terminal does the output work
    ok_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawForRelay() {
    if (ok_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawForRelay(const RawForRelay&) = delete;
  RawForRelay& operator=(const RawForRelay&) = delete;
  const termios& saved() const { return saved_; }

 private:
  int fd_;
  termios saved_{};
  bool ok_ = false;
};

int Relay(int terminal_fd, int master, pid_t child) {
  winsize last{};
  CopySize(terminal_fd, master, &last);
  bool terminal_open = true;
  for (;;) {
    pollfd p[2] = {{master, POLLIN, 0}, {terminal_open ? terminal_fd : -1, POLLIN, 0}};
    if (poll(p, 2, kRelaySliceMs) < 0 && errno != EINTR) break;
    CopySize(terminal_fd, master, &last);
    // Every copy of the program's end closed: it has ended, or is just ending.
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Carry(master, terminal_fd)) break;
    if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) && !Carry(terminal_fd, master)) {
      terminal_open = false;  // the sysop's terminal is gone; the program runs on
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      while (Readable(master) && Carry(master, terminal_fd)) {
      }
      return ExitCode(status);
    }
  }
  return WaitFor(child);
}

int RunOnRelay(const std::vector<char*>& argv, int terminal_fd, std::string* why) {
  RawForRelay raw(terminal_fd);
  winsize ws{};
  ioctl(terminal_fd, TIOCGWINSZ, &ws);
  termios mode = raw.saved();
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &mode, &ws) != 0) {
    Say(why, std::string("a pseudo-terminal for ") + argv[0], errno);
    return -1;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  Started s = Start(argv, slave, true);
  close(slave);
  if (s.report.stage != 0) {
    if (s.pid > 0) WaitFor(s.pid);
    close(master);
    Say(why, argv[0], s.report.err);
    return -1;
  }
  int code = Relay(terminal_fd, master, s.pid);
  close(master);
  return code;
}
}  // namespace

int RunProgram(std::string_view program, std::string_view args, int terminal_fd,
               TerminalSession session, std::string* why) {
  std::vector<std::string> words = SplitArgs(args);
  words.insert(words.begin(), ChooseProgram(program));
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const bool own = session == TerminalSession::kOwn && terminal_fd >= 0;
  IgnoreKeyboardSignals quiet;
  Started s = Start(argv, terminal_fd, own);
  if (s.pid < 0) {
    Say(why, "a process for " + words.front(), s.report.err);
    return -1;
  }
  int code = WaitFor(s.pid);
  if (s.report.stage == kNoTerminal) return RunOnRelay(argv, terminal_fd, why);
  if (s.report.stage == 0) return code;
  Say(why, words.front(), s.report.err);
  return -1;
}
