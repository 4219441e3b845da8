// LocalTerminal: choosing the device, raw mode, and the restore paths. The saved
// mode lives in file-scope variables so that the signal handler and the exit
// handler can reach it; one local terminal serves a process.
#include "platform/posix/local_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/descriptors.h"
#include "platform/posix/hangup_signal.h"

namespace {
termios g_saved;
termios g_raw;  // put back after SIGCONT: the shell that stopped us reset the mode
volatile sig_atomic_t g_restore_fd = -1;  // >= 0 while a terminal is raw
volatile sig_atomic_t g_leave_row = 0;
bool g_handlers_installed = false;

void RestoreSaved() {
  int fd = g_restore_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved);
}

// Plain colours, the cursor shown, on the line below the picture: built in a
// fixed buffer, since a signal handler may not allocate. The descriptor does not
// block, so a terminal that stopped reading only loses these bytes.
void RestoreForSignal() {
  int fd = g_restore_fd;
  if (fd < 0) return;
  tcsetattr(fd, TCSANOW, &g_saved);
  char reset[32] = "\033[0m\033[?25h";
  size_t n = std::strlen(reset);
  int row = g_leave_row;
  if (row > 0 && row < 1000) {
    char digits[4];
    int k = 0;
    for (; row > 0; row /= 10) digits[k++] = static_cast<char>('0' + row % 10);
    reset[n++] = '\033';
    reset[n++] = '[';
    while (k > 0) reset[n++] = digits[--k];
    std::memcpy(reset + n, ";1H", 3);
    n += 3;
  }
  reset[n++] = '\r';
  reset[n++] = '\n';
  ssize_t ignored = write(fd, reset, n);
  (void)ignored;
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
}

// /dev/tty stats as itself, so the controlling terminal is recognised by session.
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) == getsid(0); }

bool IsCallersLine(int fd, bool controlling, const int* line_fds, int n) {
  for (int i = 0; i < n; ++i) {
    if (line_fds[i] < 0) continue;
    if (SameFile(fd, line_fds[i])) return true;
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
  // A path can name the controlling terminal too (/dev/tty, or its /dev/pts name):
  // when the caller's line is that terminal, the same refusal holds.
  bool is_controlling = controlling || IsControllingTerminal(fd);
  if (IsCallersLine(fd, is_controlling, line_fds, n_line_fds) ||
      (fg >= 0 && fg != getpgrp())) {  // started in the background: hands off
    close(fd);
    return nullptr;
  }
  return std::make_unique<LocalTerminal>(fd, true);
}

LocalTerminal::LocalTerminal(int fd, bool owned)
    : fd_(fd), owned_(owned), controlling_(IsControllingTerminal(fd)) {
  saved_flags_ = fcntl(fd_, F_GETFL);
  SetBlocking(false);
}

LocalTerminal::~LocalTerminal() {
  Restore();
  if (saved_flags_ >= 0) fcntl(fd_, F_SETFL, saved_flags_);
  if (owned_) close(fd_);
}

void LocalTerminal::SetBlocking(bool blocking) {
  if (saved_flags_ < 0) return;
  fcntl(fd_, F_SETFL, blocking ? saved_flags_ & ~O_NONBLOCK : saved_flags_ | O_NONBLOCK);
}

void LocalTerminal::Size(int* rows, int* cols) const {
  winsize ws{};
  bool known = ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
  *rows = known ? ws.ws_row : 25;
  *cols = known ? ws.ws_col : 80;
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

void SetLeaveRow(int row) { g_leave_row = row; }
