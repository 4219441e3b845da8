// The last resort, in children: out of memory, an uncaught exception and a crash
// each restore the terminal first, then say what happened, and end with 0.
#include "platform/posix/last_resort.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include "platform/posix/hangup_signal.h"
#include "platform/posix/sysop_notes.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer keeps allocation failures and crashes
#else
constexpr bool kSanitized = false;
#endif

int g_stderr_fd = -1;

struct Outcome {
  int code = -1;  // -1: ended by a signal
  std::string said;
};

Outcome RunFailing(const std::function<void()>& fail) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t child = fork();
  if (child == 0) {
    close(p[0]);
    dup2(p[1], 2);
    g_stderr_fd = p[1];
    ResetNotes();
    SetNoteProgram("door");
    SetTerminateRestore([] { (void)!write(g_stderr_fd, "[restored]", 10); });
    InstallLastResort();
    fail();
    _exit(9);  // not reached
  }
  close(p[1]);
  Outcome out;
  char buf[256];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.said.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) out.code = WEXITSTATUS(status);
  return out;
}

TEST(LastResort, EveryUncaughtFailureRestoresSaysWhyAndEndsWithZero) {
  struct Case {
    const char* name;
    bool sanitizer_keeps;
    std::function<void()> fail;
    const char* said;
  };
  const Case cases[] = {
      {"out of memory", true,
       [] {
         void* p = ::operator new(std::numeric_limits<size_t>::max() / 2);
         ::operator delete(p);
       },
       "[restored]door: out of memory\n"},
      {"an uncaught failure", false, [] { std::terminate(); },
       "[restored]door: ended after an internal failure\n"},
      {"a crash", true, [] { raise(SIGSEGV); }, "[restored]door: ended after a crash (SIGSEGV)\n"},
      {"an abort", true, [] { std::abort(); }, "[restored]door: ended after an abort (SIGABRT)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (kSanitized && c.sanitizer_keeps) continue;
    Outcome out = RunFailing(c.fail);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.said, c.said);
  }
}

}  // namespace
