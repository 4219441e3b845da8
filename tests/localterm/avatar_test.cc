// AVATAR/0+ through the dispatcher: sequence lengths, the form feed, colours,
// cursor commands, areas, repeats, and sequences that can never complete.
#include "localterm/avatar.h"

#include <gtest/gtest.h>

#include <string>

#include "emulator_harness.h"
#include "localterm/emulator.h"

namespace {

// Puts 0x16, the lead byte of every AVATAR command but the plain repeat 0x19, before the bytes. A
// bare literal converts to a view that ends at its first NUL, so a sequence with a zero byte must
// be passed as a std::string of explicit length.
std::string V(std::string_view bytes) { return "\x16" + std::string(bytes); }

// Every row of the door's window holds its own letter: row 1 'a', row 2 'b' ...
void FillRows(EmulatorHarness& h) {
  for (int y = 1; y <= 24; ++y) {
    h.screen.GotoXY(1, y);
    // Row 24 stops at column 79, because a character in the window's last cell would scroll all
    // the rows up and spoil their letters. Cell 80,24 therefore stays blank, and the tests below
    // treat it apart.
    for (int x = 1; x <= (y == 24 ? 79 : 80); ++x) h.screen.WriteChar('a' + y - 1);
  }
}

TEST(AvatarTest, SequenceLengthsByCommandByte) {
  struct Case {
    const char* name;
    std::string seq;
    // Bytes in the whole sequence, the lead byte included.
    size_t length;
  };
  // The longest pattern counts 0x16, 0x19, the length byte 0xfb (251), 251 pattern bytes and the
  // repeat count: 1 + 1 + 1 + 251 + 1 = 255.
  const Case cases[] = {
      {"repeat", "\x19x\x05", 3},
      {"attribute", V("\x01\x1e"), 3},
      {"blink", V("\x02"), 2},
      {"clear to end of row", V("\x07"), 2},
      {"locate", V("\x08\x05\x07"), 4},
      {"insert mode", V("\x09"), 2},
      {"scroll up", V(std::string("\x0a\x01\x05\x01\x14\x50", 6)), 7},
      {"clear area", V("\x0c\x1e\x03\x0a"), 5},
      {"init area", V("\x0d\x1eX\x02\x03"), 6},
      {"empty pattern", V(std::string("\x19\x00\x05", 3)), 4},
      {"longest pattern", V("\x19\xfb" + std::string(251, 'p') + "\x02"), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each proper prefix must still ask for more. A sequence taken as complete too early would
    // leave its remaining arguments to be shown as text.
    for (size_t n = 1; n < c.length; ++n)
      EXPECT_FALSE(Emulator::AvatarSequenceComplete(c.seq.substr(0, n))) << n;
    EXPECT_TRUE(Emulator::AvatarSequenceComplete(c.seq));
    EXPECT_FALSE(Emulator::AvatarSequenceHopeless(c.seq));
  }
}

TEST(AvatarTest, SequencesThatCanNeverCompleteAreDropped) {
  struct Case {
    const char* name;
    // The text "ab" is joined on as a separate string: written straight after an escape such as
    // \x0e, its letters would be read as further hex digits.
    std::string bytes;
    std::string row1;
  };
  // The byte that shows the sequence is hopeless is dropped with it.
  const Case cases[] = {
      {"unknown command 0", V(std::string("\x00", 1)) + "ab", "ab"},
      {"unknown command ^N", V("\x0e") + "ab", "ab"},
      {"unknown command 26", V("\x1a") + "ab", "ab"},
      {"unknown command 255", V("\xff") + "ab", "ab"},
      {"pattern too long for the buffer", V("\x19\xfc") + "ab", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.Push(c.bytes);
    // The blank after the expected text shows that no byte of the dropped sequence was printed
    // behind it.
    EXPECT_EQ(h.Row(1, 1, 3), c.row1 + " ");
    EXPECT_TRUE(h.InTextState());
  }
}

TEST(AvatarTest, LongestPatternFitsTheBufferAndRuns) {
  EmulatorHarness h;
  h.Push(V("\x19\xfb" + std::string(251, 'p') + "\x01") + "!");
  EXPECT_EQ(h.Row(1), std::string(80, 'p'));
  // 251 glyphs fill three rows of 80 and leave 11 for row 4, so the "!" that follows lands in
  // column 12.
  EXPECT_EQ(h.Row(4, 1, 12), std::string(11, 'p') + "!");
  EXPECT_TRUE(h.InTextState());
}

TEST(AvatarTest, CommandsMoveTheCursorAndSetColours) {
  struct Case {
    const char* name;
    // With the colours locked, the attribute and blink commands still take their bytes but leave
    // the colour at 3.
    bool locked;
    int x, y;
    std::string bytes;
    int want_x, want_y;
    uint8_t want_attr;
  };
  // The wanted attribute is 3 wherever no colour is set, since a finished command puts AvatarAttr,
  // which starts at 3, in force on the screen. Blink adds the high bit: 0x03 becomes 0x83. Locate
  // takes the row first, so the bytes 5, 7 lead to x 7, y 5; a position outside the window leaves
  // the cursor where it was.
  const Case cases[] = {
      {"attribute", false, 10, 10, V("\x01\x0f"), 10, 10, 0x0f},
      {"attribute locked", true, 10, 10, V("\x01\x0f"), 10, 10, 0x03},
      {"blink", false, 10, 10, V("\x02"), 10, 10, 0x83},
      {"blink locked", true, 10, 10, V("\x02"), 10, 10, 0x03},
      {"up", false, 10, 10, V("\x03"), 10, 9, 3},
      {"up at the top", false, 10, 1, V("\x03"), 10, 1, 3},
      {"down", false, 10, 10, V("\x04"), 10, 11, 3},
      {"down from the window's last row", false, 10, 24, V("\x04"), 10, 24, 3},
      {"left", false, 10, 10, V("\x05"), 9, 10, 3},
      {"left at the edge", false, 1, 10, V("\x05"), 1, 10, 3},
      {"right", false, 10, 10, V("\x06"), 11, 10, 3},
      {"right at the edge", false, 80, 10, V("\x06"), 80, 10, 3},
      {"locate row then column", false, 10, 10, V("\x08\x05\x07"), 7, 5, 3},
      {"locate row 25 is refused", false, 10, 10, V("\x08\x19\x01"), 10, 10, 3},
      {"locate column 0 is refused", false, 10, 10, V(std::string("\x08\x05\x00", 3)), 10, 10, 3},
      {"insert mode", false, 10, 10, V("\x09"), 10, 10, 3},
      {"ANSI colour gives way to AvatarAttr", false, 10, 10, "\x1b[31m" + V("\x09"), 10, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.UseDoorWindow();
    h.emulator.SetAvatarColorsLocked(c.locked);
    h.screen.GotoXY(c.x, c.y);
    h.Push(c.bytes);
    EXPECT_EQ(h.screen.WhereX(), c.want_x);
    EXPECT_EQ(h.screen.WhereY(), c.want_y);
    EXPECT_EQ(h.screen.attribute(), c.want_attr);
    EXPECT_TRUE(h.InTextState());
  }
}

TEST(AvatarTest, FormFeedClearsInCyan) {
  EmulatorHarness h;
  h.UseDoorWindow();
  FillRows(h);
  h.Push(
      "\x1b[1;33;44m\x0c"
      "hi");
  // Reading starts at column 3 because "hi" stands in the first two columns of row 1, which leaves
  // 78 blanks to compare.
  for (int y = 1; y <= 24; ++y) EXPECT_EQ(h.Row(y, 3), std::string(78, ' ')) << y;
  EXPECT_EQ(h.screen.cell(1, 1), (ScreenBuffer::Cell{'h', 3}));
  // FillRows never wrote this corner, so its colour shows that the clear reached the last cell
  // too.
  EXPECT_EQ(h.screen.cell(80, 24).attr, 3);
  EXPECT_EQ(h.emulator.AvatarAttr(), 3);
}

TEST(AvatarTest, RepeatsWriteInTheAttributeBeforeTheSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row1;
    // text_attr is the colour of the first cell written, after_attr the one in force once all the
    // bytes are through.
    uint8_t text_attr, after_attr;
  };
  // In the count 0 case the only glyph is the space after the sequence. Its 0x03 shows that even a
  // repeat that writes nothing replaces the ANSI red with AvatarAttr.
  const Case cases[] = {
      {"ten dashes in bright white", V("\x01\x0f") + "\x19-\x0a", std::string(10, '-'), 0x0f, 0x0f},
      {"count 0 writes nothing", "\x1b[31m" + std::string("\x19x\x00", 3) + " ", " ", 0x03, 0x03},
      {"repeat after ANSI red", "\x1b[31m\x19x\x03", "xxx", 0x04, 0x03},
      {"repeated ESC is a glyph", "\x19\x1b\x02", "\x1b\x1b", 0x07, 0x03},
      {"pattern",
       V("\x19\x03"
         "abc\x02"),
       "abcabc", 0x07, 0x03},
      {"empty pattern", V(std::string("\x19\x00\x05", 3)), "", 0x07, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.Push(c.bytes);
    EXPECT_EQ(h.Row(1, 1, static_cast<int>(c.row1.size()) + 1), c.row1 + " ");
    // An empty pattern writes no cell, so there is no colour to compare.
    if (!c.row1.empty()) {
      EXPECT_EQ(h.screen.cell(1, 1).attr, c.text_attr);
    }
    EXPECT_EQ(h.screen.attribute(), c.after_attr);
  }
}

TEST(AvatarTest, RepeatedBellRingsOncePerSequence) {
  EmulatorHarness h;
  h.emulator.SetNoiseOff(true);  // the platform's beep does not listen to the noise switch
  // Assigned into the harness's own member, the object the emulator was made on, so that bells
  // written to the screen reach the recording speaker.
  h.screen = ScreenBuffer(&h.speaker);
  // The first sequence asks for 255 bells, the second for a pattern of two bells 255 times; each
  // must give a single tone.
  h.Push("\x19\x07\xff" + V("\x19\x02\x07\x07\xff"));
  EXPECT_EQ(h.speaker.Describe(), "on 800, wait 100, off, on 800, wait 100, off");
}

TEST(AvatarTest, ClearAreaBlanksTheRectangleAtTheCursor) {
  struct Case {
    const char* name;
    // Attribute, rows, columns.
    std::string args;
    int x, y;
    // The size really blanked, after clipping. From 75,23 a request for 5 rows of 10 keeps columns
    // 75-80 and rows 23-25, so 3 by 6: this command reaches row 25, below the door's window.
    int rows, cols;
  };
  const Case cases[] = {
      {"three rows of ten", "\x1e\x03\x0a", 5, 2, 3, 10},
      {"no rows", std::string("\x1e\x00\x0a", 3), 5, 2, 0, 0},
      {"no columns", std::string("\x1e\x03\x00", 3), 5, 2, 0, 0},
      {"blink bit dropped", "\x9e\x01\x01", 5, 2, 1, 1},
      {"clipped at the screen's edge", "\x1e\x05\x0a", 75, 23, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.UseDoorWindow();
    FillRows(h);
    h.screen.GotoXY(c.x, c.y);
    h.Push(V("\x0c" + c.args));
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        bool inside = x >= c.x && x < c.x + c.cols && y >= c.y && y < c.y + c.rows;
        ScreenBuffer::Cell cell = h.screen.cell(x, y);
        if (inside) {
          ASSERT_EQ(cell, (ScreenBuffer::Cell{' ', 0x1e})) << x << "," << y;
        } else if (y < 24 || x < 80) {
          // Outside the rectangle a cell must hold a letter in rows 1-24 and be blank in row 25,
          // which FillRows never touches. The condition above passes over column 80 of the last
          // two rows, as the corner is blank from the start.
          ASSERT_NE(cell.ch == ' ', y <= 24) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(h.screen.WhereX(), c.x);
    EXPECT_EQ(h.screen.WhereY(), c.y);
    // The door's window must be in force again, even after a clear that went past its last row.
    EXPECT_EQ(h.screen.window().y2, 24);
    // The attribute is taken over even when the area has no rows or columns, and without its blink
    // bit: 0x9e gives 0x1e.
    EXPECT_EQ(h.emulator.AvatarAttr(), 0x1e);
    EXPECT_EQ(h.screen.attribute(), 0x1e);
  }
}

TEST(AvatarTest, InitAreaFillsAndLeavesTheCursor) {
  struct Case {
    const char* name;
    uint8_t attr;
    int x, y, rows, cols;
    // The size really filled. Unlike the clear above, the fill stops at the window's bottom: 4
    // rows from row 23 leave rows 23 and 24.
    int want_rows, want_cols;
    uint8_t want_avatar_attr;
  };
  // A blinking fill draws its cells with the full 0x9e, while AvatarAttr becomes 0x1e, without the
  // blink bit.
  const Case cases[] = {
      {"blinking fill changes AvatarAttr", 0x9e, 5, 2, 2, 3, 2, 3, 0x1e},
      {"plain fill keeps AvatarAttr", 0x1e, 5, 2, 2, 3, 2, 3, 0x03},
      {"no rows", 0x1e, 5, 2, 0, 3, 0, 0, 0x03},
      {"cut at the right edge, no wrap", 0x1e, 75, 2, 2, 10, 2, 6, 0x03},
      {"cut at the window's bottom", 0x1e, 5, 23, 4, 3, 2, 3, 0x03},
      {"bottom-right corner does not scroll", 0x1e, 78, 23, 2, 3, 2, 3, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.UseDoorWindow();
    FillRows(h);
    h.screen.GotoXY(c.x, c.y);
    // Built from a list of characters, so that a row count of 0 stays in the string as a byte.
    std::string args = {static_cast<char>(c.attr), 'X', static_cast<char>(c.rows),
                        static_cast<char>(c.cols)};
    h.Push(V("\x0d" + args));
    for (int y = 1; y <= 24; ++y) {
      for (int x = 1; x <= 79; ++x) {
        bool inside = x >= c.x && x < c.x + c.want_cols && y >= c.y && y < c.y + c.want_rows;
        // Cells outside the fill must keep both their letter and the colour 7 they were written
        // in, so a scroll or a wrapped fill would show here.
        ScreenBuffer::Cell want = inside ? ScreenBuffer::Cell{'X', c.attr}
                                         : ScreenBuffer::Cell{static_cast<uint8_t>('a' + y - 1), 7};
        ASSERT_EQ(h.screen.cell(x, y), want) << x << "," << y;
      }
    }
    // True only when the fill covers cell 80,24: from 78,23 with 2 rows of 3, 81 is past 80 and 25
    // past 24. Otherwise the corner must still be blank.
    bool corner = c.x + c.want_cols > 80 && c.y + c.want_rows > 24;
    EXPECT_EQ(h.screen.cell(80, 24).ch, corner ? 'X' : ' ');
    EXPECT_EQ(h.screen.WhereX(), c.x);
    EXPECT_EQ(h.screen.WhereY(), c.y);
    EXPECT_EQ(h.screen.window().y2, 24);
    EXPECT_EQ(h.emulator.AvatarAttr(), c.want_avatar_attr);
    EXPECT_EQ(h.screen.attribute(), c.want_avatar_attr);
  }
}

// On the whole screen (the viewer's, or before the status line claims row 25) a
// fill on row 25 writes every cell it can without scrolling the screen: only a
// cell in column 80 cannot be written.
TEST(AvatarTest, InitAreaOnRow25OfTheWholeScreen) {
  struct Case {
    const char* name;
    int x, cols;
    // First of the ten columns that are compared with row25.
    int from;
    std::string row25;
  };
  const Case cases[] = {
      {"short of column 80", 5, 3, 1, "....XXX..."},
      {"up to column 79", 70, 10, 70, "XXXXXXXXXX"},
      {"up to column 80", 71, 10, 71, "XXXXXXXXX."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    // A mark on the row above: if the fill scrolled the screen, it would move up to row 23.
    h.screen.GotoXY(1, 24);
    h.screen.WriteChar('a');
    h.screen.GotoXY(c.x, 25);
    std::string args = {'\x1e', 'X', '\x01', static_cast<char>(c.cols)};
    h.Push(V("\x0d" + args));
    std::string got;
    for (int x = c.from; x < c.from + 10; ++x) got += h.screen.cell(x, 25).ch == 'X' ? 'X' : '.';
    EXPECT_EQ(got, c.row25);
    EXPECT_EQ(h.screen.cell(1, 24).ch, 'a');  // nothing scrolled
    EXPECT_EQ(h.screen.WhereX(), c.x);
    EXPECT_EQ(h.screen.WhereY(), 25);
  }
}

// Scrolling up leaves the emulator's own window in force (the door's 24 rows, or the
// whole screen where nothing claimed row 25), scrolling down the window before it.
TEST(AvatarTest, ScrollAreas) {
  struct Case {
    const char* name;
    // Lines to scroll, then the area's top, left, bottom and right.
    std::string args;
    bool up;
    std::string rows_1_to_24;  // the letter of each row afterwards, '.' for blank
    int want_window_bottom;
    int own_window_bottom = 24;
  };
  // Up one in rows 5-20 loses 'e', moves 'f' to 't' up a row and blanks row 20. An area given as
  // rows 22-30 is cut at 25, so the blank row 25 moves into row 24. A count above the area's
  // height blanks the whole area.
  const Case cases[] = {
      {"up one in rows 5-20", "\x01\x05\x01\x14\x50", true, "abcdfghijklmnopqrst.uvwx", 24},
      {"up three", "\x03\x05\x01\x14\x50", true, "abcdhijklmnopqrst...uvwx", 24},
      {"up more than the area", "\x63\x05\x01\x07\x50", true, "abcd...hijklmnopqrstuvwx", 24},
      {"up on the whole screen", "\x01\x05\x01\x14\x50", true, "abcdfghijklmnopqrst.uvwx", 25, 25},
      {"down one in rows 5-20", "\x01\x05\x01\x14\x50", false, "abcd.efghijklmnopqrsuvwx", 24},
      {"up zero rows", std::string("\x00\x05\x01\x14\x50", 5), true, "abcdefghijklmnopqrstuvwx",
       24},
      {"up, clipped at row 25", "\x01\x16\x01\x1e\x50", true, "abcdefghijklmnopqrstuwx.", 24},
      {"top below bottom is ignored", "\x01\x0a\x01\x05\x50", true, "abcdefghijklmnopqrstuvwx", 24},
      {"left of 1 and past 80 are clipped", std::string("\x01\x05\x00\x14\xff", 5), false,
       "abcd.efghijklmnopqrsuvwx", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.emulator.SetWindow(1, 1, 80, c.own_window_bottom);
    FillRows(h);
    h.screen.GotoXY(7, 3);
    h.Push(V((c.up ? "\x0a" : "\x0b") + c.args));
    std::string got;
    // Column 1 can stand for its row, because the areas here span the full width.
    for (int y = 1; y <= 24; ++y)
      got += h.screen.cell(1, y).ch == ' ' ? '.' : h.screen.cell(1, y).ch;
    EXPECT_EQ(got, c.rows_1_to_24);
    EXPECT_EQ(h.screen.window().y2, c.want_window_bottom);
    EXPECT_EQ(h.screen.WhereX(), 7);
    EXPECT_EQ(h.screen.WhereY(), 3);
  }
}

TEST(AvatarTest, ScrollAreaKeepsColumnsOutsideIt) {
  EmulatorHarness h;
  h.UseDoorWindow();
  FillRows(h);
  h.Push(V("\x0a\x01\x05\x0a\x14\x14"));  // rows 5-20, columns 10-20
  // Columns 9 and 21 lie just outside the area and keep the old letter, while the 11 columns
  // between take the row below, or blanks at the bottom.
  EXPECT_EQ(h.Row(5, 9, 21), "e" + std::string(11, 'f') + "e");
  EXPECT_EQ(h.Row(20, 9, 21), "t" + std::string(11, ' ') + "t");
}

}  // namespace
