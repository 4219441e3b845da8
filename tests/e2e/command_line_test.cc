// The door for a person at a shell: --help and --version answer on standard output
// and touch no host file, and end with 0 when nobody reads them; anything else on
// the command line is the door's as before; and PARDAVEL_SNAPSHOT=FILE.png keeps
// the local screen as a picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/options.h"
#include "tests/e2e/session.h"
#include "tests/support/picture_check.h"
#include "tests/support/scoped_temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(CommandLine, HelpAndVersionAnswerInAnEmptyFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string starts;  // what standard output begins with
    bool whole;          // and is nothing more
  };
  const Case cases[] = {
      {"--help: the banner and the usage text",
       {"--help"},
       Lines(BannerLines()) + Lines(UsageLines()),
       false},
      {"--version", {"--version"}, "pardavel 2.0e\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir dir;
    ASSERT_TRUE(dir.ok()) << dir.error();
    std::string out;
    EXPECT_EQ(RunToEnd(PARDAVEL_BINARY, dir.path(), c.args, &out), 0);
    EXPECT_EQ(out.substr(0, c.starts.size()), c.starts);
    if (c.whole) {
      EXPECT_EQ(out, c.starts);
    }
    EXPECT_EQ(out.find("Couldn't read"), std::string::npos) << out;
    EXPECT_TRUE(FilesIn(dir.path()).empty()) << "no snapshot, no log: the door did not run";
  }
}

// `pardavel --help | head -0` and the like: standard output is a pipe nobody
// reads any more. The answer is lost, and the program still ends with 0.
TEST(CommandLine, HelpAndVersionToAClosedPipeEndWithZero) {
  struct Case {
    const char* program;
    const char* arg;
  };
  const Case cases[] = {
      {PARDAVEL_BINARY, "--help"},
      {PARDAVEL_BINARY, "--version"},
      {PARDAVEL_VIEW_BINARY, "--help"},
      {PARDAVEL_VIEW_BINARY, "--version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arg);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);  // the reader is gone before anything is written
    pid_t child = fork();
    if (child == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
      dup2(p[1], 1);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 2);
      execl(c.program, c.program, c.arg, nullptr);
      _exit(127);
    }
    close(p[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(CommandLine, AnythingElseIsTheDoorsAsBefore) {
  const std::vector<std::string> cases[] = {{"--help", "-T:30"}, {"-h"}, {"--versions"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    test_support::ScopedTempDir dir;
    ASSERT_TRUE(dir.ok()) << dir.error();
    std::string out;
    EXPECT_EQ(RunToEnd(PARDAVEL_BINARY, dir.path(), args, &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_NE(FileText(dir.Sub("snapshot.txt")).find("Couldn't read CONFIG.RA"), std::string::npos)
        << "the door ran and looked for its host files";
  }
}

TEST(CommandLine, APictureSnapshotShowsTheBannerScreenCellByCell) {
  Session s(StandardBbs(Callers(2)));
  const std::string png = s.dir() + "screen.png";
  s.Start({}, LineKind::kNone, {{"PARDAVEL_SNAPSHOT", png}});
  ASSERT_TRUE(s.door().WaitForExit());
  EXPECT_EQ(s.door().exit_code(), 0);
  EXPECT_EQ(FileText(s.dir() + "stderr.txt"), "");

  ScreenBuffer want;  // the banner and the usage text, line by line, in grey on black
  for (char ch : Lines(BannerLines()) + Lines(UsageLines())) {
    if (ch == '\n') want.WriteChar('\r');
    want.WriteChar(static_cast<uint8_t>(ch));
  }
  test_support::RgbPicture picture;
  std::string err;
  ASSERT_TRUE(test_support::ReadPng(png, &picture, &err)) << err;
  ConsoleFont font;
  ASSERT_TRUE(font.Load(ConsoleFont::kFontDir, &err)) << err;
  EXPECT_EQ(test_support::FirstWrongCell(picture, want, font), "");
}

}  // namespace
}  // namespace e2e
