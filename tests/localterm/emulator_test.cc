// The dispatcher as a whole: a screen of mixed ANSI and AVATAR output, sequences
// that span a status-line redraw, and the start-up values.
#include "localterm/emulator.h"

#include <gtest/gtest.h>

#include <string>

#include "emulator_harness.h"
#include "platform/machine.h"

namespace {

TEST(EmulatorTest, MixedAnsiAndAvatarScreen) {
  EmulatorHarness h;
  h.UseDoorWindow();
  h.Push("\x0c\x1b[1;37;44m+\x19-\x14+\r\n|\x1b[20C|\r\n+\x19-\x14+");   // a box
  h.Push("\x16\x08\x02\x04\x16\x01\x1ePardavel");                        // title inside
  h.Push("\x1b[5;1H\x1b[0;32mgreen\x1b[s\x16\x0d\x4f*\x02\x05\x1b[u!");  // area, restore
  h.Push("\x16\x08\x08\x01\xc9\xcd\xbb");                                // CP437 glyphs
  h.Push("\x1b[10;75Hright edge");                                       // wraps at 80
  h.Push("\x1b[14;1H\x16\x19\x02<>\x03\x1b[K");                          // pattern, clear
  std::string want =
      "+--------------------+\n"
      "|  Pardavel          |\n"
      "+--------------------+\n"
      "\n"
      "green!****\n"
      "     *****\n"
      "\n"
      "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"
      "\n" +
      std::string(74, ' ') + "right\n" +
      "edge\n"
      "\n"
      "\n"
      "<><><>\n";
  for (int i = 15; i <= 25; ++i) want += "\n";
  EXPECT_EQ(h.screen.SnapshotText(), want);
  EXPECT_EQ(h.screen.cell(1, 1).attr, 0x1F);   // bold white on blue
  EXPECT_EQ(h.screen.cell(2, 1).attr, 0x1F);   // the repeat uses the colour before it
  EXPECT_EQ(h.screen.cell(22, 1).attr, 0x03);  // and leaves AvatarAttr behind
  EXPECT_EQ(h.screen.cell(4, 2).attr, 0x1E);
  EXPECT_EQ(h.screen.cell(1, 5).attr, 0x02);  // green after the reset
  EXPECT_EQ(h.screen.cell(7, 5).attr, 0x4F);  // the filled area
  EXPECT_EQ(h.screen.cell(6, 5).attr, 0x1E);  // after ^V^M: AvatarAttr again
  EXPECT_EQ(h.screen.WhereX(), 7);
  EXPECT_EQ(h.screen.WhereY(), 14);
}

// The status line is drawn between characters straight on the screen, and then
// claims the rows above it as the emulator's window; a sequence under way when that
// happens still completes with its own bytes.
TEST(EmulatorTest, SequenceSpansAStatusLineRedraw) {
  struct Case {
    const char* name;
    std::string before, after;
    int want_x, want_y;
    uint8_t want_attr;
  };
  const Case cases[] = {
      {"cursor position", "\x1b[1", "2;30H", 30, 12, 0x07},
      {"rendition", "\x1b[1;3", "4m", 1, 1, 0x09},
      {"AVATAR locate", "\x16\x08\x05", "\x06", 6, 5, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.UseDoorWindow();
    h.Push(c.before);
    uint8_t attr = h.screen.attribute();
    int x = h.screen.WhereX(), y = h.screen.WhereY();
    h.screen.SetWindow(1, 1, 80, 25);
    h.screen.set_attribute(0x70);
    h.screen.GotoXY(1, 25);
    for (char ch : std::string(" Online: SYSOP")) h.screen.WriteChar(static_cast<uint8_t>(ch));
    h.screen.ClearToEol();
    h.emulator.SetWindow(1, 1, 80, 24);
    h.screen.set_attribute(attr);
    h.screen.GotoXY(x, y);
    h.Push(c.after);
    EXPECT_EQ(h.screen.WhereX(), c.want_x);
    EXPECT_EQ(h.screen.WhereY(), c.want_y);
    EXPECT_EQ(h.screen.attribute(), c.want_attr);
    EXPECT_EQ(h.Row(25, 1, 14), " Online: SYSOP");
  }
}

// What the corpus does not hold: bells, music and sequences cut at a block's edge,
// with the noise on and off. A block must sound and show as its bytes one by one,
// and leave the emulator where the next bytes do the same again.
struct Outcome {
  std::string screen, sound, screen_after_more;
  uint8_t attr = 0;
  int x = 0, y = 0;
  bool operator==(const Outcome&) const = default;
};

// block 0: byte by byte through DisplayChar.
Outcome Show(const std::string& bytes, bool noise_off, size_t block) {
  EmulatorHarness h;
  h.emulator.SetNoiseOff(noise_off);
  if (block == 0) {
    h.Push(bytes);
  } else {
    h.PushText(bytes, block);
  }
  Outcome out{h.screen.SnapshotText(), h.speaker.Describe(), "",
              h.screen.attribute(),    h.screen.WhereX(),    h.screen.WhereY()};
  // Text, a rendition's end and text again: shown, collected or played, as the
  // state the bytes left holds it.
  h.Push("~;1m~\x0e~");
  out.screen_after_more = h.screen.SnapshotText();
  return out;
}

TEST(EmulatorTest, DisplayTextActsAsDisplayCharForEachByte) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"bells between text", "one\atwo\a\athree"},
      {"music ended by ^N, then text",
       "abc\x1b[MFT120L8CDE\x0e"
       "after"},
      {"music ended by CR", "\x1b[MBO3C\r\nnext"},
      {"form feed and repeat", "xy\x0c\x19Z\x05tail"},
      {"AVATAR command with a control byte as its argument",
       "\x16\x01\x07"
       "coloured"},
      {"unfinished sequence at the end", "text\x1b[12;4"},
  };
  for (bool noise_off : {false, true}) {
    for (const Case& c : cases) {
      const Outcome one_by_one = Show(c.bytes, noise_off, 0);
      for (size_t block : {size_t{1}, size_t{3}, c.bytes.size()}) {
        SCOPED_TRACE(std::string(c.name) + (noise_off ? ", noise off" : "") + ", blocks of " +
                     std::to_string(block));
        EXPECT_EQ(one_by_one, Show(c.bytes, noise_off, block));
      }
    }
  }
}

