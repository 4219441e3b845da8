// ScreenBuffer: the BIOS teletype rules, window operations and the text snapshot.
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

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
  for (const Window& w : windows) {
    for (const Text& t : texts) {
      SCOPED_TRACE(std::string(w.name) + ", " + t.name);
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
      for (const auto& [one, other] : pairs) {
        for (int y = 1; y <= TextScreen::kRows; ++y)
          for (int x = 1; x <= TextScreen::kColumns; ++x)
            ASSERT_EQ(one->cell(x, y), other->cell(x, y)) << "cell " << x << "," << y;
        EXPECT_EQ(one->cursor_x(), other->cursor_x());
        EXPECT_EQ(one->cursor_y(), other->cursor_y());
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer until, text;
    for (ScreenBuffer* s : {&until, &text}) s->SetWindow(1, 1, 80, 24);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    ASSERT_EQ(until.WriteTextUntil(bytes, c.bytes.size(), stops), c.want);
    text.WriteText(bytes, c.want);
    for (int y = 1; y <= TextScreen::kRows; ++y)
      for (int x = 1; x <= TextScreen::kColumns; ++x)
        ASSERT_EQ(until.cell(x, y), text.cell(x, y)) << "cell " << x << "," << y;
    EXPECT_EQ(until.cursor_x(), text.cursor_x());
    EXPECT_EQ(until.cursor_y(), text.cursor_y());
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
  for (const Window& w : windows) {
    for (int column : {1, 2, 16, 17, 33, 64, 65, 79, 80}) {
      if (column > w.x2 - w.x1 + 1) continue;
      for (size_t len = 0; len <= run.size(); ++len) {
        SCOPED_TRACE(std::string(w.name) + ", column " + std::to_string(column) + ", length " +
                     std::to_string(len));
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
        for (int y = 1; y <= TextScreen::kRows; ++y)
          for (int x = 1; x <= TextScreen::kColumns; ++x)
            ASSERT_EQ(until.cell(x, y), by_char.cell(x, y)) << "cell " << x << "," << y;
        EXPECT_EQ(until.cursor_x(), by_char.cursor_x());
        EXPECT_EQ(until.cursor_y(), by_char.cursor_y());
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

}  // namespace
