// The FOSSIL driver on real lines: a socketpair, a loopback TCP connection and a
// pseudo-terminal; the syscall table for the error paths a real line rarely shows.
#include "platform/posix/fossil_driver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/before_wait.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_syscalls.h"

using namespace std::string_literals;

namespace {

Registers Call(PosixFossil& d, uint8_t ah, uint8_t al = 0, uint16_t dx = 0) {
  Registers r;
  r.set_ah(ah);
  r.set_al(al);
  r.dx = dx;
  d.Interrupt14(r);
  return r;
}

long NeverTakes(int, const void*, size_t);

// A FOSSIL block's largest count: more than the transmit buffer holds.
constexpr size_t kLargestBlock = 0xFFFF;
static_assert(PosixFossil::kTransmitSize < kLargestBlock);

// Function 19h with the text as its block; AX, the bytes taken.
uint16_t BlockWrite(PosixFossil& d, std::string_view text) {
  EXPECT_LE(text.size(), kLargestBlock) << "a block's count is 16 bits";
  Registers r;
  r.set_ah(0x19);
  r.cx = static_cast<uint16_t>(text.size());
  d.BlockWrite(r, reinterpret_cast<const uint8_t*>(text.data()));
  return r.ax;
}

void Send(PosixFossil& d, std::string_view text) {
  for (char c : text) Call(d, 0x01, static_cast<uint8_t>(c));
}

std::string Receive(PosixFossil& d, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(Call(d, 0x02).al()));
  return out;
}

// What the peer can read within a bounded wait, until want bytes or a pause.
std::string Drain(int fd, size_t want = 1, int wait_ms = 200) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) break;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// A driver on one end of a socketpair; the test is the caller on the other.
class SocketLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLineSyscalls();
    ClearHangupSeen();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    LineChoice choice;
    choice.kind = LineChoice::Kind::kFd;
    choice.fd = fds_[0];
    choice.telnet = telnet_;
    choice.charset = charset_;
    driver_ = std::make_unique<PosixFossil>(choice);
    if (!before_init_.empty()) {
      ASSERT_EQ(write(peer(), before_init_.data(), before_init_.size()),
                static_cast<ssize_t>(before_init_.size()));
    }
    ASSERT_EQ(Call(*driver_, 0x04).ax, 0x1954);
  }
  void TearDown() override {
    ResetLineSyscalls();
    driver_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void ClosePeer() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int peer() const { return fds_[1]; }

  bool telnet_ = false;
  LineChoice::Charset charset_ = LineChoice::Charset::kCp437;
  std::string before_init_;  // what the caller has sent before the door opens the line
  int fds_[2] = {-1, -1};
  std::unique_ptr<PosixFossil> driver_;
};

TEST_F(SocketLine, StatusBitsFollowBuffersAndCarrier) {
  Registers s = Call(*driver_, 0x03);
  EXPECT_EQ(s.al(), 0x88) << "carrier and the always-set bit";
  EXPECT_EQ(s.ah(), 0x60) << "no data, room, empty";

  ASSERT_EQ(write(peer(), "hi", 2), 2);
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x01, 0x01);
  EXPECT_EQ(Receive(*driver_, 2), "hi");
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x01, 0);

  Registers t = Call(*driver_, 0x01, 'x');  // 01h answers the status as well
  EXPECT_EQ(t.ah() & 0x40, 0) << "one byte waits in the transmit buffer";
  EXPECT_EQ(t.ah() & 0x20, 0x20);
}

int g_input_polls = 0;
int CountingPoll(pollfd* fds, unsigned long n, int timeout_ms) {
  for (unsigned long i = 0; i < n; ++i) g_input_polls += (fds[i].events & POLLIN) != 0;
  return poll(fds, static_cast<nfds_t>(n), timeout_ms);
}

// A list that asks for the carrier on every record must not pay a system call for
// each: after a quiet run the line is looked at on every 1024th poll, which still
// finds a hang-up, or typed input, within that many.
TEST_F(SocketLine, StatusPollsInARowLookAtTheLineNowAndThen) {
  constexpr int kEvery = static_cast<int>(PosixFossil::kLookEvery);
  TheLineSyscalls().poll = CountingPoll;
  g_input_polls = 0;
  for (int i = 0; i < kEvery * 100; ++i) Call(*driver_, 0x03);
  EXPECT_GE(g_input_polls, 64 + 99);
  EXPECT_LE(g_input_polls, 64 + 101);

  ASSERT_EQ(write(peer(), "k", 1), 1);
  int polls_to_see_it = 0;
  while ((Call(*driver_, 0x03).ah() & 0x01) == 0 && polls_to_see_it < 2 * kEvery) ++polls_to_see_it;
  EXPECT_LT(polls_to_see_it, kEvery);
  g_input_polls = 0;
  EXPECT_EQ(Receive(*driver_, 1), "k");
  for (int i = 0; i < 10; ++i) Call(*driver_, 0x03);
  EXPECT_EQ(g_input_polls, 10) << "a receive starts a new run: every poll looks again";

  for (int i = 0; i < 200; ++i) Call(*driver_, 0x03);
  ClosePeer();
  int polls_to_lose_it = 0;
  while ((Call(*driver_, 0x03).al() & 0x80) != 0 && polls_to_lose_it < 2 * kEvery)
    ++polls_to_lose_it;
  EXPECT_LT(polls_to_lose_it, kEvery);
}

