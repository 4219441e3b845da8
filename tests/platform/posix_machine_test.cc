// The machine factory: wiring from the environment, the way out (line flushed,
// snapshot written, terminal restored), and the sysop's shell around the terminal.
#include "platform/posix/posix_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/machine.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/host_line.h"
#include "platform/screen_buffer.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // Null for value unsets the variable, while "" sets it to an empty string; the screen test needs
  // both, since it tries an unset snapshot path and an empty one.
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves the old value. A second Set would otherwise save the
    // test's own value, and the destructor would put that back.
    if (saved_.count(name) == 0) {
      const char* old = getenv(name);
      // The value is copied into a string at once, because the pointer from getenv may not survive
      // the setenv or unsetenv below. nullopt records that the variable was not set at all.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // The tests declare their ScopedEnv before the machine, so the machine is destroyed first and
  // still sees the test's environment while it closes down.
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Reads until want bytes are in, the stream ends or fails, or wait_ms passes with nothing to read.
// The wait starts anew before each read, so it bounds a silence and not the whole call. One read
// takes up to 4096 bytes, so the result may be longer than want.
std::string Drain(int fd, size_t want, int wait_ms = 500) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Makes one serial call the way a door does, with the function number in AH and its argument in
// AL. It goes through the global wiring, so a machine must be up; the answer is in the registers
// returned.
Registers Call(uint8_t ah, uint8_t al = 0) {
  Registers r;
  r.set_ah(ah);
  r.set_al(al);
  TheMachine().serial->Interrupt14(r);
  return r;
}

TEST(PosixMachine, WiresEveryServiceOnAnInheritedLine) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::string snapshot = dir.Sub("screen.txt");
  ScopedEnv env;
  std::string line = "fd:" + std::to_string(fds[0]);
  env.Set("PARDAVEL_LINE", line.c_str());
  env.Set("PARDAVEL_LOCAL", "none");
  env.Set("PARDAVEL_SPEAKER", nullptr);
  env.Set("PARDAVEL_SNAPSHOT", snapshot.c_str());

  char arg0[] = "door";
  char* argv[] = {arg0, nullptr};
  std::string err;
  // A copy, not a reference: Create rewires the global machine, and the old serial pointer is
  // needed for the comparison at the end.
  Machine before = TheMachine();
  {
    // The inner block ends the machine's life before the checks below it, which look at the wiring
    // its destruction leaves behind.
    auto machine = PosixMachine::Create(1, argv, &err);
    ASSERT_NE(machine, nullptr) << err;
    const Machine& m = TheMachine();
    for (const void* p : {static_cast<const void*>(m.serial), static_cast<const void*>(m.keyboard),
                          static_cast<const void*>(m.screen), static_cast<const void*>(m.speaker),
                          static_cast<const void*>(m.clock), static_cast<const void*>(m.dos),
                          static_cast<const void*>(m.multitasker)})
      EXPECT_NE(p, nullptr);
    EXPECT_EQ(m.screen, &machine->screen());
    EXPECT_FALSE(m.keyboard->KeyPressed()) << "no local terminal, no keys";
    // With a null new action sigaction only reports the one in force, so these calls change
    // nothing.
    struct sigaction pipe_action {
    }, hup_action{};
    sigaction(SIGPIPE, nullptr, &pipe_action);
    sigaction(SIGHUP, nullptr, &hup_action);
    EXPECT_EQ(pipe_action.sa_handler, SIG_IGN);
    EXPECT_NE(hup_action.sa_handler, SIG_DFL) << "a hang-up never kills the door";

    // Function 4 starts the FOSSIL driver, which answers 0x1954 in AX. It comes before the sends
    // by function 1 below.
    ASSERT_EQ(Call(0x04).ax, 0x1954);
    for (char c : std::string("bye")) Call(0x01, static_cast<uint8_t>(c));
    for (char c : std::string("Hello sysop")) machine->screen().WriteChar(static_cast<uint8_t>(c));
    // The driver is not released with function 5 here, so it is Shutdown that must get "bye" out
    // to the other end of the socket pair.
    machine->Shutdown();
    EXPECT_EQ(Drain(fds[1], 3), "bye") << "the line is flushed on the way out";
    machine->Shutdown();  // the second time does nothing
  }
  EXPECT_EQ(TheMachine().serial, before.serial) << "the old wiring is back";
  std::ifstream in(snapshot);
  std::stringstream text;
  text << in.rdbuf();
  // Twelve characters are the eleven of "Hello sysop" and the newline, so the row is written
  // without blanks after its text.
  EXPECT_EQ(text.str().substr(0, 12), "Hello sysop\n");
  close(fds[0]);
  close(fds[1]);
}

