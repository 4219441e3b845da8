// ScreenBuffer: cell storage, the teletype output rules and the window operations.
// The cursor is kept in screen coordinates; the interface speaks window-relative.
// Stretches of text go in row by row, sixteen glyphs a step (64 with AVX-512), and
// a window as wide as the screen scrolls by turning its ring of rows.
#include "platform/screen_buffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PARDAVEL_WIDE_ROWS 1
#define PARDAVEL_WIDE_TARGET __attribute__((target("avx512f,avx512bw")))
#endif
#define PARDAVEL_ALWAYS_INLINE inline __attribute__((always_inline))

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/cp437.h"
#include "base/text.h"
#include "platform/processor.h"

namespace {
// The bytes the teletype rules act on; every other one is a glyph.
struct ActedOn {
  bool on[32] = {};
  constexpr ActedOn() {
    for (int ch = 0; ch < 32; ++ch) on[ch] = TextScreen::ActsOn(static_cast<uint8_t>(ch));
  }
};
constexpr ActedOn kActedOn;
struct NoEnds {
  bool on[32] = {};
};
constexpr NoEnds kNoEnds;

constexpr uint8_t kInitialAttr = 7;
using Cell = ScreenBuffer::Cell;

// Rows of glyphs: Row stores the glyphs of text[0..n) beside attr up to the first
// control byte ends marks and returns how many; the cells after them stay as they
// are. Sixteen looked at and stored a step.
struct NarrowRows {
#if defined(__SSE2__)
  // Cells are character and attribute side by side: sixteen glyphs interleaved with
  // the attribute are two whole blocks of cells.
  static PARDAVEL_ALWAYS_INLINE void Put16(Cell* cells, const uint8_t* text, __m128i attrs) {
    const __m128i glyphs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(glyphs, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8), _mm_unpackhi_epi8(glyphs, attrs));
  }
  static PARDAVEL_ALWAYS_INLINE void Put8(Cell* cells, const uint8_t* text, __m128i attrs) {
    const __m128i glyphs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(glyphs, attrs));
  }
  static PARDAVEL_ALWAYS_INLINE void Put4(Cell* cells, const uint8_t* text, __m128i attrs) {
    int32_t four;
    std::memcpy(&four, text, sizeof four);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells),
                     _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), attrs));
  }
  // Fewer than sixteen glyphs, all of them stored.
  static PARDAVEL_ALWAYS_INLINE void PutShort(Cell* cells, const uint8_t* text, size_t len,
                                              __m128i attrs, uint8_t attr) {
    if (len >= 8) {
      Put8(cells, text, attrs);
      Put8(cells + len - 8, text + len - 8, attrs);
      return;
    }
    if (len >= 4) {
      // Four glyphs and their attributes are eight bytes: the first four and the last.
      Put4(cells, text, attrs);
      Put4(cells + len - 4, text + len - 4, attrs);
      return;
    }
    for (size_t i = 0; i < len; ++i) cells[i] = {text[i], attr};
  }
  // Sixteen or more: the last step overlaps the one before where the row is not
  // whole steps, and a stop inside a step ends it with the sixteen glyphs before
  // the stop (all of them glyphs already stored, where there are as many).
  static size_t Long(Cell* cells, const uint8_t* text, size_t n, const bool (&ends)[32],
                     uint8_t attr) {
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    // Signed compares: a byte below 32 is one below 0x80 + 32 once its top bit flips.
    const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i below_space = _mm_set1_epi8(static_cast<char>(0x80 + 32));
    for (size_t i = 0;;) {
      if (i + 16 > n) i = n - 16;
      const __m128i glyphs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      auto below = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmplt_epi8(_mm_xor_si128(glyphs, sign), below_space)));
      for (; below != 0; below &= below - 1) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(below));
        if (!ends[text[at]]) continue;
        if (at >= 16)
          Put16(cells + at - 16, text + at - 16, attrs);
        else
          PutShort(cells, text, at, attrs, attr);
        return at;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(glyphs, attrs));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(glyphs, attrs));
      i += 16;
      if (i >= n) return n;
    }
  }
