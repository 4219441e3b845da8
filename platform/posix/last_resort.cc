// The handlers of the last resort. Memory may be gone and the heap broken when
// they run, so each uses the async-signal-safe restore, log line and note and then
// _exit.
// Under AddressSanitizer the crash signals stay the sanitizer's: its report is
// worth more there than a clean exit.
#include "platform/posix/last_resort.h"

#include <signal.h>
#include <unistd.h>

#include <exception>
#include <new>

#include "platform/posix/hangup_signal.h"
#include "platform/posix/last_resort_log.h"
#include "platform/posix/sysop_notes.h"

namespace {
// GCC says so with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARDAVEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PARDAVEL_ADDRESS_SANITIZER)
constexpr bool kCrashSignalsAreTheSanitizers = true;
#else
constexpr bool kCrashSignalsAreTheSanitizers = false;
#endif

struct CrashSignal {
  int sig;
  const char* note;
};
constexpr CrashSignal kCrashSignals[] = {
    {SIGSEGV, "ended after a crash (SIGSEGV)"},  {SIGBUS, "ended after a crash (SIGBUS)"},
    {SIGFPE, "ended after a crash (SIGFPE)"},    {SIGILL, "ended after a crash (SIGILL)"},
    {SIGABRT, "ended after an abort (SIGABRT)"}, {SIGSYS, "ended after a crash (SIGSYS)"},
    {SIGTRAP, "ended after a crash (SIGTRAP)"},
};

volatile sig_atomic_t g_ending = 0;  // a failure while ending only ends faster

[[noreturn]] void EndAfterFailure(const char* note) {
  if (!g_ending) {
    g_ending = 1;
    RunTerminateRestore();
    WriteLastResortLog(note);
    WriteNoteFromSignal(note);
  }
  _exit(0);
}

void OnOutOfMemory() { EndAfterFailure("out of memory"); }
void OnTerminate() { EndAfterFailure("ended after an internal failure"); }

void OnCrash(int sig) {
  for (const CrashSignal& c : kCrashSignals) {
    if (c.sig == sig) EndAfterFailure(c.note);
  }
  EndAfterFailure("ended after a crash");
}
}  // namespace

void InstallLastResort() {
  static bool installed = false;  // the program and the machine both ask
  if (installed) return;
  installed = true;
  std::set_new_handler(OnOutOfMemory);
  std::set_terminate(OnTerminate);
  if (kCrashSignalsAreTheSanitizers) return;
  for (const CrashSignal& c : kCrashSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER;  // a crash inside the handler comes back and ends at once
    sigaction(c.sig, &sa, nullptr);
  }
}
