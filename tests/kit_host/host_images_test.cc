// What CONFIG.RA and EXITINFO.BBS say, from images the fixture writer builds: the
// share decision, the AVATAR colour lock, snow, the log name and the version; the
// graphics mode with its translation, the pause, the screen lines and clearing.
#include "kit/host/host_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "tools/fixture/fixture_writer.h"

namespace {

using fixture::ConfigDescription;
using fixture::ExitInfoDescription;
using fixture::FieldText;

// Fits fixture bytes into the fixed-size image a parser takes. The count copied is the smaller of
// the two sizes, so a fixture longer than the image is cut, and a shorter one leaves the rest of
// the image zero.
template <typename Image>
Image ImageOf(const fixture::Bytes& bytes) {
  Image image{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
  return image;
}

// The 127 bytes after the log name's length byte, whatever fields they overlap.
ShortString<127> LogFieldBytes(const ConfigDescription& config) {
  // The bytes must outlive the view made from them; the returned ShortString is built before b is
  // destroyed. The window runs from byte 1411 to 1537, so it takes in 1473, 1476 and 1490, offsets
  // that the tables below poke as settings of their own, and stops just short of the multi-line
  // byte at 1538.
  fixture::Bytes b = fixture::ConfigBytes(config);
  return std::string_view(reinterpret_cast<const char*>(b.data()) + 1411, 127);
}

// Sharing needs both inputs: a non-zero multi-line byte and useshare_off false. The first four
// rows run through the combinations, and only the second of them shares.
TEST(ParseConfig, SettingsFromTheImage) {
  // Both names carry a length byte above the field's 127. The second has just six characters of
  // text, so 121 more bytes of the window come from whatever the image holds there. A literal
  // could not state that, so these two rows take the expected name from LogFieldBytes, over the
  // same fixture bytes.
  const ConfigDescription long_log{.log_name = FieldText::WithLength(std::string(127, 'L'), 200)};
  const ConfigDescription just_over{.log_name = FieldText::WithLength("RA.LOG", 128)};
  struct Case {
    const char* name;
    ConfigDescription config;
    bool useshare_off;
    // The loop compares five fields of this. A further setting named in a row would go unchecked
    // until a comparison is added for it.
    ConfigSettings want;
  } cases[] = {
      {"single line: no share",
       {.multi_line = false},
       false,
       {.ConfigVersion = 512, .UseShare = false, .ErrorLogName = "PARDAVEL.LOG"}},
      {"multi-line: share",
       {.multi_line = true},
       false,
       {.ConfigVersion = 512, .UseShare = true, .ErrorLogName = "PARDAVEL.LOG"}},
      {"multi-line, USESHARE=OFF: no share",
       {.multi_line = true},
       true,
       {.ConfigVersion = 512, .UseShare = false, .ErrorLogName = "PARDAVEL.LOG"}},
      {"single line, USESHARE=OFF: no share",
       {.multi_line = false},
       true,
       {.ConfigVersion = 512, .UseShare = false, .ErrorLogName = "PARDAVEL.LOG"}},
      {"multi-line as any non-zero byte",
       {.pokes = {{1538, 0x80}}},
       false,
       {.ConfigVersion = 512, .UseShare = true, .ErrorLogName = "PARDAVEL.LOG"}},
      {"AVATAR colours locked",
       {.avatar_colors_locked = true},
       false,
       {.ConfigVersion = 512, .AvatarColorsLocked = true, .ErrorLogName = "PARDAVEL.LOG"}},
      {"snow check",
       {.snow = true},
       false,
       {.ConfigVersion = 512, .SnowCheck = true, .ErrorLogName = "PARDAVEL.LOG"}},
      {"lock and snow as any non-zero byte",
       {.pokes = {{1473, 0xFF}, {1476, 0x10}}},
       false,
       {.ConfigVersion = 512,
        .AvatarColorsLocked = true,
        .SnowCheck = true,
        .ErrorLogName = "PARDAVEL.LOG"}},
      {"full log path",
       {.log_name = "C:\\RA\\LOGS\\RA.LOG"},
       false,
       {.ConfigVersion = 512, .ErrorLogName = "C:\\RA\\LOGS\\RA.LOG"}},
      {"empty log name", {.log_name = ""}, false, {.ConfigVersion = 512, .ErrorLogName = ""}},
      {"log length byte 200: cut at the field's 127",
       long_log,
       false,
       {.ConfigVersion = 512, .ErrorLogName = LogFieldBytes(long_log)}},
      {"log length byte 128: cut at the field's 127",
       just_over,
       false,
       {.ConfigVersion = 512, .ErrorLogName = LogFieldBytes(just_over)}},
      {"old version",
       {.version = 99},
       false,
       {.ConfigVersion = 99, .ErrorLogName = "PARDAVEL.LOG"}},
      {"version low byte first",
       {.version = 0x1234},
       false,
       {.ConfigVersion = 0x1234, .ErrorLogName = "PARDAVEL.LOG"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ConfigSettings got =
        ParseConfig(ImageOf<ConfigImage>(fixture::ConfigBytes(row.config)), row.useshare_off);
    // 0x1234 lies in the image as 0x34, 0x12; read the wrong way round it would come out as
    // 0x3412, and the usual 512 (0x0200) as 2.
    EXPECT_EQ(got.ConfigVersion, row.want.ConfigVersion);
    // The poked 0x80 has its lowest bit clear, so a parse that compared the byte with 1, or looked
    // at bit 0 alone, would fail that row.
    EXPECT_EQ(got.UseShare, row.want.UseShare);
    EXPECT_EQ(got.AvatarColorsLocked, row.want.AvatarColorsLocked);
    EXPECT_EQ(got.SnowCheck, row.want.SnowCheck);
    // Comparing through view() checks the length along with the text: length bytes 200 and 128
    // must both give exactly 127 characters, and an empty name none.
    EXPECT_EQ(got.ErrorLogName.view(), row.want.ErrorLogName.view());
  }
}

// The rest of what the host picture takes from CONFIG.RA: the port, where the
// users are, the inactivity limit, the first user left out, the status colours.
TEST(ParseConfig, PictureValuesFromTheImage) {
  struct Case {
    const char* name;
    ConfigDescription config;
    uint8_t port;
    std::string user_dir;
    uint16_t inactivity;
    bool skip_first, multi_line;
    uint8_t fg, bg;
  } cases[] = {
      {"the fixture's defaults", {}, 1, "", 180, false, false, 15, 1},
      {"as set",
       {.port = 3,
        .user_dir = "C:\\RA\\USERS\\",
        .inactivity_seconds = 0x1234,
        .skip_first_user = true,
        .multi_line = true,
        .status_fg = 14,
        .status_bg = 4},
       3,
       "C:\\RA\\USERS\\",
       0x1234,
       true,
       true,
       14,
       4},
      {"user dir's length byte 200 cut at 127",
       {.user_dir = FieldText::WithLength(std::string(127, 'd'), 200)},
       1,
       std::string(127, 'd'),
       180,
       false,
       false,
       15,
       1},
      {"skip-first and multi-line as any non-zero byte",
       {.pokes = {{1490, 0x80}, {1538, 0x02}}},
       1,
       "",
       180,
       true,
       true,
       15,
       1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // USESHARE=OFF is left out of this, since MultiLine is the setting as stored, while the test
    // above checks the UseShare decision made from it.
    ConfigSettings got = ParseConfig(ImageOf<ConfigImage>(fixture::ConfigBytes(row.config)), false);
    EXPECT_EQ(got.SerialPort, row.port);
    EXPECT_EQ(got.UserDir.view(), row.user_dir);
    // 0x1234 is 4660 seconds. With the bytes swapped it would be 13330, and from the low byte
    // alone 52. The default 180 fits one byte and could not show the second mistake.
    EXPECT_EQ(got.InactivitySeconds, row.inactivity);
    EXPECT_EQ(got.SkipFirstUser, row.skip_first);
    EXPECT_EQ(got.MultiLine, row.multi_line);
    EXPECT_EQ(got.StatusForeground, row.fg);
    EXPECT_EQ(got.StatusBackground, row.bg);
  }
}

// The mode is chosen in order: the AVATAR bit gives 2 if the config version is at least 100,
// otherwise the ANSI bit gives 1, otherwise the mode from before stays. So both bits give 2 at
// version 100 and 1 at version 99.
TEST(ParseExitInfo, SettingsFromTheImage) {
  struct Case {
    const char* name;
    ExitInfoDescription exit_info;
    uint16_t config_version;
    // The mode in force before the parse. It decides the result when no usable bit is set, and it
    // also bears on translation: with the ANSI bit clear, the rows translate when this is 0 and
    // not when it is 1 or 2.
    uint8_t mode_before;
    ExitInfoSettings want;
  } cases[] = {
      {"no bit: plain text, translated",
       {.ansi = false},
       512,
       0,
       {.GraphicsMode = 0, .TranslateHighAscii = true}},
      {"ANSI bit", {.ansi = true}, 512, 0, {.GraphicsMode = 1, .TranslateHighAscii = false}},
      {"AVATAR and ANSI, version 100: AVATAR",
       {.ansi = true, .avatar = true},
       100,
       0,
       {.GraphicsMode = 2, .TranslateHighAscii = false}},
      {"AVATAR and ANSI, version 99: ANSI",
       {.ansi = true, .avatar = true},
       99,
       0,
       {.GraphicsMode = 1, .TranslateHighAscii = false}},
      {"AVATAR without ANSI: AVATAR, translated",
       {.ansi = false, .avatar = true},
       512,
       0,
       {.GraphicsMode = 2, .TranslateHighAscii = true}},
      {"AVATAR without ANSI, version 99: plain, translated",
       {.ansi = false, .avatar = true},
       99,
       0,
       {.GraphicsMode = 0, .TranslateHighAscii = true}},
      {"no bit keeps ANSI from before",
       {.ansi = false},
       512,
       1,
       {.GraphicsMode = 1, .TranslateHighAscii = false}},
      {"no bit keeps AVATAR from before",
       {.ansi = false},
       512,
       2,
       {.GraphicsMode = 2, .TranslateHighAscii = false}},
      {"old config keeps ANSI from before",
       {.ansi = false, .avatar = true},
       99,
       1,
       {.GraphicsMode = 1, .TranslateHighAscii = false}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ExitInfoSettings got =
        ParseExitInfo(ImageOf<ExitInfoImage>(fixture::ExitInfoBytes(row.exit_info)),
                      row.config_version, row.mode_before);
    EXPECT_EQ(got.GraphicsMode, row.want.GraphicsMode);
    // Translation does not follow from the resulting mode. AVATAR without ANSI, coming from mode
    // 0, ends in mode 2 and is still translated, while a mode 2 kept from before is not.
    EXPECT_EQ(got.TranslateHighAscii, row.want.TranslateHighAscii);
  }
}

// Pause and clearing are set to all four combinations, so a parse that mixed up their two bits
// would fail the rows where they differ. Rows that leave out the screen lines expect the fixture's
// 24.
TEST(ParseExitInfo, PauseScreenLinesAndClearing) {
  struct Case {
    const char* name;
    ExitInfoDescription exit_info;
    bool want_pause;
    uint8_t want_lines;
    bool want_clear;
  } cases[] = {
      {"pause and clear, 43 lines",
       {.clear_allowed = true, .pause = true, .screen_lines = 43},
       true,
       43,
       true},
      {"neither, 25 lines",
       {.clear_allowed = false, .pause = false, .screen_lines = 25},
       false,
       25,
       false},
      {"pause only", {.clear_allowed = false, .pause = true}, true, 24, false},
      {"clear only", {.clear_allowed = true, .pause = false}, false, 24, true},
      {"no lines given", {.screen_lines = 0}, true, 0, true},
      {"as many lines as a byte holds", {.screen_lines = 255}, true, 255, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    for (bool ansi : {false, true}) {  // the graphics bits leave these alone
      // A copy is changed, so the row stays as written for the second pass. Both graphics bits go
      // on together, and version 512 is high enough for the AVATAR bit to count.
      ExitInfoDescription exit_info = row.exit_info;
      exit_info.ansi = ansi;
      exit_info.avatar = ansi;
      ExitInfoSettings got =
          ParseExitInfo(ImageOf<ExitInfoImage>(fixture::ExitInfoBytes(exit_info)), 512, 0);
      EXPECT_EQ(got.PauseEachPage, row.want_pause);
      // The byte is passed on as it stands: 0 stays 0, with no default put in its place, and 255
      // must not turn negative.
      EXPECT_EQ(got.ScreenLines, row.want_lines);
      EXPECT_EQ(got.ClearScreenAllowed, row.want_clear);
    }
  }
}

TEST(ParseExitInfo, BaudAndCallerName) {
  struct Case {
    const char* name;
    ExitInfoDescription exit_info;
    // Wider than the 16-bit word in the image. 38400 is above 32767, so a signed read of the word
    // would give -27136 before widening.
    uint32_t baud;
    std::string caller;
  } cases[] = {
      {"a local call", {.baud = 0, .name = "Sysop"}, 0, "Sysop"},
      {"a modem caller", {.baud = 38400, .name = "Jan de Vries"}, 38400, "Jan de Vries"},
      {"the highest rate a word holds", {.baud = 65535, .name = ""}, 65535, ""},
      {"name's length byte 200 cut at 35",
       {.name = FieldText::WithLength(std::string(35, 'N'), 200)},
       0,
       std::string(35, 'N')},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ExitInfoSettings got =
        ParseExitInfo(ImageOf<ExitInfoImage>(fixture::ExitInfoBytes(row.exit_info)), 512, 0);
    EXPECT_EQ(got.Baud, row.baud);
    // Length byte 200 must yield the field's 35 characters and no more; an empty name must stay
    // empty beside the highest baud value.
    EXPECT_EQ(got.CallerName.view(), row.caller);
  }
}

}  // namespace
