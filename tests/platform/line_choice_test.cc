// PARDAVEL_LINE values and the lines they name.
#include "platform/posix/line_choice.h"

#include <gtest/gtest.h>

namespace {

// Checks how one setting string turns into a LineChoice, and what is later derived from it.
// ParseLineChoice fills the kind, the fields that kind uses, the telnet flag and the character
// set, or fails with a message. SerialDevicePath then supplies a device when none was named, and
// TerminalTypeWantsUtf8 answers for lines whose character set waits for the client's terminal
// type.
TEST(LineChoice, ParsesEveryForm) {
  using K = LineChoice::Kind;
  using C = LineChoice::Charset;
  struct Case {
    const char* value;
    K kind;
    std::string device;
    int fd;
    std::string host, service;
    bool telnet;
    C charset;
  };
  // Fields a kind does not use keep their defaults: an empty string, or -1 for fd. With no
  // character set word, telnet gives kByTerminalType and other lines give kCp437; a named set
  // wins, before or after telnet. The brackets of [::1] only keep its colons apart from the port's
  // and are not part of the host.
  const Case cases[] = {
      {nullptr, K::kSerial, "", -1, "", "", false, C::kCp437},
      {"/dev/ttyUSB0", K::kSerial, "/dev/ttyUSB0", -1, "", "", false, C::kCp437},
      {"stdio", K::kStdio, "", -1, "", "", false, C::kCp437},
      {"stdio,telnet", K::kStdio, "", -1, "", "", true, C::kByTerminalType},
      {"fd:5", K::kFd, "", 5, "", "", false, C::kCp437},
      {"fd:12,telnet", K::kFd, "", 12, "", "", true, C::kByTerminalType},
      {"tcp:127.0.0.1:2323", K::kTcp, "", -1, "127.0.0.1", "2323", false, C::kCp437},
      {"tcp:[::1]:23,telnet", K::kTcp, "", -1, "::1", "23", true, C::kByTerminalType},
      {"stdio,utf8", K::kStdio, "", -1, "", "", false, C::kUtf8},
      {"fd:5,telnet,utf8", K::kFd, "", 5, "", "", true, C::kUtf8},
      {"fd:5,utf8,telnet", K::kFd, "", 5, "", "", true, C::kUtf8},
      {"fd:5,telnet,cp437", K::kFd, "", 5, "", "", true, C::kCp437},
      {"fd:5,cp437,telnet", K::kFd, "", 5, "", "", true, C::kCp437},
      {"/dev/ttyUSB0,cp437", K::kSerial, "/dev/ttyUSB0", -1, "", "", false, C::kCp437},
      {"tcp:bbs.example:23,utf8", K::kTcp, "", -1, "bbs.example", "23", false, C::kUtf8},
      {",telnet", K::kSerial, "", -1, "", "", true, C::kByTerminalType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    LineChoice choice;
    std::string err;
    ASSERT_TRUE(ParseLineChoice(c.value, &choice, &err)) << err;
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.device, c.device);
    EXPECT_EQ(choice.fd, c.fd);
    EXPECT_EQ(choice.host, c.host);
    EXPECT_EQ(choice.service, c.service);
    EXPECT_EQ(choice.telnet, c.telnet);
    EXPECT_EQ(choice.charset, c.charset);
  }
}

TEST(LineChoice, RejectsValuesThatNameNoLine) {
  // Trailing characters (fd:3x), an empty host or port, and two character sets at once all fail.
  // Words are case-sensitive, and a bare ttyS0 is refused because a device is given as a path.
  for (const char* bad :
       {"fd:", "fd:-1", "fd:3x", "tcp:host", "tcp::23", "tcp:host:", "ttyS0", "serial",
        "fd:5,utf8,cp437", "stdio,cp437,telnet,utf8", "stdio,UTF8", "fd:5,telnet,latin1"}) {
    SCOPED_TRACE(bad);
    LineChoice choice;
    std::string err;
    EXPECT_FALSE(ParseLineChoice(bad, &choice, &err));
    EXPECT_NE(err.find(bad), std::string::npos) << "the message names the value";
  }
}

TEST(LineChoice, DefaultSerialDeviceFollowsThePort) {
  // A new choice names no device, so the port, counted from 0, picks one. Once a device is set the
  // port no longer matters: port 1 still gives /dev/ttyUSB0.
  LineChoice choice;
  EXPECT_EQ(SerialDevicePath(choice, 0), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(choice, 1), "/dev/ttyS1");
  choice.device = "/dev/ttyUSB0";
  EXPECT_EQ(SerialDevicePath(choice, 1), "/dev/ttyUSB0");
}

// The table as the README gives it: each family by an answer a client of it sends.
TEST(LineChoice, TerminalTypesThatGetUtf8) {
  // Case does not matter, but a family name must end where the type ends or at a separator:
  // xterm-256color and screen.xterm-256color match, xtermish and stterm do not.
  struct Case {
    const char* type;
    bool utf8;
  } cases[] = {
      // The xterm family and today's desktop terminals.
      {"XTERM", true},
      {"xterm-256color", true},
      {"XTERM-KITTY", true},
      {"screen", true},
      {"screen.xterm-256color", true},
      {"TMUX-256COLOR", true},
      {"rxvt-unicode-256color", true},
      {"LINUX", true},
      {"putty", true},
      {"PUTTY-256COLOR", true},
      {"alacritty", true},
      {"kitty", true},
      {"foot", true},
      {"foot-extra", true},
      {"WEZTERM", true},
      {"gnome-256color", true},
      {"konsole-256color", true},
      {"vte-256color", true},
      {"st-256color", true},
      {"mintty", true},
      {"iterm2", true},
      {"contour", true},
      // BBS terminals.
      {"ANSI", false},
      {"ANSI-BBS", false},
      {"PC-ANSI", false},
      {"SYNCTERM", false},
      {"syncterm", false},
      // Anything else, and nothing.
      {"VT100", false},
      {"DUMB", false},
      {"UNKNOWN", false},
      {"", false},
      {"xtermish", false},
      {"stterm", false},
      {"x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(TerminalTypeWantsUtf8(c.type), c.utf8);
  }
}

}  // namespace
