// The snapshot file: the screen's text, a path that cannot be written, and a name
// ending in .png: a picture in the PC's font and colours, a blinking cell shown
// steady in its own colours.
#include "platform/posix/snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/screen_picture.h"
#include "tests/support/picture_check.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

using test_support::ReadFileText;

TEST(SnapshotTest, WritesTheScreenText) {
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  ScreenBuffer screen;
  for (char c : std::string("Hello \xdb")) screen.WriteChar(static_cast<uint8_t>(c));
  std::string path = dir.Sub("screen.txt");
  std::string err;
  ASSERT_TRUE(WriteSnapshot(screen, path, &err)) << err;
  EXPECT_EQ(ReadFileText(path), screen.SnapshotText());
  EXPECT_EQ(ReadFileText(path).substr(0, 10), "Hello \xe2\x96\x88\n");
  for (char c : std::string("\r\nsecond")) screen.WriteChar(static_cast<uint8_t>(c));
  ASSERT_TRUE(WriteSnapshot(screen, path, &err)) << err;  // replaced, not appended
  EXPECT_EQ(ReadFileText(path), screen.SnapshotText());
  EXPECT_FALSE(WriteSnapshot(screen, dir.Sub("missing/screen.txt"), &err));
  EXPECT_EQ(err, dir.Sub("missing/screen.txt") + ": No such file or directory");
}

TEST(SnapshotTest, PictureNamesEndInPng) {
  struct Case {
    const char* path;
    bool picture;
  };
  const Case cases[] = {
      {"screen.png", true},
      {"/tmp/SCREEN.PNG", true},
      {"a.Png", true},
      {"screen.txt", false},
      {"png", false},
      {".png", false},
      {"screen.png.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsPictureName(c.path), c.picture);
  }
}

// A screen with colours, a bright foreground, a blinking cell and line characters.
ScreenBuffer ColourfulScreen() {
  ScreenBuffer screen;
  const struct {
    uint8_t attr;
    const char* text;
  } parts[] = {{0x07, "plain "},
               {0x1E, "yellow on blue "},
               {0x9E, "blinking "},
               {0x4F, "\xc4\xc5\xdb\xb0"},
               {0x70, " \x9b\x9d\xaf"}};
  for (const auto& part : parts) {
    screen.set_attribute(part.attr);
    for (const char* p = part.text; *p; ++p) screen.WriteChar(static_cast<uint8_t>(*p));
  }
  screen.GotoXY(1, 25);
  screen.set_attribute(0x2A);
  for (char c : std::string(" Online: status")) screen.WriteChar(static_cast<uint8_t>(c));
  return screen;
}

TEST(SnapshotTest, APngNameKeepsAPictureOfEveryCell) {
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  ScreenBuffer screen = ColourfulScreen();
  std::string path = dir.Sub("screen.png");
  std::string err;
  ASSERT_TRUE(WriteSnapshot(screen, path, &err)) << err;
  EXPECT_EQ(ReadFileText(path).substr(0, 4), "\x89PNG");
  test_support::RgbPicture picture;
  ASSERT_TRUE(test_support::ReadPng(path, &picture, &err)) << err;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 400);
  ConsoleFont font;
  ASSERT_TRUE(font.Load(ConsoleFont::kFontDir, &err)) << err;
  EXPECT_EQ(test_support::FirstWrongCell(picture, screen, font), "");

  EXPECT_FALSE(WriteSnapshot(screen, dir.Sub("missing/screen.png"), &err));
  EXPECT_EQ(err.rfind(dir.Sub("missing/screen.png") + ": ", 0), 0u) << err;
}

TEST(ScreenPictureTest, BlinkIsShownInItsColoursAndBackgroundsStayDark) {
  ConsoleFont font;
  std::string err;
  ASSERT_TRUE(font.Load(ConsoleFont::kFontDir, &err)) << err;
  ScreenBuffer screen;
  screen.set_attribute(0x9E);  // blinking yellow on blue
  screen.WriteChar(0xDB);      // a full block: every pixel the foreground
  screen.WriteChar(' ');       // a blank: every pixel the background
  std::vector<uint8_t> pixels = RenderScreen(screen, font);
  ASSERT_EQ(pixels.size(), 640u * 400u);
  EXPECT_EQ(pixels[0], 14) << "yellow, not hidden by blinking";
  EXPECT_EQ(pixels[15 * 640 + 7], 14);
  EXPECT_EQ(pixels[8], 1) << "blue: the blink bit is no bright background";
  EXPECT_EQ(pixels[640 * 16], 0) << "the next row: blank in grey on black";
  EXPECT_EQ(VgaColour(6), (Rgb{0xAA, 0x55, 0x00})) << "brown, as the VGA shows it";
  EXPECT_EQ(VgaColour(14), (Rgb{0xFF, 0xFF, 0x55}));
}

}  // namespace