#endif
  static PARDAVEL_ALWAYS_INLINE size_t Row(Cell* cells, const uint8_t* text, size_t n,
                                           const bool (&ends)[32], uint8_t attr) {
#if defined(__SSE2__)
    if (n >= 16) return Long(cells, text, n, ends, attr);
    const size_t len = RunBefore(text, n, ends);
    PutShort(cells, text, len, _mm_set1_epi8(static_cast<char>(attr)), attr);
    return len;
#else
    const size_t len = RunBefore(text, n, ends);
    for (size_t i = 0; i < len; ++i) cells[i] = {text[i], attr};
    return len;
#endif
  }
};

#if defined(PARDAVEL_WIDE_ROWS)
// The same 64 glyphs a step: a row's last step loads and stores only the glyphs it
// has (the masked lanes neither read nor written), so no row needs a tail.
struct WideRows {
  static PARDAVEL_WIDE_TARGET PARDAVEL_ALWAYS_INLINE void Store(Cell* cells, __m512i glyphs,
                                                                size_t len, __m512i attrs) {
    // Each glyph widened to a cell's word, the attribute in its high byte.
    // Zero-masked extracts: the plain cast and extract leave GCC 12 warning of
    // their undefined lanes.
    const __m256i lower = _mm512_maskz_extracti64x4_epi64(0xF, glyphs, 0);
    const __m256i upper = _mm512_maskz_extracti64x4_epi64(0xF, glyphs, 1);
    const __m512i low = _mm512_or_si512(_mm512_cvtepu8_epi16(lower), attrs);
    const __m512i high = _mm512_or_si512(_mm512_cvtepu8_epi16(upper), attrs);
    if (len == 64) {
      _mm512_storeu_si512(cells, low);
      _mm512_storeu_si512(cells + 32, high);
      return;
    }
    const auto words = static_cast<unsigned>(len);
    _mm512_mask_storeu_epi16(cells, len >= 32 ? ~0U : (1U << words) - 1, low);
    if (len > 32) _mm512_mask_storeu_epi16(cells + 32, (1U << (words - 32)) - 1, high);
  }
  // A call of its own: the stretch that calls it is made for every processor, and
  // inlined there the stretch's loop ran short of registers (slower on art's short runs).
  static PARDAVEL_WIDE_TARGET __attribute__((noinline)) size_t Row(Cell* cells, const uint8_t* text,
                                                                   size_t n, const bool (&ends)[32],
                                                                   uint8_t attr) {
    const __m512i attrs = _mm512_set1_epi16(static_cast<int16_t>(attr << 8));
    const __m512i space = _mm512_set1_epi8(32);
    for (size_t i = 0; i < n; i += 64) {
      const size_t k = std::min<size_t>(n - i, 64);
      const __mmask64 lanes = k == 64 ? ~0ULL : (1ULL << k) - 1;
      const __m512i glyphs = _mm512_maskz_loadu_epi8(lanes, text + i);
      size_t len = k;
      for (uint64_t below = _mm512_mask_cmplt_epu8_mask(lanes, glyphs, space); below != 0;
           below &= below - 1) {
        const auto at = static_cast<size_t>(__builtin_ctzll(below));
        if (ends[text[i + at]]) {
          len = at;
          break;
        }
      }
      Store(cells + i, glyphs, len, attrs);
      if (len < k) return i + len;
    }
    return n;
  }
};

bool WideRowsSupported() { return ProcessorHasAvx512Bw(); }

// -1 until the processor is asked, at the first stretch; then 1 (wide) or 0.
std::atomic<int8_t> g_wide_rows{-1};