TEST_F(SocketLine, InitAnswersFossilSignatureAndCloexec) {
  Registers r = Call(*driver_, 0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bx >> 8, 5);
  EXPECT_NE(fcntl(fds_[0], F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(SocketLine, OutputWaitsUntilTheDoorWaits) {
  struct Case {
    const char* name;
    void (*wait)(PosixFossil&, int peer);
  };
  const Case cases[] = {
      {"status polls",
       [](PosixFossil& d, int) {
         Call(d, 0x03);
         Call(d, 0x03);
       }},
      {"receive",
       [](PosixFossil& d, int p) {
         ASSERT_EQ(write(p, "k", 1), 1);
         EXPECT_EQ(Call(d, 0x02).al(), 'k');
       }},
      {"before wait", [](PosixFossil&, int) { RunBeforeWait(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(*driver_, "Prompt: ");
    EXPECT_FALSE(Readable(peer())) << "nothing leaves before a wait";
    c.wait(*driver_, peer());
    EXPECT_EQ(Drain(peer(), 8), "Prompt: ");
  }
}

TEST_F(SocketLine, ReleaseFlushesAndLeavesInheritedDescriptorOpen) {
  Send(*driver_, "bye");
  Call(*driver_, 0x05);
  EXPECT_EQ(Drain(peer(), 3), "bye");
  EXPECT_NE(fcntl(fds_[0], F_GETFD), -1) << "the host's descriptor stays open";
  EXPECT_EQ(Call(*driver_, 0x03).al() & 0x80, 0) << "a released port has no carrier";
}

TEST_F(SocketLine, FullTransmitBufferGoesOutWithoutAWait) {
  std::string big(PosixFossil::kTransmitSize, 'z');
  Send(*driver_, big);
  EXPECT_EQ(Drain(peer(), big.size()).size(), big.size());
}

TEST_F(SocketLine, BlockWriteWaitsInTheBufferUntilTheDoorWaits) {
  EXPECT_EQ(BlockWrite(*driver_, "Prompt: "), 8);
  EXPECT_FALSE(Readable(peer())) << "nothing leaves before a wait";
  Call(*driver_, 0x03);
  Call(*driver_, 0x03);
  EXPECT_EQ(Drain(peer(), 8), "Prompt: ");
}

int g_sends = 0;
long CountedSend(int fd, const void* buf, size_t n) {
  ++g_sends;
  return send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A page, the carrier looked at, and its prompt: one write. The look still sees a
// caller who has gone.
TEST_F(SocketLine, APollRightAfterAWriteKeepsItForTheWriteThatFollows) {
  g_sends = 0;
  TheLineSyscalls().send = CountedSend;
  EXPECT_EQ(BlockWrite(*driver_, "rows\r\n"), 6);
  EXPECT_NE(Call(*driver_, 0x03).al() & 0x80, 0) << "carrier";
  EXPECT_FALSE(Readable(peer())) << "the page waits for its prompt";
  EXPECT_EQ(BlockWrite(*driver_, "Prompt: "), 8);
  RunBeforeWait();
  EXPECT_EQ(Drain(peer(), 14), "rows\r\nPrompt: ");
  EXPECT_EQ(g_sends, 1);

  EXPECT_EQ(BlockWrite(*driver_, "more"), 4);
  ClosePeer();
  EXPECT_EQ(Call(*driver_, 0x03).al() & 0x80, 0) << "the hang-up is seen without a send";
}

TEST_F(SocketLine, BlockWriteOfMoreThanTheBufferGoesOutAsItFills) {
  std::string big;
  for (size_t i = 0; i < kLargestBlock; ++i) big.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(BlockWrite(*driver_, big), big.size()) << "a socket with room takes it all";
  driver_->Flush();
  EXPECT_TRUE(Drain(peer(), big.size()) == big);
}

TEST_F(SocketLine, BlockWriteTakesWhatFitsWhileTheLineTakesNothing) {
  TheLineSyscalls().send = NeverTakes;
  std::string big(PosixFossil::kTransmitSize + 100, 'q');
  EXPECT_EQ(BlockWrite(*driver_, big), PosixFossil::kTransmitSize);
  EXPECT_EQ(BlockWrite(*driver_, "more"), 0) << "full: nothing more, and no wait";
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x60, 0) << "no room, not empty";
  EXPECT_TRUE(driver_->carrier());
  ResetLineSyscalls();
  EXPECT_EQ(BlockWrite(*driver_, "more"), 4) << "room again once the line takes output";
  driver_->Flush();
  const std::string want = big.substr(0, PosixFossil::kTransmitSize) + "more";
  EXPECT_TRUE(Drain(peer(), want.size()) == want);
}

TEST_F(SocketLine, BlockAfterCarrierLossIsTakenWholeToNowhere) {
  ClosePeer();
  EXPECT_EQ(Call(*driver_, 0x03).al() & 0x80, 0);
  std::string big(kLargestBlock, 'x');
  EXPECT_EQ(BlockWrite(*driver_, big), big.size());
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x40, 0x40) << "nothing kept";
}

TEST_F(SocketLine, PurgesEmptyBothBuffers) {
  ASSERT_EQ(write(peer(), "typed", 5), 5);
  Call(*driver_, 0x03);  // into the receive buffer
  Send(*driver_, "junk");
  Call(*driver_, 0x09);
  Call(*driver_, 0x0A);
  Registers s = Call(*driver_, 0x03);
  EXPECT_EQ(s.ah() & 0x41, 0x40);
  EXPECT_FALSE(Readable(peer()));
}

TEST_F(SocketLine, PeerCloseIsCarrierLossAndReceiveAnswersZero) {
  ClosePeer();
  EXPECT_EQ(Call(*driver_, 0x03).al() & 0x80, 0);
  EXPECT_EQ(Call(*driver_, 0x02).ax, 0) << "returns at once with 0";
  Send(*driver_, "dropped");
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x40, 0x40) << "output after loss is dropped";
}

TEST_F(SocketLine, WriteToClosedPeerDoesNotKill) {
  ClosePeer();
  Send(*driver_, "are you there?");
  RunBeforeWait();  // send fails with EPIPE; SIGPIPE would end the test binary
  EXPECT_FALSE(driver_->carrier());
}

TEST_F(SocketLine, HangupSignalIsCarrierLoss) {
  raise(SIGHUP);
  EXPECT_EQ(Call(*driver_, 0x03).al() & 0x80, 0);
  ClearHangupSeen();
}

TEST_F(SocketLine, HangupWhileWaitingForAKeyEndsTheWait) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the caller: reads the prompt, then the host hangs up on the door
    char buf[8];
    ssize_t n = read(peer(), buf, sizeof buf);
    kill(getppid(), SIGHUP);
    _exit(n == 2 ? 0 : 1);
  }
  Send(*driver_, "? ");
  EXPECT_EQ(Call(*driver_, 0x02).ax, 0) << "the prompt left, then the wait ended";
  EXPECT_FALSE(driver_->carrier());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ClearHangupSeen();
}

TEST(StdioLine, UsesStandardInputAndOutput) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the door, with the caller's line as its stdio
    dup2(fds[0], 0);
    dup2(fds[0], 1);
    LineChoice choice;
    std::string err;
    if (!ParseLineChoice("stdio", &choice, &err)) _exit(2);
    PosixFossil d(choice);
    if (Call(d, 0x04).ax != 0x1954) _exit(3);
    if ((fcntl(0, F_GETFD) & FD_CLOEXEC) == 0) _exit(4);
    uint8_t key = Call(d, 0x02).al();
    Call(d, 0x01, static_cast<uint8_t>(key + 1));
    Call(d, 0x05);
    _exit(0);
  }
  ASSERT_EQ(write(fds[1], "A", 1), 1);
  EXPECT_EQ(Drain(fds[1], 1, 5000), "B");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(fds[0]);
  close(fds[1]);
}

