// The keys a terminal sends beyond plain characters, end to end: the caller's
// cursor and function keys and Esc (on a raw pty, a telnet socket and Debian's
// telnet client) never reach the search text.
#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Rows = std::vector<std::string>;

fixture::BbsSpec VanBbs() {
  return StandardBbs({Caller("Ivan Dijk"), Caller("Bob Bos"), Caller("Vanessa Smit")});
}

// Types "va", the keys, "n" and Enter at the search; the list must be that of "van".
void SearchVanAround(Session& s, const std::string& keys) {
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("va");
  ASSERT_TRUE(door.WaitFor("Searchstring: va")) << door.screen().Text();
  door.Type(keys);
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

}  // namespace
}  // namespace e2e