// Long runs of text whose colours change inside a row, that wrap and scroll the
// door's window, with AVATAR colours, repeats, moves and scrolled areas (as wide as
// the screen and narrower) among them: DisplayText in blocks of every size leaves
// each cell (glyph and attribute) and the cursor as DisplayChar does, whichever
// way the screen stores its rows.
TEST(EmulatorTest, DisplayTextLeavesEveryCellAsDisplayCharDoes) {
  std::string colours;
  for (int i = 0; i < 60; ++i) {
    colours += "\x1b[" + std::to_string(30 + i % 8) + ";" + std::to_string(40 + i % 7) + "m";
    for (int k = 0; k < 29 + i % 40; ++k) colours.push_back(static_cast<char>('A' + (i + k) % 58));
    if (i % 9 == 0) colours += "\r\n";
  }
  std::string avatar;
  for (int i = 0; i < 40; ++i) {
    avatar += "\x16\x01";
    avatar.push_back(static_cast<char>(0x10 + i));
    avatar += std::string(50 + i, static_cast<char>('a' + i % 26));
    avatar += "\x19";
    avatar.push_back(static_cast<char>(0xC4));
    avatar.push_back(static_cast<char>(20 + i));
    if (i % 5 == 0) avatar += "\x16\x08\x05\x0a\x16\x07";  // row 5, column 10; to the row's end
    if (i % 7 == 0) avatar += std::string("\x16\x0a\x02\x03\x01\x14\x50", 7);  // rows 3-20 up 2
    if (i % 11 == 0)
      avatar += std::string("\x16\x0b\x01\x02\x0a\x16\x28", 7);  // a narrow area down
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"colours inside rows", colours}, {"AVATAR", avatar}, {"both", colours + avatar + colours}};
  // Gives the screen's way of storing rows back, however the test ends.
  struct RowPath {
    explicit RowPath(bool wide) : was(ScreenBuffer::SetWideRows(wide)) {}
    ~RowPath() { ScreenBuffer::SetWideRows(was); }
    bool was;
  };
  for (const bool wide : {true, false}) {
    const RowPath path(wide);
    for (const Case& c : cases) {
      EmulatorHarness one;
      one.UseDoorWindow();
      one.Push(c.bytes);
      for (size_t block : {size_t{1}, size_t{7}, size_t{80}, size_t{255}, c.bytes.size()}) {
        SCOPED_TRACE(std::string(wide ? "wide rows, " : "rows of sixteen, ") + c.name +
                     ", blocks of " + std::to_string(block));
        EmulatorHarness blocks;
        blocks.UseDoorWindow();
        blocks.PushText(c.bytes, block);
        for (int y = 1; y <= TextScreen::kRows; ++y)
          for (int x = 1; x <= TextScreen::kColumns; ++x)
            ASSERT_EQ(blocks.screen.cell(x, y), one.screen.cell(x, y)) << "cell " << x << "," << y;
        EXPECT_EQ(blocks.screen.cursor_x(), one.screen.cursor_x());
        EXPECT_EQ(blocks.screen.cursor_y(), one.screen.cursor_y());
        EXPECT_EQ(blocks.screen.attribute(), one.screen.attribute());
      }
    }
  }
}