// Unlike an unknown line or a missing terminal, an unknown speaker does not stop Create: a speaker
// is still wired, and the warning names the one that was asked for.
TEST(PosixMachine, SpeakerThatCannotWorkIsSilent) {
  ScopedEnv env;
  env.Set("PARDAVEL_LINE", "fd:0");
  env.Set("PARDAVEL_LOCAL", "none");
  env.Set("PARDAVEL_SPEAKER", "organ");
  env.Set("PARDAVEL_SNAPSHOT", nullptr);
  char arg0[] = "door";
  char* argv[] = {arg0, nullptr};
  std::string err;
  auto machine = PosixMachine::Create(1, argv, &err);
  ASSERT_NE(machine, nullptr) << err;
  EXPECT_NE(TheMachine().speaker, nullptr);
  EXPECT_NE(machine->warning().find("organ"), std::string::npos) << machine->warning();
}

// The local screen is drawn only for someone: a sysop's terminal, a snapshot, or a
// speaker for its bells and music (one that fell back to silence included).
TEST(PosixMachine, TheScreenIsShownToASysopASnapshotOrASpeaker) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  const std::string snapshot = dir.Sub("screen.txt");
  struct Case {
    const char* name;
    const char* local;
    const char* snapshot;
    const char* speaker;
    bool shown;
  } cases[] = {
      {"nothing", "none", nullptr, nullptr, false},
      {"a speaker named none", "none", nullptr, "none", false},
      {"an empty snapshot path", "none", "", nullptr, false},
      {"a sysop's terminal", name, nullptr, nullptr, true},
      {"a snapshot", "none", snapshot.c_str(), nullptr, true},
      {"a speaker", "none", nullptr, "wav:", true},
  };
  const std::string wav = "wav:" + dir.Sub("tones.wav");
  // Each case has its own environment and machine, both gone before the next case starts, so no
  // setting carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.Set("PARDAVEL_LINE", "fd:0");
    env.Set("PARDAVEL_LOCAL", c.local);
    env.Set("PARDAVEL_SNAPSHOT", c.snapshot);
    // "wav:" in the table only marks the case; the full path in the scratch directory takes its
    // place here. Null is tested first because a std::string cannot be made from it.
    env.Set("PARDAVEL_SPEAKER",
            c.speaker != nullptr && std::string(c.speaker) == "wav:" ? wav.c_str() : c.speaker);
    char arg0[] = "door";
    char* argv[] = {arg0, nullptr};
    std::string err;
    auto machine = PosixMachine::Create(1, argv, &err);
    ASSERT_NE(machine, nullptr) << err;
    EXPECT_EQ(machine->screen_shown(), c.shown);
  }
  close(master);
  close(slave);
}

TEST(PosixMachine, RefusesWhatCannotBeHad) {
  struct Case {
    const char* name;
    const char* line;
    const char* local;
    const char* speaker;
    const char* in_error;
  };
  const Case cases[] = {
      {"unknown line", "modem", "none", nullptr, "modem"},
      {"missing terminal", "fd:0", "/nonexistent/tty7", nullptr, "/nonexistent/tty7"},
  };
  Machine before = TheMachine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.Set("PARDAVEL_LINE", c.line);
    env.Set("PARDAVEL_LOCAL", c.local);
    env.Set("PARDAVEL_SPEAKER", c.speaker);
    char arg0[] = "door";
    char* argv[] = {arg0, nullptr};
    std::string err;
    // A refusal gives a null machine and an error that names the setting's value, and it leaves
    // the global wiring as it was.
    EXPECT_EQ(PosixMachine::Create(1, argv, &err), nullptr);
    EXPECT_NE(err.find(c.in_error), std::string::npos) << err;
    EXPECT_EQ(TheMachine().serial, before.serial) << "nothing wired";
  }
}

