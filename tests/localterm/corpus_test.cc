// Real-world ANSI, AVATAR and ANSI-music files through the dispatcher: none may
// leave the emulator inside a sequence, and the tune plays the notes it spells.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_harness.h"
#include "localterm/emulator.h"

namespace {

namespace fs = std::filesystem;

// The shared material sits beside the repository.
fs::path CorpusDir() {
  return fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "shared" / "corpus";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(CorpusDir())) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext == ".ans" || ext == ".avt" || ext == ".txt" || ext == ".bin") files.push_back(entry.path());
  }
  return files;
}

TEST(CorpusTest, EveryFileEndsInTextState) {
  if (!fs::is_directory(CorpusDir())) GTEST_SKIP() << "no corpus at " << CorpusDir();
  std::vector<fs::path> files = CorpusFiles();
  ASSERT_GE(files.size(), 13u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    EmulatorHarness h;
    h.UseDoorWindow();
    h.Push(ReadFile(file));
    EXPECT_EQ(EmulatorState(), 0);
    h.Push("\x1b[0m\r\nZ");
    int x = h.screen.cursor_x() - 1, y = h.screen.cursor_y();
    EXPECT_EQ(h.screen.cell(x, y), (ScreenBuffer::Cell{'Z', 0x0F}));
    EXPECT_EQ(h.screen.cell(1, 25).ch, ' ');  // the status line's row is never written
  }
}

TEST(CorpusTest, TunePlaysTheNotesItSpells) {
  fs::path tune = CorpusDir() / "icy_term" / "music_stream_simulate_rs.bin";
  if (!fs::exists(tune)) GTEST_SKIP() << "no tune at " << tune;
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
  EXPECT_EQ(EmulatorState(), 0);
}

}  // namespace