TEST(StdioLine, StatusPollNeverBlocksOnAFullPipe) {
  int out[2], in[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  fcntl(out[1], F_SETFL, O_NONBLOCK);  // fill the host's pipe, then make it blocking again
  char junk[4096] = {};
  while (write(out[1], junk, sizeof junk) > 0) {
  }
  fcntl(out[1], F_SETFL, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a status poll that blocks ends the child by SIGALRM
    dup2(in[0], 0);
    dup2(out[1], 1);
    LineChoice choice;
    std::string err;
    if (!ParseLineChoice("stdio", &choice, &err)) _exit(2);
    PosixFossil d(choice);
    if (Call(d, 0x04).ax != 0x1954) _exit(3);
    Send(d, "waiting");
    Registers s = Call(d, 0x03);
    _exit((s.ah() & 0x60) == 0x20 ? 0 : 4);  // room left, but not empty
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
}

// --- the syscall table ---

int g_countdown = 0;  // calls to fail before the real one runs
int g_fail_errno = 0;

long FailingRead(int fd, void* buf, size_t n) {
  if (g_countdown-- > 0) {
    errno = g_fail_errno;
    return -1;
  }
  return read(fd, buf, n);
}

long FailingSend(int fd, const void* buf, size_t n) {
  if (g_countdown-- > 0) {
    errno = g_fail_errno;
    return -1;
  }
  return send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

long OneByteSend(int fd, const void* buf, size_t n) {
  return send(fd, buf, n > 0 ? 1 : 0, MSG_NOSIGNAL | MSG_DONTWAIT);
}

TEST_F(SocketLine, TransientErrorsAreRetried) {
  struct Case {
    const char* name;
    int err;
    bool on_read;
  };
  const Case cases[] = {
      {"read EINTR", EINTR, true},
      {"send EINTR", EINTR, false},
      {"send EAGAIN", EAGAIN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_countdown = 2;
    g_fail_errno = c.err;
    if (c.on_read) {
      TheLineSyscalls().read = FailingRead;
      ASSERT_EQ(write(peer(), "ok", 2), 2);
      EXPECT_EQ(Receive(*driver_, 2), "ok");
    } else {
      TheLineSyscalls().send = FailingSend;
      Send(*driver_, "ok");
      driver_->Flush();
      EXPECT_EQ(Drain(peer(), 2), "ok");
    }
    EXPECT_LT(g_countdown, 0) << "the faults fired";
    EXPECT_TRUE(driver_->carrier());
    ResetLineSyscalls();
  }
}

long NeverTakes(int, const void*, size_t) {
  errno = EAGAIN;
  return -1;
}
int g_write_waits = 0;
int TimesOut(pollfd*, unsigned long, int) {
  ++g_write_waits;
  return 0;
}

TEST_F(SocketLine, LineThatTakesNothingForAMinuteIsGone) {
  TheLineSyscalls().send = NeverTakes;
  TheLineSyscalls().poll = TimesOut;  // every half-second wait passes with no room
  g_write_waits = 0;
  Send(*driver_, "stuck");
  driver_->Flush();
  EXPECT_EQ(g_write_waits, 120);
  EXPECT_FALSE(driver_->carrier());
}

long long g_now_ms = 0;
long long FakeNow() { return g_now_ms; }

// A caller who stops reading: the line takes none of what waits for a minute, while
// the door waits for a key (the idle wait's pump) or for room (a block write). A
// minute after the line last took something, that is a hang-up; a caller who
// reads meanwhile starts the minute again.
TEST(StalledLine, OutputThatWaitsAMinuteWithoutProgressIsAHangupWhateverTheDoorWaitsFor) {
  struct Case {
    const char* name;
    std::function<void(PosixFossil&)> pump;
  };
  const Case cases[] = {
      {"the idle wait's pump", [](PosixFossil& d) { d.PumpOutputNow(); }},
      {"a block write into the full buffer", [](PosixFossil& d) { BlockWrite(d, "more"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLineSyscalls();
    ClearHangupSeen();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineChoice choice;
    choice.kind = LineChoice::Kind::kFd;
    choice.fd = fds[0];
    auto driver = std::make_unique<PosixFossil>(choice);
    ASSERT_EQ(Call(*driver, 0x04).ax, 0x1954);
    g_now_ms = 1000;
    TheLineSyscalls().monotonic_ms = FakeNow;
    auto fill = [&driver] {  // the socket and the transmit buffer full
      while (BlockWrite(*driver, std::string(4096, 'x')) == 4096) {
      }
    };
    EXPECT_EQ(driver->ms_until_stalled(), -1) << "nothing waits";
    fill();
    EXPECT_EQ(driver->ms_until_stalled(), PosixFossil::kStallMs);
    g_now_ms += 30000;
    c.pump(*driver);
    EXPECT_EQ(driver->ms_until_stalled(), 30000);
    ASSERT_GT(Drain(fds[1], SIZE_MAX, 0).size(), 0u);  // the caller reads
    c.pump(*driver);
    fill();
    EXPECT_EQ(driver->ms_until_stalled(), PosixFossil::kStallMs) << "the minute starts again";
    g_now_ms += PosixFossil::kStallMs - 1;
    c.pump(*driver);
    EXPECT_TRUE(driver->carrier()) << "a minute less a millisecond";
    EXPECT_EQ(driver->ms_until_stalled(), 1);
    g_now_ms += 1;
    c.pump(*driver);
    EXPECT_FALSE(driver->carrier());
    EXPECT_FALSE(driver->has_pending_output()) << "what waited is dropped";
    EXPECT_EQ(driver->ms_until_stalled(), -1);
    driver.reset();
    ResetLineSyscalls();
    close(fds[0]);
    close(fds[1]);
  }
}

TEST_F(SocketLine, ResetOnReadIsCarrierLoss) {
  g_countdown = 1;
  g_fail_errno = ECONNRESET;
  TheLineSyscalls().read = FailingRead;
  ASSERT_EQ(write(peer(), "x", 1), 1);
  EXPECT_EQ(Call(*driver_, 0x02).ax, 0);
  EXPECT_FALSE(driver_->carrier());
}

TEST_F(SocketLine, ShortWritesKeepOrder) {
  TheLineSyscalls().send = OneByteSend;
  Send(*driver_, "in order");
  RunBeforeWait();
  EXPECT_EQ(Drain(peer(), 8), "in order");
}

// IAC WILL ECHO, IAC WILL SGA, IAC DO SGA.
const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";

// A telnet line; SetUp reads what the door sent when it opened the line.
class TelnetLine : public SocketLine {
 protected:
  TelnetLine() { telnet_ = true; }
  void SetUp() override {
    SocketLine::SetUp();
    opening_ = Drain(peer(), kOffers.size());
  }
  std::string opening_;
};

TEST_F(TelnetLine, OffersEchoAndSuppressGoAheadAtOnce) {
  EXPECT_EQ(opening_, kOffers) << "before the door sends anything";
  // The client's yes to all three is answered with nothing and reaches no key.
  const char yes[] = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03k";
  ASSERT_EQ(write(peer(), yes, sizeof yes - 1), static_cast<ssize_t>(sizeof yes - 1));
  EXPECT_EQ(Receive(*driver_, 1), "k");
  EXPECT_FALSE(Readable(peer()));
}

TEST_F(TelnetLine, RefusingClientStillGetsItsKeys) {
  const char no[] = "\xff\xfe\x01\xff\xfe\x03\xff\xfc\x03ok\r\n";
  ASSERT_EQ(write(peer(), no, sizeof no - 1), static_cast<ssize_t>(sizeof no - 1));
  EXPECT_EQ(Receive(*driver_, 3), "ok\r");
  Send(*driver_, "echo");
  RunBeforeWait();
  EXPECT_EQ(Drain(peer(), 4), "echo");
}

TEST_F(TelnetLine, DoublesIacAndStripsNegotiation) {
  Send(*driver_, "a\xff");
  RunBeforeWait();
  EXPECT_EQ(Drain(peer(), 3), "a\xff\xff");
  EXPECT_EQ(BlockWrite(*driver_,
                       "b\xff\xff"
                       "c"),
            4)
      << "a block counts the bytes handed in";
  RunBeforeWait();
  EXPECT_EQ(Drain(peer(), 6),
            "b\xff\xff\xff\xff"
            "c");

  // IAC WILL NAWS (31), then data with CR NUL and CR LF.
  const char in[] = "\xff\xfb\x1fy\r\0z\r\n";
  ASSERT_EQ(write(peer(), in, sizeof in - 1), static_cast<ssize_t>(sizeof in - 1));
  EXPECT_EQ(Receive(*driver_, 4), "y\rz\r");
  EXPECT_EQ(Drain(peer(), 3), "\xff\xfe\x1f") << "IAC DONT NAWS";
}

// The caller reads at last, and the door sends the rest as the line takes it.
std::string ReadEverything(PosixFossil& driver, int peer) {
  std::string got;
  for (;;) {
    driver.PumpOutputNow();
    std::string more = Drain(peer, SIZE_MAX, 50);
    if (more.empty()) return got;
    got += more;
  }
}

// A caller on a unix socket who sends IAC DO 153 without end and reads nothing:
// the door's answers stop at one waiting behind what the line has not taken, and
// its memory with them.
TEST_F(TelnetLine, ACallerWhoRepeatsARequestAndNeverReadsGetsOneAnswerWaiting) {
  const std::string do153 = "\xff\xfd\x99";
  while (BlockWrite(*driver_, std::string(4096, 'x')) == 4096) {
  }  // the socket is full and so is the transmit buffer: nothing leaves
  std::string requests;
  for (int i = 0; i < 1000; ++i) requests += do153;
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(write(peer(), requests.data(), requests.size()),
              static_cast<ssize_t>(requests.size()));
    Call(*driver_, 0x03);  // the door asks the line's status, as a list does
  }
  std::string got = ReadEverything(*driver_, peer());
  const size_t answers = got.find('\xff');  // after the door's data
  ASSERT_NE(answers, std::string::npos);
  EXPECT_EQ(got.substr(answers), "\xff\xfc\x99")
      << "one answer, not " << (got.size() - answers) / 3;
  EXPECT_TRUE(driver_->carrier());
}

// While the answers waiting fill their room, the line is not read: the typed key
// behind the requests comes once the caller has read the answers.
TEST_F(TelnetLine, TheLineIsNotReadWhileItsAnswersWait) {
  while (BlockWrite(*driver_, std::string(4096, 'x')) == 4096) {
  }
  std::string requests;  // a different refusal for every option: 3 bytes each
  for (int option = 0; option < 256; ++option) {
    if (option == 1 || option == 3 || option == 255) continue;  // offered, or IAC
    requests += std::string("\xff\xfd") + static_cast<char>(option);
    requests += std::string("\xff\xfb") + static_cast<char>(option);
  }
  ASSERT_EQ(write(peer(), requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  Call(*driver_, 0x03);  // one read takes them all, and their answers fill the room
  ASSERT_EQ(write(peer(), "k", 1), 1);
  for (int i = 0; i < 10; ++i) Call(*driver_, 0x03);
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x01, 0) << "the key must wait behind the answers";
  std::string got = ReadEverything(*driver_, peer());
  EXPECT_EQ(Receive(*driver_, 1), "k");
  const size_t answers = got.find('\xff');
  ASSERT_NE(answers, std::string::npos);
  EXPECT_GE(got.size() - answers, PosixFossil::kMostAnswerBytes);
}

// read hands the driver its input in pieces of at most g_piece bytes.
size_t g_piece = 1;
long PieceRead(int fd, void* buf, size_t n) { return read(fd, buf, n < g_piece ? n : g_piece); }

TEST_F(TelnetLine, IacSplitAcrossReads) {
  for (size_t piece : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(piece);
    g_piece = piece;
    TheLineSyscalls().read = PieceRead;
    const char in[] =
        "\xff\xfd\x18"
        "A\xff\xff"
        "B";  // IAC DO TTYPE, A, IAC IAC, B
    ASSERT_EQ(write(peer(), in, sizeof in - 1), static_cast<ssize_t>(sizeof in - 1));
    EXPECT_EQ(Receive(*driver_, 3),
              "A\xff"
              "B");
    EXPECT_EQ(Drain(peer(), 3), "\xff\xfc\x18") << "IAC WONT TTYPE";
    ResetLineSyscalls();
  }
}

// The character set chosen by the terminal type the client tells at the start;
// the answers are on the line before the door opens it, so nothing waits.
TEST(TerminalTypeLine, TheClientsAnswerChoosesTheCharacterSet) {
  struct Case {
    const char* name;
    std::string answer;
    std::string box;  // how the PC's 196 leaves
  } cases[] = {
      {"xterm gets UTF-8", "\xff\xfb\x18\xff\xfa\x18\x00XTERM-256COLOR\xff\xf0"s, "\xe2\x94\x80"},
      {"SyncTERM keeps the PC bytes", "\xff\xfb\x18\xff\xfa\x18\x00SYNCTERM\xff\xf0"s, "\xc4"},
      {"refused: the PC bytes", "\xff\xfc\x18", "\xc4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLineSyscalls();
    ClearHangupSeen();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(write(fds[1], c.answer.data(), c.answer.size()),
              static_cast<ssize_t>(c.answer.size()));
    LineChoice choice;
    std::string err;
    ASSERT_TRUE(
        ParseLineChoice(("fd:" + std::to_string(fds[0]) + ",telnet").c_str(), &choice, &err));
    {
      PosixFossil d(choice);
      ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
      // IAC DO TTYPE with the offers, and IAC SB TTYPE SEND IAC SE after the yes.
      std::string opening = kOffers + "\xff\xfd\x18";
      if (c.answer[1] == '\xfb') opening += "\xff\xfa\x18\x01\xff\xf0";
      EXPECT_EQ(Drain(fds[1], opening.size()), opening);
      Call(d, 0x01, 0xC4);
      Call(d, 0x01, '\f');
      RunBeforeWait();
      std::string clear = c.box == "\xc4" ? "\f" : "\x1b[H\x1b[2J";
      EXPECT_EQ(Drain(fds[1], c.box.size() + clear.size()), c.box + clear);
    }
    close(fds[0]);
    close(fds[1]);
  }
}

class Utf8Line : public SocketLine {
 protected:
  Utf8Line() { charset_ = LineChoice::Charset::kUtf8; }
};

TEST_F(Utf8Line, PcCharactersLeaveAsUtf8AndComeBack) {
  Send(*driver_, "\xc4\xb3\x1b[2J");
  RunBeforeWait();
  EXPECT_EQ(Drain(peer(), 13), "\xe2\x94\x80\xe2\x94\x82\x1b[2J\x1b[H");
  for (size_t piece : {size_t{1}, size_t{2}}) {  // a character cut across reads
    SCOPED_TRACE(piece);
    g_piece = piece;
    TheLineSyscalls().read = PieceRead;
    const char typed[] = "\xc3\xa9\xe2\x96\x91!";  // e acute, light shade
    ASSERT_EQ(write(peer(), typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
    EXPECT_EQ(Receive(*driver_, 3), "\x82\xb0!");
    ResetLineSyscalls();
  }
}

// --- loopback TCP: the driver opens the connection ---

TEST(TcpLine, ConnectsAndSeesReset) {
  ClearHangupSeen();
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(listen(listener, 1), 0);

  std::string err;
  LineChoice choice;
  std::string value = "tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  ASSERT_TRUE(ParseLineChoice(value.c_str(), &choice, &err)) << err;
  PosixFossil driver(choice);
  ASSERT_EQ(Call(driver, 0x04).ax, 0x1954) << driver.last_error();
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  Send(driver, "hello");
  RunBeforeWait();
  EXPECT_EQ(Drain(peer, 5), "hello");

  linger hard{1, 0};  // close with RST
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(peer);
  EXPECT_EQ(Call(driver, 0x02).ax, 0);
  EXPECT_FALSE(driver.carrier());
  close(listener);
}

// --- a serial device: the slave side of a pseudo-terminal ---

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHangupSeen();
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
};

TEST_F(PtyLine, SerialDeviceGetsRawModeAndRate) {
  std::string err;
  LineChoice choice;
  ASSERT_TRUE(ParseLineChoice(path_.c_str(), &choice, &err));
  PosixFossil driver(choice);
  ASSERT_EQ(Call(driver, 0x04, 0, 1).ax, 0x1954) << driver.last_error();
  Call(driver, 0x00, 0xE3);  // 9600 8N1
  termios t{};
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_TRUE(driver.carrier()) << "a pty has no DCD: present until hang-up";

  ASSERT_EQ(write(master_, "\r", 1), 1);
  EXPECT_EQ(Call(driver, 0x02).al(), '\r') << "raw: CR stays CR";
  Send(driver, "out\n");
  RunBeforeWait();
  EXPECT_EQ(Drain(master_, 4), "out\n") << "raw: no output processing";
}

TEST(LineByte, DecodesRateParityStopAndSize) {
  struct Case {
    uint8_t al;
    speed_t speed;
    tcflag_t size, parity;
    bool two_stop;
  };
  const Case cases[] = {
      {0x43, B300, CS8, 0, false},
      {0x63, B600, CS8, 0, false},
      {0x83, B1200, CS8, 0, false},
      {0xA3, B2400, CS8, 0, false},
      {0xC3, B4800, CS8, 0, false},
      {0xE3, B9600, CS8, 0, false},
      {0x03, B19200, CS8, 0, false},
      {0x23, B38400, CS8, 0, false},
      {0xBA, B2400, CS7, PARENB, false},           // 7E1: parity bits 11
      {0xAA, B2400, CS7, PARENB | PARODD, false},  // 7O1: parity bits 01
      {0xA7, B2400, CS8, 0, true},                 // 8N2
      {0xA0, B2400, CS5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.al));
    termios t{};
    t.c_cflag = CS6 | PARENB | PARODD | CSTOPB | CREAD;  // whatever was there goes
    ApplyLineByte(&t, c.al);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_NE(t.c_cflag & CREAD, 0u) << "other flags stay";
  }
}

TEST_F(PtyLine, MasterCloseIsCarrierLoss) {
  std::string err;
  LineChoice choice;
  ASSERT_TRUE(ParseLineChoice(path_.c_str(), &choice, &err));
  PosixFossil driver(choice);
  ASSERT_EQ(Call(driver, 0x04).ax, 0x1954);
  close(master_);
  master_ = -1;
  EXPECT_EQ(Call(driver, 0x02).ax, 0);
  EXPECT_EQ(Call(driver, 0x03).al() & 0x80, 0);
}

TEST_F(PtyLine, InheritedTerminalIsRawUntilReleased) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  LineChoice choice;
  choice.kind = LineChoice::Kind::kFd;
  choice.fd = slave_;
  PosixFossil driver(choice);
  ASSERT_EQ(Call(driver, 0x04).ax, 0x1954);
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "the door echoes, not the terminal";
  ASSERT_EQ(write(master_, "k", 1), 1);
  EXPECT_EQ(Call(driver, 0x02).al(), 'k') << "no line to wait for";
  Call(driver, 0x05);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

long g_writes = 0;  // writes through the table that took something, since counted
size_t g_most_written = 0;
long CountedWrite(int fd, const void* buf, size_t n) {
  const long put = write(fd, buf, n);
  if (put > 0) {
    ++g_writes;
    g_most_written = std::max(g_most_written, static_cast<size_t>(put));
  }
  return put;
}

// A terminal the host hands over in blocking mode, as hosts do: the door writes to
// it through an open of its own that never blocks, whole buffers at a time, and
// the host's descriptor keeps its mode. A terminal that is full holds nothing up:
// what it cannot take waits in the buffer until the caller reads again.
TEST_F(PtyLine, InheritedBlockingTerminalIsWrittenWholeWithoutEverBlocking) {
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
  const int host_flags = fcntl(slave_, F_GETFL);
  ASSERT_EQ(host_flags & O_NONBLOCK, 0);
  LineChoice choice;
  choice.kind = LineChoice::Kind::kFd;
  choice.fd = slave_;
  PosixFossil driver(choice);
  ASSERT_EQ(Call(driver, 0x04).ax, 0x1954);
  TheLineSyscalls().write = CountedWrite;
  g_writes = 0;
  g_most_written = 0;
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "row " + std::to_string(i) + "\r\n";
  size_t offered = 0;
  // Nobody reads: the terminal fills, and the door goes on all the same.
  alarm(20);  // a write that blocks ends the test by SIGALRM
  for (int round = 0; round < 100 && offered < text.size(); ++round) {
    const size_t part = std::min<size_t>(60000, text.size() - offered);
    offered += BlockWrite(driver, std::string_view(text).substr(offered, part));
  }
  alarm(0);
  EXPECT_LT(offered, text.size()) << "a full terminal takes no more than it has room for";
  EXPECT_EQ(fcntl(slave_, F_GETFL), host_flags) << "the host's descriptor keeps its mode";
  // The caller reads: everything offered arrives, in order, in writes far larger
  // than a poll's worth.
  std::string got;
  for (int i = 0; i < 400 && got.size() < offered; ++i) {
    got += Drain(master_, offered - got.size(), 50);
    driver.PumpOutputNow();
  }
  driver.Flush();
  got += Drain(master_, offered - got.size(), 200);
  EXPECT_TRUE(got == text.substr(0, offered)) << got.size() << " of " << offered;
  EXPECT_GT(g_most_written, 256u);
  EXPECT_LT(g_writes, static_cast<long>(offered / 256 / 4)) << "not a poll and 256 bytes a write";
  ResetLineSyscalls();
}

// A block that fills the buffer of a line that passes bytes as they are leaves in
// one write, from the door's own memory; a small one waits for the door to wait.
TEST_F(SocketLine, ABlockThatFillsTheBufferLeavesInOneWrite) {
  long sends = 0;
  static long* counter = nullptr;
  counter = &sends;
  TheLineSyscalls().send = [](int fd, const void* buf, size_t n) -> long {
    ++*counter;
    return send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  EXPECT_EQ(BlockWrite(*driver_, "Prompt: "), 8);
  EXPECT_EQ(sends, 0) << "a small block waits in the buffer";
  std::string big(PosixFossil::kTransmitSize, 'b');
  EXPECT_EQ(BlockWrite(*driver_, big), big.size());
  EXPECT_EQ(sends, 2) << "what was buffered, then the block whole";
  EXPECT_EQ(Call(*driver_, 0x03).ah() & 0x40, 0x40) << "nothing kept";
  EXPECT_TRUE(Drain(peer(), 8 + big.size(), 1000) == "Prompt: " + big);
  ResetLineSyscalls();
}

// Short strings gather in the buffer and leave a full buffer a write, not a
// buffer and then the string that tipped it over.
TEST_F(SocketLine, ShortBlocksLeaveAWholeBufferAWrite) {
  static std::vector<size_t>* writes = nullptr;
  std::vector<size_t> sizes;
  writes = &sizes;
  TheLineSyscalls().send = [](int fd, const void* buf, size_t n) -> long {
    const long put = send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) writes->push_back(static_cast<size_t>(put));
    return put;
  };
  std::string row;
  for (int i = 0; i < 255; ++i) row.push_back(static_cast<char>('a' + i % 26));
  std::string want;
  while (want.size() < 2 * PosixFossil::kTransmitSize + 100) {
    ASSERT_EQ(BlockWrite(*driver_, row), row.size());
    want += row;
  }
  ASSERT_EQ(sizes.size(), 2u) << "two full buffers out, the rest waits";
  EXPECT_EQ(sizes[0], PosixFossil::kTransmitSize);
  EXPECT_EQ(sizes[1], PosixFossil::kTransmitSize);
  driver_->Flush();
  EXPECT_TRUE(Drain(peer(), want.size(), 1000) == want);
  ResetLineSyscalls();
}

TEST(NoLine, InitLeavesTheDoorWithoutADriver) {
  struct Case {
    const char* value;
    const char* in_error;
  };
  const Case cases[] = {
      {"/nonexistent/ttyQ9", "/nonexistent/ttyQ9"},
      {"/dev/null", "not a serial device"},
      {"fd:999", "999"},
      {"tcp:127.0.0.1:1", "127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LineChoice choice;
    std::string err;
    ASSERT_TRUE(ParseLineChoice(c.value, &choice, &err));
    PosixFossil driver(choice);
    EXPECT_EQ(Call(driver, 0x04).ax, 0x0400) << "AX as the door left it";
    EXPECT_NE(driver.last_error().find(c.in_error), std::string::npos) << driver.last_error();
    EXPECT_EQ(Call(driver, 0x03).al() & 0x80, 0);
    EXPECT_EQ(Call(driver, 0x02).ax, 0) << "no line, no wait";
  }
}

}  // namespace
