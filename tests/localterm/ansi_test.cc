// ANSI sequences through the dispatcher: bytes in, cursor, cells, attribute and
// sound out, in the door's 24-row window.
#include "localterm/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "emulator_harness.h"
#include "localterm/emulator.h"

namespace {

// Tables whose rows begin with "[" leave the ESC out, and the loop puts it in front.
const std::string kEsc = "\x1b";

// Each case places the cursor, pushes one sequence and checks where the cursor ends up.
TEST(AnsiTest, CursorMovesAndPositions) {
  struct Case {
    const char* name;
    int x, y;
    std::string bytes;
    int want_x, want_y;
  };
  // An empty number counts as 1 but a written 0 is out of range, so [;5H goes to column 5 of row 1
  // while [0;5H moves nothing. Values wrap at 256: 300 becomes 44, so forward from column 10 ends
  // at 54, and from 40 it would be 84 and stops at 80. In [00000000055;3H the first ten characters
  // of the row text give 5, not 55. A number with a stray character counts as 0, which is why the
  // second semicolon spoils the column.
  const Case cases[] = {
      {"H homes", 10, 10, "[H", 1, 1},
      {"f homes", 10, 10, "[f", 1, 1},
      {"row only", 10, 10, "[5H", 1, 5},
      {"column only", 10, 10, "[;5H", 5, 1},
      {"row and empty column", 10, 10, "[5;H", 1, 5},
      {"row and column", 10, 10, "[5;10f", 10, 5},
      {"zeros leave the cursor", 10, 10, "[0;0H", 10, 10},
      {"row 0 leaves the cursor", 10, 10, "[0;5H", 10, 10},
      {"row outside the window", 10, 10, "[30;1H", 10, 10},
      {"row 25 is the status line's", 10, 10, "[25;1H", 10, 10},
      {"column past 80", 10, 10, "[1;81H", 10, 10},
      {"second semicolon spoils the column", 10, 10, "[5;10;3H", 10, 10},
      {"row text reads ten characters", 10, 10, "[00000000055;3H", 3, 5},
      {"values modulo 256", 10, 10, "[261;259H", 3, 5},
      {"leading blank in a number", 10, 10, "[ 5H", 1, 5},
      {"garbage reads as 0", 10, 10, "[5x;3H", 10, 10},
      {"hex number", 10, 10, "[$05;$0bH", 11, 5},
      {"A ends a sequence even after $", 10, 10, "[$A", 10, 10},
      {"up one", 10, 10, "[A", 10, 9},
      {"up 0 stays", 10, 10, "[0A", 10, 10},
      {"up past the top", 10, 2, "[3A", 10, 1},
      {"down into row 25 is refused", 10, 23, "[2B", 10, 23},
      {"down far stops at 24", 10, 23, "[5B", 10, 24},
      {"down one from the last row", 10, 24, "[B", 10, 24},
      {"forward 300 is 44", 10, 10, "[300C", 54, 10},
      {"forward past 80 stops at 80", 40, 10, "[300C", 80, 10},
      {"back", 10, 10, "[2D", 8, 10},
      {"back past the left edge", 3, 10, "[5D", 1, 10},
      {"back 256 is 0", 10, 10, "[256D", 10, 10},
      {"restore before any save", 10, 10, "[u", 1, 1},
      {"save and restore", 10, 10, "[s\x1b[20;30H\x1b[u", 10, 10},
      {"ESC and a final letter", 10, 10, "H", 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, so a saved cursor, an attribute or a half-read sequence can't
    // carry over.
    EmulatorHarness h;
    h.UseDoorWindow();
    h.screen.GotoXY(c.x, c.y);
    h.Push(kEsc + c.bytes);
    EXPECT_EQ(h.screen.WhereX(), c.want_x);
    EXPECT_EQ(h.screen.WhereY(), c.want_y);
    // Also for refused or meaningless sequences: each must have ended, or the text after it would
    // be swallowed.
    EXPECT_TRUE(h.InTextState());
  }
}

// The emulator's window is what a move down stops at: its owner's claim (the
// door's 24 rows) or the whole screen. A count that reaches past row 25 stops on
// the window's last row; a target short of that but outside the window is refused.
TEST(AnsiTest, CursorDownKeepsToTheEmulatorsWindow) {
  struct Case {
    const char* name;
    int window_bottom;
    int y;
    std::string bytes;
    int want_y;
  };
  // With 24 rows, 23 + 2 = 25 is still on the screen but outside the window and is refused, while
  // 23 + 5 = 28 is past the screen and stops at 24. With 10 rows, 5 + 10 = 15 is refused and 5 +
  // 30 = 35 stops at 10. The count of 255 from row 1 makes 256, which must not wrap round to 0.
  const Case cases[] = {
      {"24 rows: past the screen stops at 24", 24, 23, "[5B", 24},
      {"24 rows: onto row 25 is refused", 24, 23, "[2B", 23},
      {"24 rows: within the window", 24, 20, "[3B", 23},
      {"whole screen: past it stops at 25", 25, 23, "[5B", 25},
      {"whole screen: onto row 25", 25, 23, "[2B", 25},
      {"whole screen: a count of 255", 25, 1, "[255B", 25},
      {"10 rows: past the screen stops at 10", 10, 5, "[30B", 10},
      {"10 rows: outside the window is refused", 10, 5, "[10B", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.emulator.SetWindow(1, 1, 80, c.window_bottom);
    h.screen.GotoXY(10, c.y);
    h.Push(kEsc + c.bytes);
    // Moving down leaves the column alone, whether the move is made, shortened or refused.
    EXPECT_EQ(h.screen.WhereX(), 10);
    EXPECT_EQ(h.screen.WhereY(), c.want_y);
  }
}

TEST(AnsiTest, RenditionsSetTheAttribute) {
  struct Case {
    const char* name;
    std::string bytes;
    // The low four bits are the foreground with 8 as bright, the next three the background, and
    // the top bit is blink.
    uint8_t want_attr;
    // Whether bold is still in force can't be read from the attribute: after SGR 0 it is 0x0F,
    // bright white, with bold off.
    bool want_bold;
  };
  // The colour numbers are the PC's, not ANSI's: 31 gives 4 and 34 gives 1. For "background keeps
  // foreground and blink", 0x07 becomes 0x87 with 5, 0x86 with 33 and 0xC6 with 41. In "bold after
  // 0", 31 gives 0x04, 0 gives 0x0F, and 1 goes back to the remembered 4 and makes it 0x0C. The
  // last row reads only the first ten characters, 0000000034, so the value is 34 and not 341.
  const Case cases[] = {
      {"empty list is no reset", "\x1b[44m\x1b[m", 0x17, false},
      {"0 is white on black", "\x1b[44;5m\x1b[0m", 0x0F, false},
      {"bold after 0 brightens the last colour", "\x1b[31m\x1b[0;1m", 0x0C, true},
      {"bold clears blink", "\x1b[5;1m", 0x0F, true},
      {"blink after bold stays", "\x1b[1;5m", 0x8F, true},
      {"empty value applies 0", "\x1b[44m\x1b[;1m", 0x0F, true},
      {"trailing semicolon adds nothing", "\x1b[44m\x1b[1;m", 0x1F, true},
      {"bold keeps the background", "\x1b[44m\x1b[1m", 0x1F, true},
      {"background keeps foreground and blink", "\x1b[5;33m\x1b[41m", 0xC6, false},
      {"colour under bold is bright", "\x1b[1;34m", 0x09, true},
      {"bold black is dark grey", "\x1b[1;30m", 0x08, true},
      {"colour keeps blink", "\x1b[5m\x1b[32m", 0x82, false},
      {"unknown values do nothing", "\x1b[2;7;38;99m", 0x07, false},
      {"value 256 is 0", "\x1b[44m\x1b[256m", 0x0F, false},
      {"value 257 is 1", "\x1b[44m\x1b[257m", 0x1F, true},
      {"value reads ten characters", "\x1b[00000000341m", 0x01, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.Push(c.bytes);
    EXPECT_EQ(h.screen.attribute(), c.want_attr);
    h.Push("x");
    // Written text must carry the attribute too. That the x lands at 1,1 also shows that the codes
    // neither printed anything nor moved the cursor.
    EXPECT_EQ(h.screen.cell(1, 1), (ScreenBuffer::Cell{'x', c.want_attr}));
    h.Push("\x1b[32m");  // green is bright under bold
    // The mask drops background and blink, which differ from case to case, and leaves the
    // brightness that tells bold.
    EXPECT_EQ(h.screen.attribute() & 0x0F, c.want_bold ? 0x0A : 0x02);
  }
}

// Cyan is 3. SGR 0 shows 0x0F but remembers the 3, so bold in a later sequence gives 0x0B; had the
// reset forgotten it, the result would stay 0x0F.
TEST(AnsiTest, ZeroKeepsTheLastForeground) {
  EmulatorHarness h;
  h.Push("\x1b[36m\x1b[0m");
  h.Push("\x1b[1m");
  EXPECT_EQ(h.screen.attribute(), 0x0B);
}

// A colour code means what the state it meets makes of it, however often it came
// before: the same bytes after bold, after a reset, on another background, byte by
// byte and as whole sequences in a block.
TEST(AnsiTest, ARepeatedCodeFollowsTheStateItMeets) {
  // The steps build on each other within one harness, so their order matters: 1;33 gives 0x1E only
  // because an earlier step set the blue background.
  struct Step {
    const char* bytes;
    uint8_t want_attr;
  } steps[] = {
      {"\x1b[33m", 0x06},                                // yellow on the start's black: brown
      {"\x1b[1m\x1b[33m", 0x0E},                         // bold: yellow
      {"\x1b[0m\x1b[33m", 0x06},                         // SGR 0: bold off again, so brown
      {"\x1b[44m\x1b[33m", 0x16},                        // on blue
      {"\x1b[1;33m", 0x1E},       {"\x1b[1;33m", 0x1E},  // the same code twice in a row
      {"\x1b[0;33m", 0x06},
  };
  // Blocks of 1 split every sequence across pushes; blocks of 64 are longer than any step, so each
  // arrives whole.
  for (size_t block : {size_t{1}, size_t{64}}) {
    EmulatorHarness h;
    h.UseDoorWindow();
    h.screen.set_attribute(0x07);
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "after " << step.bytes << ", blocks of " << block);
      h.PushText(step.bytes, block);
      EXPECT_EQ(h.screen.attribute(), step.want_attr);
    }
  }
}

TEST(AnsiTest, ClearingTakesOnlyTheExactForms) {
  struct Case {
    const char* name;
    std::string bytes;
    // What columns 11 to 20 hold afterwards, that is, from the cursor onwards.
    std::string row5, row6;
    int want_x, want_y;
  };
  // Rows 1-24 are filled with '.'; the cursor sits at 11,5 in attribute 1Eh.
  const std::string dots(10, '.');
  const std::string blank(10, ' ');
  // In the last row the second ESC doesn't start a new sequence. It becomes part of the first, so
  // the J finds more than a bare 2 in front of it and nothing is cleared.
  const Case cases[] = {
      {"2J clears the window", "[2J", blank, blank, 1, 1},
      {"J does nothing", "[J", dots, dots, 11, 5},
      {"0J does nothing", "[0J", dots, dots, 11, 5},
      {"1J does nothing", "[1J", dots, dots, 11, 5},
      {"K clears to the end of the row", "[K", blank, dots, 11, 5},
      {"0K does nothing", "[0K", dots, dots, 11, 5},
      {"ESC inside a sequence is collected", "[\x1b[2J", dots, dots, 11, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.UseDoorWindow();
    // One character short of the 24 rows, since writing the last cell would move the cursor on and
    // could scroll the window.
    for (int i = 0; i < 80 * 24 - 1; ++i) h.screen.WriteChar('.');
    h.screen.GotoXY(11, 5);
    // Set after the filling, so that cells cleared later can be told from the dots by their
    // attribute.
    h.screen.set_attribute(0x1E);
    h.Push(kEsc + c.bytes);
    EXPECT_EQ(h.Row(5, 11, 20), c.row5);
    EXPECT_EQ(h.Row(6, 11, 20), c.row6);
    // Columns 1 to 10 lie left of the cursor. They go blank only with 2J, the one case that also
    // empties row 6; K must leave them.
    EXPECT_EQ(h.Row(5, 1, 10), c.row6 == blank ? blank : dots);
    EXPECT_EQ(h.screen.WhereX(), c.want_x);
    EXPECT_EQ(h.screen.WhereY(), c.want_y);
    if (c.row5 == blank) {
      // Cleared cells take the current attribute, right up to column 80.
      EXPECT_EQ(h.screen.cell(80, 5).attr, 0x1E);
    }
    // Row 25 lies outside the window, so neither the filling nor the clearing may reach it.
    EXPECT_EQ(h.screen.cell(1, 25).ch, ' ');
  }
}

TEST(AnsiTest, SequencesAreCollectedUntilTheirFinalCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row1;
    int want_x;
  };
  // A sequence swallows everything up to a final character. In "\x1b[2Mab\x1b[Hcd" the M doesn't
  // end it, so "ab" and the second ESC are collected until the H and only "cd" shows. In the last
  // row neither c, a nor b is final, so the capital C ends it all and nothing is printed.
  const Case cases[] = {
      {"text after a sequence shows", "\x1b[2Cab", "  ab", 5},
      {"M is not final", "\x1b[2Mab\x1b[Hcd", "cd", 3},
      {"ESC[MN is no music and hides text", "\x1b[MNabcHxy", "xy", 3},
      {"^N ends a sequence quietly",
       "\x1b[5\x0e"
       "ab",
       "ab", 3},
      {"R h l n end sequences quietly", "\x1b[6n\x1b[?7h\x1b[?7l\x1b[1;1Rab", "ab", 3},
      {"controls inside are collected",
       "\x1b[\r\n\x08"
       "5Cab",
       "ab", 3},
      {"lower-case final letters are not all final", "\x1b[2cab\x1b[1C", " ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.Push(c.bytes);
    // Two more columns are compared with blanks, so stray characters behind the expected text are
    // caught.
    EXPECT_EQ(h.Row(1, 1, static_cast<int>(c.row1.size()) + 2), c.row1 + "  ");
    EXPECT_EQ(h.screen.WhereX(), c.want_x);
    // The line feed in the "controls inside" case must be collected and not carried out.
    EXPECT_EQ(h.screen.WhereY(), 1);
    EXPECT_TRUE(h.InTextState());
  }
}

TEST(AnsiTest, OverlongSequenceLosesItsTailButStillEnds) {
  struct Case {
    const char* name;
    // Counts the closing 5 as well. ESC, [, 252 digits and H make 255 bytes; with 253 digits the H
    // would be byte 256.
    size_t digits;
    int want_y;
  };
  // ESC [ digits H: 255 bytes fit; one more and the H is dropped, so the last
  // stored digit is the command and nothing happens.
  const Case cases[] = {
      {"just fits", 252, 5},
      {"one too long", 253, 1},
      {"far too long", 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    // Zeros in front of a single 5, so a sequence that fits asks for row 5 however long it is.
    h.Push("\x1b[" + std::string(c.digits - 1, '0') + "5H");
    EXPECT_EQ(h.screen.WhereY(), c.want_y);
    h.Push("z");  // the sequence has ended: text shows again
    EXPECT_EQ(h.screen.cell(1, c.want_y).ch, 'z');
  }
}

TEST(AnsiTest, BellSweepsUnlessNoiseIsOff) {
  struct Case {
    const char* name;
    bool noise_off;
    std::string bytes;
    // One tone for each value from 1000 to 3000 makes 2001, and a tone-off at either end makes
    // 2003.
    size_t want_events;
  };
  // The bell is never written: "ab" stays together.
  const Case cases[] = {
      {"bell sweeps", false, "a\ab", 2003},
      {"noise off", true, "a\ab", 0},
      {"bell inside a sequence is collected", false, "a\x1b[\a1Cb", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.emulator.SetNoiseOff(c.noise_off);
    h.Push(c.bytes);
    // In the third case the bell spoils the number in front of C, so the cursor doesn't move and b
    // follows a directly. A working 1C would give "a b".
    EXPECT_EQ(h.Row(1, 1, 3), "ab ");
    ASSERT_EQ(h.speaker.events().size(), c.want_events);
    // With no events, front and back below would have nothing to refer to.
    if (c.want_events == 0) continue;
    using Kind = RecordingSpeaker::Kind;
    const auto& e = h.speaker.events();
    EXPECT_EQ(e.front().kind, Kind::kToneOff);
    EXPECT_EQ(e[1], (RecordingSpeaker::Event{Kind::kToneOn, 1000}));
    // Event i is the tone 999 + i, so 1000 holds 1999 and 2001 the last one, 3000. Checking the
    // middle as well shows that the sweep climbs in steps of one.
    EXPECT_EQ(e[1000], (RecordingSpeaker::Event{Kind::kToneOn, 1999}));
    EXPECT_EQ(e[2001], (RecordingSpeaker::Event{Kind::kToneOn, 3000}));
    EXPECT_EQ(e.back().kind, Kind::kToneOff);
  }
}

TEST(AnsiTest, FinalCharacterTableIsExact) {
  // Case matters: C is final and c is not, and capital M is missing although m is there. The last
  // entry is ^N.
  const std::string finals = "ABCDHJKRfhlmnsu\x0e";
  // Goes through every byte value, so a character wrongly added to the table fails just as a
  // missing one does.
  for (int ch = 0; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    bool want = ch != 0 && finals.find(static_cast<char>(ch)) != std::string::npos;
    EXPECT_EQ(IsAnsiFinal(static_cast<uint8_t>(ch)), want);
  }
}

}  // namespace