inline bool WideRowsOn() {
  int8_t on = g_wide_rows.load(std::memory_order_relaxed);
  if (on < 0) [[unlikely]] {
    on = WideRowsSupported() ? 1 : 0;
    g_wide_rows.store(on, std::memory_order_relaxed);
  }
  return on != 0;
}
#endif

constexpr uint16_t kBeepHz = 800;
constexpr uint16_t kBeepMs = 100;
}  // namespace

ScreenBuffer::ScreenBuffer(Speaker* beep) : beep_(beep) {
  for (int y = 0; y < kRows; ++y) {
    row_of_[y] = static_cast<uint8_t>(y);
    blank_from_[y] = 0;
    blank_attr_[y] = kInitialAttr;
  }
  Ring();
}

void ScreenBuffer::Unring() {
  for (unsigned k = 0; k < ring_rows_; ++k) row_of_[ring_top_ + k] = ring_[head_ + k];
  ring_rows_ = 0;
  head_ = 0;
}

void ScreenBuffer::Ring() {
  if (!FullWidth()) return;
  ring_top_ = static_cast<uint8_t>(window_.y1 - 1);
  ring_rows_ = static_cast<uint8_t>(window_.y2 - window_.y1 + 1);
  head_ = 0;
  for (unsigned k = 0; k < ring_rows_; ++k)
    ring_[k] = ring_[ring_rows_ + k] = row_of_[ring_top_ + k];
}

// The top row's storage becomes the bottom row, blanked as Fill would blank it.
PARDAVEL_ALWAYS_INLINE uint8_t ScreenBuffer::TurnRing() {
  const uint8_t top = ring_[head_];
  head_ = static_cast<uint8_t>(head_ + 1 == ring_rows_ ? 0 : head_ + 1);
  blank_from_[top] = 0;
  blank_attr_[top] = attr_;
  return top;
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
  Unring();
  window_ = {x1, y1, x2, y2};
  Ring();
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
  (void)WriteStretchOn(text, n, nullptr);
}

size_t ScreenBuffer::WriteTextUntil(const uint8_t* text, size_t n, const bool (&stops)[32]) {
  return WriteStretchOn(text, n, &stops);
}

inline size_t ScreenBuffer::WriteStretchOn(const uint8_t* text, size_t n, const bool (*stops)[32]) {
#if defined(PARDAVEL_WIDE_ROWS)
  if (WideRowsOn()) return WriteStretchWide(text, n, stops);
#endif
  return WriteStretchNarrow(text, n, stops);
}

void ScreenBuffer::WriteGlyphs(const uint8_t* text, size_t n) {
  for (size_t i = 0; i < n;) {
    const auto at = static_cast<size_t>(cx_ - 1);
    const size_t k = std::min(n - i, static_cast<size_t>(window_.x2 - cx_ + 1));
    (void)NarrowRows::Row(RowToWrite(cy_, at, at + k) + at, text + i, k, kNoEnds.on, attr_);
    i += k;
    cx_ += static_cast<int>(k);
    if (cx_ > window_.x2) {
      cx_ = window_.x1;
      LineFeed();
    }
  }
  Touch();
}

