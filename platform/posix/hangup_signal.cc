// SIGHUP becomes a flag; SIGPIPE is ignored. No SA_RESTART, so a blocking poll
// returns EINTR and the waiter sees the flag at once; and a byte in a pipe (the
// self-pipe trick) wakes a poll that began after the flag was last looked at.
#include "platform/posix/hangup_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {
volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_line_in_use = 0;
void (*volatile g_restore)() = nullptr;
int g_wake[2] = {-1, -1};  // read end, write end; both non-blocking, close-on-exec

void Wake() {
  int saved = errno;
  if (g_wake[1] >= 0) {
    char byte = 1;
    (void)!write(g_wake[1], &byte, 1);  // a full pipe is awake already
  }
  errno = saved;
}

void OnHangup(int) {
  g_hangup = 1;
  Wake();
}

void OnTerminate(int) {
  if (g_line_in_use && !g_hangup) {
    g_hangup = 1;  // the waits end as on a lost carrier; the door runs to its end
    Wake();
    return;
  }
  RunTerminateRestore();
  _exit(0);
}

void MakeWakePipe() {
  if (g_wake[0] >= 0 || pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) == 0) return;
  g_wake[0] = g_wake[1] = -1;  // no pipe: waits still end on EINTR
}
}  // namespace

void InstallHangupHandling() {
  MakeWakePipe();
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGHUP, &sa, nullptr);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
  struct sigaction old {};
  sigaction(SIGTERM, nullptr, &old);
  if (old.sa_handler != SIG_IGN) {  // a host that ignores it for us keeps that
    struct sigaction term {};
    term.sa_handler = OnTerminate;
    sigemptyset(&term.sa_mask);
    term.sa_flags = 0;
    sigaction(SIGTERM, &term, nullptr);
  }
}

void SetLineInUse(bool in_use) { g_line_in_use = in_use ? 1 : 0; }
void SetTerminateRestore(void (*restore)()) { g_restore = restore; }

void RunTerminateRestore() {
  void (*restore)() = g_restore;
  if (restore) restore();
}

bool HangupSeen() { return g_hangup != 0; }

int HangupWakeFd() { return g_wake[0]; }

void ConsumeHangupWake() {
  char buf[64];
  if (g_wake[0] < 0) return;
  while (read(g_wake[0], buf, sizeof buf) > 0) {
  }
}
void ClearHangupSeen() {
  g_hangup = 0;
  ConsumeHangupWake();
}
