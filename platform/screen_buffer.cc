// ScreenBuffer: cell storage, the teletype output rules and the window operations.
// The cursor is kept in screen coordinates; the interface speaks window-relative.
#include "platform/screen_buffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "base/cp437.h"
#include "base/text.h"

namespace {
// The bytes the teletype rules act on; every other one is a glyph.
struct ActedOn {
  bool on[32] = {};
  constexpr ActedOn() {
    for (int ch = 0; ch < 32; ++ch) on[ch] = TextScreen::ActsOn(static_cast<uint8_t>(ch));
  }
};
constexpr ActedOn kActedOn;

constexpr uint8_t kInitialAttr = 7;

// bytes[0..n) = bytes[1..n]: a window's row numbers, 25 at most, moved up by one
// with every load before the first store.
void MoveDownOne(uint8_t* bytes, size_t n) {
#if defined(__SSE2__)
  if (n >= 16 && n <= 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + n - 16), high);
    return;
  }
#endif
  for (size_t r = 0; r < n; ++r) bytes[r] = bytes[r + 1];
}
constexpr uint16_t kBeepHz = 800;
constexpr uint16_t kBeepMs = 100;
}  // namespace

ScreenBuffer::ScreenBuffer(Speaker* beep) : beep_(beep) {
  for (int y = 0; y < kRows; ++y) {
    row_of_[y] = static_cast<uint8_t>(y);
    blank_from_[y] = 0;
    blank_attr_[y] = kInitialAttr;
  }
}

void ScreenBuffer::Settle(uint8_t s, size_t upto) {
  if (blank_from_[s] >= upto) return;
  const Cell blank{' ', blank_attr_[s]};
  std::fill(cells_[s] + blank_from_[s], cells_[s] + upto, blank);
  blank_from_[s] = static_cast<uint8_t>(upto);
}

ScreenBuffer::Cell* ScreenBuffer::RowToWrite(int y, size_t from, size_t to) {
  const uint8_t s = StorageRow(y);
  Settle(s, from);
  if (blank_from_[s] < to) blank_from_[s] = static_cast<uint8_t>(to);
  return cells_[s];
}

ScreenBuffer::Cell* ScreenBuffer::WholeRow(int y) {
  const uint8_t s = StorageRow(y);
  Settle(s, kColumns);
  return cells_[s];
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
      RowToWrite(cy_, cx_ - 1, cx_)[cx_ - 1] = {ch, attr_};
      if (++cx_ > window_.x2) {
        cx_ = window_.x1;
        LineFeed();
      }
      break;
  }
  Touch();
}

void ScreenBuffer::WriteText(const uint8_t* text, size_t n) {
  (void)WriteTextStopping(text, n, nullptr);
}

size_t ScreenBuffer::WriteTextUntil(const uint8_t* text, size_t n, const bool (&stops)[32]) {
  return WriteTextStopping(text, n, &stops);
}

// Glyphs go in as far as the row has room or up to the next control byte acted on
// or stopped at, found in one look; CR and LF, the lines' own, are acted on here.
inline size_t ScreenBuffer::WriteTextStopping(const uint8_t* text, size_t n,
                                              const bool (*stops)[32]) {
  bool with_stops[32];
  if (stops != nullptr) {
    // Both tables are 0 or 1 a byte: OR them eight at a time.
    for (size_t k = 0; k < 32; k += 8) {
      uint64_t a, b;
      std::memcpy(&a, kActedOn.on + k, 8);
      std::memcpy(&b, *stops + k, 8);
      a |= b;
      std::memcpy(with_stops + k, &a, 8);
    }
  }
  const bool(&ends)[32] = stops != nullptr ? with_stops : kActedOn.on;
  size_t i = 0;
  while (i < n) {
    const uint8_t ch = text[i];
    if (ch < 32 && ends[ch]) {
      if (stops != nullptr && (*stops)[ch]) break;
      if (ch == 13) {
        cx_ = window_.x1;
      } else if (ch == 10) {
        LineFeed();
      } else {
        ScreenBuffer::WriteChar(ch);
      }
      ++i;
      continue;
    }
    i += WriteRun(text + i, n - i, &ends);
  }
  Touch();
  return i;
}

void ScreenBuffer::WriteGlyphs(const uint8_t* text, size_t n) {
  for (size_t i = 0; i < n;) i += WriteRun(text + i, n - i, nullptr);
  Touch();
}

#if defined(__SSE2__)
namespace {
// Cells are character and attribute side by side: sixteen glyphs interleaved with
// the attribute are two whole blocks of cells.
void Put16(ScreenBuffer::Cell* cells, __m128i glyphs, __m128i attrs) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(glyphs, attrs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8), _mm_unpackhi_epi8(glyphs, attrs));
}
void Put8(ScreenBuffer::Cell* cells, const uint8_t* text, __m128i attrs) {
  const __m128i glyphs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(glyphs, attrs));
}
}  // namespace
#endif

// Glyphs from `done` to `len` after those before `done` went in whole steps of
// sixteen (len - done < 16): the last sixteen or eight again where there are as
// many, overlapping what is stored already.
void ScreenBuffer::PutRest(Cell* cells, const uint8_t* text, size_t done, size_t len) const {
#if defined(__SSE2__)
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr_));
  if (len >= 16) {
    if (done < len)
      Put16(cells + len - 16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + len - 16)),
            attrs);
    return;
  }
  if (len >= 8) {
    Put8(cells, text, attrs);
    Put8(cells + len - 8, text + len - 8, attrs);
    return;
  }
#endif
  for (size_t i = done; i < len; ++i) cells[i] = {text[i], attr_};
}

