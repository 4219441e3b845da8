// The line a host gives: the rules over what each host writes on DOOR32.SYS lines
// 1, 2 and 4 and what the door sees of its descriptors, one row per host and mode;
// and the facts as the system tells them, on real descriptors and a session of its own.
#include "platform/posix/host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using Kind = LineChoice::Kind;
using Charset = LineChoice::Charset;

// The handle is a long, not an int, so a row can pass 4294967295 as a host might write it; where
// long has 64 bits it reaches the chooser uncut instead of turning into -1, which other rows use
// for "no handle".
HostLine Door32(int comm, long handle, std::string id) {
  HostLine h;
  h.door32 = true;
  h.comm_type = comm;
  h.handle = handle;
  h.bbs_id = std::move(id);
  return h;
}

// Sets the port alone and leaves door32 and the other fields at HostLine's defaults, so these rows
// stand for a host that gave no DOOR32.SYS.
HostLine Other(uint32_t com_port) {
  HostLine h;
  h.com_port = com_port;
  return h;
}

constexpr LineFacts kPty{
    .handle_is_socket = false, .stdin_usable = true, .stdin_own_session = false};
// Differs from kPty only in the session flag, which tells a pty made for the door from a terminal
// it merely inherited.
constexpr LineFacts kOwnPty{
    .handle_is_socket = false, .stdin_usable = true, .stdin_own_session = true};
constexpr LineFacts kSocketAndPty{
    .handle_is_socket = true, .stdin_usable = true, .stdin_own_session = false};
// Against kSocketAndPty this isolates the session flag: WWIV with comm type 0 and handle 5 expects
// descriptor 5 there, but standard I/O here.
constexpr LineFacts kSocketAndOwnPty{
    .handle_is_socket = true, .stdin_usable = true, .stdin_own_session = true};
// A socket with no usable input does not always mean the socket is taken: the Talisman row with
// these facts expects kStdio and an unusable line.
constexpr LineFacts kSocketAndNull{
    .handle_is_socket = true, .stdin_usable = false, .stdin_own_session = false};
constexpr LineFacts kNull{
    .handle_is_socket = false, .stdin_usable = false, .stdin_own_session = false};

// The id changes the answer: with comm type 2 and a socket, this one expects telnet off, while an
// unknown host expects it on.
const char* const kSbbs = "Synchronet BBS for Linux  Version 3.22a";

TEST(ChooseHostLine, EachHostsWayOfGivingTheLine) {
  struct Case {
    const char* name;
    HostLine host;
    LineFacts facts;
    Kind kind;
    // Compared only when kind is kFd; the -1 in the other rows is a filler.
    int fd;
    bool telnet;
    Charset charset;
    // False means the chooser must give a reason in unusable; kind is still checked in such a row.
    bool usable;
  } cases[] = {
      {"Synchronet standard I/O: 0 and -1", Door32(0, -1, kSbbs), kOwnPty, Kind::kStdio, -1, false,
       Charset::kCp437, true},
      {"Synchronet socket: 2 and its passthru, telnet handled by it", Door32(2, 7, kSbbs),
       kSocketAndNull, Kind::kFd, 7, false, Charset::kCp437, true},
      {"ENiGMA stdio: 2 and -1", Door32(2, -1, "Another Fine ENiGMA\xAB BBS"), kOwnPty,
       Kind::kStdio, -1, false, Charset::kCp437, true},
      {"ENiGMA since PR 787: 0 and 0", Door32(0, 0, "Another Fine ENiGMA\xAB BBS"), kOwnPty,
       Kind::kStdio, -1, false, Charset::kCp437, true},
      {"Mystic: 2 and 0, its pty on standard input", Door32(2, 0, "Mystic 1.10 A38"), kPty,
       Kind::kStdio, -1, false, Charset::kCp437, true},
      {"Mystic local login: 0 and 0", Door32(0, 0, "Mystic 1.10 A38"), kPty, Kind::kStdio, -1,
       false, Charset::kCp437, true},
      {"WWIV normal: 0 and the raw telnet socket", Door32(0, 5, "WWIV 5.9.0"), kSocketAndPty,
       Kind::kFd, 5, true, Charset::kByTerminalType, true},
      {"WWIV normal under a daemon: standard input /dev/null", Door32(0, 5, "WWIV 5.9.0"),
       kSocketAndNull, Kind::kFd, 5, true, Charset::kByTerminalType, true},
      {"WWIV STDIO: its own 80x25 pty, the socket still open", Door32(0, 5, "WWIV 5.9.0"),
       kSocketAndOwnPty, Kind::kStdio, -1, false, Charset::kCp437, true},
      {"Talisman: 2 and the socket it relays to the pty", Door32(2, 6, "Talisman v0.44-dev"),
       kSocketAndOwnPty, Kind::kStdio, -1, false, Charset::kCp437, true},
      {"an unknown host's telnet socket", Door32(2, 9, "EleBBS/Linux"), kSocketAndNull, Kind::kFd,
       9, true, Charset::kByTerminalType, true},
      {"an unknown host's socket as comm type 0", Door32(0, 9, "Other"), kSocketAndPty, Kind::kFd,
       9, false, Charset::kCp437, true},
      {"a handle that is no socket", Door32(2, 9, "Other"), kPty, Kind::kStdio, -1, false,
       Charset::kCp437, true},
      {"a handle beyond any descriptor", Door32(2, 4294967295L, "Other"), kSocketAndNull,
       Kind::kStdio, -1, false, Charset::kCp437, false},
      {"comm type 1: the serial device", Door32(1, 1, "Other"), kNull, Kind::kSerial, -1, false,
       Charset::kCp437, true},
      {"DOOR.SYS with COM1 on a pty: every host's telnet caller", Other(1), kPty, Kind::kStdio, -1,
       false, Charset::kCp437, true},
      {"DOOR.SYS with COM2, standard input /dev/null: the serial device", Other(2), kNull,
       Kind::kSerial, -1, false, Charset::kCp437, true},
      {"DOOR.SYS with COM0, standard input /dev/null: no line", Other(0), kNull, Kind::kStdio, -1,
       false, Charset::kCp437, false},
      {"DOOR32 with nothing to use and /dev/null", Door32(2, -1, kSbbs), kNull, Kind::kStdio, -1,
       false, Charset::kCp437, false},
      {"Talisman with /dev/null for input", Door32(2, 6, "Talisman v0.44-dev"), kSocketAndNull,
       Kind::kStdio, -1, false, Charset::kCp437, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The facts are passed in, not looked up, so handles such as 5, 7 or 9 need not be open in the
    // test process.
    LineChoice got = ChooseHostLine(c.host, c.facts);
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == Kind::kFd) {
      EXPECT_EQ(got.fd, c.fd);
    }
    EXPECT_EQ(got.telnet, c.telnet);
    EXPECT_EQ(got.charset, c.charset);
    EXPECT_EQ(got.unusable.empty(), c.usable) << got.unusable;
    // Holds for the kSerial rows too: the choice says that a serial device is wanted but leaves
    // its path empty.
    EXPECT_TRUE(got.device.empty());
  }
}