// The cursor and its row are kept here while the stretch goes in: every cell stored
// may alias the members, which would otherwise be read again after each row. A
// wrap at the bottom of a window as wide as the screen turns the ring here too.
template <class Put>
PARDAVEL_ALWAYS_INLINE size_t ScreenBuffer::WriteStretch(const uint8_t* text, size_t n,
                                                         const bool (*stops)[32]) {
  // A run of glyphs ends at a byte acted on or stopped at.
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
  const int x1 = window_.x1, x2 = window_.x2, y2 = window_.y2;
  const uint8_t attr = attr_;
  int cx = cx_, cy = cy_;
  uint8_t s = StorageRow(cy);
  uint8_t blank_from = blank_from_[s];  // the cursor row's, stored when the row is left
  // A line feed: down a row, or the window scrolled at its bottom.
  const auto line_feed = [&] {
    blank_from_[s] = blank_from;
    if (cy < y2) {
      ++cy;
      s = StorageRow(cy);
    } else if (ring_rows_ != 0) {
      s = TurnRing();
    } else {
      cy_ = cy;
      ScrollUp(window_.y1);
      s = StorageRow(cy);
    }
    blank_from = blank_from_[s];
  };
  size_t i = 0;
  while (i < n) {
    const uint8_t ch = text[i];
    if (ch < 32 && ends[ch]) {
      if (stops != nullptr && (*stops)[ch]) break;
      ++i;
      if (ch == 13) {
        cx = x1;
      } else if (ch == 10) {
        line_feed();
      } else {
        cx_ = cx;
        ScreenBuffer::WriteChar(ch);  // BS or BEL: no cell changes
        cx = cx_;
      }
      continue;
    }
    const auto at = static_cast<size_t>(cx - 1);
    const size_t k = std::min(n - i, static_cast<size_t>(x2 - cx + 1));
    if (blank_from < at) {
      blank_from_[s] = blank_from;
      Settle(s, at);
      blank_from = static_cast<uint8_t>(at);
    }
    const size_t len = Put::Row(cells_[s] + at, text + i, k, ends, attr);
    if (blank_from < at + len) blank_from = static_cast<uint8_t>(at + len);
    i += len;
    cx += static_cast<int>(len);
    if (cx > x2) {
      // As WriteChar has it: the glyph in the last column wraps the cursor at once.
      cx = x1;
      line_feed();
    }
  }
  blank_from_[s] = blank_from;
  cx_ = cx;
  cy_ = cy;
  Touch();
  return i;
}

size_t ScreenBuffer::WriteStretchNarrow(const uint8_t* text, size_t n, const bool (*stops)[32]) {
  return WriteStretch<NarrowRows>(text, n, stops);
}

#if defined(PARDAVEL_WIDE_ROWS)
PARDAVEL_WIDE_TARGET size_t ScreenBuffer::WriteStretchWide(const uint8_t* text, size_t n,
                                                           const bool (*stops)[32]) {
  return WriteStretch<WideRows>(text, n, stops);
}

bool ScreenBuffer::SetWideRows(bool on) {
  const bool was = WideRowsOn();
  g_wide_rows.store(on && WideRowsSupported() ? 1 : 0, std::memory_order_relaxed);
  return was;
}
#else
size_t ScreenBuffer::WriteStretchWide(const uint8_t* text, size_t n, const bool (*stops)[32]) {
  return WriteStretchNarrow(text, n, stops);
}

bool ScreenBuffer::SetWideRows(bool) { return false; }
#endif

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
    Unring();
    std::rotate(row_of_ + cy_ - 1, row_of_ + window_.y2 - 1, row_of_ + window_.y2);
    Ring();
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
// line feed at the bottom comes here: a window as wide as the screen turns its ring
// (or, from a row below its top, its rows' numbers), a narrower one copies each
// row's part as one block.
void ScreenBuffer::ScrollUp(int from_row) {
  if (ring_rows_ != 0 && from_row == window_.y1) {
    (void)TurnRing();
    return;
  }
  uint8_t top;
  if (FullWidth()) {
    Unring();
    std::rotate(row_of_ + from_row - 1, row_of_ + from_row, row_of_ + window_.y2);
    top = row_of_[window_.y2 - 1];
    Ring();
  } else {
    const auto width = static_cast<size_t>(window_.x2) - static_cast<size_t>(window_.x1) + 1;
    for (int y = from_row; y < window_.y2; ++y) {
      Cell* to = WholeRow(y);
      std::copy_n(WholeRow(y + 1) + window_.x1 - 1, width, to + window_.x1 - 1);
    }
    Fill(window_.y2, window_.x1, window_.x2);
    return;
  }
  // Fill's blanking of a whole row, without looking the row up again.
  blank_from_[top] = 0;
  blank_attr_[top] = attr_;
}
