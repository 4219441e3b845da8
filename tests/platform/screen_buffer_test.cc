// ScreenBuffer: the BIOS teletype rules, window operations and the text snapshot.
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/recording_speaker.h"

namespace {

void Write(ScreenBuffer& s, std::string_view text) {
  for (char c : text) s.WriteChar(static_cast<uint8_t>(c));
}

std::string RowText(const ScreenBuffer& s, int y, int x1 = 1, int x2 = 80) {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += static_cast<char>(s.cell(x, y).ch);
  return out;
}

// Picks how rows of glyphs are stored for as long as it lives; where the processor
// lacks the wide way both settings take the sixteen-a-step one.
class RowPath {
 public:
  explicit RowPath(bool wide) : was_(ScreenBuffer::SetWideRows(wide)) {}
  ~RowPath() { ScreenBuffer::SetWideRows(was_); }
  RowPath(const RowPath&) = delete;
  RowPath& operator=(const RowPath&) = delete;

 private:
  bool was_;
};

const char* PathName(bool wide) { return wide ? "wide rows" : "rows of sixteen"; }

// The teletype rules written the plainest way, cell by cell, rows in place: what
// ScreenBuffer must show whatever it stores apart and however it scrolls.
class PlainScreen {
 public:
  using Cell = ScreenBuffer::Cell;
  PlainScreen() {
    for (auto& row : cells_)
      for (Cell& c : row) c = {' ', 7};
  }
  void SetWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > 80 || y1 < 1 || y1 > y2 || y2 > 25) return;
    w_ = {x1, y1, x2, y2};
    cx_ = x1;
    cy_ = y1;
  }
  void GotoXY(int x, int y) {
    const int sx = w_.x1 + x - 1, sy = w_.y1 + y - 1;
    if (x < 1 || y < 1 || sx > w_.x2 || sy > w_.y2) return;
    cx_ = sx;
    cy_ = sy;
  }
  void set_attribute(uint8_t a) { attr_ = a; }
  void WriteChar(uint8_t ch) {
    if (ch == 7) return;
    if (ch == 8) {
      if (cx_ > w_.x1) --cx_;
    } else if (ch == 10) {
      LineFeed();
    } else if (ch == 13) {
      cx_ = w_.x1;
    } else {
      At(cx_, cy_) = {ch, attr_};
      if (++cx_ > w_.x2) {
        cx_ = w_.x1;
        LineFeed();
      }
    }
  }
  void ClearWindow() {
    for (int y = w_.y1; y <= w_.y2; ++y) Blank(y, w_.x1);
    cx_ = w_.x1;
    cy_ = w_.y1;
  }
  void ClearToEol() { Blank(cy_, cx_); }
  void InsertLine() {
    for (int y = w_.y2; y > cy_; --y) Copy(y - 1, y);
    Blank(cy_, w_.x1);
  }
  void DeleteLine() { ScrollFrom(cy_); }
  Cell cell(int x, int y) const { return cells_[y - 1][x - 1]; }
  int cursor_x() const { return cx_; }
  int cursor_y() const { return cy_; }

 private:
  Cell& At(int x, int y) { return cells_[y - 1][x - 1]; }
  void Blank(int y, int from) {
    for (int x = from; x <= w_.x2; ++x) At(x, y) = {' ', attr_};
  }
  void Copy(int from_y, int to_y) {
    for (int x = w_.x1; x <= w_.x2; ++x) At(x, to_y) = At(x, from_y);
  }
  void ScrollFrom(int y) {
    for (; y < w_.y2; ++y) Copy(y + 1, y);
    Blank(w_.y2, w_.x1);
  }
  void LineFeed() {
    if (cy_ < w_.y2)
      ++cy_;
    else
      ScrollFrom(w_.y1);
  }

  Cell cells_[25][80];
  ScreenWindow w_;
  int cx_ = 1, cy_ = 1;
  uint8_t attr_ = 7;
};