TEST(SeeLineFacts, WhatTheDescriptorsAre) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  // Opens without trouble and can be read, yet must count as unusable: being open is not enough
  // for standard input.
  int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);

  EXPECT_TRUE(SeeLineFacts(sockets[0], pipes[0]).handle_is_socket);
  EXPECT_FALSE(SeeLineFacts(pipes[0], pipes[0]).handle_is_socket);
  EXPECT_FALSE(SeeLineFacts(-1, pipes[0]).handle_is_socket);
  EXPECT_FALSE(SeeLineFacts(987654, pipes[0]).handle_is_socket) << "not open";
  // A pipe is no terminal but still counts as usable input.
  EXPECT_TRUE(SeeLineFacts(-1, pipes[0]).stdin_usable);
  EXPECT_FALSE(SeeLineFacts(-1, null).stdin_usable);
  EXPECT_FALSE(SeeLineFacts(-1, 987654).stdin_usable) << "closed";
  EXPECT_FALSE(SeeLineFacts(-1, slave).stdin_own_session) << "not this process's terminal";

  // A child is needed because setsid fails in a process group leader, which a fresh child never
  // is, and because the test runner must keep its own session.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the door as a host's forkpty starts it: leader of the pty's session
    close(master);
    // The order matters: TIOCSCTTY works only for a session leader without a controlling terminal,
    // which setsid has just made of the child. Exit code 2 means this setup failed, 3 that the
    // facts came out wrong.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    LineFacts facts = SeeLineFacts(-1, slave);
    _exit(facts.stdin_own_session && facts.stdin_usable ? 0 : 3);
  }
  int status = 0;
  // The child must end before the parent closes master below; closing the last master descriptor
  // hangs up the pty and would send the child a SIGHUP.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {sockets[0], sockets[1], pipes[0], pipes[1], null, master, slave}) close(fd);
}

// The key is matched from the second character, whatever the first is, and without regard to case.
// "/LINE:fd:5,Telnet" gives "fd:5,Telnet": the later colon and the capital T survive.
// "--Line:stdio" has a dash in second place, so it does not match.
TEST(LineParameter, TheLineNamedOnTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::optional<std::string> want;
  } cases[] = {
      {"none", {"-T:30", "/sbbs/node1/DOOR32.SYS"}, std::nullopt},
      {"ENiGMA's socket mode", {"-T:30", "-Line:tcp:127.0.0.1:4711"}, "tcp:127.0.0.1:4711"},
      {"any lead character and case, the value as written", {"/LINE:fd:5,Telnet"}, "fd:5,Telnet"},
      {"a device path", {"-line:/dev/ttyUSB0"}, "/dev/ttyUSB0"},
      {"the first one wins", {"-Line:stdio", "-Line:fd:3"}, "stdio"},
      {"the key alone is no line", {"-Line:"}, std::nullopt},
      {"the key not at the second character", {"Line:stdio", "--Line:stdio"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the optional itself, so "-Line:" must give nullopt; an empty string would fail.
    EXPECT_EQ(LineParameter(c.words), c.want);
  }
}

}  // namespace
