// ScreenBuffer: cell storage, the teletype output rules and the window operations.
// The cursor is kept in screen coordinates; the interface speaks window-relative.
#include "platform/screen_buffer.h"

#include <algorithm>

#include "base/cp437.h"

namespace {
constexpr uint8_t kInitialAttr = 7;
constexpr uint16_t kBeepHz = 800;
constexpr uint16_t kBeepMs = 100;
}  // namespace

ScreenBuffer::ScreenBuffer(Speaker* beep) : beep_(beep) {
  for (auto& row : cells_)
    for (Cell& c : row) c = {' ', kInitialAttr};
}

void ScreenBuffer::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > kColumns || y1 < 1 || y1 > y2 || y2 > kRows) return;
  window_ = {x1, y1, x2, y2};
  cx_ = x1;
  cy_ = y1;
  Touch();
}

void ScreenBuffer::GotoXY(int x, int y) {
  int sx = window_.x1 + x - 1;
  int sy = window_.y1 + y - 1;
  if (x < 1 || y < 1 || sx > window_.x2 || sy > window_.y2) return;
  cx_ = sx;
  cy_ = sy;
  Touch();
}

void ScreenBuffer::WriteChar(uint8_t ch) {
  switch (ch) {
    case 7:
      if (beep_) {
        beep_->ToneOn(kBeepHz);
        beep_->Delay(kBeepMs);
        beep_->ToneOff();
      }
      return;
    case 8:
      if (cx_ > window_.x1) --cx_;
      break;
    case 10: LineFeed(); break;
    case 13: cx_ = window_.x1; break;
    default:
      cells_[cy_ - 1][cx_ - 1] = {ch, attr_};
      if (++cx_ > window_.x2) {
        cx_ = window_.x1;
        LineFeed();
      }
      break;
  }
  Touch();
}

void ScreenBuffer::ClearWindow() {
  for (int y = window_.y1; y <= window_.y2; ++y) Fill(y, window_.x1, window_.x2);
  cx_ = window_.x1;
  cy_ = window_.y1;
  Touch();
}

void ScreenBuffer::ClearToEol() {
  Fill(cy_, cx_, window_.x2);
  Touch();
}

void ScreenBuffer::InsertLine() {
  for (int y = window_.y2; y > cy_; --y)
    for (int x = window_.x1; x <= window_.x2; ++x) cells_[y - 1][x - 1] = cells_[y - 2][x - 1];
  Fill(cy_, window_.x1, window_.x2);
  Touch();
}

void ScreenBuffer::DeleteLine() {
  ScrollUp(cy_);
  Touch();
}

ScreenBuffer::Cell ScreenBuffer::cell(int x, int y) const {
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return {' ', kInitialAttr};
  return cells_[y - 1][x - 1];
}

std::string ScreenBuffer::SnapshotText() const {
  std::string out;
  for (const auto& row : cells_) {
    std::string line;
    for (const Cell& c : row) line += Cp437ToUtf8(c.ch);
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    out += line;
    out += '\n';
  }
  return out;
}

void ScreenBuffer::Fill(int row, int x1, int x2) {
  for (int x = x1; x <= x2; ++x) cells_[row - 1][x - 1] = {' ', attr_};
}

void ScreenBuffer::LineFeed() {
  if (cy_ < window_.y2)
    ++cy_;
  else
    ScrollUp(window_.y1);
}

// Rows from_row+1 .. bottom move up one; the window's bottom row is blanked.
void ScreenBuffer::ScrollUp(int from_row) {
  // Row by row as one block each: every line feed at the bottom comes here.
  const auto width = static_cast<size_t>(window_.x2) - static_cast<size_t>(window_.x1) + 1;
  for (int y = from_row; y < window_.y2; ++y)
    std::copy_n(&cells_[y][window_.x1 - 1], width, &cells_[y - 1][window_.x1 - 1]);
  Fill(window_.y2, window_.x1, window_.x2);
}
