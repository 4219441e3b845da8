// The keys a terminal sends beyond plain characters, end to end: the caller's
// cursor and function keys and Esc (on a raw pty, a telnet socket and Debian's
// telnet client) and the sysop's Esc and Alt keys that are no sysop key (local mode
// on a pty, as in a tmux pane) never reach the search text; the sysop keys still work.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Rows = std::vector<std::string>;

fixture::BbsDescription VanBbs() {
  return StandardBbs({Caller("Ivan Dijk"), Caller("Bob Bos"), Caller("Vanessa Smit")});
}

// Types "va", the keys, "n" and Enter at the search; the list must be that of "van".
// pause: a moment after the keys, as a person leaves between Esc and the next key
// (the sysop's terminal reads Esc and a key at once as Alt and that key).
void SearchVanAround(Session& s, const std::string& keys, bool pause = false) {
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("va");
  ASSERT_TRUE(door.WaitFor("Searchstring: va")) << door.screen().Text();
  door.Type(keys);
  if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  door.Type("n\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(4), "Searchstring: van") << door.screen().Text();
  door.Type("a");
  ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
  EXPECT_EQ(s.ListedRows(), (Rows{"+ Ivan Dijk", "+ Vanessa Smit"})) << door.screen().Text();
}

TEST(Keys, TheCallersCursorKeysAndEscNeverReachTheSearch) {
  struct Case {
    const char* name;
    LineKind kind;
    std::string keys;
  } cases[] = {
      {"Left arrow on a raw pty", LineKind::kPtyStdio, "\x1b[D"},
      {"Esc on a raw pty", LineKind::kPtyStdio, "\x1b"},
      {"F1 and Up in application mode on a raw pty", LineKind::kPtyStdio, "\x1bOP\x1bOA"},
      {"Ctrl-Left and Delete on a telnet socket", LineKind::kSocketTelnet, "\x1b[1;5D\x1b[3~"},
      {"Left arrow through Debian's telnet", LineKind::kTelnetClient, "\x1b[D"},
      {"Esc through Debian's telnet", LineKind::kTelnetClient, "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(VanBbs());
    s.Start({"-T:30", "-Area:1"}, c.kind);
    SearchVanAround(s, c.keys);
    s.ExpectNormalEnd();
  }
}

TEST(Keys, TheSysopsAltKeysThatAreNoSysopKeyTypeNothing) {
  struct Case {
    const char* name;
    std::string keys;
    bool pause;
  } cases[] = {
      {"Alt-+", "\x1b+", false},
      {"Alt--, Alt-=", "\x1b-\x1b=", false},
      {"Alt-1, Alt-.",
       "\x1b"
       "1\x1b.",
       false},
      {"Left arrow", "\x1b[D", false},
      {"Esc", "\x1b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = VanBbs();
    bbs.exit_info->baud = 0;
    Session s(bbs);
    s.Start({"-T:30", "-Area:1"}, LineKind::kLocalPty);
    SearchVanAround(s, c.keys, c.pause);
    s.ExpectNormalEnd();
  }
}

// Alt-S and F9 still act, typed while the search waits; neither types anything.
TEST(Keys, TheSysopKeysStillAct) {
  fixture::BbsDescription bbs = VanBbs();
  bbs.exit_info->baud = 0;
  Session s(bbs);
  s.Start({"-T:30", "-Area:1"}, LineKind::kLocalPty);
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  ASSERT_TRUE(door.WaitUntil([&] {
    return door.screen().Row(24).find("F9=Help") != std::string::npos;
  })) << door.screen().Row(24);
  door.Type("\x1bs");  // Alt-S: noise off
  ASSERT_TRUE(door.WaitUntil([&] {
    return door.screen().Row(24).find("[ ] ") != std::string::npos;
  })) << door.screen().Row(24);
  door.Type("\x1b[20~");  // F9: the help line
  ASSERT_TRUE(door.WaitFor("F9=Status")) << door.screen().Row(24);
  SearchVanAround(s, "");
  s.ExpectNormalEnd();
}

}  // namespace
}  // namespace e2e
