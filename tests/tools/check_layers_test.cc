// The layer check itself (tools/check-layers.sh ROOT), run on a scratch copy of the
// layers with one include planted: an include that points up, a backend (the real
// services or the doubles) reached from a layer or from the other backend, and a
// POSIX header outside platform/ each fail and are named; the program's own
// wiring and the untouched copy pass.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path SourceDir() { return fs::path(__FILE__).parent_path() / ".." / ".."; }

struct Result {
  int status = -1;
  std::string output;
};

// The check on root, its output kept in a file of the scratch folder.
Result RunCheck(const test_support::ScopedTempDir& scratch, const std::string& root) {
  const std::string out = scratch.Sub("check.txt");
  const std::string command = "bash '" + (SourceDir() / "tools" / "check-layers.sh").string() +
                              "' '" + root + "' >'" + out + "' 2>&1";
  const int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = test_support::ReadFileText(out);
  return r;
}

TEST(LayerCheck, RefusesWhatPointsUpOrReachesABackend) {
  struct Case {
    const char* name;
    const char* file;     // in the copy; made when it is not there
    const char* include;  // the line planted at its end
    bool passes;
  } cases[] = {
      {"the tree as it is", "", "", true},
      {"kit includes the real services", "kit/console/output.cc",
       "#include \"platform/posix/fossil_driver.h\"", false},
      {"kit includes a double", "kit/host/utilities.cc", "#include \"platform/fake/fake_clock.h\"",
       false},
      {"localterm includes the real services", "localterm/ansi.cc",
       "#include \"platform/posix/posix_machine.h\"", false},
      {"door's listing includes the real services", "door/listing.cc",
       "#include \"platform/posix/sysop_notes.h\"", false},
      {"the door's program wires them", "door/main.cc", "#include \"platform/posix/posix_clock.h\"",
       true},
      {"the interfaces include a backend", "platform/machine.cc",
       "#include \"platform/posix/posix_machine.h\"", false},
      {"a double includes the real services", "platform/fake/fake_clock.cc",
       "#include \"platform/posix/monotonic.h\"", false},
      {"the real services include a double", "platform/posix/clock.cc",
       "#include \"platform/fake/fake_clock.h\"", false},
      {"kit/host includes kit/console", "kit/host/utilities.cc",
       "#include \"kit/console/output.h\"", false},
      {"a new kit file with a POSIX header", "kit/console/planted.cc", "#include <unistd.h>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir scratch;
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    const fs::path root = fs::path(scratch.MakeDir("tree"));
    for (const char* layer : {"base", "platform", "localterm", "kit", "door"}) {
      std::error_code ec;
      fs::copy(SourceDir() / layer, root / layer, fs::copy_options::recursive, ec);
      ASSERT_FALSE(ec) << layer << ": " << ec.message();
    }
    if (*c.file != '\0') std::ofstream(root / c.file, std::ios::app) << "\n" << c.include << "\n";
    Result r = RunCheck(scratch, root.string());
    EXPECT_EQ(r.status, c.passes ? 0 : 1) << r.output;
    if (!c.passes) {
      EXPECT_NE(r.output.find(c.file), std::string::npos) << r.output;
    }
  }
}

}  // namespace
