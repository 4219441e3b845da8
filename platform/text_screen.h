// The local PC text screen, 80 columns by 25 rows, written through the BIOS: a
// window, a cursor relative to it, one shared attribute, TTY-style character output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/text.h"

struct ScreenWindow {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;  // screen coordinates, 1-based, inclusive
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  virtual ~TextScreen() = default;

  /// The bytes WriteChar acts on instead of writing their glyph: BEL, BS, LF, CR.
  static constexpr bool ActsOn(uint8_t ch) { return ch == 7 || ch == 8 || ch == 10 || ch == 13; }

  /// Ignored unless 1 <= x1 <= x2 <= 80 and 1 <= y1 <= y2 <= 25; on success the
  /// cursor moves to the window's top-left cell.
  virtual void SetWindow(int x1, int y1, int x2, int y2) = 0;
  virtual ScreenWindow window() const = 0;

  /// Cursor column and row, 1-based, relative to the window.
  virtual int WhereX() const = 0;
  virtual int WhereY() const = 0;
  /// Ignored when the cell lies outside the window.
  virtual void GotoXY(int x, int y) = 0;

  /// Bits 0-3 foreground, 4-6 background, 7 blink.
  virtual uint8_t attribute() const = 0;
  virtual void set_attribute(uint8_t attr) = 0;

  /// BS left unless at the window's left edge (nothing erased); CR to the left edge;
  /// LF down one row, scrolling the window at its bottom; BEL the platform's beep;
  /// every other byte is written as its glyph in the attribute, wrapping at the
  /// window's right edge and scrolling at its bottom.
  virtual void WriteChar(uint8_t ch) = 0;
  /// The BIOS write-string service: exactly as WriteChar for each of the n bytes in
  /// turn. A screen may do it faster; this one writes them one by one.
  virtual void WriteText(const uint8_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) WriteChar(text[i]);
  }
  /// WriteText of bytes none of which is BS, CR, LF or BEL: every one is a glyph, so
  /// a screen need not look at them.
  virtual void WriteGlyphs(const uint8_t* text, size_t n) { WriteText(text, n); }
  /// WriteText of the bytes of text before the first control byte that `stops`
  /// marks (the writer's own to act on); returns how many those are. A screen may
  /// find that end as it writes.
  virtual size_t WriteTextUntil(const uint8_t* text, size_t n, const bool (&stops)[32]) {
    const size_t k = RunBefore(text, n, stops);
    WriteText(text, k);
    return k;
  }

  /// Blanks the window in the attribute; the cursor goes to its top-left cell.
  virtual void ClearWindow() = 0;
  /// Blanks from the cursor to the window's right edge on the cursor's row.
  virtual void ClearToEol() = 0;
  /// Inserts a blank row at the cursor's row; the window's bottom row is lost.
  virtual void InsertLine() = 0;
  /// Deletes the cursor's row; the rows below move up, the bottom row is blanked.
  virtual void DeleteLine() = 0;

  /// Snow avoidance (wait for retrace on direct video writes). Nothing writes video
  /// memory here, so a screen may ignore it.
  virtual void set_snow_check(bool on) = 0;
};
