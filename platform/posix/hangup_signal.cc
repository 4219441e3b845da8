// SIGHUP becomes a flag; SIGPIPE is ignored. No SA_RESTART, so a blocking poll
// returns EINTR and the waiter sees the flag at once.
#include "platform/posix/hangup_signal.h"

#include <signal.h>

namespace {
volatile sig_atomic_t g_hangup = 0;

void OnHangup(int) { g_hangup = 1; }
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
}

bool HangupSeen() { return g_hangup != 0; }
void ClearHangupSeen() { g_hangup = 0; }
