// The colour strings and the separator as a caller's screen shows them: each set
// is drawn through the local emulator (which speaks both ANSI and AVATAR) and read
// back as cells. An ANSI and an AVATAR caller see the same colours; a plain-text
// caller sees no codes at all and minus signs for the rule.
#include "door/colors.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "localterm/emulator.h"
#include "tests/support/door_world.h"

namespace {

using test_support::DoorWorld;

// The pieces in the order the door's own lines use them, each followed by a letter
// whose cell shows the colour in force; the bar ends its row in its colour.
void DrawSet(Emulator& emulator) {
  const DoorColors& c = Colors();
  std::string text = c.ColorNormal.str() + "N" + c.ColorKey.str() + "K" + c.ColorInput.str() + "I" +
                     c.ColorName.str() + "A" + c.ColorBar.str() + "B\r\n" +
                     RepeatChar(79, c.SepChar);
  for (char ch : text) emulator.DisplayChar(static_cast<uint8_t>(ch));
}

struct Drawn {
  uint8_t normal, key, input, name, bar, bar_row_end;
  uint8_t sep_char;
};

Drawn Read(const ScreenBuffer& s) {
  return {s.cell(1, 1).attr, s.cell(2, 1).attr,  s.cell(3, 1).attr, s.cell(4, 1).attr,
          s.cell(5, 1).attr, s.cell(80, 1).attr, s.cell(79, 2).ch};
}

TEST(Colors, EachModeAsTheCallerSeesIt) {
  struct Case {
    const char* name;
    uint8_t mode;
    Drawn want;
  } cases[] = {
      // Bright cyan, bright red, bright white, yellow; the bar bright white on blue.
      {"ANSI", 1, {0x0B, 0x0C, 0x0F, 0x0E, 0x1F, 0x1F, 0xC4}},
      {"AVATAR draws the same colours", 2, {0x0B, 0x0C, 0x0F, 0x0E, 0x1F, 0x1F, 0xC4}},
      {"plain text: no colour codes, a rule of minus signs", 0, {7, 7, 7, 7, 7, 7, '-'}},
      {"mode 3 keeps the ANSI set", 3, {0x0B, 0x0C, 0x0F, 0x0E, 0x1F, 0x1F, 0xC4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorWorld world;
    world.emulator.SetWindow(1, 1, 80, 24);
    g_door.settings.GraphicsMode = c.mode;
    SetupColors();
    DrawSet(world.emulator);
    Drawn got = Read(world.screen);
    EXPECT_EQ(got.normal, c.want.normal);
    EXPECT_EQ(got.key, c.want.key);
    EXPECT_EQ(got.input, c.want.input);
    EXPECT_EQ(got.name, c.want.name);
    EXPECT_EQ(got.bar, c.want.bar);
    EXPECT_EQ(got.bar_row_end, c.want.bar_row_end);
    EXPECT_EQ(got.sep_char, c.want.sep_char);
    EXPECT_EQ(world.screen.cell(80, 2).ch, ' ');    // 79 copies, not 80
    EXPECT_EQ(world.Row(1).substr(0, 5), "NKIAB");  // no code shows as text
  }
}

TEST(Colors, PlainTextCallerGetsNoBytesAtAll) {
  DoorWorld world;
  g_door.settings.GraphicsMode = 0;
  SetupColors();
  const DoorColors& c = Colors();
  EXPECT_EQ(c.ColorNormal.str() + c.ColorKey.str() + c.ColorInput.str() + c.ColorName.str() +
                c.ColorBar.str(),
            "");
}

// Before SetupColors the ANSI set is in force; an unknown mode later changes nothing,
// not even a set chosen before.
TEST(Colors, UnknownModeKeepsWhatIsThere) {
  DoorWorld world;
  EXPECT_EQ(Colors().ColorNormal.view(), "\x1b[1;36;40m");
  g_door.settings.GraphicsMode = 0;
  SetupColors();
  g_door.settings.GraphicsMode = 7;
  SetupColors();
  EXPECT_EQ(Colors().ColorNormal.view(), "");
  EXPECT_EQ(Colors().SepChar, '-');
}

}  // namespace
