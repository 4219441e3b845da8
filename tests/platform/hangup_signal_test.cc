// The signals that end a call: every terminating one a hang-up first and an end
// with exit code 0 (the terminal restored) the second time, whether or not a line
// is open; a SIGHUP put down to the sysop's terminal when that is what went away;
// SIGXFSZ ignored, so a file size limit is a short write; and the pipe every
// hang-up wakes.
#include "platform/posix/hangup_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/scoped_temp_dir.h"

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

int g_restore_fd = -1;
void NoteRestore() { (void)!write(g_restore_fd, "R", 1); }

TEST(HangupSignal, EveryTerminatingSignalIsAHangupFirstAndAnEndWithZeroNext) {
  struct Case {
    const char* name;
    int sig;
  };
  const Case cases[] = {
      {"SIGTERM (the host)", SIGTERM},
      {"SIGINT (Ctrl-C in the host's pane)", SIGINT},
      {"SIGQUIT", SIGQUIT},
      {"SIGUSR1", SIGUSR1},
      {"SIGUSR2", SIGUSR2},
      {"SIGALRM", SIGALRM},
      {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF},
      {"SIGIO", SIGIO},
      {"SIGPWR", SIGPWR},
      {"SIGXCPU (a CPU limit)", SIGXCPU},
      {"the first real-time signal", SIGRTMIN},
      {"the last real-time signal", SIGRTMAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int restored[2];
    ASSERT_EQ(pipe(restored), 0);
    g_restore_fd = restored[1];
    const int sig = c.sig;
    int status = InChild([sig] {
      ClearHangupSeen();
      InstallHangupHandling();
      SetTerminateRestore(NoteRestore);
      raise(sig);
      if (!HangupSeen()) _exit(4);  // the first one only hangs up: the door runs to its end
      (void)!write(g_restore_fd, "1", 1);
      raise(sig);  // the second one ends the process
      _exit(5);
    });
    close(restored[1]);
    char got[4] = {};
    EXPECT_EQ(read(restored[0], got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "1R") << "the restore runs only at the immediate end";
    close(restored[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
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
    raise(SIGTERM);  // a hang-up, and a wake
    if (poll(&wake, 1, 0) != 1) _exit(5);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HangupSignal, AnIgnoredSignalStaysIgnored) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    int status = InChild([sig] {
      ClearHangupSeen();
      signal(sig, SIG_IGN);  // the host asked for it (a shell's background job)
      InstallHangupHandling();
      raise(sig);
      _exit(HangupSeen() ? 5 : 6);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 6);
  }
}

// The sysop's window closed (its pty's other side gone): its SIGHUP leaves a remote
// caller's line alone; any other SIGHUP is the caller's hang-up.
TEST(HangupSignal, ASighupIsTheSysopTerminalsWhenThatTerminalHasGone) {
  struct Case {
    const char* name;
    bool terminal;       // a sysop's terminal is named
    bool terminal_gone;  // ... and it has hung up
    bool line_hangup;    // HangupSeen after the SIGHUP
  };
  const Case cases[] = {
      {"no sysop's terminal", false, false, true},
      {"the sysop's terminal still there", true, false, true},
      {"the sysop's terminal gone", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    if (c.terminal_gone) close(master);
    const Case row = c;
    int status = InChild([row, slave] {
      ClearHangupSeen();
      InstallHangupHandling();
      SetSysopTerminalForHangup(row.terminal ? slave : -1);
      raise(SIGHUP);
      if (!AnySighupSeen()) _exit(2);
      _exit(HangupSeen() ? 1 : 0);
    });
    if (!c.terminal_gone) close(master);
    close(slave);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.line_hangup ? 1 : 0);
  }
}

// `ulimit -f` under the log: the write that crosses the limit is short, the next
// fails with EFBIG, and the door lives on to cut its line back.
TEST(HangupSignal, AFileSizeLimitIsAShortWriteNotAnEnd) {
  test_support::ScopedTempDir dir;
  const std::string path = dir.path() + "limited.log";
  int status = InChild([&path] {
    InstallHangupHandling();
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string line(60, 'x');
    if (write(fd, line.data(), line.size()) != 60) _exit(3);
    if (write(fd, line.data(), line.size()) != 40) _exit(4);  // up to the limit
    if (write(fd, line.data(), line.size()) != -1 || errno != EFBIG) _exit(5);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