// For the door the same refusals leave a machine up without line and terminal, so
// that the host files can still be read for the log's name; what has no terminal
// says why.
TEST(PosixMachine, ComesUpRefusedForTheDoorToLogWhy) {
  struct Case {
    const char* name;
    const char* line;
    const char* local;
    const char* refusal;
    const char* no_terminal_why;
  };
  // In the first case the line is at fault and PARDAVEL_LOCAL is "none", yet the reason for having
  // no terminal is the line's refusal. Only when nothing was refused, as in the last case, does it
  // say PARDAVEL_LOCAL=none.
  const Case cases[] = {
      {"unknown line", "modem", "none", "PARDAVEL_LINE: unknown line 'modem'",
       "PARDAVEL_LINE: unknown line 'modem'"},
      {"missing terminal", "fd:0", "/nonexistent/tty7",
       "PARDAVEL_LOCAL: /nonexistent/tty7: No such file or directory",
       "PARDAVEL_LOCAL: /nonexistent/tty7: No such file or directory"},
      {"no terminal asked for", "fd:0", "none", "", "PARDAVEL_LOCAL=none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.Set("PARDAVEL_LINE", c.line);
    env.Set("PARDAVEL_LOCAL", c.local);
    env.Set("PARDAVEL_SPEAKER", nullptr);
    env.Set("PARDAVEL_SNAPSHOT", nullptr);
    char arg0[] = "door";
    char* argv[] = {arg0, nullptr};
    // Starts with text in it so that the last case, which expects "", shows that a call without a
    // refusal clears the string.
    std::string refusal = "left over";
    auto machine = PosixMachine::CreateRefusable(1, argv, HostSetup{}, &refusal);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(machine->terminal(), nullptr);
    EXPECT_EQ(machine->no_terminal_why(), c.no_terminal_why);
    EXPECT_FALSE(TheMachine().keyboard->attached());
    EXPECT_EQ(TheMachine().dos->PathSeparator(), '/') << "host files can still be read";
  }
}

tcflag_t LocalFlags(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t.c_lflag;
}

TEST(PosixMachine, SysopShellGetsTheTerminalInItsNormalMode) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // Read before the machine opens the terminal: this is the state that must be back at the end.
  const tcflag_t cooked = LocalFlags(slave);
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::string script = dir.Sub("probe.sh");
  {
    // The block closes the stream, so the script is complete on disk and no longer open for
    // writing when Exec runs it.
    std::ofstream out(script);  // exits 0 when its terminal is in line mode
    // stty shows a switched-off flag with a minus, so finding "-icanon" means raw mode and exit
    // code 1. The -- keeps grep from taking the pattern for an option.
    out << "#!/bin/sh\nstty -a | grep -q -- -icanon && exit 1\nexit 0\n";
  }
  chmod(script.c_str(), 0755);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ScopedEnv env;
  std::string line = "fd:" + std::to_string(fds[0]);
  env.Set("PARDAVEL_LINE", line.c_str());
  env.Set("PARDAVEL_LOCAL", name);
  env.Set("PARDAVEL_SPEAKER", nullptr);
  env.Set("PARDAVEL_SNAPSHOT", nullptr);
  char arg0[] = "door";
  char* argv[] = {arg0, nullptr};
  std::string err;
  {
    auto machine = PosixMachine::Create(1, argv, &err);
    ASSERT_NE(machine, nullptr) << err;
    EXPECT_EQ(LocalFlags(slave) & ICANON, 0u) << "raw while the door runs";
    // Takes away what the start has drawn, until 50 ms pass in silence. Without this the last
    // check in the block could be met by old output instead of a redraw.
    Drain(master, 1 << 20, 50);
    // The 0 is the script's own verdict: it ran while the terminal was in line mode.
    EXPECT_EQ(TheMachine().dos->Exec(script, "", nullptr), 0);
    EXPECT_EQ(LocalFlags(slave) & ICANON, 0u) << "raw again after the shell";
    EXPECT_FALSE(Drain(master, 1, 200).empty()) << "the screen is drawn again";
  }
  EXPECT_EQ(LocalFlags(slave), cooked) << "restored on the way out";
  for (int fd : {master, slave, fds[0], fds[1]}) close(fd);
}

