// Running the sysop's program: exit codes, the choice of program, the streams it
// gets and what it must not inherit from the door.
#include "platform/posix/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <string_view>

#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/posix_dos.h"
#include "tests/support/test_pty.h"

namespace {

// Sets or unsets SHELL for one test and puts the old value back.
class ScopedShell {
 public:
  // A null value unsets SHELL. The old value is copied into old_ before the change, because the
  // pointer getenv returns may no longer be valid once setenv or unsetenv has run.
  explicit ScopedShell(const char* value) {
    const char* old = getenv("SHELL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr)
      setenv("SHELL", value, 1);
    else
      unsetenv("SHELL");
  }
  ~ScopedShell() {
    if (had_)
      setenv("SHELL", old_.c_str(), 1);
    else
      unsetenv("SHELL");
  }

 private:
  // Keeps a SHELL that was unset apart from one that was set but empty; old_ is an empty string in
  // both cases.
  bool had_ = false;
  std::string old_;
};

TEST(RunProgram, ExitCodesAndProgramChoice) {
  struct Case {
    const char* name;
    const char* program;
    const char* args;
    const char* shell;  // SHELL while it runs; null unsets it
    int code;
    const char* why;  // what the sysop is told when it did not start
  };
  // Arguments are split at blanks and no quoting is tried, so a blank meant for the shell is
  // written ${IFS}. "-c  exit${IFS}7" arrives as the two arguments "-c" and "exit${IFS}7", and the
  // shell then expands the second to "exit 7". A program that did not start gives -1 and a reason;
  // one killed by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
  const Case cases[] = {
      {"true", "/bin/true", "", nullptr, 0, ""},
      {"false", "/bin/false", "", nullptr, 1, ""},
      {"found in PATH", "false", "", nullptr, 1, ""},
      {"arguments split at blanks", "/bin/sh", "-c  exit${IFS}7", nullptr, 7, ""},
      {"empty program runs SHELL", "", "", "/bin/false", 1, ""},
      {"no SHELL runs /bin/sh", "", "-c exit${IFS}4", nullptr, 4, ""},
      {"missing program", "/nonexistent/command.com", "", nullptr, -1,
       "/nonexistent/command.com: No such file or directory"},
      {"a folder is no program", "/", "", nullptr, -1, "/: Permission denied"},
      {"not in PATH", "no-such-shell-here", "", nullptr, -1,
       "no-such-shell-here: No such file or directory"},
      {"SHELL names a missing one", "", "", "/nonexistent/sh", -1,
       "/nonexistent/sh: No such file or directory"},
      {"killed by a signal", "/bin/sh", "-c kill${IFS}-KILL${IFS}$$", nullptr, 128 + SIGKILL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so each case starts from the SHELL the test itself was
    // given.
    ScopedShell shell(c.shell);
    std::string why;
    EXPECT_EQ(RunProgram(c.program, c.args, -1, TerminalSession::kShared, &why), c.code);
    EXPECT_EQ(why, c.why);
  }
}

TEST(RunProgram, TerminalBecomesItsStreams) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(RunProgram("/bin/sh", "-c echo${IFS}out;echo${IFS}err>&2", p[1]), 0);
  // With the last write end closed, the read below meets end of file instead of blocking when the
  // program wrote nothing.
  close(p[1]);
  char buf[64] = {};
  // One read is enough: the program has ended, and its eight bytes already wait in the pipe.
  ssize_t n = read(p[0], buf, sizeof buf - 1);
  close(p[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "out\nerr\n");
}

TEST(RunProgram, InheritsNeitherTheLineNorIgnoredSigpipe) {
  // An ignored signal stays ignored across exec, so without a reset in the child the kill below
  // would do nothing and the shell would exit with 0 instead of 128 + SIGPIPE.
  InstallHangupHandling();  // the door ignores SIGPIPE
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineChoice choice;
  choice.kind = LineChoice::Kind::kFd;
  choice.fd = fds[0];
  PosixFossil driver(choice);
  Registers r;
  r.set_ah(0x04);
  driver.Interrupt14(r);
  ASSERT_EQ(r.ax, 0x1954);

  // The shell looks for the descriptor's number among its own open ones; test succeeds, giving
  // exit code 0, only when it is absent.
  std::string probe = "-c test${IFS}!${IFS}-e${IFS}/proc/self/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(RunProgram("/bin/sh", probe, -1), 0) << "the caller's line is not inherited";
  EXPECT_EQ(RunProgram("/bin/sh", "-c kill${IFS}-PIPE${IFS}$$", -1), 128 + SIGPIPE);
  close(fds[0]);
  close(fds[1]);
}

// What the program said of itself: "pid pgrp session tty_nr tpgid" from /proc.
const char kSelfReport[] =
    "-c read${IFS}-r${IFS}a${IFS}b${IFS}c${IFS}d${IFS}e${IFS}f${IFS}g${IFS}h${IFS}rest"
    "</proc/$$/stat;echo${IFS}id=$a:$e:$f:$g:$h";

// Filled from the first, fifth, sixth, seventh and eighth fields of the stat line; the name, state
// and parent between them are read by the shell but not echoed.
struct SelfReport {
  long pid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
};

// Looks for the marker first, since a terminal may hold other text before it.
// "id=50:50:50:34816:50" becomes five numbers parted by blanks. Colons in later output are
// replaced too, which is harmless because reading stops after the fifth number. Returns false when
// the marker or one of the numbers is missing.
bool ParseSelfReport(const std::string& out, SelfReport* r) {
  size_t at = out.find("id=");
  if (at == std::string::npos) return false;
  std::string fields = out.substr(at + 3);
  for (char& c : fields) {
    if (c == ':') c = ' ';
  }
  std::istringstream in(fields);
  in >> r->pid >> r->pgrp >> r->session >> r->tty >> r->tpgid;
  return static_cast<bool>(in);
}

TEST(RunProgram, OwnSessionMakesTheTerminalItsControllingTerminal) {
  test_support::TestPty pty;  // the sysop's; the program's output is read from its master
  ASSERT_EQ(RunProgram("/bin/sh", kSelfReport, pty.slave(), TerminalSession::kOwn), 0);
  std::string out = pty.Drain();
  SelfReport r;
  ASSERT_TRUE(ParseSelfReport(out, &r)) << out;
  EXPECT_EQ(r.session, r.pid) << "a session of its own";
  EXPECT_EQ(r.pgrp, r.pid);
  EXPECT_EQ(static_cast<dev_t>(r.tty), pty.device()) << "that terminal";
  EXPECT_EQ(r.tpgid, r.pgrp) << "in the foreground";
  EXPECT_EQ(tcgetsid(pty.slave()), -1) << "given up again when it ends";
}

TEST(RunProgram, OwnSessionOnATerminalAnotherSessionHoldsRunsOnARelay) {
  test_support::TestPty pty;  // the sysop's; the program's output is read from its master
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A terminal can be the controlling terminal of one session only. The child first starts a
  // session, since only a session leader can claim a terminal, then claims this one and stays in
  // pause, because its exit would give the terminal up.
  pid_t holder = fork();  // a terminal window's own program, holding the terminal
  if (holder == 0) {
    alarm(30);  // never outlives a test that went wrong
    if (setsid() < 0 || ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(2);
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  // Waits until the holder has the terminal; otherwise the program below could claim it first and
  // no relay would be needed.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  termios before{};
  tcgetattr(pty.slave(), &before);

  std::string probe = std::string(kSelfReport) + ";read${IFS}line;echo${IFS}got:$line";
  // Sent before the program starts, so the text waits in the terminal's input. The terminal's echo
  // may show "hello" as well, but only the program prints it behind "got:".
  pty.Type("hello\r");  // the sysop types ahead; the relay hands it on
  EXPECT_EQ(RunProgram("/bin/sh", probe, pty.slave(), TerminalSession::kOwn), 0);
  std::string out = pty.Drain();
  SelfReport r;
  ASSERT_TRUE(ParseSelfReport(out, &r)) << out;
  EXPECT_EQ(r.session, r.pid) << "a session of its own";
  EXPECT_NE(r.tty, 0) << "a controlling terminal";
  EXPECT_NE(static_cast<dev_t>(r.tty), pty.device()) << "its own, not the one held";
  EXPECT_EQ(r.tpgid, r.pgrp) << "in the foreground";
  EXPECT_NE(out.find("got:hello"), std::string::npos) << out;
  termios after{};
  tcgetattr(pty.slave(), &after);
  // The local flags hold echo and line editing, the settings that would leave the sysop's terminal
  // unusable if they stayed changed.
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's mode is put back";
  kill(holder, SIGKILL);
  // Reaps the killed holder so that no zombie outlives the test.
  waitpid(holder, nullptr, 0);
}

TEST(PosixDosExec, DelegatesToTheFactoryExecWhenSet) {
  char arg0[] = "door";
  char* argv[] = {arg0, nullptr};
  PosixDos dos(1, argv);
  EXPECT_EQ(dos.Exec("/bin/false", "", nullptr), 1) << "run directly without a factory";
  std::string why;
  EXPECT_EQ(dos.Exec("/nonexistent/sh", "", &why), -1);
  EXPECT_EQ(why, "/nonexistent/sh: No such file or directory");
  std::string seen;
  // The lambda writes to seen by reference, so seen has to exist whenever Exec is called.
  dos.set_exec([&seen](std::string_view program, std::string_view args, std::string* told) {
    seen = std::string(program) + "|" + std::string(args);
    *told = "the factory's";
    return 42;
  });
  EXPECT_EQ(dos.Exec("/bin/sh", "", &why), 42);
  // The variable still held the message of the missing program, so this also shows that the old
  // text was replaced.
  EXPECT_EQ(why, "the factory's");
  EXPECT_EQ(seen, "/bin/sh|");
}

}  // namespace
