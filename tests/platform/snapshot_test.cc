// The snapshot file: the screen's text, a path that cannot be written, and a name
// ending in .png: a picture in the PC's font and colours, a blinking cell shown
// steady in its own colours; and every file the door writes for the sysop (the
// snapshot, the WAV recording) only ever a regular file, never through a link.
#include "platform/posix/snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/posix/screen_picture.h"
#include "platform/posix/speakers.h"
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

void NoSleep(uint16_t) {}

// PARDAVEL_SNAPSHOT and PARDAVEL_SPEAKER=wav: name a path in a folder others may
// write to: a symbolic link planted there is not followed (the file it names stays
// as it was), a FIFO is refused at once (with or without a reader), and so are a
// device and a directory; a regular file is replaced.
TEST(SnapshotTest, TheSysopsFilesAreRegularFilesOnlyNeverThroughALink) {
  struct Writer {
    const char* name;
    std::function<bool(const std::string& path, std::string* err)> write;
  };
  ScreenBuffer screen;
  for (char c : std::string("Snapshot")) screen.WriteChar(static_cast<uint8_t>(c));
  const Writer writers[] = {
      {"text snapshot",
       [&](const std::string& p, std::string* e) { return WriteSnapshot(screen, p, e); }},
      {"WAV recording",
       [](const std::string& p, std::string* e) {
         std::string why;
         auto speaker = MakePosixSpeaker("wav:" + p, -1, &why, NoSleep);
         *e = why;
         return why.empty();
       }},
  };
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // the path to write
    bool written;
    const char* why;  // in the refusal
  };
  const Case cases[] = {
      {"a new file", [](const std::string& d) { return d + "new.out"; }, true, ""},
      {"a regular file is replaced",
       [](const std::string& d) {
         std::ofstream(d + "old.out") << std::string(100000, 'x');
         return d + "old.out";
       },
       true, ""},
      {"a symbolic link to another file",
       [](const std::string& d) {
         std::ofstream(d + "victim") << "precious";
         std::filesystem::create_symlink(d + "victim", d + "link.out");
         return d + "link.out";
       },
       false, "a symbolic link, not followed"},
      {"a FIFO nobody reads",
       [](const std::string& d) {
         mkfifo((d + "fifo.out").c_str(), 0644);
         return d + "fifo.out";
       },
       false, "a FIFO nobody reads"},
      {"a FIFO with a reader",
       [](const std::string& d) {
         mkfifo((d + "read.out").c_str(), 0644);
         (void)open((d + "read.out").c_str(), O_RDONLY | O_NONBLOCK);  // left open
         return d + "read.out";
       },
       false, "a FIFO, not written"},
      {"a device", [](const std::string&) { return std::string("/dev/null"); }, false,
       "a device, not written"},
      {"a directory",
       [](const std::string& d) {
         std::filesystem::create_directory(d + "dir.out");
         return d + "dir.out";
       },
       false, ""},
  };
  for (const Writer& w : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ": " + c.name);
      test_support::ScopedTempDir dir;
      const std::string path = c.make(dir.path());
      std::string err;
      EXPECT_EQ(w.write(path, &err), c.written) << err;
      if (!c.written) {
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
      } else {
        const std::string text = ReadFileText(path);
        EXPECT_TRUE(text.rfind("Snapshot", 0) == 0 || text.rfind("RIFF", 0) == 0) << "replaced";
        EXPECT_LT(text.size(), 100000u);
      }
      if (std::filesystem::exists(dir.path() + "victim")) {
        EXPECT_EQ(ReadFileText(dir.path() + "victim"), "precious");
      }
    }
  }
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
