// TerminalMirror: the terminal's size, the comparison with what was last drawn,
// the cursor and colour tracking that keeps the output small, and the writes that
// never wait. Only the cells that fit are drawn, and never in a way that wraps or
// scrolls: each row starts with a cursor move, and the last column of the terminal
// forgets the cursor.
#include "platform/posix/terminal_mirror.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/cp437.h"
#include "base/terminal_codes.h"
#include "platform/posix/before_wait.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/monotonic.h"

namespace {
volatile sig_atomic_t g_resized = 0;  // a SIGWINCH since the size was last asked for
bool g_resize_signal_installed = false;

void OnResize(int) { g_resized = 1; }

bool IsBlank(ScreenBuffer::Cell c) {
  bool blank_glyph = c.ch == ' ' || c.ch == 0 || c.ch == 0xFF;
  return blank_glyph && (c.attr & 0x70) == 0;
}

std::string CursorTo(int x, int y) {
  return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}
}  // namespace

TerminalMirror::TerminalMirror(const ScreenBuffer& screen, int fd) : screen_(screen), fd_(fd) {
  // A terminal that is no one's controlling terminal has no session (-1) and
  // sends its resizes to no one either.
  polls_size_ = isatty(fd_) == 1 && tcgetsid(fd_) != getsid(0);
  TakeSize();
  size_seen_ms_ = MonotonicMs();
  AddBeforeWait(&TerminalMirror::RefreshThunk, this);
}

TerminalMirror::~TerminalMirror() {
  RemoveBeforeWait(&TerminalMirror::RefreshThunk, this);
  if (left_) return;
  Refresh();
  out_ += "\x1b[0m";
  Send();
}

void TerminalMirror::RefreshThunk(void* self, WaitKind) {
  static_cast<TerminalMirror*>(self)->Refresh();
}

std::string TerminalMirror::SgrFor(uint8_t attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  int fg_code = (fg & 8 ? 90 : 30) + kAnsiOfPcColor[fg & 7];
  std::string sgr =
      "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(40 + kAnsiOfPcColor[bg]);
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

int TerminalMirror::LastPictureRow(const ScreenBuffer& screen, int rows) {
  for (int y = std::min(rows, TextScreen::kRows); y >= 1; --y) {
    for (int x = 1; x <= TextScreen::kColumns; ++x) {
      if (!IsBlank(screen.cell(x, y))) return y;
    }
  }
  return 0;
}

void TerminalMirror::InstallResizeSignal() {
  if (g_resize_signal_installed) return;
  g_resize_signal_installed = true;
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;  // calls under way go on; the waits (poll) end early
  sigaction(SIGWINCH, &winch, nullptr);
}

// Asking costs a system call; a drawing that finds nothing changed should not.
bool TerminalMirror::SizeChanged() {
  const long long now = MonotonicMs();
  if (!g_resized && (!polls_size_ || now - size_seen_ms_ < kSizePollMs / 2)) return false;
  g_resized = 0;
  size_seen_ms_ = now;
  return TakeSize();
}

int TerminalMirror::ms_until_size_look() const {
  if (!polls_size_ || left_ || gone_) return -1;
  return static_cast<int>(std::max<long long>(0, size_seen_ms_ + kSizePollMs - MonotonicMs()));
}

// A terminal that tells no size (a pipe, a pty nobody sized) counts as 80x25.
bool TerminalMirror::TakeSize() {
  winsize ws{};
  int rows = TextScreen::kRows, cols = TextScreen::kColumns;
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  if (rows == rows_ && cols == cols_) return false;
  rows_ = rows;
  cols_ = cols;
  return true;
}

// After a program had the terminal: it may have been resized meanwhile, its
// SIGWINCH going to the program.
void TerminalMirror::RedrawAll() {
  TakeSize();
  size_seen_ms_ = MonotonicMs();
  drawn_ = false;
  Refresh();
}

void TerminalMirror::Refresh() {
  if (left_ || gone_) return;
  if (SizeChanged()) drawn_ = false;
  // A terminal still busy with the last drawing gets nothing more: shown_ already
  // holds what it will show, and the changes follow once it has taken that.
  if (!Send()) return;
  if (drawn_ && screen_.version() == seen_version_) return;
  Draw(out_);
  Send();
}

void TerminalMirror::Draw(std::string& out) {
  if (!drawn_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    term_attr_ = -1;
    term_x_ = term_y_ = 1;
  }
  const int rows = std::min(rows_, TextScreen::kRows);
  const int cols = std::min(cols_, TextScreen::kColumns);
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= cols; ++x) {
      ScreenBuffer::Cell c = screen_.cell(x, y);
      if (drawn_ && shown_[y - 1][x - 1] == c) continue;
      DrawCell(out, x, y, c);
    }
  }
  PlaceCursor(out);
  drawn_ = true;
  seen_version_ = screen_.version();
  SetLeaveRow(LastPictureRow(screen_, rows_));
}

