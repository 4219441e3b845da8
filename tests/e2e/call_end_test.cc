// How a call ends when the host or the machine ends it: the sysop's terminal
// going away (a local call ends as on a hang-up, a remote caller goes on), the
// host's signals (each one a hang-up, logged, exit code 0, the terminal put back),
// and the log kept whole under a file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using Texts = std::vector<std::string>;

fixture::BbsDescription LocalBbs(int users) {
  fixture::BbsDescription bbs = StandardBbs(Callers(users));
  bbs.exit_info->baud = 0;
  return bbs;
}

const Texts kEnteredAndLeft = {"User entered Pardavel 2.0e on node 1.", "User left Pardavel 2.0e"};

// The tmux window of a local session killed: the door's terminal hangs up (its
// controlling terminal sends SIGHUP, a named one reads EIO). The call ends at
// once as after a hang-up, not minutes later at the inactivity limit.
TEST(CallEnd, ALocalCallEndsWhenTheSysopsTerminalGoes) {
  struct Case {
    const char* name;
    LineKind terminal;
  };
  const Case cases[] = {
      {"the door's controlling terminal", LineKind::kLocalTty},
      {"a terminal named by PARDAVEL_LOCAL", LineKind::kLocalPty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = LocalBbs(30);
    bbs.config->inactivity_seconds = 600;
    Session s(bbs);
    s.Start({"-T:60", "-Area:1"}, c.terminal);
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.CloseTerminal();
    ASSERT_TRUE(door.WaitForExit(milliseconds(5000))) << "the door lives on without a terminal";
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_EQ(s.LogTexts(), kEnteredAndLeft);
  }
}

// A remote caller with the sysop watching in a window that is then closed: only
// the mirror stops; the caller reads the whole list and ends as usual.
TEST(CallEnd, ARemoteCallerGoesOnWhenTheSysopsTerminalGoes) {
  struct Case {
    const char* name;
    bool controlling;  // the window is the door's own terminal: it sends SIGHUP
  };
  const Case cases[] = {
      {"the door's controlling terminal", true},
      {"a terminal named by PARDAVEL_LOCAL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(StandardBbs(Callers(30)));
    DoorProcess& door = s.door();
    door.set_sysop_mirror(true);
    door.set_sysop_controlling(c.controlling);
    s.Start({"-T:60", "-Area:1"}, LineKind::kSocketTelnet);
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    ASSERT_TRUE(door.WaitForSysop("Searchstring:")) << door.sysop_screen().Text();
    door.CloseTerminal();
    door.Type("\r\n");
    ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
    door.Type("a");
    ASSERT_TRUE(door.WaitFor("to Stop.")) << door.screen().Text();
    door.Type("\r\n");
    ASSERT_TRUE(door.WaitFor("Caller 030")) << door.screen().Text();
    s.ExpectNormalEnd();
    EXPECT_EQ(s.LogTexts(), kEnteredAndLeft);
  }
}

// The host ends the door with a signal: SIGTERM, or what a terminal or a shell
// sends (Ctrl-C in the listener's pane is SIGINT), or a timer. Each is a hang-up:
// the farewell path logs the exit, the sysop's terminal gets its mode back, and
// the exit code is 0, on a local call as on a remote one.
TEST(CallEnd, EveryTerminatingSignalEndsTheCallAsAHangup) {
  struct Case {
    const char* name;
    int sig;
    bool local;
  };
  const Case cases[] = {
      {"SIGTERM, local call", SIGTERM, true},       {"SIGINT, local call", SIGINT, true},
      {"SIGUSR1, local call", SIGUSR1, true},       {"SIGALRM, local call", SIGALRM, true},
      {"SIGQUIT, remote call", SIGQUIT, false},     {"SIGUSR2, remote call", SIGUSR2, false},
      {"SIGVTALRM, remote call", SIGVTALRM, false}, {"SIGPROF, remote call", SIGPROF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = c.local ? LocalBbs(30) : StandardBbs(Callers(30));
    Session s(bbs);
    DoorProcess& door = s.door();
    door.set_sysop_cooked(true);  // so that the restore shows
    if (!c.local) door.set_sysop_mirror(true);
    s.Start({"-T:60", "-Area:1"}, c.local ? LineKind::kLocalPty : LineKind::kSocketTelnet);
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Signal(c.sig);
    ASSERT_TRUE(door.WaitForExit(milliseconds(5000)));
    EXPECT_TRUE(door.exited_normally()) << "killed by the signal";
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_EQ(s.LogTexts(), kEnteredAndLeft);
    termios mode{};
    ASSERT_EQ(tcgetattr(door.sysop_terminal_fd(), &mode), 0);
    EXPECT_NE(mode.c_lflag & ICANON, 0u) << "the sysop's terminal left raw";
    EXPECT_NE(mode.c_lflag & ECHO, 0u);
  }
}

}  // namespace
}  // namespace e2e
