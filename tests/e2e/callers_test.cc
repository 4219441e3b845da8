// Callers on today's clients end to end: Debian's telnet in a UTF-8 terminal, a
// raw socket with ,utf8, the terminal type choosing the bytes on a telnet line, a
// SyncTERM-like caller getting exactly the bytes of a plain line, and a telnet
// subnegotiation of any length reaching no key.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/e2e/session.h"

using namespace std::string_literals;

namespace e2e {
namespace {

using std::chrono::milliseconds;
using Rows = std::vector<std::string>;

std::string Separator() {
  std::string row;
  for (int i = 0; i < 79; ++i) row += "\u2500";
  return row;
}

// A title as the door centres it on the 80 columns of the caller's screen.
std::string Centred(const std::string& text) {
  return std::string((80 - text.size()) / 2, ' ') + text;
}

const std::string kTitle = "-=( Vostrelline Pardavel version 2.0e )=-";
const std::string kListTitle = "-=( Userlist of all users on this BBS )=-";
const std::string kFarewell = "Thanks for using the Vostrelline Pardavel 2.0e, See ya!";
// IAC WILL ECHO, IAC WILL SGA, IAC DO SGA, IAC DO TTYPE.
const std::string kOpening = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x18";
const std::string kAskTerminalType = "\xff\xfa\x18\x01\xff\xf0";

milliseconds Since(std::chrono::steady_clock::time_point then) {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - then);
}

TEST(Callers, DebiansTelnetWalksThroughOneKeyPerAnswer) {
  Session s(StandardBbs(Callers(40)));
  s.Start({"-T:30", "-Area:1"}, LineKind::kTelnetClient);
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(0), Centred(kTitle)) << door.screen().Text();

  door.Type("cx\x7f");  // a slip, mended with Backspace (DEL)
  door.Type("aller");
  ASSERT_TRUE(door.WaitFor("Searchstring: caller")) << door.screen().Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  // Echoed once, by the door: the client does not echo as well.
  EXPECT_EQ(door.screen().Row(4), "Searchstring: caller") << door.screen().Text();
  EXPECT_EQ(door.screen().Row(5), "") << door.screen().Text();

  door.Type("a");  // one key: no Enter is left over to answer the first page
  ASSERT_TRUE(door.WaitFor("[S] to Stop.")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(0), Centred(kListTitle)) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(3), Separator());
  Rows page = s.ListedRows();
  ASSERT_EQ(page.size(), 17u) << door.screen().Text();
  EXPECT_EQ(page.front(), "+ Caller 001");

  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("Caller 034")) << door.screen().Text();
  ASSERT_TRUE(door.WaitFor("[S] to Stop.")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(0), Centred(kListTitle)) << door.screen().Text();
  EXPECT_EQ(s.ListedRows().front(), "+ Caller 018");

  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
  EXPECT_EQ(s.ListedRows().size(), 6u) << door.screen().Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor(kFarewell)) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(0), kFarewell) << door.screen().Text();
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(Callers, Utf8LineOnARawSocket) {
  struct Case {
    const char* name;
    const char* line;
    LineKind kind;
    const char* enter;
  } cases[] = {
      {"no telnet", "fd:5,utf8", LineKind::kSocket, "\r"},
      {"telnet, suffixes the other way round", "fd:5,utf8,telnet", LineKind::kSocketTelnet, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(StandardBbs({Caller("Ann Smit"), Caller("J\x81rgen M\x81ller"), Caller("Bob Bos")}));
    s.door().set_utf8_caller(true);
    s.Start({"-T:30", "-Area:1"}, c.kind, {{"PARDAVEL_LINE", c.line}});
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(0), Centred(kTitle)) << door.screen().Text();
    // u umlaut in UTF-8, cut in two as a slow line may deliver it.
    door.Type("m\xc3");
    door.Type("\xbcller"s + c.enter);
    ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(4), "Searchstring: m\u00fcller") << door.screen().Text();
    door.Type("a");
    ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(0), Centred(kListTitle)) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(3), Separator());
    EXPECT_EQ(s.ListedRows(), (Rows{"+ J\u00fcrgen M\u00fcller"})) << door.screen().Text();
    door.Type(c.enter);
    ASSERT_TRUE(door.WaitFor(kFarewell)) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(0), kFarewell) << door.screen().Text();
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_EQ(door.received().find('\f'), std::string::npos);
    EXPECT_EQ(door.received().find('\xc4'), std::string::npos) << "no PC byte on the line";
  }
}

// The walk on a telnet line whose client answers as told; the bytes it got.
struct TelnetWalk {
  std::string raw;               // as they came, telnet included
  std::string data;              // telnet taken out
  milliseconds first_screen{0};  // from the door's first bytes to the search prompt
};

TelnetWalk Walk(LineKind kind, const TelnetPeer& peer, bool utf8_screen) {
  TelnetWalk walk;
  Session s(StandardBbs(Callers(20)));
  s.door().set_telnet_peer(peer);
  s.door().set_utf8_caller(utf8_screen);
  s.Start({"-T:30", "-Area:1"}, kind);
  DoorProcess& door = s.door();
  EXPECT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  walk.first_screen = Since(door.first_bytes_at());
  door.Type("\r");
  EXPECT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  EXPECT_TRUE(door.WaitFor("[S] to Stop.")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(3), Separator()) << door.screen().Text();
  EXPECT_EQ(s.ListedRows().size(), 17u) << door.screen().Text();
  door.Type("\r");
  EXPECT_TRUE(door.WaitFor("Caller 020")) << door.screen().Text();
  s.ExpectNormalEnd();
  walk.raw = door.raw_received();
  walk.data = door.received();
  return walk;
}

