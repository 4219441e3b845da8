// The kit's small routines: repeat codes, case, centring, bits, number text, the
// forgiving number reader, option lookup on the command line, and the path and
// file routines against a real temporary directory through the POSIX DOS service.
#include "kit/host/utilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/host/door_state.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A PosixDos whose command line is the given argument words.
class CommandLine {
 public:
  // PosixDos gets pointers into the strings of args_, so argv_ is filled after args_ has its final
  // contents, and args_ must not change afterwards: growing the vector or editing a string could
  // leave those pointers dangling.
  explicit CommandLine(std::vector<std::string> args) : args_(std::move(args)) {
    argv_.push_back(const_cast<char*>("PARDAVEL.EXE"));
    for (std::string& a : args_) argv_.push_back(a.data());
    dos_ = std::make_unique<PosixDos>(static_cast<int>(argv_.size()), argv_.data());
    Machine m;
    m.dos = dos_.get();
    previous_ = SetMachine(m);
  }
  // The destructor body runs before the members are destroyed, so the machine stops pointing at
  // dos_ while that object still exists.
  ~CommandLine() { SetMachine(previous_); }

 private:
  // Members are destroyed in reverse order, so dos_ goes before the argument words and pointers it
  // was given.
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::unique_ptr<PosixDos> dos_;
  Machine previous_;
};

class UtilitiesTest : public ::testing::Test {
 protected:
  // Tests write GraphicsMode into the global g_door; resetting on both sides keeps one test's mode
  // out of the next, and out of other suites.
  void SetUp() override { ResetDoorState(); }
  void TearDown() override { ResetDoorState(); }
};

// Mode 2 gives three bytes whatever the count: 0x19, the character, the count. A count of 0
// therefore ends in a NUL, and that expected string needs its explicit length of 3.
TEST_F(UtilitiesTest, RepeatCharByGraphicsMode) {
  struct Case {
    const char* name;
    uint8_t mode, count;
    char ch;
    std::string want;
  } cases[] = {
      {"plain none", 0, 0, 'x', ""},
      {"ansi three", 1, 3, '-', "---"},
      {"plain 255", 0, 255, '-', std::string(255, '-')},
      {"avatar none still three bytes", 2, 0, 'x', std::string("\x19x\0", 3)},
      {"avatar 79", 2, 79, '\xC4', std::string("\x19\xC4\x4F")},
      {"avatar 255", 2, 255, ' ', std::string("\x19 \xFF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_door.settings.GraphicsMode = c.mode;
    EXPECT_EQ(RepeatChar(c.count, c.ch), c.want);
  }
}

// The characters next to a-z and A-Z in ASCII are included, to catch a range that is one too wide,
// and two bytes above 127 must come through unchanged.
TEST_F(UtilitiesTest, UpperStrTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperStr("azAZ09 `{@[\x81\xE4"), "AZAZ09 `{@[\x81\xE4");
}

// The blanks are half of what 80 columns leave, rounded down: 45 characters leave 35, so 17.
// Halving both numbers first would give 40 - 22 = 18. In mode 2 the 39 blanks before "Hi" become a
// repeat code with count 0x27.
TEST_F(UtilitiesTest, CenterStr) {
  struct Case {
    const char* name;
    uint8_t mode;
    std::string text, want;
  } cases[] = {
      {"empty", 0, "", std::string(40, ' ')},
      {"45 characters get 17 blanks", 0, std::string(45, 'T'),
       std::string(17, ' ') + std::string(45, 'T')},
      {"odd remainder rounds down", 0, std::string(77, 'T'), " " + std::string(77, 'T')},
      {"screen-wide text alone", 0, std::string(80, 'W'), std::string(80, 'W')},
      {"wider text alone, no blanks", 0, std::string(81, 'W'), std::string(81, 'W')},
      {"very long text cut to 255", 0, std::string(300, 'L'), std::string(255, 'L')},
      {"avatar repeat code", 2, "Hi", std::string("\x19 \x27") + "Hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_door.settings.GraphicsMode = c.mode;
    EXPECT_EQ(CenterStr(c.text), c.want);
  }
}

// All bits of the mask must be present: 6 holds bit 2 of mask 5 but not bit 0, so the answer is
// false. An empty mask is satisfied by any value.
TEST_F(UtilitiesTest, BitsSet) {
  struct Case {
    uint16_t value, mask;
    bool want;
  } cases[] = {
      {6, 4, true}, {6, 5, false}, {0, 0, true}, {0xFFFF, 0x8001, true}, {0x7FFF, 0x8000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << "/" << c.mask);
    EXPECT_EQ(BitsSet(c.value, c.mask), c.want);
  }
}

// The width is a minimum: blanks go in front, sign included in the count, and a longer number is
// never cut.
TEST_F(UtilitiesTest, IntToStr) {
  struct Case {
    int32_t value;
    uint8_t width;
    std::string want;
  } cases[] = {
      {7, 2, " 7"},
      {-5, 0, "-5"},
      {123, 2, "123"},
      {0, 0, "0"},
      {-7, 3, " -7"},
      {2147483647, 0, "2147483647"},
      {-2147483647 - 1, 2, "-2147483648"},
      {5, 200, std::string(19, ' ') + "5"},  // widths above 20 count as 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << int(c.width));
    EXPECT_EQ(IntToStr(c.value, c.width), c.want);
  }
}

// A number must fit 32 signed bits, and its low 16 bits are the result: 65537 gives 1 and -1 gives
// 65535. Text that is refused gives 0, so a caller cannot tell it from a real zero. Leading blanks
// are allowed, but not a leading tab or anything after the digits.
TEST(StrToIntTest, ReadsOnlyWholeNumbers) {
  struct Case {
    const char* text;
    uint16_t want;
  } cases[] = {
      {"12", 12},
      {"  12", 12},
      {"12 ", 0},
      {"12a", 0},
      {"", 0},
      {"   ", 0},
      {"\t12", 0},
      {"+7", 7},
      {"-1", 65535},
      {"65536", 0},
      {"65537", 1},
      {"456", 456},
      {"$FF", 255},
      {"$ff", 255},
      {"$", 0},
      {"-$1", 65535},
      {"$1G", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"2147483647", 65535},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"-2147483649", 0},
      {"$7FFFFFFF", 65535},
      {"$80000000", 0},
      {"-$80000000", 0},
      {"$10000", 0},
      {"99999999999999999999", 0},
      {"0012", 12},
      {"- 1", 0},
      {"1 2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(StrToInt(c.text), c.want);
  }
}

// The key must first occur at the second character of a word, after one lead character of any
// kind. "T:T:3" fails because its first "T:" is at the start. Were the program name searched too,
// "ARDAVEL" would find ".EXE".
TEST_F(UtilitiesTest, ParamValue) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* key;
    const char* want;
  } cases[] = {
      {"later word, any case", {"-area:12", "-t:30"}, "T:", "30"},
      {"key at position 1 does not match", {"T:30"}, "T:", ""},
      {"first match wins", {"-T:5", "-T:9"}, "T:", "5"},
      {"any lead character", {"/p:2"}, "P:", "2"},
      {"value upper-cased", {"-Xval:abc"}, "xval:", "ABC"},
      {"no value", {"-P:"}, "P:", ""},
      {"empty key never matches", {"-P:2"}, "", ""},
      {"key first at 1 not at 2", {"T:T:3"}, "T:", ""},
      {"one argument holding several words", {"-Area:12 -T:45\t-N:3"}, "N:", "3"},
      {"key cut to 10", {"-ABCDEFGHIJkl"}, "abcdefghijXYZ", "KL"},
      {"no arguments", {}, "T:", ""},
      {"program name is not a word", {}, "ARDAVEL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine line(c.args);
    EXPECT_EQ(ParamValue(c.key), c.want);
  }
}

// A scratch folder made the current one; the old one comes back at the end.
class TempDirTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    // A fatal failure in SetUp makes googletest skip the test body, so no test writes files
    // outside a scratch folder.
    ASSERT_TRUE(scratch_.ok()) << scratch_.error();
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a drive left mapped here would be seen by
    // later tests.
    unsetenv("PARDAVEL_DRIVE_Q");
    UtilitiesTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the one-byte file is complete
  // before the next line runs.
  void Touch(const std::string& rel) { std::ofstream(scratch_.Sub(rel)) << "x"; }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  // Initialised from scratch_, so it must stay declared after it.
  const std::string dir_ = scratch_.path();  // ends in '/'
};

