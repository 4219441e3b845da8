// The idle wait: output leaves first, input already buffered ends it at once,
// otherwise one short poll on the line and the keyboard.
#include "platform/posix/posix_multitasker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/fossil_driver.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/posix_keyboard.h"

namespace {

struct PollRecord {
  std::vector<int> fds;
  int timeout_ms;
};
std::vector<PollRecord> g_polls;

int RecordingPoll(pollfd* fds, unsigned long n, int timeout_ms) {
  PollRecord r{{}, timeout_ms};
  for (unsigned long i = 0; i < n; ++i) r.fds.push_back(fds[i].fd);
  g_polls.push_back(r);
  return poll(fds, n, 0);
}

class Idle : public ::testing::Test {
 protected:
  void SetUp() override {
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

TEST_F(Idle, PollsLineAndKeyboardBriefly) {
  TheLineSyscalls().poll = RecordingPoll;
  PosixMultitasker m(driver_.get(), keyboard_.get());
  Call(0x01, 'P');
  m.IdleWait();
  ASSERT_EQ(g_polls.size(), 1u);
  EXPECT_EQ(g_polls[0].fds, (std::vector<int>{line_[0], keys_[0]}));
  EXPECT_GT(g_polls[0].timeout_ms, 0);
  EXPECT_LE(g_polls[0].timeout_ms, PosixMultitasker::kIdleMs);
  char c = 0;
  EXPECT_EQ(recv(line_[1], &c, 1, MSG_DONTWAIT), 1) << "output left before the wait";
  EXPECT_EQ(c, 'P');
}

TEST_F(Idle, BufferedInputEndsTheWaitAtOnce) {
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
    m.IdleWait();
    EXPECT_TRUE(g_polls.empty());
    ResetLineSyscalls();
    if (on_line) Call(0x0A);
  }
}

TEST_F(Idle, NothingToWatchStillWaitsBriefly) {
  TheLineSyscalls().poll = RecordingPoll;
  PosixMultitasker m(nullptr, nullptr);
  m.IdleWait();
  ASSERT_EQ(g_polls.size(), 1u);
  EXPECT_TRUE(g_polls[0].fds.empty());
  EXPECT_LE(g_polls[0].timeout_ms, PosixMultitasker::kIdleMs);
}

}  // namespace