// Stores the glyphs of text[0..n) up to the first control byte `ends` marks (none
// where null) and returns how many: sixteen looked at and stored a step.
size_t ScreenBuffer::PutGlyphs(Cell* cells, const uint8_t* text, size_t n,
                               const bool (*ends)[32]) const {
  size_t i = 0;
#if defined(__SSE2__)
  static_assert(sizeof(Cell) == 2, "a cell is two bytes");
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr_));
  // Signed compares: a byte below 32 is one below 0x80 + 32 once its top bit flips.
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i below_space = _mm_set1_epi8(static_cast<char>(0x80 + 32));
  for (; i + 16 <= n; i += 16) {
    const __m128i glyphs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    if (ends != nullptr) {
      auto below = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmplt_epi8(_mm_xor_si128(glyphs, sign), below_space)));
      for (; below != 0; below &= below - 1) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(below));
        if (!(*ends)[text[at]]) continue;
        PutRest(cells, text, i, at);
        return at;
      }
    }
    Put16(cells + i, glyphs, attrs);
  }
#endif
  const size_t len = ends != nullptr ? i + RunBefore(text + i, n - i, *ends) : n;
  PutRest(cells, text, i, len);
  return len;
}

// As WriteChar for each glyph: the one in the window's last column wraps the cursor
// to the next row at once, scrolling at the bottom.
size_t ScreenBuffer::WriteRun(const uint8_t* text, size_t n, const bool (*ends)[32]) {
  const int columns_left = window_.x2 - cx_ + 1;  // at least one: the cursor is inside
  const auto room = static_cast<size_t>(columns_left);
  n = std::min(n, room);
  const auto at = static_cast<size_t>(cx_ - 1);
  const uint8_t s = StorageRow(cy_);
  Settle(s, at);
  const size_t len = PutGlyphs(cells_[s] + at, text, n, ends);
  if (blank_from_[s] < at + len) blank_from_[s] = static_cast<uint8_t>(at + len);
  cx_ += static_cast<int>(len);
  if (cx_ > window_.x2) {
    cx_ = window_.x1;
    LineFeed();
  }
  return len;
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
  if (FullWidth()) {
    std::rotate(row_of_ + cy_ - 1, row_of_ + window_.y2 - 1, row_of_ + window_.y2);
  } else {
    for (int y = window_.y2; y > cy_; --y) {
      Cell* to = WholeRow(y);
      const Cell* from = WholeRow(y - 1);
      for (int x = window_.x1; x <= window_.x2; ++x) to[x - 1] = from[x - 1];
    }
  }
  Fill(cy_, window_.x1, window_.x2);
  Touch();
}

void ScreenBuffer::DeleteLine() {
  ScrollUp(cy_);
  Touch();
}

ScreenBuffer::Cell ScreenBuffer::cell(int x, int y) const {
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return {' ', kInitialAttr};
  const uint8_t s = StorageRow(y);
  if (x - 1 >= blank_from_[s]) return {' ', blank_attr_[s]};
  return cells_[s][x - 1];
}

std::string ScreenBuffer::SnapshotText() const {
  std::string out;
  for (int y = 1; y <= kRows; ++y) {
    std::string line;
    for (int x = 1; x <= kColumns; ++x) line += Cp437ToUtf8(cell(x, y).ch);
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    out += line;
    out += '\n';
  }
  return out;
}

// A fill to the row's end only moves where its blank tail begins.
void ScreenBuffer::Fill(int row, int x1, int x2) {
  if (x2 < x1) return;
  if (x2 == kColumns) {
    const uint8_t s = StorageRow(row);
    Settle(s, static_cast<size_t>(x1 - 1));
    blank_from_[s] = static_cast<uint8_t>(x1 - 1);
    blank_attr_[s] = attr_;
    return;
  }
  Cell* cells = RowToWrite(row, static_cast<size_t>(x1 - 1), static_cast<size_t>(x2)) + x1 - 1;
  const int width = x2 - x1 + 1;
  const auto n = static_cast<size_t>(width);
  size_t i = 0;
#if defined(__SSE2__)
  // Every line feed at the bottom blanks a whole row: eight cells a store.
  const __m128i blanks = _mm_set1_epi16(static_cast<int16_t>(' ' | (attr_ << 8)));
  const size_t whole = n - n % 8;
  for (; i < whole; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), blanks);
#endif
  for (; i < n; ++i) cells[i] = {' ', attr_};
}

void ScreenBuffer::LineFeed() {
  if (cy_ < window_.y2)
    ++cy_;
  else
    ScrollUp(window_.y1);
}

// Rows from_row+1 .. bottom move up one; the window's bottom row is blanked. Every
// line feed at the bottom comes here: a window as wide as the screen turns its rows
// over, a narrower one copies each row's part as one block.
void ScreenBuffer::ScrollUp(int from_row) {
  if (FullWidth()) {
    // The top row's storage becomes the new bottom row.
    uint8_t* first = row_of_ + from_row - 1;
    const auto moved = static_cast<size_t>(window_.y2 - from_row);
    const uint8_t top = *first;
    MoveDownOne(first, moved);
    first[moved] = top;
    // Fill's blanking of a whole row, without looking the row up again.
    blank_from_[top] = 0;
    blank_attr_[top] = attr_;
    return;
  }
  const auto width = static_cast<size_t>(window_.x2) - static_cast<size_t>(window_.x1) + 1;
  for (int y = from_row; y < window_.y2; ++y) {
    Cell* to = WholeRow(y);
    std::copy_n(WholeRow(y + 1) + window_.x1 - 1, width, to + window_.x1 - 1);
  }
  Fill(window_.y2, window_.x1, window_.x2);
}