// Every cell and the cursor as the other screen (a plain one, or another buffer) has them.
template <class Other>
void ExpectSameScreen(const ScreenBuffer& s, const Other& other) {
  for (int y = 1; y <= TextScreen::kRows; ++y)
    for (int x = 1; x <= TextScreen::kColumns; ++x)
      ASSERT_EQ(s.cell(x, y), other.cell(x, y)) << "cell " << x << "," << y;
  ASSERT_EQ(s.cursor_x(), other.cursor_x());
  ASSERT_EQ(s.cursor_y(), other.cursor_y());
}

TEST(ScreenBufferTest, StartsBlankInAttributeSevenWithWholeScreenWindow) {
  ScreenBuffer s;
  EXPECT_EQ(s.attribute(), 7);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  ScreenWindow w = s.window();
  EXPECT_EQ(w.x1, 1);
  EXPECT_EQ(w.y1, 1);
  EXPECT_EQ(w.x2, 80);
  EXPECT_EQ(w.y2, 25);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.cell(x, y), (ScreenBuffer::Cell{' ', 7}));
}

TEST(ScreenBufferTest, SetWindowAcceptsOnlyRectanglesOnTheScreen) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    bool accepted;
  };
  const Case cases[] = {
      {"whole screen", 1, 1, 80, 25, true},      {"one cell", 80, 25, 80, 25, true},
      {"status rows", 1, 1, 80, 24, true},       {"column zero", 0, 1, 80, 25, false},
      {"row zero", 1, 0, 80, 25, false},         {"past column 80", 1, 1, 81, 25, false},
      {"past row 25", 1, 1, 80, 26, false},      {"left right of right", 10, 1, 9, 25, false},
      {"top below bottom", 1, 10, 80, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer s;
    s.SetWindow(2, 2, 70, 20);
    s.GotoXY(5, 5);
    s.SetWindow(c.x1, c.y1, c.x2, c.y2);
    ScreenWindow w = s.window();
    if (c.accepted) {
      EXPECT_EQ(w.x1, c.x1);
      EXPECT_EQ(w.y1, c.y1);
      EXPECT_EQ(w.x2, c.x2);
      EXPECT_EQ(w.y2, c.y2);
      EXPECT_EQ(s.cursor_x(), c.x1);
      EXPECT_EQ(s.cursor_y(), c.y1);
    } else {
      EXPECT_EQ(w.x1, 2);
      EXPECT_EQ(w.y2, 20);
      EXPECT_EQ(s.WhereX(), 5);
      EXPECT_EQ(s.WhereY(), 5);
    }
  }
}

