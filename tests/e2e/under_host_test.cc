// Under a host (a drop file on the command line) there is no sysop's console: the
// door takes the line the drop file gives and draws no mirror, status line or
// anything else on the terminal it was started from, unless PARDAVEL_LOCAL names
// one. The users are the RemoteAccess files beside the drop file, as where no host's
// own base is found (host_launch_test.cc lists each host's own).
#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Env = std::map<std::string, std::string>;

fixture::DropDescription Door32(fixture::DropHost host, int socket) {
  fixture::DropDescription d;
  d.host = host;
  d.kind = fixture::DropKind::kDoor32;
  d.socket = socket;
  d.node = 2;
  return d;
}

TEST(UnderAHost, NoSysopsConsoleOnTheTerminalTheDoorWasStartedFrom) {
  struct Case {
    const char* name;
    LineKind line;
    fixture::DropDescription drop;
    const char* local;  // PARDAVEL_LOCAL; "" for unset
    bool console_drawn;
  } cases[] = {
      {"Synchronet standard I/O: the caller's pty is the door's own terminal", LineKind::kPtyStdio,
       Door32(fixture::DropHost::kSynchronet, -1), "", false},
      {"WWIV normal: the socket from the drop file, the host's console the door's terminal",
       LineKind::kSocketTelnet, Door32(fixture::DropHost::kWwiv, 5), "", false},
      {"the same with PARDAVEL_LOCAL=tty: the sysop asked for the console", LineKind::kSocketTelnet,
       Door32(fixture::DropHost::kWwiv, 5), "tty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs(Callers(5));
    bbs.drops = {c.drop};
    Session s(bbs);
    DoorProcess& door = s.door();
    door.set_host_pty(24, 80, true, true);
    door.set_console(c.line != LineKind::kPtyStdio);
    // The line and the console come from the drop file, not from the harness.
    s.Start({"-T:30", s.dir() + fixture::DropFileName(c.drop)}, c.line,
            Env{{"PARDAVEL_LINE", ""}, {"PARDAVEL_LOCAL", c.local}});
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    if (c.console_drawn) {  // read as it comes: a console nobody reads gets behind
      ASSERT_TRUE(door.WaitUntil(
          [&] { return door.console_output().find("Searchstring") != std::string::npos; }));
    }
    door.Type(c.line == LineKind::kPtyStdio ? "\r" : "\r\n");
    ASSERT_TRUE(door.WaitFor("Caller 005")) << door.screen().Text();
    EXPECT_EQ(door.received().find("F9=Help"), std::string::npos)
        << "the status line reached the caller";
    if (c.line != LineKind::kPtyStdio) {
      ASSERT_TRUE(door.WaitUntil([&] {
        return !c.console_drawn || door.console_output().find("F9=Help") != std::string::npos;
      }));
      EXPECT_EQ(door.console_output().find("Searchstring") != std::string::npos, c.console_drawn);
    }
    door.HangUp();
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.exit_code(), 0);
  }
}

}  // namespace
}  // namespace e2e
