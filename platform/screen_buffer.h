// The local text screen as an 80x25 buffer of character/attribute cells, with the
// BIOS teletype rules the door relies on (window, cursor, wrap, scroll, BS/CR/LF/BEL).
// The mirror and snapshots read it; nothing here draws on a real terminal.
#pragma once
#include <cstdint>
#include <string>

#include "platform/speaker.h"
#include "platform/text_screen.h"

class ScreenBuffer : public TextScreen {
 public:
  struct Cell {
    uint8_t ch;
    uint8_t attr;
    bool operator==(const Cell&) const = default;
  };

  /// BEL beeps on beep (800 Hz for 100 ms); no speaker, no beep.
  explicit ScreenBuffer(Speaker* beep = nullptr);

  void SetWindow(int x1, int y1, int x2, int y2) override;
  ScreenWindow window() const override { return window_; }
  int WhereX() const override { return cx_ - window_.x1 + 1; }
  int WhereY() const override { return cy_ - window_.y1 + 1; }
  void GotoXY(int x, int y) override;
  uint8_t attribute() const override { return attr_; }
  void set_attribute(uint8_t attr) override { attr_ = attr; }
  void WriteChar(uint8_t ch) override;
  /// Runs of glyphs go in row by row; BS, CR, LF and BEL as WriteChar has them.
  void WriteText(const uint8_t* text, size_t n) override;
  void WriteGlyphs(const uint8_t* text, size_t n) override;
  /// Found as it writes: one look at each byte.
  size_t WriteTextUntil(const uint8_t* text, size_t n, const bool (&stops)[32]) override;
  void ClearWindow() override;
  void ClearToEol() override;
  void InsertLine() override;
  void DeleteLine() override;
  void set_snow_check(bool) override {}

  /// Screen coordinates, 1-based. Outside the screen: a blank in attribute 7.
  Cell cell(int x, int y) const;
  /// Rows of glyphs stored 64 a step where the processor has AVX-512 (asked of it
  /// at the first stretch of text); off, sixteen a step everywhere. Returns whether it was
  /// on; it can be on only where the processor has it. For tests, to try both ways.
  static bool SetWideRows(bool on);
  /// The cursor in screen coordinates, 1-based.
  int cursor_x() const { return cx_; }
  int cursor_y() const { return cy_; }
  /// Grows with every change of a cell or of the cursor; a reader that kept the
  /// last value it saw knows when nothing has changed.
  uint64_t version() const { return version_; }
  /// 25 lines, CP437 as UTF-8, trailing blanks trimmed, each ended by '\n'.
  std::string SnapshotText() const;

 private:
  void Fill(int row, int x1, int x2);
  /// The cells of screen row y from column index `from` (0-based) to `to` about to
  /// be written: what of the row's blank tail lies before `from` is stored first,
  /// and from `to` on the tail stays as it is.
  Cell* RowToWrite(int y, size_t from, size_t to);
  /// Every cell of screen row y stored.
  Cell* WholeRow(int y);
  /// The blank tail of storage row s stored up to column index upto.
  void Settle(uint8_t s, size_t upto);
  /// WriteText up to a control byte stops marks (none where null); returns how far.
  /// Stored 64 glyphs a step where the processor has it, else sixteen.
  size_t WriteStretchOn(const uint8_t* text, size_t n, const bool (*stops)[32]);
  template <class Put>
  size_t WriteStretch(const uint8_t* text, size_t n, const bool (*stops)[32]);
  size_t WriteStretchNarrow(const uint8_t* text, size_t n, const bool (*stops)[32]);
  size_t WriteStretchWide(const uint8_t* text, size_t n, const bool (*stops)[32]);
  void LineFeed();
  void ScrollUp(int from_row);
  /// The scroll of the whole ring; returns the storage row that is now its bottom.
  uint8_t TurnRing();
  void Touch() { ++version_; }
  /// The storage row of screen row y (1-based), whose blank tail may not be stored.
  uint8_t StorageRow(int y) const {
    const auto k = static_cast<unsigned>(y - 1 - ring_top_);
    return k < ring_rows_ ? ring_[head_ + k] : row_of_[y - 1];
  }
  /// row_of_ made whole again from the ring, which is then given up; and the ring
  /// made of the window's rows again where the window is as wide as the screen.
  void Unring();
  void Ring();
  bool FullWidth() const { return window_.x1 == 1 && window_.x2 == kColumns; }

  Speaker* beep_;
  // Rows are stored apart from their place on the screen. The rows of a window as
  // wide as the screen turn as a ring, so that its scroll moves nothing: the ring's
  // storage rows are kept twice over, ring_[head_ + k] the window's k-th row, and a
  // scroll is one step of head_ (the top row's storage becomes the bottom row's).
  Cell cells_[kRows][kColumns];
  uint8_t row_of_[kRows];  // storage row of each screen row outside the ring
  uint8_t ring_[2 * kRows];
  uint8_t ring_top_ = 0;   // the ring's first screen row, 0-based
  uint8_t ring_rows_ = 0;  // 0: no ring
  uint8_t head_ = 0;
  // A row's cells from blank_from_ on are blanks in blank_attr_ that are not stored
  // yet: a line feed at the bottom blanks a whole row, which the next line mostly
  // writes over, so the blanks are stored only where something is written after
  // them (and read as blanks until then). Per storage row.
  uint8_t blank_from_[kRows];
  uint8_t blank_attr_[kRows];
  ScreenWindow window_;
  int cx_ = 1, cy_ = 1;  // screen coordinates
  uint8_t attr_ = 7;
  uint64_t version_ = 0;
};
