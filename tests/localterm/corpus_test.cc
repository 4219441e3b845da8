// Real-world ANSI, AVATAR and ANSI-music files (tests/data/corpus, made by others)
// through the dispatcher: none may leave the emulator inside a sequence, each
// leaves exactly the screen recorded in tests/data/golden (characters, colours and
// the cursor), byte by byte and in blocks alike, and the tune plays the notes it
// spells. The corpus is part of the
// checkout: a missing file fails, it is never skipped.
//
// After a deliberate change of the emulator, write the screens anew and read the
// diff before committing:  PARDAVEL_UPDATE_GOLDEN=1 build/release/tests/localterm_corpus_test
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "emulator_harness.h"
#include "localterm/emulator.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path DataDir() { return fs::path(__FILE__).parent_path() / ".." / "data"; }
fs::path CorpusDir() { return DataDir() / "corpus"; }
fs::path GoldenDir() { return DataDir() / "golden"; }

std::string ReadFile(const fs::path& path) { return test_support::ReadFileText(path.string()); }

// The files the art corpus holds, by name; the list is fixed so that a file that
// went missing fails here instead of being passed over.
const char* const kArt[] = {
    "ansilove/bs-alove.ans",
    "ansilove/bs-ansilove.ans",
    "ansilove/cl!-al02.ans",
    "ansilove/cl!-al05.ans",
    "ansilove/n-silove.ans",
    "ansilove/sauce.txt",
    "icy_tools/bug1.ans",
    "icy_tools/cp_1.ans",
    "icy_tools/cpbug2.ans",
    "icy_tools/parrot2.avt",
    "icy_tools/scroll-window-test.ans",
    "icy_tools/wild1.avt",
    "qodem/test_avatar.txt",
    "icy_term/music_stream_simulate_rs.bin",
};

// The screen as text: the cursor, then 25 rows of glyphs (CP437 as UTF-8, every
// cell), then 25 rows of attributes as two hex digits a cell.
std::string ScreenText(const ScreenBuffer& s) {
  std::string out =
      "cursor " + std::to_string(s.cursor_x()) + "," + std::to_string(s.cursor_y()) + "\nchars\n";
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= TextScreen::kColumns; ++x) out += Cp437ToUtf8(s.cell(x, y).ch);
    out += "|\n";
  }
  out += "attrs\n";
  static const char kHex[] = "0123456789abcdef";
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= TextScreen::kColumns; ++x) {
      uint8_t a = s.cell(x, y).attr;
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

std::string GoldenName(const std::string& art) {
  std::string name = art;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name + ".screen";
}

TEST(CorpusTest, EveryFileLeavesItsRecordedScreen) {
  const bool update = getenv("PARDAVEL_UPDATE_GOLDEN") != nullptr;
  for (const char* art : kArt) {
    SCOPED_TRACE(art);
    fs::path file = CorpusDir() / art;
    ASSERT_TRUE(fs::is_regular_file(file)) << "missing from the checkout: " << file;
    EmulatorHarness h;
    h.UseDoorWindow();
    h.Push(ReadFile(file));
    std::string got = ScreenText(h.screen);
    fs::path golden = GoldenDir() / GoldenName(art);
    if (update) {
      fs::create_directories(GoldenDir());
      std::ofstream(golden, std::ios::binary) << got;
    }
    ASSERT_TRUE(fs::is_regular_file(golden)) << "no recorded screen: " << golden;
    EXPECT_EQ(got, ReadFile(golden)) << "the screen of " << art << " changed";
    EXPECT_EQ(h.screen.cell(1, 25).ch, ' ');  // the status line's row is never written
    h.Push("\x1b[0m\r\nZ");  // no sequence left open: the reset and the text take effect
    int x = h.screen.cursor_x() - 1, y = h.screen.cursor_y();
    EXPECT_EQ(h.screen.cell(x, y), (ScreenBuffer::Cell{'Z', 0x0F}));
  }
}

// The door hands the emulator whole strings; cut at any byte, a file leaves the
// same screen through DisplayText as byte by byte.
TEST(CorpusTest, BlocksLeaveTheSameScreens) {
  const size_t blocks[] = {1, 2, 7, 80, 255, 4096, size_t{1} << 20};
  for (const char* art : kArt) {
    fs::path file = CorpusDir() / art;
    ASSERT_TRUE(fs::is_regular_file(file)) << "missing from the checkout: " << file;
    const std::string bytes = ReadFile(file);
    const std::string golden = ReadFile(GoldenDir() / GoldenName(art));
    for (size_t block : blocks) {
      SCOPED_TRACE(std::string(art) + " in blocks of " + std::to_string(block));
      EmulatorHarness h;
      h.UseDoorWindow();
      h.PushText(bytes, block);
      EXPECT_EQ(ScreenText(h.screen), golden);
      EXPECT_TRUE(h.InTextState());
    }
  }
}

TEST(CorpusTest, TunePlaysTheNotesItSpells) {
  fs::path tune = CorpusDir() / "icy_term" / "music_stream_simulate_rs.bin";
  ASSERT_TRUE(fs::is_regular_file(tune)) << "missing from the checkout: " << tune;
  EmulatorHarness h;
  h.Push(ReadFile(tune));
  std::vector<uint32_t> tones;
  for (const auto& e : h.speaker.events())
    if (e.kind == RecordingSpeaker::Kind::kToneOn) tones.push_back(e.value);
  // Twelve strings spell 166 notes; the last, cut off by its string's end, sounds too.
  ASSERT_EQ(tones.size(), 166u);
  // T225 O3: G G G E-, a rest, F F F, then D D legato.
  const std::vector<uint32_t> opening = {784, 784, 784, 622, 698, 698, 698, 587, 587};
  EXPECT_EQ(std::vector<uint32_t>(tones.begin(), tones.begin() + 9), opening);
  std::string heard = h.speaker.Describe();
  EXPECT_EQ(heard.substr(0, 40), "off, on 784, wait 116, off, wait 17, on ");
  // The last note, E flat in octave 4 at tempo 50, then the end of the string.
  const std::string ending = "on 1245, wait 525, off, wait 75, off";
  ASSERT_GT(heard.size(), ending.size());
  EXPECT_EQ(heard.substr(heard.size() - ending.size()), ending);
  EXPECT_TRUE(h.InTextState());
}

}  // namespace
