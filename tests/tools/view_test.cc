// pardavel-view end to end: a file goes through the emulator onto the screen that
// the snapshot keeps, and its ANSI music into a WAV file at the notes' pitches; the
// options, and the mistakes and unreadable files they are told about; a picture
// that shows each cell as the emulator left it; on a terminal, the pace of a modem
// and a clean line below the picture at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "localterm/emulator.h"
#include "platform/machine.h"
#include "platform/posix/console_font.h"
#include "platform/screen_buffer.h"
#include "tests/support/picture_check.h"
#include "tests/support/test_pty.h"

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
  struct Result {
    int status = -1;
    std::string out, err;
  };
  // The viewer with the given shell-quoted arguments, no terminal unless env says.
  Result RunArgs(const std::string& args, const std::string& env = "PARDAVEL_LOCAL=none") {
    std::string cmd = env + " '" PARDAVEL_VIEW_TOOL "' " + args + " </dev/null >'" +
                      (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(dir_ / "out"), Read(dir_ / "err")};
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

fs::path CorpusDir() { return fs::path(__FILE__).parent_path() / ".." / "data" / "corpus"; }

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

TEST_F(ViewTool, OptionsAndMistakesOnTheCommandLine) {
  const std::string try_help = "Try 'pardavel-view --help' for more.\n";
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string out_starts;
    std::string err;
  };
  const Case cases[] = {
      {"--help", "--help", 0, "Usage: pardavel-view [OPTION]... FILE...\n", ""},
      {"--version", "--version", 0, "pardavel-view 2.0e\n", ""},
      {"no file", "", 2, "", "pardavel-view: no file to show\n" + try_help},
      {"no file after the options", "--no-wait --png x.png", 2, "",
       "pardavel-view: no file to show\n" + try_help},
      {"unknown option", "--frobnicate x", 2, "",
       "pardavel-view: unknown option --frobnicate\n" + try_help},
      {"an option without its value", "x --wav", 2, "",
       "pardavel-view: --wav needs a value\n" + try_help},
      {"a speed that is not one", "--baud fast x", 2, "",
       "pardavel-view: --baud needs a speed in bits per second, not 'fast'\n" + try_help},
      {"a control character cannot drive the terminal", "'--x\x1b[2J' x", 2, "",
       "pardavel-view: unknown option --x?[2J\n" + try_help},
      {"a speed of nothing", "--baud=0 x", 2, "",
       "pardavel-view: --baud needs a speed in bits per second, not '0'\n" + try_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunArgs(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts);
    EXPECT_EQ(r.err, c.err);
  }
}

// A SAUCE record packed from its documented layout: "SAUCE" "00", title (35),
// author (20), group (20), date (8), file size (4), data and file type, four
// type infos (2 each), the number of comment lines, flags, and the font name (22).
std::string Sauce(const std::string& title, uint8_t comment_lines) {
  auto field = [](const std::string& text, size_t width) {
    return text.substr(0, width) + std::string(width - std::min(width, text.size()), ' ');
  };
  std::string r = "SAUCE00" + field(title, 35) + field("Artist", 20) + field("Group", 20);
  r += "20260102";
  r += std::string("\x10\x00\x00\x00", 4);                  // file size 16
  r += std::string("\x01\x01", 2);                          // character, ANSi
  r += std::string("\x50\x00\x19\x00\x00\x00\x00\x00", 8);  // 80 x 25
  r += static_cast<char>(comment_lines);
  r += '\x01';  // non-blink mode
  r += "IBM VGA" + std::string(22 - 7, '\0');
  return r;
}

std::string Comments(const std::vector<std::string>& lines) {
  std::string block = "COMNT";
  for (const std::string& line : lines) block += line + std::string(64 - line.size(), ' ');
  return block;
}

// Art viewers stop at the end-of-file mark and never show SAUCE: row 1 showed
// "SAUCE00", the type bytes as a smiley and "IBM VGA" before.
TEST_F(ViewTool, AFileEndsAtItsEndOfFileMarkAndItsSauceIsNeverShown) {
  const std::string sub = "\x1a";
  struct Case {
    const char* name;
    std::string file;
    std::string first_row;
  };
  const Case cases[] = {
      {"the end-of-file mark, then the record", "Art" + sub + Sauce("Title", 0), "Art"},
      {"the record without the mark", "Art" + Sauce("Title", 0), "Art"},
      {"comments and the record without the mark",
       "Art" + Comments({"a comment", "another"}) + Sauce("Title", 2), "Art"},
      {"the mark in the middle of the text", "Shown" + sub + "never shown", "Shown"},
      {"no record, no mark", "All of it", "All of it"},
      {"SAUCE00 that is no record at the end", "SAUCE00 is art here", "SAUCE00 is art here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string screen = Path("screen.txt");
    Result r = RunArgs("--no-wait --snapshot '" + screen + "' '" + Write("art.ans", c.file) + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = Read(screen);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_row);
    EXPECT_EQ(text.find("IBM VGA"), std::string::npos) << text;
  }
  // A real file of the corpus: a line of text and its SAUCE record.
  Result r = RunArgs("--no-wait --snapshot '" + Path("screen.txt") + "' '" +
                     (CorpusDir() / "ansilove/sauce.txt").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = Read(Path("screen.txt"));
  EXPECT_EQ(text.substr(0, text.find("\n\n")), "Ansilove <3");
}

TEST_F(ViewTool, UnreadableFilesAreNamedAndTheOthersStillShown) {
  std::string good = Write("good.ans", "still shown");
  std::string empty_dir = Path("a-folder");
  fs::create_directories(empty_dir);
  std::string screen = Path("screen.txt");
  Result r = RunArgs("--no-wait --snapshot '" + screen + "' '" + empty_dir + "' '" + good + "' '" +
                     Path("missing.ans") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pardavel-view: " + empty_dir + ": Is a directory\npardavel-view: " +
                       Path("missing.ans") + ": No such file or directory\n");
  EXPECT_EQ(Read(screen).substr(0, 12), "still shown\n");

  fs::remove(screen);
  r = RunArgs("--no-wait --snapshot '" + screen + "' '" + empty_dir + "'");
  EXPECT_EQ(r.status, 1) << "nothing to show";
  EXPECT_EQ(r.err, "pardavel-view: " + empty_dir + ": Is a directory\n");
  EXPECT_FALSE(fs::exists(screen));

  r = RunArgs("--no-wait --png '" + Path("no/such/dir/x.png") + "' '" + good + "'");
  EXPECT_EQ(r.status, 1) << "a picture that cannot be written";
  EXPECT_EQ(r.err.rfind("pardavel-view: " + Path("no/such/dir/x.png") + ": ", 0), 0u) << r.err;
}

TEST_F(ViewTool, OptionsKeepWhatTheEnvironmentKeeps) {
  std::string tune = Write("tune.mus", "\x1b[MFT240L8O3MLA\x0e\x1b[1;33mDone");
  Result by_env =
      RunArgs("'" + tune + "'", "PARDAVEL_LOCAL=none PARDAVEL_SPEAKER=wav:'" + Path("env.wav") +
                                    "' PARDAVEL_SNAPSHOT='" + Path("env.txt") + "'");
  Result by_option = RunArgs("--wav '" + Path("opt.wav") + "' --snapshot '" + Path("opt.txt") +
                             "' --no-wait '" + tune + "'");
  EXPECT_EQ(by_env.status, 0) << by_env.err;
  EXPECT_EQ(by_option.status, 0) << by_option.err;
  EXPECT_GT(Read(dir_ / "opt.wav").size(), 44u);
  EXPECT_EQ(Read(dir_ / "opt.wav"), Read(dir_ / "env.wav"));
  EXPECT_EQ(Read(dir_ / "opt.txt"), Read(dir_ / "env.txt"));
  EXPECT_EQ(Read(dir_ / "opt.txt").substr(0, 5), "Done\n");
}

// The screen the local emulator leaves for the bytes, on a screen of the test's own.
class EmulatedScreen {
 public:
  explicit EmulatedScreen(const std::string& bytes) {
    Emulator emulator(screen_, *NoServices().speaker);
    for (char c : bytes) emulator.DisplayChar(static_cast<uint8_t>(c));
  }
  const ScreenBuffer& screen() const { return screen_; }

 private:
  ScreenBuffer screen_;
};

TEST_F(ViewTool, ThePictureShowsEachCellAsTheEmulatorLeftIt) {
  // Blinking cells, bright colours, the PC's line and block characters, AVATAR.
  const char* const files[] = {"ansilove/bs-ansilove.ans", "icy_tools/cp_1.ans",
                               "icy_tools/wild1.avt"};
  ConsoleFont font;
  std::string err;
  ASSERT_TRUE(font.Load(ConsoleFont::kFontDir, &err)) << err;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::string art = (CorpusDir() / file).string();
    std::string png = Path("art.png");
    Result r = RunArgs("--no-wait --png '" + png + "' '" + art + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    test_support::RgbPicture picture;
    ASSERT_TRUE(test_support::ReadPng(png, &picture, &err)) << err;
    const std::string bytes = Read(art);
    EmulatedScreen emulated(bytes.substr(0, bytes.find('\x1a')));  // up to the SAUCE
    EXPECT_EQ(test_support::FirstWrongCell(picture, emulated.screen(), font), "");
  }
}

// The viewer on a pseudo-terminal of its own, read here until it ends.
class OnATerminal {
 public:
  OnATerminal() : pty_(25, 80, test_support::TestPty::Mode::kRaw), master_(pty_.master()) {
    EXPECT_TRUE(pty_.ok());
  }
  ~OnATerminal() {}
  void Start(const std::vector<std::string>& args) {
    std::string local = std::string("PARDAVEL_LOCAL=") + ttyname(pty_.slave());
    pid_ = fork();
    if (pid_ == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::vector<char*> argv{const_cast<char*>(PARDAVEL_VIEW_TOOL)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      putenv(local.data());
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  // Reads for up to ms milliseconds, or until the viewer has ended.
  void Read(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) out_.append(buf, static_cast<size_t>(n));
      } else if (ended()) {
        return;
      }
    }
  }
  bool ended() {
    if (status_ < 0 && waitpid(pid_, &status_, WNOHANG) != pid_) status_ = -1;
    return status_ >= 0;
  }
  int exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  const std::string& out() const { return out_; }

 private:
  test_support::TestPty pty_;
  int master_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string out_;
};

TEST_F(ViewTool, AtAModemsSpeedTheFileArrivesAsACallerWouldSeeIt) {
  std::string text;  // 10 lines of 60 bytes: 600 bytes, 2.5 s at 2400 bit/s
  for (int i = 1; i <= 10; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "line-%02d%s\r\n", i,
                  "---------------------------------------------------");
    text += line;
  }
  std::string file = Write("slow.ans", text);
  OnATerminal term;
  auto start = std::chrono::steady_clock::now();
  term.Start({"--baud", "2400", "--no-wait", file});
  term.Read(1000);
  EXPECT_NE(term.out().find("line-01"), std::string::npos);
  EXPECT_EQ(term.out().find("line-10"), std::string::npos) << "not yet, a second in";
  term.Read(10000);
  ASSERT_TRUE(term.ended());
  EXPECT_EQ(term.exit_code(), 0);
  EXPECT_NE(term.out().find("line-10"), std::string::npos);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
}

TEST_F(ViewTool, OnATerminalItEndsOnACleanLineBelowThePicture) {
  std::string file = Write("three.ans", "\x1b[1;31mone\r\ntwo\r\nthree\x1b[1;1H");
  OnATerminal term;
  term.Start({"--no-wait", file});
  term.Read(10000);
  ASSERT_TRUE(term.ended());
  EXPECT_EQ(term.exit_code(), 0);
  const std::string leave = "\x1b[0m\x1b[?25h\x1b[3;1H\r\n";
  ASSERT_GE(term.out().size(), leave.size());
  EXPECT_EQ(term.out().substr(term.out().size() - leave.size()), leave)
      << "plain colours, the cursor shown, on the line below the last one drawn";
}

}  // namespace