// A call a host names with a drop file: the host's line, no sysop's terminal unless
// PARDAVEL_LOCAL names one, PARDAVEL_LINE over the host's line, and a host that
// gave no usable line refused when the line is opened.
TEST(PosixMachine, UnderAHostTheLineIsTheHostsAndNoSysopTerminal) {
  // Two socket pairs, so that the end where "hi" arrives tells which line the machine chose.
  int host_socket[2], env_socket[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, host_socket), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, env_socket), 0);
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  HostSetup host;
  host.under_host = true;
  host.line.kind = LineChoice::Kind::kFd;
  // The first and third cases both send through this descriptor, so it has to stay open when a
  // case's machine is destroyed.
  host.line.fd = host_socket[0];
  const std::string env_line = "fd:" + std::to_string(env_socket[0]);
  struct Case {
    const char* name;
    const char* line_env;
    const char* local_env;
    int peer;  // where the line's bytes arrive
    bool terminal;
  } cases[] = {
      {"the host's line, no terminal", nullptr, nullptr, host_socket[1], false},
      {"PARDAVEL_LINE wins", env_line.c_str(), nullptr, env_socket[1], false},
      {"PARDAVEL_LOCAL names the sysop's terminal", nullptr, name, host_socket[1], true},
  };
  char arg0[] = "door";
  char* argv[] = {arg0, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.Set("PARDAVEL_LINE", c.line_env);
    env.Set("PARDAVEL_LOCAL", c.local_env);
    env.Set("PARDAVEL_SPEAKER", nullptr);
    env.Set("PARDAVEL_SNAPSHOT", nullptr);
    std::string err;
    auto machine = PosixMachine::Create(1, argv, host, &err);
    ASSERT_NE(machine, nullptr) << err;
    EXPECT_EQ(machine->terminal() != nullptr, c.terminal);
    ASSERT_EQ(Call(0x04).ax, 0x1954);
    for (char ch : std::string("hi")) Call(0x01, static_cast<uint8_t>(ch));
    Call(0x05);  // released: the output is flushed
    EXPECT_EQ(Drain(c.peer, 2), "hi");
    machine->Shutdown();
  }

  // The copy keeps under_host set and loses only the line, with the host's reason in its place.
  HostSetup none = host;
  none.line = LineChoice{};
  none.line.unusable = "standard input is /dev/null";
  ScopedEnv env;
  env.Set("PARDAVEL_LINE", nullptr);
  env.Set("PARDAVEL_LOCAL", nullptr);
  std::string err;
  // Create succeeds even so; the refusal comes with function 4 below, and the line then holds the
  // host's reason as its last error.
  auto machine = PosixMachine::Create(1, argv, none, &err);
  ASSERT_NE(machine, nullptr) << err;
  EXPECT_NE(Call(0x04).ax, 0x1954) << "no FOSSIL where the host gave no line";
  EXPECT_EQ(machine->line().last_error(), "standard input is /dev/null");
  // Destroyed by hand so that the machine is gone before the descriptors are closed.
  machine.reset();
  for (int fd : {host_socket[0], host_socket[1], env_socket[0], env_socket[1], master, slave}) {
    close(fd);
  }
}

}  // namespace
