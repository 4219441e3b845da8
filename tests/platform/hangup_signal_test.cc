// SIGTERM from the host: a hang-up while a caller's line is in use (the door runs
// to its farewell), an immediate end with exit code 0 otherwise or the second time.
#include "platform/posix/hangup_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child and returns its wait status.
template <typename Body>
int InChild(Body body) {
  pid_t child = fork();
  if (child == 0) {
    body();
    _exit(7);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(HangupSignal, TerminateWithALineIsAHangupFirstAndAnEndWithZeroNext) {
  int status = InChild([] {
    ClearHangupSeen();
    InstallHangupHandling();
    SetLineInUse(true);
    raise(SIGTERM);
    if (!HangupSeen()) _exit(4);  // the first one only hangs up
    raise(SIGTERM);               // the second one ends the process
    _exit(5);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HangupSignal, TerminateWithoutALineRunsTheRestoreAndEndsWithZero) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  static int s_fd;
  s_fd = pipe_fds[1];
  int status = InChild([] {
    InstallHangupHandling();
    SetLineInUse(false);
    SetTerminateRestore([] { (void)!write(s_fd, "R", 1); });
    raise(SIGTERM);
    _exit(5);
  });
  close(pipe_fds[1]);
  char got = 0;
  EXPECT_EQ(read(pipe_fds[0], &got, 1), 1);
  EXPECT_EQ(got, 'R');
  close(pipe_fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HangupSignal, AnIgnoredTerminateStaysIgnored) {
  int status = InChild([] {
    signal(SIGTERM, SIG_IGN);  // the host asked for it
    InstallHangupHandling();
    raise(SIGTERM);
    _exit(6);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 6);
}

}  // namespace
