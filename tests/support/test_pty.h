// A pseudo-terminal for a test: what is written to its slave (the terminal a
// program under test is given) is read back from its master, which never blocks.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

namespace test_support {

class TestPty {
 public:
  enum class Mode { kCooked, kRaw };

  /// rows x cols, in the terminal's own line discipline or raw.
  explicit TestPty(int rows = 25, int cols = 80, Mode mode = Mode::kCooked);
  ~TestPty();
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  /// The slave's device number, as /proc reports a controlling terminal.
  dev_t device() const;
  /// What the terminal's owner does on a resize (no SIGWINCH reaches this process).
  void Resize(int rows, int cols);
  /// Keys typed at the terminal.
  void Type(std::string_view keys);
  /// Everything written to the slave so far.
  std::string Drain();

 private:
  int master_ = -1, slave_ = -1;
};

}  // namespace test_support
