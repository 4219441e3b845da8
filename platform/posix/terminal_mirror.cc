// TerminalMirror: the comparison with what was last drawn, the cursor and colour
// tracking that keeps the output small, and the write to the terminal.
#include "platform/posix/terminal_mirror.h"

#include <unistd.h>

#include <cerrno>

#include "base/cp437.h"
#include "platform/posix/before_wait.h"

namespace {
// PC colour number (blue is 1, red 4) to the ANSI colour index (red is 1, blue 4).
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

TerminalMirror::TerminalMirror(const ScreenBuffer& screen, int fd) : screen_(screen), fd_(fd) {
  AddBeforeWait(&TerminalMirror::RefreshThunk, this);
}

TerminalMirror::~TerminalMirror() {
  RemoveBeforeWait(&TerminalMirror::RefreshThunk, this);
  Refresh();
  Emit("\x1b[0m");
}

void TerminalMirror::RefreshThunk(void* self, WaitKind) {
  static_cast<TerminalMirror*>(self)->Refresh();
}

std::string TerminalMirror::SgrFor(uint8_t attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  int fg_code = (fg & 8 ? 90 : 30) + kAnsiIndex[fg & 7];
  std::string sgr = "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(40 + kAnsiIndex[bg]);
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

void TerminalMirror::RedrawAll() {
  drawn_ = false;
  Refresh();
}

void TerminalMirror::Refresh() {
  if (drawn_ && screen_.version() == seen_version_) return;
  std::string out;
  if (!drawn_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    term_attr_ = -1;
    term_x_ = term_y_ = 1;
  }
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= TextScreen::kColumns; ++x) {
      ScreenBuffer::Cell c = screen_.cell(x, y);
      if (drawn_ && shown_[y - 1][x - 1] == c) continue;
      DrawCell(out, x, y, c);
    }
  }
  if (term_x_ != screen_.cursor_x() || term_y_ != screen_.cursor_y()) {
    out += "\x1b[" + std::to_string(screen_.cursor_y()) + ";" + std::to_string(screen_.cursor_x()) +
           "H";
    term_x_ = screen_.cursor_x();
    term_y_ = screen_.cursor_y();
  }
  drawn_ = true;
  seen_version_ = screen_.version();
  Emit(out);
}

void TerminalMirror::DrawCell(std::string& out, int x, int y, ScreenBuffer::Cell c) {
  if (term_x_ != x || term_y_ != y)
    out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
  if (term_attr_ != c.attr) {
    out += SgrFor(c.attr);
    term_attr_ = c.attr;
  }
  out += Cp437ToUtf8(c.ch);
  shown_[y - 1][x - 1] = c;
  // Terminals differ in how they wrap after the last column: forget the cursor.
  term_x_ = x < TextScreen::kColumns ? x + 1 : 0;
  term_y_ = x < TextScreen::kColumns ? y : 0;
}

// A terminal that has gone away only loses the picture; the door goes on.
void TerminalMirror::Emit(const std::string& out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(fd_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      drawn_ = false;  // draw everything again next time
      return;
    }
    done += static_cast<size_t>(n);
  }
}