// Only the time from the door's first bytes to its first screen; the door is left
// there and ended with the session.
milliseconds FirstScreen(const TelnetPeer& peer) {
  Session s(StandardBbs(Callers(2)));
  s.door().set_telnet_peer(peer);
  s.Start({"-T:30", "-Area:1"}, LineKind::kSocketTelnet);
  EXPECT_TRUE(s.door().WaitFor("Searchstring:")) << s.door().screen().Text();
  return Since(s.door().first_bytes_at());
}

TEST(Callers, TheTerminalTypeChoosesTheBytesOnATelnetLine) {
  using A = TelnetPeer::Answers;
  struct Case {
    const char* name;
    TelnetPeer peer;
    bool utf8;
  } cases[] = {
      {"xterm in a terminal of today", {A::kAgree, "XTERM-256COLOR"}, true},
      {"tmux, as Debian's telnet tells it", {A::kAgree, "TMUX-256COLOR"}, true},
      {"SyncTERM", {A::kAgree, "SYNCTERM"}, false},
      {"ANSI-BBS", {A::kAgree, "ANSI-BBS"}, false},
      {"terminal type refused", {A::kAgree, ""}, false},
      {"every offer refused", {A::kRefuse, ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetWalk walk = Walk(LineKind::kSocketTelnet, c.peer, c.utf8);
    EXPECT_EQ(walk.raw.substr(0, kOpening.size()), kOpening) << "the offers come first";
    // An answer or a refusal ends the wait: the first screen comes well before that
    // of a client that never answers, measured beside it (a loaded machine slows
    // both alike, so the half second between them shows however busy it is).
    const milliseconds silent = FirstScreen(TelnetPeer{});
    EXPECT_LT(walk.first_screen.count() + 250, silent.count())
        << walk.first_screen.count() << " ms answered, " << silent.count() << " ms silent";
    EXPECT_EQ(walk.data.find("\x1b[2J\x1b[H") != std::string::npos, c.utf8);
    EXPECT_EQ(walk.data.find(std::string(79, '\xc4')) != std::string::npos, !c.utf8);
  }
}

TEST(Callers, TelnetClientThatNeverAnswersGetsThePcBytesWithinHalfASecond) {
  TelnetWalk walk = Walk(LineKind::kSocketTelnet, TelnetPeer{}, false);
  EXPECT_EQ(walk.raw.substr(0, kOpening.size()), kOpening);
  EXPECT_GE(walk.first_screen.count(), 450) << "ms: the door waited for an answer";
  // Not much longer than half a second beyond a client that refuses at once,
  // measured beside it, so that a loaded machine slows both alike.
  const milliseconds refused = FirstScreen(TelnetPeer{TelnetPeer::Answers::kRefuse, ""});
  EXPECT_LT((walk.first_screen - refused).count(), 900)
      << walk.first_screen.count() << " ms silent, " << refused.count() << " ms refused";
  EXPECT_NE(walk.data.find(std::string(79, '\xc4')), std::string::npos);
  EXPECT_EQ(walk.data.find("\x1b[H"), std::string::npos);
}

// SyncTERM and its kind are fine with the bytes of today and must get exactly
// those: the walk's bytes on a plain socket, after the telnet opening.
TEST(Callers, SyncTermLikeCallerGetsTodaysBytes) {
  TelnetWalk plain = Walk(LineKind::kSocket, TelnetPeer{}, false);
  TelnetWalk syncterm =
      Walk(LineKind::kSocketTelnet, {TelnetPeer::Answers::kAgree, "SYNCTERM"}, false);
  EXPECT_EQ(plain.raw, plain.data);
  EXPECT_EQ(syncterm.raw, kOpening + kAskTerminalType + plain.data);
  EXPECT_NE(plain.data.find("\x1b[2J"), std::string::npos);
}

TEST(Callers, LongTelnetSubnegotiationReachesNoKey) {
  for (size_t length : {size_t{20000}, size_t{100000}}) {
    SCOPED_TRACE(length);
    Session s(StandardBbs({Caller("Ann Smit"), Caller("Bob Bos")}));
    s.Start({"-T:30", "-Area:1"}, LineKind::kSocketTelnet);
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    size_t before = door.received().size();
    std::string sb = "\xff\xfa\x18";  // IAC SB TTYPE
    for (size_t i = 0; i < length; ++i) sb.push_back(static_cast<char>('a' + i % 26));
    sb += "\xff\xf0";  // IAC SE
    door.Type(sb + "smi\r\n");
    ASSERT_TRUE(door.WaitFor("[a/T] :", milliseconds(5000))) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(4), "Searchstring: smi") << door.screen().Text();
    std::string after = door.received().substr(before);
    EXPECT_EQ(after.find('\a'), std::string::npos) << "no bell: no key overflowed the line";
    EXPECT_EQ(after.rfind("smi", 0), 0u) << "the echo is the three keys typed";
    door.Type("a");
    ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
    EXPECT_EQ(s.ListedRows(), (Rows{"+ Ann Smit"}));
    s.ExpectNormalEnd();
  }
}

}  // namespace
}  // namespace e2e
