// Hang-ups as today's hosts do them, against the real door on a pseudo-terminal or a
// socket, on a RemoteAccess call (host_launch_test.cc has each host's own): Synchronet's
// SIGHUP with SIGTERM five seconds later, ENiGMA's one SIGHUP with the terminal left
// open, a terminal closed under a door that leads its session or one that does not,
// a socket that closes, and SIGPIPE ignored by the host. Each ends the door within a
// second, the exit logged, exit code 0, the terminal in the mode the host gave it.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using Texts = std::vector<std::string>;

TEST(HostHangUp, EachHostsHangUpEndsTheDoorWithinASecond) {
  struct Case {
    const char* name;
    LineKind line;
    bool cooked, controlling, sigpipe_ignored;
    bool listing;  // hang up while the list is being sent, not at a prompt
    HostEnd end;
  } cases[] = {
      {"Synchronet standard I/O: SIGHUP at a prompt, SIGTERM 5 s later", LineKind::kPtyStdio, true,
       true, true, false, HostEnd::kSighupThenSigterm},
      {"Synchronet standard I/O: SIGHUP while the list goes out", LineKind::kPtyStdio, true, true,
       true, true, HostEnd::kSighupThenSigterm},
      {"ENiGMA: one SIGHUP, the terminal left open, writes still taken", LineKind::kPtyStdio, true,
       true, false, true, HostEnd::kOneSighup},
      {"Talisman and WWIV STDIO: the master closes under the session's leader", LineKind::kPtyStdio,
       false, true, false, true, HostEnd::kCloseLine},
      {"Mystic: the master closes, the door leads no session (end of file, EIO)",
       LineKind::kPtyStdio, true, false, false, false, HostEnd::kCloseLine},
      {"Synchronet socket mode and WWIV normal: the socket closes", LineKind::kSocket, false, false,
       true, true, HostEnd::kCloseLine},
      {"SIGPIPE ignored and inherited: EPIPE ends the call", LineKind::kSocket, false, false, true,
       true, HostEnd::kCloseLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs(Callers(c.listing ? 3000 : 5));
    bbs.exit_info->pause = false;
    Session s(bbs);
    DoorProcess& door = s.door();
    door.set_host_pty(24, 80, c.cooked, c.controlling);
    door.set_sigpipe_ignored(c.sigpipe_ignored);
    s.Start({"-T:30", "-N:3"}, c.line);
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    if (c.listing) {
      door.Type(c.line == LineKind::kPtyStdio ? "\r" : "\r\n");
      ASSERT_TRUE(door.WaitFor("Caller 0")) << door.screen().Text();
    }
    const unsigned long mode = door.caller_terminal_lflag();
    Clock::duration took{};
    ASSERT_TRUE(HangUpAs(c.end, door, &took)) << "still running for the host's next step";
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_EQ(s.LogTexts(),
              (Texts{"User entered Pardavel 2.0e on node 3.", "User left Pardavel 2.0e"}));
    if (c.end != HostEnd::kCloseLine && c.cooked) {
      EXPECT_EQ(mode & (ICANON | ECHO), 0u) << "the door made the host's cooked terminal raw";
      EXPECT_EQ(door.caller_terminal_lflag() & (ICANON | ECHO), unsigned{ICANON | ECHO})
          << "and gave it back cooked at the end";
    }
  }
}

}  // namespace
}  // namespace e2e
