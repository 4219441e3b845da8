// pardavel-view end to end: a file goes through the emulator onto the screen that
// the snapshot keeps, and its ANSI music into a WAV file at the notes' pitches.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class ViewTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("pardavel-view-" + std::to_string(::getpid()) + "-" + test->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int Run(const std::string& file, const std::string& speaker) {
    std::string cmd = "PARDAVEL_LOCAL=none PARDAVEL_SPEAKER='" + speaker + "' PARDAVEL_SNAPSHOT='" +
                      (dir_ / "screen.txt").string() + "' '" PARDAVEL_VIEW_TOOL "' '" + file +
                      "' </dev/null >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir_;
};

TEST_F(ViewTool, ShowsTheFileAsTheEmulatorDrawsIt) {
  // A cursor move and a colour, an AVATAR repeat, a CP437 line character.
  std::string art = "\x1b[2;5HHello\x1b[1;31m!\x16\x01\x0f\x19-\x05\r\n\xc4\xc4";
  ASSERT_EQ(Run(Write("art.ans", art), "none"), 0);
  std::string screen = Read(dir_ / "screen.txt");
  EXPECT_EQ(screen.substr(0, screen.find("\n\n\n")), "\n    Hello!-----\n\u2500\u2500");
}

TEST_F(ViewTool, WritesTheTuneToAWavFile) {
  // Eighth notes at tempo 240: A (880 Hz) then, after it, the tune's end.
  std::string wav = (dir_ / "tune.wav").string();
  ASSERT_EQ(Run(Write("tune.mus", "\x1b[MFT240L8O3MLA\x0e"), "wav:" + wav), 0);
  std::string bytes = Read(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  // 8-bit samples after the header: count the square wave's rising edges.
  int rises = 0;
  for (size_t i = 45; i < bytes.size(); ++i) {
    if (static_cast<uint8_t>(bytes[i - 1]) < 128 && static_cast<uint8_t>(bytes[i]) >= 128) ++rises;
  }
  double seconds = static_cast<double>(bytes.size() - 44) / 22050.0;
  EXPECT_NEAR(seconds, 0.125, 0.01);  // 240 x 1000 / (240 x 8) ms
  EXPECT_NEAR(rises / seconds, 880.0, 30.0);
}

}  // namespace
