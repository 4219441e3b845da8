// The colour strings and separator character for each graphics mode, and the ANSI
// set that is in place before SetupColors and stays for an unknown mode.
#include "door/colors.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/host/door_state.h"

namespace {

struct Set {
  std::string normal, key, input, name, bar;
  char sep;
};

const Set kPlain{"", "", "", "", "", '-'};
const Set kAnsi{"\x1b[1;36;40m", "\x1b[31;40m", "\x1b[37;40m", "\x1b[33;40m",
                "\x1b[0;1;37;44m\x1b[K", '\xC4'};
const Set kAvatar{"\x16\x01\x0b", "\x16\x01\x0c", "\x16\x01\x0f", "\x16\x01\x0e",
                  "\x16\x01\x1f\x16\x07", '\xC4'};

void ExpectSet(const Set& want) {
  EXPECT_EQ(g_colors.ColorNormal.view(), want.normal);
  EXPECT_EQ(g_colors.ColorKey.view(), want.key);
  EXPECT_EQ(g_colors.ColorInput.view(), want.input);
  EXPECT_EQ(g_colors.ColorName.view(), want.name);
  EXPECT_EQ(g_colors.ColorBar.view(), want.bar);
  EXPECT_EQ(g_colors.SepChar, want.sep);
}

class ColorsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDoorState(); g_colors = DoorColors(); }
  void TearDown() override { ResetDoorState(); g_colors = DoorColors(); }
};

TEST_F(ColorsTest, AnsiSetBeforeSetup) { ExpectSet(kAnsi); }

TEST_F(ColorsTest, SetByGraphicsMode) {
  struct Case {
    const char* name;
    uint8_t mode;
    const Set* want;
  } cases[] = {
      {"plain text: empty strings, minus signs", 0, &kPlain},
      {"ANSI", 1, &kAnsi},
      {"AVATAR: three-byte codes, five for the bar", 2, &kAvatar},
      {"mode 3 keeps the ANSI set", 3, &kAnsi},
      {"mode 255 keeps the ANSI set", 255, &kAnsi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_colors = DoorColors();
    g_door.GraphicsMode = c.mode;
    SetupColors();
    ExpectSet(*c.want);
  }
}

// An unknown mode changes nothing at all, not even a set chosen before.
TEST_F(ColorsTest, UnknownModeChangesNothing) {
  g_door.GraphicsMode = 0;
  SetupColors();
  g_door.GraphicsMode = 7;
  SetupColors();
  ExpectSet(kPlain);
}

}  // namespace
