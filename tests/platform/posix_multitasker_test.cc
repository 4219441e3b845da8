// The idle wait on real descriptors: output leaves first, buffered input ends it at
// once when input counts, the poll covers exactly what the wait is for (input, a
// hang-up, room for output, a lone ESC, the hang-up pipe) and lasts as long as the
// kit allows, no fixed interval. The recording poll never blocks, so nothing here
// waits on the clock.
#include "platform/posix/posix_multitasker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/terminal_mirror.h"
#include "platform/screen_buffer.h"
#include "tests/support/test_pty.h"

namespace {

struct PollRecord {
  std::vector<pollfd> fds;
  int timeout_ms;
};
std::vector<PollRecord> g_polls;

int RecordingPoll(pollfd* fds, unsigned long n, int timeout_ms) {
  g_polls.push_back({std::vector<pollfd>(fds, fds + n), timeout_ms});
  return poll(fds, n, 0);
}

long ResetSendAndSend(int fd, const void* buf, size_t n) {
  return send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

long NeverTakes(int, const void*, size_t) {
  errno = EAGAIN;
  return -1;
}

// The line was full until the wait began; it takes output again from then on.
int LineFreesUpPoll(pollfd* fds, unsigned long n, int timeout_ms) {
  TheLineSyscalls().send = ResetSendAndSend;
  return RecordingPoll(fds, n, timeout_ms);
}

// The events the recorded poll asked of fd; -1 when fd was not in it.
int EventsFor(const PollRecord& r, int fd) {
  for (const pollfd& p : r.fds) {
    if (p.fd == fd) return p.events;
  }
  return -1;
}

IdleWake Within(uint32_t ms, bool input = false) {
  IdleWake w;
  w.within_ms = ms;
  w.input = input;
  return w;
}

class Idle : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHangupSeen();
    InstallHangupHandling();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0);
    ASSERT_EQ(pipe(keys_), 0);
    LineChoice choice;
    choice.kind = LineChoice::Kind::kFd;
    choice.fd = line_[0];
    driver_ = std::make_unique<PosixFossil>(choice);
    Registers r;
    r.set_ah(0x04);
    driver_->Interrupt14(r);
    ASSERT_EQ(r.ax, 0x1954);
    keyboard_ = std::make_unique<PosixKeyboard>(keys_[0]);
    g_polls.clear();
  }
  void TearDown() override {
    ResetLineSyscalls();
    driver_.reset();
    for (int fd : {line_[0], line_[1], keys_[0], keys_[1]}) close(fd);
    ClearHangupSeen();
  }
  void Call(uint8_t ah, uint8_t al = 0) {
    Registers r;
    r.set_ah(ah);
    r.set_al(al);
    driver_->Interrupt14(r);
  }
  int line_[2] = {-1, -1};
  int keys_[2] = {-1, -1};
  std::unique_ptr<PosixFossil> driver_;
  std::unique_ptr<PosixKeyboard> keyboard_;
};

TEST_F(Idle, NoDesqviewOnPosix) {
  PosixMultitasker m(nullptr, nullptr);
  EXPECT_EQ(m.SetDate(0x4445, 0x5351), 0xFF);
  Registers r;
  r.ax = 0x101A;
  m.Interrupt15(r);
  EXPECT_EQ(r.ax, 0x101A);
}