// Each start value shows in what the next bytes do: no bold and white as the last
// foreground (ESC[32m is dark green, ESC[1m bright white), text at once (the
// sequence under way is forgotten), AVATAR attribute 3, noise on, colours unlocked.
TEST(EmulatorTest, InitEmulatorSetsEveryStartValue) {
  struct Case {
    const char* name;
    std::string after;
    uint8_t want_foreground;
  } cases[] = {
      {"bold is off", "\x1b[32mx", 0x02},
      {"the last foreground is white", "\x1b[1mx", 0x0F},
      {"AvatarAttr is 3", "\x16\x09x", 0x03},
      {"AVATAR colours are unlocked", "\x16\x01\x0ex", 0x0E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.Push("\x1b[1;33m\x16\x01\x1e\x1b[2");  // bold, colour, AvatarAttr, mid-sequence
    h.emulator.SetNoiseOff(true);
    h.emulator.SetAvatarColorsLocked(true);
    h.emulator.InitEmulator();
    EXPECT_FALSE(h.emulator.NoiseOff());
    EXPECT_FALSE(h.emulator.AvatarColorsLocked());
    EXPECT_EQ(h.emulator.AvatarAttr(), 3);
    h.screen.GotoXY(1, 1);
    h.Push(c.after);
    EXPECT_EQ(h.screen.cell(1, 1).ch, 'x');
    EXPECT_EQ(h.screen.cell(1, 1).attr & 0x0F, c.want_foreground);
  }
}

// An emulator made on the do-nothing services takes every kind of byte.
TEST(EmulatorTest, OnServicesThatKeepNothingNothingBreaks) {
  Emulator emulator(*NoServices().screen, *NoServices().speaker);
  for (const char* bytes : {"text\a\x0c", "\x1b[2J\x1b[5;5H\x1b[1m",
                            "\x19x\x05\x16\x0c\x1e\x02\x02", "\x1b[MFCDE\x0e"}) {
    std::string_view s(bytes);
    for (char ch : s) emulator.DisplayChar(static_cast<uint8_t>(ch));
  }
  EXPECT_FALSE(emulator.NoiseOff());
}

}  // namespace
