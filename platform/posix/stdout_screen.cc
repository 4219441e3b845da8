// A stand-in local screen: every byte written goes to standard output as it is,
// and the cursor is only tracked, so the banner and usage text reach a sysop who
// runs the door from a shell. Clearing and row operations have nothing to change.
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/posix/factories.h"
#include "platform/text_screen.h"

namespace {

class StdoutScreen : public TextScreen {
 public:
  ~StdoutScreen() override { Flush(); }

  void SetWindow(int x1, int y1, int x2, int y2) override {
    if (x1 < 1 || x1 > x2 || x2 > kColumns || y1 < 1 || y1 > y2 || y2 > kRows) return;
    window_ = ScreenWindow{x1, y1, x2, y2};
    x_ = y_ = 1;
  }
  ScreenWindow window() const override { return window_; }
  int WhereX() const override { return x_; }
  int WhereY() const override { return y_; }
  void GotoXY(int x, int y) override {
    if (x < 1 || y < 1 || x > Width() || y > Height()) return;
    x_ = x;
    y_ = y;
  }
  uint8_t attribute() const override { return attr_; }
  void set_attribute(uint8_t attr) override { attr_ = attr; }

  void WriteChar(uint8_t ch) override {
    pending_.push_back(static_cast<char>(ch));
    Track(ch);
    if (ch == '\n' || pending_.size() >= 512) Flush();
  }

  void ClearWindow() override { x_ = y_ = 1; }
  void ClearToEol() override {}
  void InsertLine() override {}
  void DeleteLine() override {}
  void set_snow_check(bool) override {}

 private:
  int Width() const { return window_.x2 - window_.x1 + 1; }
  int Height() const { return window_.y2 - window_.y1 + 1; }

  void Track(uint8_t ch) {
    switch (ch) {
      case 8: x_ = x_ > 1 ? x_ - 1 : 1; break;
      case 13: x_ = 1; break;
      case 10: y_ = y_ < Height() ? y_ + 1 : y_; break;
      case 7: break;
      default:
        if (++x_ > Width()) {
          x_ = 1;
          y_ = y_ < Height() ? y_ + 1 : y_;
        }
    }
  }

  void Flush() {
    size_t done = 0;
    while (done < pending_.size()) {
      ssize_t w = write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;  // nobody reads standard output: the text is lost, not fatal
      done += static_cast<size_t>(w);
    }
    pending_.clear();
  }

  ScreenWindow window_;
  int x_ = 1, y_ = 1;
  uint8_t attr_ = 7;
  std::string pending_;
};

}  // namespace

std::unique_ptr<TextScreen> MakeStdoutScreen() { return std::make_unique<StdoutScreen>(); }