TEST_F(TempDirTest, AddBackslashGivesFullPathWithOneSeparator) {
  setenv("PARDAVEL_DRIVE_Q", "/srv/bbs", 1);
  struct Case {
    std::string path, want;
  } cases[] = {
      {"", dir_},
      {".", dir_},
      {"sub", dir_ + "sub/"},
      {"sub\\", dir_ + "sub/"},
      {"/", "/"},
      {"/tmp//x//", "/tmp/x/"},
      {"/a/b/../c/./", "/a/c/"},
      {"Q:\\RA", "/srv/bbs/RA/"},
      {"q:", "/srv/bbs/"},
      {"Q:\\Ra\\MsgBase\\", "/srv/bbs/Ra/MsgBase/"},
      {"/tmp/x:", "/tmp/x:/"},  // a colon is a name character here, not a drive
  };
  CommandLine line({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // AddBackslash rewrites its argument in place, so it works on a copy of the const case.
    std::string path = c.path;
    AddBackslash(path);
    EXPECT_EQ(path, c.want);
  }
}

TEST_F(TempDirTest, AddBackslashKeepsAtMost127Characters) {
  CommandLine line({});
  std::string long_dir = "/" + std::string(200, 'd');
  AddBackslash(long_dir);
  EXPECT_EQ(long_dir.size(), 127u);
  // The separator takes up the last free place: 126 characters become exactly 127.
  std::string fits = "/" + std::string(125, 'e');  // 126 characters, room for the separator
  AddBackslash(fits);
  EXPECT_EQ(fits, "/" + std::string(125, 'e') + "/");
}

// The files are created in mixed case and asked for in other cases, so a plain lookup on a
// case-sensitive file system would fail. "NODES.R" shows that a name is not matched by its
// beginning.
TEST_F(TempDirTest, FileExists) {
  Touch("Nodes.RA");
  fs::create_directory(scratch_.Sub("MsgBase"));
  Touch(".hidden");
  CommandLine line({});
  struct Case {
    std::string name;
    bool want;
  } cases[] = {
      {"", false},
      {"NODES.RA", true},
      {"nodes.ra", true},
      {scratch_.Sub("Nodes.RA"), true},
      {"NODES.R", false},
      {"NODES.R?", true},
      {"N*.RA", true},
      {"*.*", true},
      {"MSGBASE", true},  // a directory counts
      {".hidden", true},  // all attributes allowed
      {"msgbase\\nothing", false},
      {"nodir\\nodes.ra", false},
      {"Nodes.RA\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(c.name), c.want);
  }
}

TEST_F(TempDirTest, FileExistsWithoutDosIsFalse) {
  // The file is there, so false can only come from having no DOS service installed: this test
  // makes no CommandLine.
  Touch("A.TXT");
  EXPECT_FALSE(FileExists("A.TXT"));
}

}  // namespace
