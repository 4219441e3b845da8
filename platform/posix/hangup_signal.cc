// SIGHUP and the terminating signals become flags; SIGPIPE and SIGXFSZ are
// ignored. No SA_RESTART, so a blocking poll returns EINTR and the waiter sees the
// flag at once; and a count in an eventfd (the self-pipe trick, with one descriptor
// where a pipe takes two and costs twice as much to make) wakes a poll that began
// after the flag was last looked at. Whose a SIGHUP is, is decided outside the
// handler, at the first look after it: the sysop's terminal is asked then.
#include "platform/posix/hangup_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {
volatile sig_atomic_t g_ends = 0;     // terminating signals seen (1 is enough)
volatile sig_atomic_t g_sighups = 0;  // SIGHUPs seen
void (*volatile g_restore)() = nullptr;
int g_wake = -1;              // the eventfd; non-blocking, close-on-exec
bool g_pipe_ignored = false;  // SIGPIPE is ignored already: one call is enough

// Outside the handlers only.
int g_sighups_looked = 0;    // SIGHUPs already put down to someone
bool g_line_hangup = false;  // one of them was the caller's
int g_sysop_fd = -1;

// The signals whose default action ends the process without a core of a crash;
// the real-time ones are added at run time (SIGRTMIN is not a constant).
constexpr int kTerminatingSignals[] = {
    SIGTERM,   SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT,
};

void Wake() {
  int saved = errno;
  if (g_wake >= 0) {
    const uint64_t one = 1;
    (void)!write(g_wake, &one, sizeof one);  // a count that cannot grow is awake already
  }
  errno = saved;
}

void OnHangup(int) {
  g_sighups = g_sighups + 1;
  Wake();
}

// The first ends the call as a hang-up does; the door runs to its end. A second
// one means the door did not end soon enough.
void OnTerminate(int) {
  if (g_ends == 0) {
    g_ends = 1;
    Wake();
    return;
  }
  RunTerminateRestore();
  _exit(0);
}

void MakeWakePipe() {
  if (g_wake >= 0) return;
  g_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // none: waits still end on EINTR
}

// One call a signal at start-up, where there are some forty of them; a host that
// ignores one for us keeps that (put back at once).
void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  if (sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
}

void Ignore(int sig) {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(sig, &ign, nullptr);
}

bool TerminalHungUp(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};  // a hang-up is reported whatever was asked for
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The kernel hangs a terminal up before it signals, so a sysop's terminal that
// went away already says so when its SIGHUP is looked at.
void PutDownSighups() {
  const int seen = g_sighups;
  if (seen == g_sighups_looked) return;
  if (!TerminalHungUp(g_sysop_fd)) g_line_hangup = true;
  g_sighups_looked = seen;
}
}  // namespace

void InstallHangupHandling() {
  MakeWakePipe();
  static bool installed = false;  // the machine and the line's init both ask
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGHUP, &sa, nullptr);
  IgnoreBrokenPipe();
  Ignore(SIGXFSZ);
  for (int sig : kTerminatingSignals) Handle(sig, OnTerminate);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnTerminate);
}

void IgnoreBrokenPipe() {
  if (g_pipe_ignored) return;
  g_pipe_ignored = true;
  Ignore(SIGPIPE);
}

void SetTerminateRestore(void (*restore)()) { g_restore = restore; }

void RunTerminateRestore() {
  void (*restore)() = g_restore;
  if (restore) restore();
}

void SetSysopTerminalForHangup(int fd) { g_sysop_fd = fd; }

bool HangupSeen() {
  if (g_ends != 0) return true;
  PutDownSighups();
  return g_line_hangup;
}

bool AnySighupSeen() { return g_sighups != 0; }

int HangupWakeFd() { return g_wake; }

void ConsumeHangupWake() {
  uint64_t count = 0;
  if (g_wake >= 0) (void)!read(g_wake, &count, sizeof count);  // one read takes the count
}

void ClearHangupSeen() {
  g_ends = 0;
  g_sighups = 0;
  g_sighups_looked = 0;
  g_line_hangup = false;
  ConsumeHangupWake();
}
