// The sysop's terminal and keyboard on a pseudo-terminal: raw mode set and put
// back on every way out, keys decoded, and a keyboard that is gone stays quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/before_wait.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/posix_keyboard.h"

namespace {

class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  tcflag_t LocalFlags() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
};

TEST_F(Pty, RawModeIsSetAndRestored) {
  const tcflag_t cooked = LocalFlags();
  ASSERT_NE(cooked & ICANON, 0u);
  {
    LocalTerminal term(slave_, false);
    std::string err;
    ASSERT_TRUE(term.EnterRaw(&err)) << err;
    EXPECT_EQ(LocalFlags() & (ICANON | ECHO | ISIG), 0u);
    term.Restore();  // handed back around the sysop's shell
    EXPECT_EQ(LocalFlags(), cooked);
    ASSERT_TRUE(term.EnterRaw(&err));
    EXPECT_EQ(LocalFlags() & ICANON, 0u);
  }
  EXPECT_EQ(LocalFlags(), cooked) << "the destructor restores";
}

// The first terminating signal only ends the call (the door runs to its end and
// restores the terminal on its way out); a second one ends the process at once,
// with the terminal restored and exit code 0, whichever signal it is.
TEST_F(Pty, ASecondTerminatingSignalRestoresTheTerminalAndEndsWithZero) {
  const tcflag_t cooked = LocalFlags();
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(sig);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallHangupHandling();
      LocalTerminal term(slave_, false);
      PosixKeyboard kb(slave_);
      std::string err;
      if (!term.EnterRaw(&err)) _exit(2);
      raise(sig);
      if (!kb.Gone() || kb.ReadKey() != 0) _exit(3);  // the wait for a key ends at once
      termios t{};
      tcgetattr(slave_, &t);
      if ((t.c_lflag & ICANON) != 0) _exit(4);  // still the door's until its end
      raise(sig);
      _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(LocalFlags(), cooked);
  }
}

TEST_F(Pty, RawModeComesBackAfterAStop) {
  const tcflag_t cooked = LocalFlags();
  LocalTerminal term(slave_, false);
  std::string err;
  ASSERT_TRUE(term.EnterRaw(&err));
  termios t{};
  tcgetattr(slave_, &t);
  t.c_lflag = cooked;  // what a shell does to a job it stops
  tcsetattr(slave_, TCSANOW, &t);
  raise(SIGCONT);
  EXPECT_EQ(LocalFlags() & (ICANON | ECHO), 0u);
  term.Restore();
  raise(SIGCONT);
  EXPECT_EQ(LocalFlags(), cooked) << "a restored terminal stays restored";
}

TEST_F(Pty, OpenChoosesTheTerminal) {
  std::string err;
  EXPECT_EQ(LocalTerminal::Open("none", nullptr, 0, &err), nullptr);
  EXPECT_EQ(err, "");

  int line[] = {slave_};
  EXPECT_EQ(LocalTerminal::Open(path_, line, 1, &err), nullptr)
      << "the caller's line is never the sysop's terminal";
  EXPECT_EQ(err, "");

  int other_line[] = {-1, master_};
  auto term = LocalTerminal::Open(path_, other_line, 2, &err);
  ASSERT_NE(term, nullptr) << err;
  EXPECT_NE(fcntl(term->fd(), F_GETFD) & FD_CLOEXEC, 0);

  EXPECT_EQ(LocalTerminal::Open("/nonexistent/tty9", nullptr, 0, &err), nullptr);
  EXPECT_NE(err.find("/nonexistent/tty9"), std::string::npos);
  err.clear();
  EXPECT_EQ(LocalTerminal::Open("/dev/null", nullptr, 0, &err), nullptr);
  EXPECT_NE(err.find("not a terminal"), std::string::npos);
}