TEST_F(Idle, OutputLeavesAndThePollCoversWhatTheWaitIsFor) {
  struct Case {
    const char* name;
    bool input;
    int line_events, keyboard_events;
  } cases[] = {
      {"a key wait", true, POLLIN | POLLRDHUP, POLLIN},
      {"a pause: a hang-up only", false, POLLRDHUP, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheLineSyscalls().poll = RecordingPoll;
    g_polls.clear();
    PosixMultitasker m(driver_.get(), keyboard_.get());
    Call(0x01, 'P');
    m.IdleWait(Within(700, c.input));
    ASSERT_EQ(g_polls.size(), 1u);
    EXPECT_EQ(g_polls[0].timeout_ms, 700);
    EXPECT_EQ(EventsFor(g_polls[0], HangupWakeFd()), POLLIN);
    EXPECT_EQ(EventsFor(g_polls[0], line_[0]), c.line_events) << "no output left to wait for";
    EXPECT_EQ(EventsFor(g_polls[0], keys_[0]), c.keyboard_events);
    char ch = 0;
    EXPECT_EQ(recv(line_[1], &ch, 1, MSG_DONTWAIT), 1) << "output left before the wait";
    EXPECT_EQ(ch, 'P');
    ResetLineSyscalls();
  }
}

TEST_F(Idle, TheWaitLastsAsLongAsTheKitAllows) {
  struct Case {
    const char* name;
    bool screen_shown;
    uint32_t within, screen_within;
    int want;
  } cases[] = {
      {"no moment: no limit at all", false, IdleWake::kNever, IdleWake::kNever, -1},
      {"the moment named", false, 61000, IdleWake::kNever, 61000},
      {"the status line, nobody watching", false, 61000, 900, 61000},
      {"the status line on a shown screen", true, 61000, 900, 900},
      {"a passed moment", true, 0, 900, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheLineSyscalls().poll = RecordingPoll;
    g_polls.clear();
    PosixMultitasker m(driver_.get(), keyboard_.get(), c.screen_shown);
    IdleWake w = Within(c.within, true);
    w.screen_within_ms = c.screen_within;
    m.IdleWait(w);
    ASSERT_EQ(g_polls.size(), 1u);
    EXPECT_EQ(g_polls[0].timeout_ms, c.want);
    ResetLineSyscalls();
  }
}

long long g_now_ms = 0;
long long FakeNow() { return g_now_ms; }
// Every wait passes with nothing to report, as for a line that takes nothing.
int NothingComesPoll(pollfd* fds, unsigned long n, int timeout_ms) {
  g_polls.push_back({std::vector<pollfd>(fds, fds + n), timeout_ms});
  return 0;
}

// A caller who stopped reading: the wait for a key (which may be minutes away)
// offers the line its output again every second (it may take some without saying
// so) and ends when the line has taken nothing for a minute: a hang-up.
TEST_F(Idle, AWaitEndsWhenTheLineHasTakenNothingForAMinute) {
  g_now_ms = 5000;
  TheLineSyscalls().monotonic_ms = FakeNow;
  TheLineSyscalls().send = NeverTakes;
  Call(0x01, 'x');
  TheLineSyscalls().poll = NothingComesPoll;
  PosixMultitasker m(driver_.get(), keyboard_.get());
  m.IdleWait(Within(180000, true));  // the first look at the line starts the minute
  struct Step {
    long long later_ms;
    int timeout_ms;
  };
  const Step steps[] = {{20000, PosixFossil::kStalledRetryMs}, {39600, 400}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.later_ms);
    g_now_ms += step.later_ms;
    g_polls.clear();
    m.IdleWait(Within(180000, true));
    ASSERT_EQ(g_polls.size(), 1u);
    EXPECT_EQ(g_polls[0].timeout_ms, step.timeout_ms);
    EXPECT_TRUE(driver_->carrier());
  }
  g_now_ms += 400;
  m.IdleWait(Within(180000, true));
  EXPECT_FALSE(driver_->carrier()) << "a minute without progress is a hang-up";
}

TEST_F(Idle, BufferedInputEndsAKeyWaitAtOnce) {
  for (bool on_line : {true, false}) {
    SCOPED_TRACE(on_line ? "line" : "keyboard");
    if (on_line) {
      ASSERT_EQ(write(line_[1], "x", 1), 1);
      Call(0x03);  // the byte moves into the receive buffer
      ASSERT_TRUE(driver_->has_buffered_input());
    } else {
      ASSERT_EQ(write(keys_[1], "ab", 2), 2);
      ASSERT_TRUE(keyboard_->KeyPressed());
    }
    TheLineSyscalls().poll = RecordingPoll;
    g_polls.clear();
    PosixMultitasker m(driver_.get(), keyboard_.get());
    m.IdleWait(Within(IdleWake::kNever, true));
    EXPECT_TRUE(g_polls.empty());
    m.IdleWait(Within(500, false));
    EXPECT_EQ(g_polls.size(), 1u) << "a pause is not ended by keys";
    ResetLineSyscalls();
    if (on_line) Call(0x0A);
    while (keyboard_->KeyPressed()) keyboard_->ReadKey();
  }
}

TEST_F(Idle, AFullLineIsWatchedForRoomAndKeepsSending) {
  TheLineSyscalls().send = NeverTakes;
  std::string big(PosixFossil::kTransmitSize, 'z');
  Registers r;
  r.set_ah(0x19);
  r.cx = static_cast<uint16_t>(big.size());
  driver_->BlockWrite(r, reinterpret_cast<const uint8_t*>(big.data()));
  ASSERT_FALSE(driver_->has_output_room());
  TheLineSyscalls().poll = LineFreesUpPoll;
  PosixMultitasker m(driver_.get(), keyboard_.get());
  IdleWake w = Within(5000);
  w.output_room = true;
  m.IdleWait(w);
  ASSERT_GE(g_polls.size(), 1u);
  EXPECT_EQ(EventsFor(g_polls[0], line_[0]) & POLLOUT, POLLOUT);
  EXPECT_TRUE(driver_->has_output_room());
  std::string got(big.size() + 1, '\0');
  size_t have = 0;
  for (ssize_t n; (n = recv(line_[1], got.data() + have, got.size() - have, MSG_DONTWAIT)) > 0;)
    have += static_cast<size_t>(n);
  EXPECT_EQ(have, big.size());
}

TEST_F(Idle, ALoneEscapeShortensAKeyWait) {
  ASSERT_EQ(write(keys_[1], "\x1b", 1), 1);
  EXPECT_FALSE(keyboard_->KeyPressed());  // held: it may start a key sequence
  TheLineSyscalls().poll = RecordingPoll;
  PosixMultitasker m(driver_.get(), keyboard_.get());
  m.IdleWait(Within(60000, true));
  ASSERT_EQ(g_polls.size(), 1u);
  EXPECT_GE(g_polls[0].timeout_ms, 0);
  EXPECT_LE(g_polls[0].timeout_ms, PosixKeyboard::kEscapeWaitMs);
}

// The real poll: a hang-up that came just before the wait began (after the door
// last looked at its flags) still ends the wait at once, through the pipe.
TEST_F(Idle, AHangUpJustBeforeTheWaitEndsItAtOnce) {
  PosixMultitasker m(driver_.get(), keyboard_.get());
  raise(SIGHUP);
  auto t0 = std::chrono::steady_clock::now();
  m.IdleWait(Within(10000, true));  // a bound, so a fault fails instead of hanging
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(HangupSeen());
  EXPECT_FALSE(driver_->carrier());
  pollfd wake{HangupWakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 0) << "the wake was taken: the next wait sleeps again";
}

TEST_F(Idle, NothingToWatchStillHonoursTheLimit) {
  TheLineSyscalls().poll = RecordingPoll;
  PosixMultitasker m(nullptr, nullptr);
  m.IdleWait(Within(250, true));
  ASSERT_EQ(g_polls.size(), 1u);
  EXPECT_EQ(g_polls[0].timeout_ms, 250);
}

// The sysop's terminal was full when the wait began (a stalled ssh session) and
// reads again during it: the drawing that waited and what changed meanwhile leave
// then, not at the next key or status tick, which may be minutes away.
int g_mirror_reader = -1;
std::string g_mirror_seen;
int MirrorReadsAgainPoll(pollfd* fds, unsigned long n, int timeout_ms) {
  char buf[4096];
  ssize_t got;
  while ((got = read(g_mirror_reader, buf, sizeof buf)) > 0)
    g_mirror_seen.append(buf, static_cast<size_t>(got));
  return RecordingPoll(fds, n, timeout_ms);
}

TEST_F(Idle, AStalledSysopTerminalCatchesUpWhenItReadsAgain) {
  int term[2];
  ASSERT_EQ(pipe(term), 0);
  fcntl(term[0], F_SETFL, O_NONBLOCK);
  fcntl(term[1], F_SETFL, O_NONBLOCK);
  ScreenBuffer screen;
  {
    TerminalMirror mirror(screen, term[1]);
    std::string filler(4096, '.');
    while (write(term[1], filler.data(), filler.size()) > 0) {
    }
    screen.WriteChar('Z');
    mirror.Refresh();
    ASSERT_TRUE(mirror.behind());
    PosixMultitasker m(nullptr, nullptr, true);
    m.WatchMirror(&mirror);
    g_mirror_reader = term[0];
    g_mirror_seen.clear();
    TheLineSyscalls().poll = MirrorReadsAgainPoll;
    m.IdleWait(Within(0, true));
    ASSERT_FALSE(g_polls.empty());
    EXPECT_EQ(EventsFor(g_polls[0], term[1]), POLLOUT);
    EXPECT_FALSE(mirror.behind());
    char buf[4096];
    ssize_t got;
    while ((got = read(term[0], buf, sizeof buf)) > 0)
      g_mirror_seen.append(buf, static_cast<size_t>(got));
    EXPECT_NE(g_mirror_seen.find('Z'), std::string::npos);
    EXPECT_EQ(g_polls[0].timeout_ms, 0);
    // Caught up: the next wait does not watch the terminal.
    g_polls.clear();
    m.IdleWait(Within(0, true));
    ASSERT_FALSE(g_polls.empty());
    EXPECT_EQ(EventsFor(g_polls[0], term[1]), -1);
  }
  close(term[0]);
  close(term[1]);
}

// A sysop's terminal of another session (PARDAVEL_LOCAL) tells the door of no
// resize, so a long wait ends when its size is to be asked for; without a screen
// to show, the same wait is not cut short.
TEST_F(Idle, ATerminalOfAnotherSessionEndsALongWaitForItsSizeLook) {
  test_support::TestPty pty;
  ASSERT_TRUE(pty.ok());
  ScreenBuffer screen;
  {
    TerminalMirror mirror(screen, pty.slave());
    TheLineSyscalls().poll = RecordingPoll;
    PosixMultitasker shown(nullptr, nullptr, true);
    shown.WatchMirror(&mirror);
    shown.IdleWait(Within(600000, true));
    ASSERT_EQ(g_polls.size(), 1u);
    EXPECT_GE(g_polls[0].timeout_ms, 0);
    EXPECT_LE(g_polls[0].timeout_ms, TerminalMirror::kSizePollMs);
    g_polls.clear();
    PosixMultitasker unseen(nullptr, nullptr);
    unseen.IdleWait(Within(600000, true));
    ASSERT_EQ(g_polls.size(), 1u);
    EXPECT_EQ(g_polls[0].timeout_ms, 600000);
  }
}

}  // namespace
