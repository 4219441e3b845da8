// LocalTerminal: choosing the device, raw mode, and the restore paths. The saved
// mode lives in file-scope variables so that the signal handler and the exit
// handler can reach it; one local terminal serves a process.
#include "platform/posix/local_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/hangup_signal.h"

namespace {
termios g_saved;
termios g_raw;  // put back after SIGCONT: the shell that stopped us reset the mode
volatile sig_atomic_t g_restore_fd = -1;  // >= 0 while a terminal is raw
bool g_handlers_installed = false;

// SIGTERM is the hang-up handling's (it ends the door with 0); these end it by signal.
constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void RestoreSaved() {
  int fd = g_restore_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved);
}

void RestoreForSignal() {
  int fd = g_restore_fd;
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &g_saved);
    static const char kReset[] = "\033[0m\033[?25h\r\n";  // plain colours, cursor shown
    ssize_t ignored = write(fd, kReset, sizeof kReset - 1);
    (void)ignored;
  }
}

void OnFatalSignal(int sig) {
  RestoreForSignal();
  raise(sig);  // SA_RESETHAND: the default action follows when the handler returns
}

void OnContinue(int) {
  int fd = g_restore_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_raw);
}

void InstallRestoreHandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  atexit(RestoreSaved);
  SetTerminateRestore(RestoreForSignal);
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &cont, nullptr);
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // the host wants it ignored
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

bool SameDevice(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

// /dev/tty stats as itself, so the controlling terminal is recognised by session.
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) == getsid(0); }

bool IsCallersLine(int fd, bool controlling, const int* line_fds, int n) {
  for (int i = 0; i < n; ++i) {
    if (line_fds[i] < 0) continue;
    if (SameDevice(fd, line_fds[i])) return true;
    if (controlling && IsControllingTerminal(line_fds[i])) return true;
  }
  return false;
}
}  // namespace

std::unique_ptr<LocalTerminal> LocalTerminal::Open(std::string_view choice, const int* line_fds,
                                                   int n_line_fds, std::string* err) {
  if (choice == "none") return nullptr;
  bool controlling = choice.empty() || choice == "tty";
  std::string path = controlling ? "/dev/tty" : std::string(choice);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (!controlling) *err = "PARDAVEL_LOCAL: " + path + ": " + std::strerror(errno);
    return nullptr;  // no controlling terminal: run without a local console
  }
  if (!isatty(fd)) {
    *err = "PARDAVEL_LOCAL: " + path + " is not a terminal";
    close(fd);
    return nullptr;
  }
  pid_t fg = tcgetpgrp(fd);
  if (IsCallersLine(fd, controlling, line_fds, n_line_fds) ||
      (fg >= 0 && fg != getpgrp())) {  // started in the background: hands off
    close(fd);
    return nullptr;
  }
  return std::make_unique<LocalTerminal>(fd, true);
}

LocalTerminal::LocalTerminal(int fd, bool owned) : fd_(fd), owned_(owned) {}

LocalTerminal::~LocalTerminal() {
  Restore();
  if (owned_) close(fd_);
}

bool LocalTerminal::EnterRaw(std::string* err) {
  if (!saved_) {
    if (tcgetattr(fd_, &g_saved) != 0) {
      *err = std::string("local terminal: ") + std::strerror(errno);
      return false;
    }
    saved_ = true;
    InstallRestoreHandlers();
  }
  termios raw = g_saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw = raw;
  g_restore_fd = fd_;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
    g_restore_fd = -1;
    *err = std::string("local terminal: ") + std::strerror(errno);
    return false;
  }
  raw_ = true;
  return true;
}

void LocalTerminal::ReclaimForeground() {
  pid_t fg = tcgetpgrp(fd_);
  if (fg < 0 || fg == getpgrp()) return;  // not our controlling terminal, or ours already
  // From the background, tcsetpgrp raises SIGTTOU, which would stop the door.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd_, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void LocalTerminal::Restore() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &g_saved);
  g_restore_fd = -1;
  raw_ = false;
}