TEST_F(Pty, ControllingTerminalThatIsTheLineIsNotUsed) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // a session of its own with the pty as controlling terminal
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(2);
    std::string err;
    int line[] = {slave_};
    if (LocalTerminal::Open("tty", line, 1, &err) != nullptr) _exit(3);
    // Named by a path: /dev/tty, which is that same terminal, is refused too.
    if (LocalTerminal::Open("/dev/tty", line, 1, &err) != nullptr) _exit(6);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) _exit(5);
    if (LocalTerminal::Open("tty", pipe_fds, 2, &err) == nullptr) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Pty, ForegroundIsTakenBackFromAShellThatKeptIt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the door, in a session of its own on the pty
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(2);
    LocalTerminal term(slave_, false);
    pid_t shell = fork();
    if (shell == 0) {  // a job-control shell: its own group, made the foreground
      sigset_t ttou;   // as shells do, or tcsetpgrp from the background stops it
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      setpgid(0, 0);
      tcsetpgrp(slave_, getpgrp());
      _exit(0);
    }
    int status = 0;
    waitpid(shell, &status, 0);
    if (tcgetpgrp(slave_) == getpgrp()) _exit(3);  // the shell did not take it
    term.ReclaimForeground();
    std::string err;
    if (tcgetpgrp(slave_) != getpgrp() || !term.EnterRaw(&err)) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "stopped or killed: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Pty, KeysArriveDecoded) {
  PosixKeyboard kb(slave_);
  LocalTerminal term(slave_, false);
  std::string err;
  ASSERT_TRUE(term.EnterRaw(&err));
  EXPECT_FALSE(kb.KeyPressed());
  Type("\033[20~a\r");
  std::string got;
  for (int i = 0; i < 4; ++i) got.push_back(static_cast<char>(kb.ReadKey()));
  EXPECT_EQ(got, std::string("\0\x43"
                             "a\r",
                             4));
  EXPECT_FALSE(kb.KeyPressed());
}

TEST_F(Pty, LoneEscapeIsEscape) {
  PosixKeyboard kb(slave_);
  LocalTerminal term(slave_, false);
  std::string err;
  ASSERT_TRUE(term.EnterRaw(&err));
  Type("\033");
  EXPECT_EQ(kb.ReadKey(), 27);  // after the short wait for a sequence
  EXPECT_FALSE(kb.KeyPressed());
}

int g_waits = 0;
void CountWait(void*, WaitKind) { ++g_waits; }

TEST_F(Pty, ReadKeyLetsOutputLeaveFirst) {
  PosixKeyboard kb(slave_);
  LocalTerminal term(slave_, false);
  std::string err;
  ASSERT_TRUE(term.EnterRaw(&err));
  AddBeforeWait(CountWait, nullptr);
  g_waits = 0;
  Type("k");
  EXPECT_EQ(kb.ReadKey(), 'k');
  RemoveBeforeWait(CountWait, nullptr);
  EXPECT_EQ(g_waits, 1);
}

TEST_F(Pty, KeyboardThatIsGoneHasNoKeys) {
  PosixKeyboard kb(slave_);
  close(master_);  // the terminal hangs up: reads fail with EIO
  master_ = -1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(kb.KeyPressed());
    EXPECT_EQ(kb.ReadKey(), 0) << "at once, not a wait";
  }
  EXPECT_EQ(kb.input_fd(), -1);
  EXPECT_TRUE(kb.Gone()) << "a local call ends on it";
}

int g_fail_reads = 0;
int g_read_errno = 0;
long FailingRead(int fd, void* buf, size_t n) {
  if (g_fail_reads-- > 0) {
    errno = g_read_errno;
    return -1;
  }
  return read(fd, buf, n);
}

TEST(Keyboard, ReadErrorsAreRetriedOrEndTheKeyboard) {
  struct Case {
    const char* name;
    int err;
    bool gone;
  };
  const Case cases[] = {
      {"interrupted read is retried", EINTR, false},
      {"no data after all", EAGAIN, false},
      {"terminal gone", EIO, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "q", 1), 1);
    PosixKeyboard kb(p[0]);
    g_fail_reads = 1;
    g_read_errno = c.err;
    TheLineSyscalls().read = FailingRead;
    bool pressed = kb.KeyPressed();
    pressed = pressed || kb.KeyPressed();  // EAGAIN: the next look finds the key
    ResetLineSyscalls();
    EXPECT_EQ(pressed, !c.gone);
    EXPECT_EQ(kb.input_fd() < 0, c.gone);
    if (!c.gone) {
      EXPECT_EQ(kb.ReadKey(), 'q');
    }
    close(p[0]);
    close(p[1]);
  }
}

TEST(Keyboard, EndOfInputAndNoTerminalHaveNoKeys) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "\033", 1), 1);
  close(p[1]);
  PosixKeyboard at_eof(p[0]);
  EXPECT_EQ(at_eof.ReadKey(), 27) << "the ESC typed before the end still counts";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(at_eof.KeyPressed());
  EXPECT_EQ(at_eof.input_fd(), -1);
  EXPECT_TRUE(at_eof.Gone());
  close(p[0]);

  PosixKeyboard none(-1);
  EXPECT_FALSE(none.KeyPressed());
  EXPECT_EQ(none.ReadKey(), 0);
  EXPECT_FALSE(none.Gone()) << "no terminal to begin with: nothing went away";
}

}  // namespace