// A cursor outside the part shown is hidden rather than parked somewhere wrong.
void TerminalMirror::PlaceCursor(std::string& out) {
  const int x = screen_.cursor_x(), y = screen_.cursor_y();
  const bool outside = x > cols_ || y > rows_;
  if (outside != cursor_hidden_) {
    out += outside ? "\x1b[?25l" : "\x1b[?25h";
    cursor_hidden_ = outside;
  }
  if (outside || (term_x_ == x && term_y_ == y)) return;
  out += CursorTo(x, y);
  term_x_ = x;
  term_y_ = y;
}

void TerminalMirror::DrawCell(std::string& out, int x, int y, ScreenBuffer::Cell c) {
  if (term_x_ != x || term_y_ != y) out += CursorTo(x, y);
  if (term_attr_ != c.attr) {
    out += SgrFor(c.attr);
    term_attr_ = c.attr;
  }
  out += Cp437ToUtf8(c.ch);
  shown_[y - 1][x - 1] = c;
  // Terminals differ in how they wrap after the last column: forget the cursor.
  const bool last = x >= std::min(cols_, TextScreen::kColumns);
  term_x_ = last ? 0 : x + 1;
  term_y_ = last ? 0 : y;
}

void TerminalMirror::Leave(int wait_ms) {
  const Patience patience{MonotonicMs(), wait_ms};
  if (SendBy(patience)) Refresh();
  if (!SendBy(patience)) return;
  const int row = LastPictureRow(screen_, rows_);
  out_ += "\x1b[0m\x1b[?25h";
  out_ += row == 0 ? std::string("\x1b[H") : CursorTo(1, row) + "\r\n";
  cursor_hidden_ = false;
  term_x_ = term_y_ = 0;
  term_attr_ = -1;
  left_ = true;
  SendBy(patience);
}

void TerminalMirror::HandOver(int wait_ms) {
  const Patience patience{MonotonicMs(), wait_ms};
  SendBy(patience);
  out_ += "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
  SendBy(patience);
  cursor_hidden_ = false;
  drawn_ = false;
}

std::string TerminalMirror::NotShownNote(int rows, int cols) {
  const int kRows = TextScreen::kRows, kCols = TextScreen::kColumns;
  if (rows >= kRows && cols >= kCols) return {};
  std::string missing;
  bool plural = rows < kRows && cols < kCols;
  if (rows == kRows - 1) {
    missing = "row 25 (the status line)";
  } else if (rows < kRows) {
    missing = "rows " + std::to_string(rows + 1) + "-25 (with the status line)";
    plural = true;
  }
  if (cols < kCols) {
    if (!missing.empty()) missing += " and ";
    if (cols == kCols - 1) {
      missing += "column 80";
    } else {
      missing += "columns " + std::to_string(cols + 1) + "-80";
      plural = true;
    }
  }
  return "this terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
         ", smaller than the 80x25 local screen: " + missing + (plural ? " are" : " is") +
         " not shown";
}

// A terminal that has gone away only loses the picture; the door goes on.
bool TerminalMirror::Send() {
  while (sent_ < out_.size() && !gone_) {
    ssize_t n = write(fd_, out_.data() + sent_, out_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n < 0) gone_ = true;  // EIO, a hang-up: it will take nothing ever again
    drawn_ = false;           // draw everything again next time
    break;
  }
  out_.clear();
  sent_ = 0;
  return true;
}

// A terminal that reads late but reads (a busy one, an ssh link) gets the whole
// drawing; one that takes nothing for the wait is given up, and so is one that
// takes so little that kMostWaits waits have passed.
bool TerminalMirror::SendBy(const Patience& patience) {
  const long long cap = patience.start_ms + static_cast<long long>(patience.wait_ms) * kMostWaits;
  long long taken_ms = MonotonicMs();
  for (;;) {
    const size_t before = sent_;
    if (Send()) return true;
    const long long now = MonotonicMs();
    if (sent_ != before) taken_ms = now;
    long long left = std::min(taken_ms + patience.wait_ms, cap) - now;
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
}
