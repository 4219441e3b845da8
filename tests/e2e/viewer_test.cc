// pardavel-view on a terminal that reads late, as a busy terminal or an ssh link
// does: the whole picture arrives while the view waits for its key, read here by
// libvterm as the sysop's terminal shows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/caller_screen.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_pty.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// 24 rows of 80 cells (each full row wraps to the next), each cell in colours of
// its own, so that the mirror's drawing is far larger than what a pseudo-terminal
// holds; the text of each row says which it is.
std::string ColourfulArt() {
  std::string art;
  for (int y = 1; y <= 24; ++y) {
    char label[16];
    std::snprintf(label, sizeof label, "row %02d ", y);
    const std::string text = label + std::string(80 - 7, y == 24 ? '$' : '#');
    for (int x = 0; x < 80; ++x) {
      const int fg = (x + y) % 8, bg = (x * 3 + y) % 8 == fg ? (fg + 1) % 8 : (x * 3 + y) % 8;
      art += "\x1b[" + std::string(x % 2 ? "1;" : "0;") + std::to_string(30 + fg) + ";" +
             std::to_string(40 + bg) + "m" + text[static_cast<size_t>(x)];
    }
  }
  return art + "\x1b[0m";
}

class LateTerminal {
 public:
  LateTerminal() : pty_(25, 80, test_support::TestPty::Mode::kRaw), master_(pty_.master()) {
    EXPECT_TRUE(pty_.ok());
  }
  ~LateTerminal() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Start(const std::string& file, bool wait) {
    std::string local = std::string("PARDAVEL_LOCAL=") + ttyname(pty_.slave());
    pid_ = fork();
    if (pid_ == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      putenv(local.data());
      if (wait) {
        execl(PARDAVEL_VIEW_BINARY, PARDAVEL_VIEW_BINARY, file.c_str(), nullptr);
      } else {
        execl(PARDAVEL_VIEW_BINARY, PARDAVEL_VIEW_BINARY, "--no-wait", file.c_str(), nullptr);
      }
      _exit(127);
    }
  }
  // One late look: a pause, then everything the terminal holds, or at most limit
  // bytes of it (0: no limit).
  void ReadLate(milliseconds pause, size_t limit = 0) {
    poll(nullptr, 0, static_cast<int>(pause.count()));
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    size_t taken = 0;
    while ((limit == 0 || taken < limit) && poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      ssize_t n = read(master_, buf, limit == 0 ? sizeof buf : std::min(sizeof buf, limit - taken));
      if (n > 0) taken += static_cast<size_t>(n);
      if (n <= 0) break;
      screen_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      bytes_ += static_cast<size_t>(n);
    }
  }
  void Type(const char* keys) { (void)!write(master_, keys, std::char_traits<char>::length(keys)); }
  bool Ended() {
    if (status_ < 0 && waitpid(pid_, &status_, WNOHANG) != pid_) status_ = -1;
    return status_ >= 0;
  }
  int exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  const CallerScreen& screen() const { return screen_; }
  size_t bytes() const { return bytes_; }

 private:
  test_support::TestPty pty_;
  int master_;
  pid_t pid_ = -1;
  int status_ = -1;
  size_t bytes_ = 0;
  CallerScreen screen_{25, 80, false};
};

// Waiting for its key, the view keeps drawing for a terminal that has fallen
// behind; ending without a wait, it gives such a terminal the rest as long as it
// keeps taking some, even when that takes longer in all than a second (here the
// terminal takes 700 bytes in each of its first looks, then all it holds).
TEST(Viewer, ATerminalThatReadsLateGetsTheWholePicture) {
  struct Case {
    const char* name;
    bool wait;
    milliseconds lateness;
    size_t per_look;  // for the first 8 looks, then all it holds; 0: all, always
  };
  const Case cases[] = {
      {"while the view waits for its key", true, milliseconds(350), 0},
      {"at the end of a view that does not wait", false, milliseconds(300), 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir dir;
    const std::string file = dir.path() + "colourful.ans";
    std::ofstream(file, std::ios::binary) << ColourfulArt();
    LateTerminal term;
    term.Start(file, c.wait);
    const std::string last_row = "row 24 " + std::string(73, '$');
    bool whole = false;
    for (int look = 0; look < 30 && !whole; ++look) {
      term.ReadLate(c.lateness, look < 8 ? c.per_look : 0);
      whole = term.screen().Row(23) == last_row;
    }
    EXPECT_TRUE(whole) << "after " << term.bytes() << " bytes:\n" << term.screen().Text();
    EXPECT_GT(term.bytes(), 20u * 1024) << "a drawing larger than the terminal holds (17 KiB)";
    EXPECT_EQ(term.screen().Row(0), "row 01 " + std::string(73, '#'));
    if (c.wait) {
      EXPECT_FALSE(term.Ended()) << "the view still waits for its key";
      term.Type("q");
    }
    for (int look = 0; look < 50 && !term.Ended(); ++look) term.ReadLate(milliseconds(100));
    ASSERT_TRUE(term.Ended());
    EXPECT_EQ(term.exit_code(), 0);
  }
}

}  // namespace
}  // namespace e2e