TEST(ScreenBufferTest, CursorIsRelativeToTheWindowAndStaysInside) {
  struct Case {
    const char* name;
    int x, y;
    int want_x, want_y;
  };
  // Window 11..30 x 6..15 (20 x 10); the cursor starts at 3,4 of it.
  const Case cases[] = {
      {"inside", 20, 10, 20, 10},
      {"bottom-right corner", 20, 10, 20, 10},
      {"column past the window", 21, 1, 3, 4},
      {"row past the window", 1, 11, 3, 4},
      {"column zero", 0, 1, 3, 4},
      {"row zero", 1, 0, 3, 4},
      {"negative", -1, -1, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer s;
    s.SetWindow(11, 6, 30, 15);
    s.GotoXY(3, 4);
    s.GotoXY(c.x, c.y);
    EXPECT_EQ(s.WhereX(), c.want_x);
    EXPECT_EQ(s.WhereY(), c.want_y);
    EXPECT_EQ(s.cursor_x(), 10 + c.want_x);
    EXPECT_EQ(s.cursor_y(), 5 + c.want_y);
  }
}

TEST(ScreenBufferTest, TextWrapsAndScrollsInsideTheWindowOnly) {
  ScreenBuffer s;
  Write(s, std::string(80, '#'));  // row 1 outside the window below
  s.GotoXY(1, 25);
  Write(s, std::string(79, '#'));  // the 80th would scroll the whole screen
  s.SetWindow(11, 2, 15, 4);       // 5 columns, 3 rows
  s.set_attribute(0x1E);
  // Filling the bottom row wraps the cursor at once and scrolls the window.
  Write(s, "abcdefghijklmnopq");
  EXPECT_EQ(RowText(s, 2, 11, 15), "fghij");
  EXPECT_EQ(RowText(s, 3, 11, 15), "klmno");
  EXPECT_EQ(RowText(s, 4, 11, 15), "pq   ");
  EXPECT_EQ(s.WhereX(), 3);
  EXPECT_EQ(s.WhereY(), 3);
  EXPECT_EQ(s.cell(11, 2).attr, 0x1E);
  EXPECT_EQ(RowText(s, 1), std::string(80, '#'));
  EXPECT_EQ(RowText(s, 25, 1, 79), std::string(79, '#'));
  EXPECT_EQ(s.cell(10, 3).ch, ' ');
  EXPECT_EQ(s.cell(16, 3).ch, ' ');
}

TEST(ScreenBufferTest, ControlCharactersMoveTheCursor) {
  struct Case {
    const char* name;
    std::string bytes;
    int want_x, want_y;
    std::string row1;
  };
  const Case cases[] = {
      {"BS moves left without erasing", "ab\b", 2, 1, "ab"},
      {"BS at the left edge stays", "\b\b", 1, 1, ""},
      {"CR to the left edge", "abc\r", 1, 1, "abc"},
      {"LF keeps the column", "ab\n", 3, 2, "ab"},
      {"other controls are glyphs", std::string("\x01\x1b", 2), 3, 1, "\x01\x1b"},
      {"NUL is a glyph", std::string("\0x", 2), 3, 1, std::string("\0x", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer s;
    Write(s, c.bytes);
    EXPECT_EQ(s.WhereX(), c.want_x);
    EXPECT_EQ(s.WhereY(), c.want_y);
    EXPECT_EQ(RowText(s, 1, 1, static_cast<int>(c.row1.size())), c.row1);
    EXPECT_EQ(s.cell(static_cast<int>(c.row1.size()) + 1, 1).ch, ' ');
  }
}

TEST(ScreenBufferTest, LineFeedOnTheBottomRowScrollsTheWindow) {
  ScreenBuffer s;
  s.SetWindow(1, 1, 80, 24);
  Write(s, "top");
  s.GotoXY(1, 24);
  s.set_attribute(0x40);
  Write(s, "bottom\n");
  EXPECT_EQ(RowText(s, 23, 1, 6), "bottom");
  EXPECT_EQ(s.cell(1, 24), (ScreenBuffer::Cell{' ', 0x40}));
  EXPECT_EQ(s.cell(1, 1).ch, ' ');  // "top" scrolled away
  EXPECT_EQ(s.WhereY(), 24);
}

TEST(ScreenBufferTest, BellBeepsAndWritesNothing) {
  RecordingSpeaker speaker;
  ScreenBuffer s(&speaker);
  Write(s, "a\a");
  EXPECT_EQ(speaker.Describe(), "on 800, wait 100, off");
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.cell(2, 1).ch, ' ');
  ScreenBuffer silent;
  Write(silent, "\a");
  EXPECT_EQ(silent.WhereX(), 1);
}

TEST(ScreenBufferTest, ClearsUseTheAttributeAndStayInTheWindow) {
  struct Case {
    const char* name;
    std::function<void(ScreenBuffer&)> op;
    int want_x, want_y;      // cursor in the window afterwards
    std::string row3, row4;  // columns 1..12 after the op
  };
  // Window columns 3..10, rows 3..6; every cell starts as 'x' (screen filled
  // before the window is set); cursor at 4,2 in the window.
  const Case cases[] = {
      {"clear window", [](ScreenBuffer& s) { s.ClearWindow(); }, 1, 1, "xx        xx",
       "xx        xx"},
      {"clear to end of row", [](ScreenBuffer& s) { s.ClearToEol(); }, 4, 2, "xxxxxxxxxxxx",
       "xxxxx     xx"},
      {"insert row", [](ScreenBuffer& s) { s.InsertLine(); }, 4, 2, "xxxxxxxxxxxx", "xx        xx"},
      {"delete row", [](ScreenBuffer& s) { s.DeleteLine(); }, 4, 2, "xxxxxxxxxxxx", "xx11111111xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer s;
    for (int i = 0; i < 80 * 24; ++i) s.WriteChar('x');
    s.GotoXY(3, 5);
    Write(s, "11111111");  // row 5 of the screen, columns 3..10
    s.SetWindow(3, 3, 10, 6);
    s.GotoXY(4, 2);
    s.set_attribute(0x2F);
    c.op(s);
    EXPECT_EQ(s.WhereX(), c.want_x);
    EXPECT_EQ(s.WhereY(), c.want_y);
    EXPECT_EQ(RowText(s, 3, 1, 12), c.row3);
    EXPECT_EQ(RowText(s, 4, 1, 12), c.row4);
    EXPECT_EQ(RowText(s, 7, 1, 12), "xxxxxxxxxxxx");
    for (int x = 1; x <= 12; ++x) {
      if (s.cell(x, 4).ch == ' ') {
        EXPECT_EQ(s.cell(x, 4).attr, 0x2F);
      }
    }
  }
}

TEST(ScreenBufferTest, InsertAndDeleteMoveTheRowsBelowTheCursor) {
  ScreenBuffer s;
  s.SetWindow(1, 1, 5, 4);
  Write(s, "aaaaabbbbbcccccdddd");
  s.GotoXY(1, 2);
  s.InsertLine();
  EXPECT_EQ(RowText(s, 1, 1, 5) + RowText(s, 2, 1, 5) + RowText(s, 3, 1, 5) + RowText(s, 4, 1, 5),
            "aaaaa     bbbbbccccc");
  s.DeleteLine();
  s.DeleteLine();
  EXPECT_EQ(RowText(s, 1, 1, 5) + RowText(s, 2, 1, 5) + RowText(s, 3, 1, 5) + RowText(s, 4, 1, 5),
            "aaaaaccccc          ");
}

TEST(ScreenBufferTest, SnapshotShowsGlyphsAndTrimsRows) {
  ScreenBuffer s;
  Write(s, "\xc9\xcd\xbb  \r\n");
  s.WriteChar(0x01);
  s.WriteChar(0x0E);
  s.GotoXY(79, 25);
  s.WriteChar('z');
  std::string text = s.SnapshotText();
  std::string want = "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n\xe2\x98\xba\xe2\x99\xab\n";
  for (int i = 3; i <= 24; ++i) want += "\n";
  want += std::string(78, ' ') + "z\n";
  EXPECT_EQ(text, want);
}

// The block forms must leave the very screen the byte-by-byte form leaves: glyphs
// that fill a row exactly, wrap, scroll the window at its bottom, with BS, CR, LF
// and BEL between them, in windows of every shape the door uses.
TEST(ScreenBufferTest, WriteTextIsWriteCharForEachByte) {
  struct Window {
    const char* name;
    int x1, y1, x2, y2;
  };
  const Window windows[] = {
      {"whole screen", 1, 1, 80, 25},
      {"rows 1-24", 1, 1, 80, 24},
      {"narrow", 11, 5, 30, 12},
      {"one cell", 40, 10, 40, 10},
  };
  struct Text {
    const char* name;
    std::string bytes;
  };
  std::string mixed;
  uint32_t seed = 12345;  // a fixed stream, so a failure repeats
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    uint8_t b = static_cast<uint8_t>(seed >> 16);
    const uint8_t controls[] = {7, 8, 10, 13};
    mixed.push_back(static_cast<char>(b % 9 == 0 ? controls[b % 4] : b));
  }
  const Text texts[] = {
      {"a row exactly", std::string(80, 'x')},
      {"rows and a half", std::string(200, 'y')},
      {"lines", "first line\r\nsecond\r\n\r\nthird"},
      {"controls inside a run", "ab\bc\rd\ne\af"},
      {"every byte value",
       [] {
         std::string all;
         for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
         return all;
       }()},
      {"mixed", mixed},
  };
  for (const bool wide : {true, false}) {
    RowPath path(wide);
    for (const Window& w : windows) {
      for (const Text& t : texts) {
        SCOPED_TRACE(std::string(PathName(wide)) + ", " + w.name + ", " + t.name);
        // And WriteGlyphs with the same text less the bytes it must never be given.
        std::string glyphs;
        for (char c : t.bytes) {
          if (c != 7 && c != 8 && c != 10 && c != 13) glyphs.push_back(c);
        }
        ScreenBuffer by_byte, by_block, glyphs_by_byte, by_glyphs;
        for (ScreenBuffer* s : {&by_byte, &by_block, &glyphs_by_byte, &by_glyphs}) {
          s->SetWindow(w.x1, w.y1, w.x2, w.y2);
          s->set_attribute(0x1E);
          s->GotoXY(2 > w.x2 - w.x1 + 1 ? 1 : 2, 1);
        }
        Write(by_byte, t.bytes);
        by_block.WriteText(reinterpret_cast<const uint8_t*>(t.bytes.data()), t.bytes.size());
        Write(glyphs_by_byte, glyphs);
        by_glyphs.WriteGlyphs(reinterpret_cast<const uint8_t*>(glyphs.data()), glyphs.size());
        const std::pair<const ScreenBuffer*, const ScreenBuffer*> pairs[] = {
            {&by_byte, &by_block}, {&glyphs_by_byte, &by_glyphs}};
        for (const auto& [one, other] : pairs) ExpectSameScreen(*one, *other);
      }
    }
  }
}

// WriteTextUntil writes what WriteText writes of the bytes before the first byte
// it is told to stop at (BS, CR and LF acted on, rows wrapped and scrolled), and
// says how many those are.
TEST(ScreenBufferTest, WriteTextUntilIsWriteTextUpToTheFirstStop) {
  bool stops[32] = {};
  stops[7] = stops[27] = true;  // BEL and ESC: the emulator's own
  struct Case {
    const char* name;
    std::string bytes;
    size_t want;
  };
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += std::string(60 + i, 'a' + i % 26) + "\r\n";
  const Case cases[] = {
      {"no stop: all of it", "one\r\ntwo\bo", 10},
      {"an escape sequence", "text\x1b[1m", 4},
      {"a bell first", "\abc", 0},
      {"a glyph control byte is no stop", "\x01\x0e\x1b", 2},
      {"rows wrapped and scrolled before it", lines + "tail\x1b[m", lines.size() + 4},
  };
  for (const bool wide : {true, false}) {
    RowPath path(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(PathName(wide)) + ", " + c.name);
      ScreenBuffer until, text;
      for (ScreenBuffer* s : {&until, &text}) s->SetWindow(1, 1, 80, 24);
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
      ASSERT_EQ(until.WriteTextUntil(bytes, c.bytes.size(), stops), c.want);
      text.WriteText(bytes, c.want);
      ExpectSameScreen(until, text);
    }
  }
}

// A run cut short by a stop, from every start column and to every length across the
// steps of sixteen and the row's end, over a screen already written: the cells
// after the run keep what they held, and all is as WriteChar leaves it.
TEST(ScreenBufferTest, RunsEndExactlyWhereTheyStopOrWrap) {
  bool stops[32] = {};
  stops[27] = true;
  struct Window {
    const char* name;
    int x1, y1, x2, y2;
  };
  const Window windows[] = {{"rows 1-24", 1, 1, 80, 24}, {"narrow", 3, 2, 40, 6}};
  std::string old_text;
  for (int i = 0; i < 80 * 25; ++i) old_text.push_back(static_cast<char>('A' + i % 23));
  std::string run;
  for (int i = 0; i < 100; ++i) run.push_back(static_cast<char>(i % 2 != 0 ? 0xC4 : 'a' + i % 26));
  for (const bool wide : {true, false}) {
    RowPath path(wide);
    for (const Window& w : windows) {
      for (int column : {1, 2, 16, 17, 33, 64, 65, 79, 80}) {
        if (column > w.x2 - w.x1 + 1) continue;
        for (size_t len = 0; len <= run.size(); ++len) {
          SCOPED_TRACE(std::string(PathName(wide)) + ", " + w.name + ", column " +
                       std::to_string(column) + ", length " + std::to_string(len));
          const std::string text = run.substr(0, len) + "[m";
          ScreenBuffer until, by_char;
          for (ScreenBuffer* s : {&until, &by_char}) {
            s->SetWindow(1, 1, 80, 25);
            Write(*s, old_text.substr(0, 80 * 25 - 1));
            s->SetWindow(w.x1, w.y1, w.x2, w.y2);
            s->set_attribute(0x1E);
            s->GotoXY(column, 2);
          }
          const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
          ASSERT_EQ(until.WriteTextUntil(bytes, text.size(), stops), len);
          Write(by_char, run.substr(0, len));
          ExpectSameScreen(until, by_char);
        }
      }
    }
  }
}

// A row blanked by a scroll or a clear to its end reads as blanks in the attribute
// of then, however it is written over, cleared again or moved afterwards.
TEST(ScreenBufferTest, BlanksKeepTheAttributeTheyWereMadeIn) {
  using Cell = ScreenBuffer::Cell;
  ScreenBuffer s;
  s.SetWindow(1, 1, 80, 24);
  s.set_attribute(0x1E);
  for (int i = 1; i <= 24; ++i) Write(s, "line " + std::to_string(i) + "\r\n");
  // Rows 1-23 hold lines 2-24 (in 0x1E, the rest of each row the first blanks in
  // 7); row 24 is the scroll's blank row in 0x1E.
  EXPECT_EQ(s.cell(1, 23), (Cell{'l', 0x1E}));
  EXPECT_EQ(s.cell(8, 23), (Cell{' ', 7}));
  EXPECT_EQ(s.cell(80, 24), (Cell{' ', 0x1E}));
  s.set_attribute(0x47);
  Write(s, "abc");
  EXPECT_EQ(s.cell(3, 24), (Cell{'c', 0x47}));
  EXPECT_EQ(s.cell(4, 24), (Cell{' ', 0x1E}));
  s.GotoXY(2, 24);
  s.set_attribute(0x5A);
  s.ClearToEol();
  EXPECT_EQ(s.cell(1, 24), (Cell{'a', 0x47}));
  EXPECT_EQ(s.cell(2, 24), (Cell{' ', 0x5A}));
  EXPECT_EQ(s.cell(80, 24), (Cell{' ', 0x5A}));
  s.GotoXY(10, 24);
  Write(s, "z");  // after blanks that were never stored
  EXPECT_EQ(s.cell(9, 24), (Cell{' ', 0x5A}));
  EXPECT_EQ(s.cell(10, 24), (Cell{'z', 0x5A}));
  // A window half as wide scrolls: its columns move up, the others stay.
  s.SetWindow(1, 20, 40, 24);
  s.GotoXY(1, 5);
  s.set_attribute(0x13);
  Write(s, "\n");
  EXPECT_EQ(s.cell(1, 23), (Cell{'a', 0x47}));
  EXPECT_EQ(s.cell(2, 23), (Cell{' ', 0x5A}));
  EXPECT_EQ(s.cell(10, 23), (Cell{'z', 0x5A}));
  EXPECT_EQ(s.cell(40, 23), (Cell{' ', 0x5A}));
  EXPECT_EQ(s.cell(41, 23), (Cell{' ', 7}));
  EXPECT_EQ(s.cell(40, 24), (Cell{' ', 0x13}));
  EXPECT_EQ(s.cell(41, 24), (Cell{' ', 0x5A}));
  EXPECT_EQ(s.cell(1, 19), (Cell{'l', 0x1E}));
  // The whole screen again: a full-width insert brings a blank row in 0x13.
  s.SetWindow(1, 1, 80, 25);
  s.GotoXY(1, 23);
  s.InsertLine();
  EXPECT_EQ(s.cell(80, 23), (Cell{' ', 0x13}));
  EXPECT_EQ(s.cell(1, 24), (Cell{'a', 0x47}));
  EXPECT_EQ(s.cell(41, 24), (Cell{' ', 7}));
}

TEST(ScreenBufferTest, WriteTextBeepsForEachBell) {
  RecordingSpeaker speaker;
  ScreenBuffer s(&speaker);
  const uint8_t text[] = {'a', 7, 'b', 7};
  s.WriteText(text, sizeof text);
  EXPECT_EQ(speaker.Describe(), "on 800, wait 100, off, on 800, wait 100, off");
  EXPECT_EQ(RowText(s, 1, 1, 3), "ab ");
}

TEST(ScreenBufferTest, VersionGrowsOnEveryVisibleChange) {
  ScreenBuffer s;
  uint64_t v = s.version();
  s.WriteChar('a');
  EXPECT_GT(s.version(), v);
  v = s.version();
  s.GotoXY(10, 10);
  EXPECT_GT(s.version(), v);
  v = s.version();
  s.GotoXY(0, 0);  // refused
  s.set_attribute(0x1F);
  EXPECT_EQ(s.version(), v);
  s.WriteText(reinterpret_cast<const uint8_t*>("bc"), 2);
  EXPECT_GT(s.version(), v);
}

// Text in blocks, single bytes, window changes, inserts, deletes and clears in a
// fixed random order, over windows as wide as the screen (whose rows turn as a ring)
// and narrower ones: after each step, every cell and the cursor as the plain screen
// has them.
TEST(ScreenBufferTest, EveryStepLeavesThePlainScreen) {
  struct Window {
    int x1, y1, x2, y2;
  };
  const Window windows[] = {
      {1, 1, 80, 25},  {1, 1, 80, 24},  {1, 5, 80, 12},   {1, 7, 80, 7},
      {11, 5, 30, 12}, {41, 1, 80, 25}, {40, 10, 40, 10},
  };
  bool stops[32] = {};
  stops[27] = true;
  for (bool wide : {true, false}) {
    RowPath path(wide);
    SCOPED_TRACE(PathName(wide));
    ScreenBuffer s;
    PlainScreen plain;
    uint32_t seed = 2024;
    const auto next = [&seed](uint32_t below) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % below;
    };
    // Mostly glyphs; now and then a byte acted on, a control glyph or an ESC.
    const auto text = [&](size_t len) {
      std::string t;
      for (size_t k = 0; k < len; ++k) {
        const uint32_t r = next(100);
        const char acted[] = {7, 8, 10, 13};
        t.push_back(r < 4    ? acted[r]
                    : r < 6  ? static_cast<char>(1 + next(31))
                    : r < 7  ? '\x1b'
                    : r < 20 ? static_cast<char>(128 + next(128))
                             : static_cast<char>(' ' + next(95)));
      }
      return t;
    };
    for (int step = 0; step < 3000; ++step) {
      const uint32_t op = next(20);
      SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
      if (op == 0) {
        const Window& w = windows[next(std::size(windows))];
        s.SetWindow(w.x1, w.y1, w.x2, w.y2);
        plain.SetWindow(w.x1, w.y1, w.x2, w.y2);
      } else if (op <= 8) {
        const std::string t = text(next(4) == 0 ? next(300) : next(40));
        s.WriteText(reinterpret_cast<const uint8_t*>(t.data()), t.size());
        for (char c : t) plain.WriteChar(static_cast<uint8_t>(c));
      } else if (op <= 11) {
        const std::string t = text(next(200));
        const size_t want = std::min(t.find('\x1b'), t.size());
        ASSERT_EQ(s.WriteTextUntil(reinterpret_cast<const uint8_t*>(t.data()), t.size(), stops),
                  want);
        for (size_t k = 0; k < want; ++k) plain.WriteChar(static_cast<uint8_t>(t[k]));
      } else if (op == 12) {
        const int x = static_cast<int>(next(82)), y = static_cast<int>(next(27));
        s.GotoXY(x, y);
        plain.GotoXY(x, y);
      } else if (op == 13) {
        s.InsertLine();
        plain.InsertLine();
      } else if (op == 14) {
        s.DeleteLine();
        plain.DeleteLine();
      } else if (op == 15 && next(4) == 0) {
        s.ClearWindow();
        plain.ClearWindow();
      } else if (op == 16) {
        s.ClearToEol();
        plain.ClearToEol();
      } else if (op == 17) {
        const auto a = static_cast<uint8_t>(next(256));
        s.set_attribute(a);
        plain.set_attribute(a);
      } else {
        const auto ch = static_cast<uint8_t>(next(256));
        s.WriteChar(ch);
        plain.WriteChar(ch);
      }
      ExpectSameScreen(s, plain);
      if (HasFatalFailure()) return;
    }
  }
}

