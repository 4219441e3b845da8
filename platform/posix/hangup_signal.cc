// SIGHUP becomes a flag; SIGPIPE is ignored. No SA_RESTART, so a blocking poll
// returns EINTR and the waiter sees the flag at once.
#include "platform/posix/hangup_signal.h"

#include <signal.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_line_in_use = 0;
void (*volatile g_restore)() = nullptr;

void OnHangup(int) { g_hangup = 1; }

void OnTerminate(int) {
  if (g_line_in_use && !g_hangup) {
    g_hangup = 1;  // the waits end as on a lost carrier; the door runs to its end
    return;
  }
  RunTerminateRestore();
  _exit(0);
}
}  // namespace

void InstallHangupHandling() {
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
void ClearHangupSeen() { g_hangup = 0; }
