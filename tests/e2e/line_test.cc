// The caller's line end to end: a hang-up in the middle of the list, one while the
// list runs through a file without end, a silent caller timed out, the one minute
// that six leave for the list, a telnet caller on an inherited socket, and local
// mode read through the sysop's mirrored screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "tests/e2e/session.h"

using namespace std::string_literals;

namespace e2e {
namespace {

using Texts = std::vector<std::string>;

std::string SeparatorRow() {  // 79 times U+2500, the PC's 196
  std::string row;
  for (int i = 0; i < 79; ++i) row += "\u2500";
  return row;
}

TEST(Line, HangUpInTheMiddleOfTheListEndsNormally) {
  struct Case {
    const char* name;
    LineKind line;
    const char* enter;
  } cases[] = {
      {"pseudo-terminal on stdio", LineKind::kPtyStdio, "\r"},
      {"telnet socket", LineKind::kSocketTelnet, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Far more than the line holds, so the door is still sending when it drops.
    fixture::BbsDescription bbs = StandardBbs(Callers(3000));
    bbs.exit_info->pause = false;
    Session s(bbs);
    s.Start({"-T:30", "-N:4"}, c.line);
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type(c.enter);
    ASSERT_TRUE(door.WaitFor("Caller 0")) << door.screen().Text();
    door.HangUp();
    ASSERT_TRUE(door.WaitForExit(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_EQ(s.LogTexts(),
              (Texts{"User entered Pardavel 2.0e on node 4.", "User left Pardavel 2.0e"}));
  }
}

// A USERS.BBS that never ends (here a sparse file of a terabyte: its records are
// zeros, and reading it would take many minutes), with a search that matches
// nothing or paging off: a hang-up or the host's SIGTERM still ends the list at
// the next record, and the door says goodbye as after any lost carrier.
TEST(Line, AListWithoutEndStillEndsOnAHangUpOrSigterm) {
  struct Case {
    const char* name;
    LineKind line;
    const char* search;
    const char* under_way;  // on the caller's screen once the list runs
    bool sigterm;
  } cases[] = {
      {"search matches nothing, caller hangs up", LineKind::kPtyStdio, "NOBODY\r", "Last login",
       false},
      {"search matches nothing, host's SIGTERM", LineKind::kSocketTelnet, "NOBODY\r\n",
       "Last login", true},
      // The zero records scroll past as rows of a mark and nothing else.
      {"paging off, caller hangs up", LineKind::kSocketTelnet, "\r\n", "+", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs(Callers(3));
    bbs.exit_info->pause = false;
    Session s(bbs);
    // The writer's three records, then zero records for a terabyte, none on disk.
    std::filesystem::resize_file(s.dir() + "USERS.BBS", uintmax_t{1} << 40);
    s.Start({"-T:30", "-N:5"}, c.line);
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type(c.search);
    ASSERT_TRUE(door.WaitFor(c.under_way)) << door.screen().Text();
    auto gone = std::chrono::steady_clock::now();
    if (c.sigterm) {
      door.Signal(SIGTERM);
    } else {
      door.HangUp();
    }
    ASSERT_TRUE(door.WaitForExit(std::chrono::milliseconds(5000))) << "the list ran on";
    EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(5));
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_EQ(s.LogTexts(),
              (Texts{"User entered Pardavel 2.0e on node 5.", "User left Pardavel 2.0e"}));
  }
}

TEST(Line, HostsTerminateEndsTheCallLikeAHangUp) {
  fixture::BbsDescription bbs = StandardBbs(Callers(40));
  Session s(bbs);
  s.Start({"-T:30", "-N:2"}, LineKind::kSocketTelnet);
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r\n");
  ASSERT_TRUE(door.WaitFor("to Stop.")) << door.screen().Text();
  door.Signal(SIGTERM);
  ASSERT_TRUE(door.WaitForExit(std::chrono::milliseconds(5000)));
  EXPECT_TRUE(door.exited_normally());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(s.LogTexts(),
            (Texts{"User entered Pardavel 2.0e on node 2.", "User left Pardavel 2.0e"}));
}

TEST(Line, SilentCallerIsWarnedAndTimedOut) {
  fixture::BbsDescription bbs = StandardBbs(Callers(30));
  bbs.config->inactivity_seconds = 1;
  Session s(bbs);
  s.Start({"-T:30", "-Area:1"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:"));
  ASSERT_TRUE(door.WaitFor("Hello?")) << door.screen().Text();
  // Timed out: This by default, the list stops at its first prompt, no closing prompt.
  EXPECT_TRUE(door.WaitFor("Thanks for using the Vostrelline Pardavel 2.0e, See ya!"))
      << door.screen().Text();
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.received().find("-=( Userlist of the Algemeen area )=-"), std::string::npos);
  EXPECT_NE(door.received().find("Caller 017"), std::string::npos);
  EXPECT_EQ(door.received().find("Caller 018"), std::string::npos);
  EXPECT_EQ(door.received().find("] to continue."), std::string::npos);
  EXPECT_EQ(s.LogTexts().back(), "User left Pardavel 2.0e");
}

// Six minutes, five of them kept in hand: the list still has its minute.
TEST(Line, SixMinutesLeaveOneForTheList) {
  Session s(StandardBbs(Callers(30)));
  s.Start({"-T:6", "-Area:1"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  ASSERT_TRUE(door.WaitFor("[S] to Stop.")) << door.screen().Text();
  EXPECT_TRUE(door.screen().Contains("Caller 017")) << door.screen().Text();
  door.Type("s");
  s.ExpectNormalEnd(false);
  EXPECT_EQ(door.received().find("Sorry, you don't"), std::string::npos);
}

TEST(Line, TelnetCallerWalksThrough) {
  fixture::UserDescription odd = Caller("Olaf \xff Odd");  // 255 doubled on the wire
  Session s(StandardBbs({Caller("Ann"), odd}));
  s.Start({"-T:30", "-Area:1"}, LineKind::kSocketTelnet);
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("o\r\0"s);  // Enter as CR NUL, as telnet sends it
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("A");
  s.ExpectNormalEnd();
  EXPECT_NE(door.received().find("Olaf \xff Odd"), std::string::npos);
}

TEST(Line, SysopWatchesARemoteCallerOnTheMirror) {
  struct Case {
    const char* name;
    LineKind line;
    const char* enter;
    const char* value;  // PARDAVEL_LINE, when not the kind's own
  } cases[] = {
      {"telnet socket", LineKind::kSocketTelnet, "\r\n", nullptr},
      {"pseudo-terminal on stdio", LineKind::kPtyStdio, "\r", nullptr},
      // The caller gets UTF-8; the sysop's screen is the same as ever.
      {"telnet socket with ,utf8", LineKind::kSocketTelnet, "\r\n", "fd:5,telnet,utf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(StandardBbs({Caller("Ann Smit"), Caller("Bob Bos")}));
    s.door().set_sysop_mirror(true);
    s.door().set_utf8_caller(c.value != nullptr);
    std::map<std::string, std::string> env;
    if (c.value != nullptr) env["PARDAVEL_LINE"] = c.value;
    s.Start({"-T:30", "-Area:1"}, c.line, env);
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type("smi"s + c.enter);
    ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
    // The sysop sees what the caller typed, as the caller does.
    ASSERT_TRUE(door.WaitForSysop("Searchstring: smi")) << door.sysop_screen().Text();
    ASSERT_TRUE(door.WaitForSysop("[a/T] :")) << door.sysop_screen().Text();
    door.Type("A");
    ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
    // And the list the answer brought, with the status line below it.
    ASSERT_TRUE(door.WaitForSysop("+ Ann Smit")) << door.sysop_screen().Text();
    EXPECT_FALSE(door.sysop_screen().Contains("Bob Bos"));
    EXPECT_EQ(door.sysop_screen().Row(3), SeparatorRow()) << door.sysop_screen().Text();
    EXPECT_EQ(door.sysop_screen().Row(24).rfind(" Online: ", 0), 0u) << door.sysop_screen().Row(24);
    EXPECT_FALSE(door.screen().Contains(" Online: ")) << "the status line is the sysop's";
    s.ExpectNormalEnd();
  }
}

TEST(Line, LocalModeOnTheSysopsMirror) {
  fixture::BbsDescription bbs = StandardBbs(Callers(5));
  bbs.exit_info->baud = 0;
  Session s(bbs);
  s.Start({"-T:30", "-Area:1"}, LineKind::kLocalPty);
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("caller 00\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
  EXPECT_EQ(s.ListedRows().size(), 5u) << door.screen().Text();
  EXPECT_NE(door.screen().Row(24), "");  // the sysop's status line
  s.ExpectNormalEnd();
}

}  // namespace
}  // namespace e2e
