// SIGTERM from the host: a hang-up while a caller's line is in use (the door runs
// to its farewell), an immediate end with exit code 0 otherwise or the second time;
// and the pipe every hang-up wakes.
#include "platform/posix/hangup_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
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

// A wait that began after the flag was last looked at must still end: each signal
// that hangs up leaves the wake pipe readable until the waiter takes it.
TEST(HangupSignal, HangupsWakeThePipe) {
  int status = InChild([] {
    ClearHangupSeen();
    InstallHangupHandling();
    pollfd wake{HangupWakeFd(), POLLIN, 0};
    if (wake.fd < 0 || poll(&wake, 1, 0) != 0) _exit(2);
    raise(SIGHUP);
    if (poll(&wake, 1, 0) != 1) _exit(3);
    ConsumeHangupWake();
    if (poll(&wake, 1, 0) != 0 || !HangupSeen()) _exit(4);  // the flag stays
    ClearHangupSeen();
    SetLineInUse(true);
    raise(SIGTERM);  // with a line in use: a hang-up, and a wake
    if (poll(&wake, 1, 0) != 1) _exit(5);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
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
