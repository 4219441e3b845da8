#include "tests/support/test_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace test_support {
namespace {
winsize Size(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  return ws;
}
}  // namespace

TestPty::TestPty(int rows, int cols, Mode mode) {
  winsize ws = Size(rows, cols);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    master_ = slave_ = -1;
    return;
  }
  if (mode == Mode::kRaw) {
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  fcntl(master_, F_SETFL, O_NONBLOCK);
  // Only a child that is handed the terminal (dup2) holds it: a terminal held by a
  // stray child would not hang up when the test closes it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

TestPty::~TestPty() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

dev_t TestPty::device() const {
  struct stat st {};
  fstat(slave_, &st);
  return st.st_rdev;
}

void TestPty::Resize(int rows, int cols) {
  winsize ws = Size(rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void TestPty::Type(std::string_view keys) { (void)!write(master_, keys.data(), keys.size()); }

std::string TestPty::Drain() {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace test_support