// A run of glyphs with control glyphs (bytes below 32 that are neither acted on nor
// stopped at) on either side of every step's seam, and a stop after them, from
// start columns on either side of a seam: the control glyphs are stored as glyphs,
// the run ends at the stop, the cells after it keep what they held.
TEST(ScreenBufferTest, ControlGlyphsAtTheSeamsOfEachStep) {
  bool stops[32] = {};
  stops[27] = true;
  struct Case {
    const char* name;
    std::vector<size_t> glyph_controls;  // offsets in the run of 1..31 not acted on
    size_t stop;                         // offset of the ESC
  };
  const Case cases[] = {
      {"on both sides of 16", {15, 16}, 40},
      {"on both sides of 32, stop at 33", {31, 32}, 33},
      {"on both sides of 64, stop at 65", {63, 64}, 65},
      {"at every seam, stop at 79", {15, 16, 31, 32, 47, 48, 63, 64}, 79},
      {"the stop right after one", {63}, 64},
      {"the stop at a seam of its own", {1, 2, 3}, 16},
      {"the stop first after a row's wrap", {70, 79}, 80},
      {"a run of them", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 150},
  };
  for (bool wide : {true, false}) {
    RowPath path(wide);
    for (const Case& c : cases) {
      for (int column : {1, 2, 15, 17, 31, 33, 63, 65, 80}) {
        SCOPED_TRACE(std::string(PathName(wide)) + ", " + c.name + ", column " +
                     std::to_string(column));
        std::string run;
        for (size_t k = 0; k < c.stop; ++k) run.push_back(static_cast<char>('a' + k % 26));
        for (size_t at : c.glyph_controls) run[at] = static_cast<char>(at % 2 == 0 ? 0x01 : 0x1A);
        const std::string text = run + "\x1b[0m";
        ScreenBuffer s;
        PlainScreen plain;
        s.SetWindow(1, 1, 80, 24);
        plain.SetWindow(1, 1, 80, 24);
        const std::string old_text(80 * 24 - 1, '#');
        s.WriteText(reinterpret_cast<const uint8_t*>(old_text.data()), old_text.size());
        for (char ch : old_text) plain.WriteChar(static_cast<uint8_t>(ch));
        s.set_attribute(0x1E);
        plain.set_attribute(0x1E);
        s.GotoXY(column, 23);
        plain.GotoXY(column, 23);
        ASSERT_EQ(
            s.WriteTextUntil(reinterpret_cast<const uint8_t*>(text.data()), text.size(), stops),
            run.size());
        for (char ch : run) plain.WriteChar(static_cast<uint8_t>(ch));
        ExpectSameScreen(s, plain);
      }
    }
  }
}

}  // namespace
