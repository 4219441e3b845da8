// CONFIG.RA and EXITINFO.BBS through the real DOS files in a scratch directory: which
// directory is read, what is derived (and when), short, empty, missing and oversized
// files, length bytes beyond their field, and a fault sweep over the file calls.
#include "kit/host/host_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/record_fields.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/fake/faulty_dos.h"
#include "platform/screen_buffer.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"
#include "tools/fixture/fixture_writer.h"

namespace {

using fixture::ConfigDescription;
using fixture::ExitInfoDescription;
using fixture::FieldText;

// A screen that remembers the snow-avoidance setting it was handed.
class SnowScreen : public ScreenBuffer {
 public:
  // Stored as 0 or 1, so the starting -1 still shows that no call came at all.
  void set_snow_check(bool on) override { snow_ = on ? 1 : 0; }
  int snow_ = -1;  // -1: never set
};

// Each test gets its own scratch directory, file layer and screen, wired into the machine for as
// long as the fixture lives. The member order matters: machine_ comes last, so it is built after
// the dos_ and screen_ it points to and torn down before them.
class HostFilesTest : public ::testing::Test {
 protected:
  // Wiring() runs inside the initializer list. That works only because the members whose addresses
  // it takes are declared, and so constructed, before machine_.
  HostFilesTest() : machine_(Wiring()) {}

  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    m.screen = &screen_;
    return m;
  }

  // dir is joined to the file name as it stands, so it must end in a separator. A failed ASSERT
  // returns from this helper only; the calling test records the failure and runs on.
  void WriteConfig(const std::string& dir, const ConfigDescription& desc) {
    std::string err;
    ASSERT_TRUE(fixture::WriteConfig(dir + "CONFIG.RA", desc, &err)) << err;
  }
  void WriteExitInfo(const std::string& dir, const ExitInfoDescription& desc) {
    std::string err;
    ASSERT_TRUE(fixture::WriteExitInfo(dir + "EXITINFO.BBS", desc, &err)) << err;
  }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  // Used as a bare prefix (cwd_ + "CONFIG.RA"), hence the same need for a trailing separator.
  std::string cwd_ = scratch_.path();
  test_support::TestDos dos_;
  SnowScreen screen_;
  test_support::ScopedMachine machine_;
};

// The two files carry different versions, 111 and 222, so the version read tells which directory
// was used. The 4 in the failing rows is the value ResetDoorState leaves: with no file found,
// nothing is derived over it.
TEST_F(HostFilesTest, ConfigDirectoryCurrentFirstElseRa) {
  std::string ra = scratch_.MakeDir("ra");
  struct Case {
    const char* name;
    bool in_cwd, in_ra, ra_set;
    bool want_ok;
    uint16_t want_version;
  } cases[] = {
      {"current directory wins over RA", true, true, true, true, 111},
      {"RA directory when current has none", false, true, true, true, 222},
      {"RA unset reads the current directory", true, true, false, true, 111},
      {"neither has one", false, false, true, false, 4},
      {"RA unset and none here", false, true, false, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // Earlier rows leave their files behind, and a leftover in the current directory would win
    // over the RA copy. Removing a file that is not there is no error.
    std::filesystem::remove(cwd_ + "CONFIG.RA");
    std::filesystem::remove(ra + "CONFIG.RA");
    if (c.in_cwd) WriteConfig(cwd_, ConfigDescription{.version = 111});
    if (c.in_ra) WriteConfig(ra, ConfigDescription{.version = 222});
    if (c.ra_set) {
      dos_.SetEnv("RA", ra);
    } else {
      // In the last row a good CONFIG.RA still lies in ra, but without the variable the reader has
      // no way to it.
      dos_.UnsetEnv("RA");
    }
    EXPECT_EQ(ReadConfig(), c.want_ok);
    EXPECT_EQ(g_door.settings.ConfigVersion, c.want_version);
    // Checked in the failing rows too: the open mode is set whether or not a file turns up.
    EXPECT_EQ(FileMode(), kModeReadDenyWrite);
  }
}

// Sharing is on when the multi-line byte is set, unless USESHARE is exactly "OFF" in capitals. Any
// other value, "off" included, leaves it on, and no value turns it on for a single line.
TEST_F(HostFilesTest, UseShareNeedsMultiLineAndNoUpperCaseOff) {
  struct Case {
    const char* name;
    bool multi_line;
    const char* useshare;  // null: unset
    bool want;
  } cases[] = {
      {"single line", false, nullptr, false},
      {"multi-line", true, nullptr, true},
      {"multi-line, OFF", true, "OFF", false},
      {"multi-line, lower-case off counts as on", true, "off", true},
      {"multi-line, other value", true, "ON", true},
      {"single line, OFF", false, "OFF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    WriteConfig(cwd_, ConfigDescription{.multi_line = c.multi_line});
    if (c.useshare) {
      dos_.SetEnv("USESHARE", c.useshare);
    } else {
      dos_.UnsetEnv("USESHARE");
    }
    // The file is present in each row, so a failed read would make the flag below meaningless;
    // ASSERT ends the whole test there.
    ASSERT_TRUE(ReadConfig());
    EXPECT_EQ(g_door.settings.UseShare, c.want);
  }
}

// Four values leave CONFIG.RA by different routes: the log name to the settings, the AVATAR lock
// to the host state, and the snow flag straight to the screen through the machine.
TEST_F(HostFilesTest, ConfigHandsOnLogNameAvatarLockAndSnow) {
  struct Case {
    const char* name;
    FieldText log_name;
    bool avatar_locked, snow;
    std::string want_log;
  } cases[] = {
      {"plain name", "PARDAVEL.LOG", false, false, "PARDAVEL.LOG"},
      {"full path kept", "C:\\RA\\LOGS\\RA.LOG", true, true, "C:\\RA\\LOGS\\RA.LOG"},
      // The field's 127 characters run into the fixed fields after it; byte 1538 on
      // is never part of the name.
      {"length byte 200 is cut at 127", FieldText::WithLength(std::string(127, 'L'), 200), true,
       false, "(file bytes)"},
      {"empty name stays empty", "", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // screen_ outlives the rows and ResetDoorState does not own it, so without this a row could
    // pass on the value an earlier one left.
    screen_.snow_ = -1;
    ConfigDescription desc{
        .log_name = c.log_name, .avatar_colors_locked = c.avatar_locked, .snow = c.snow};
    WriteConfig(cwd_, desc);
    std::string want = c.want_log;
    // A marker, not a name: the fixed fields overwrite part of the 127 L's, so the expected text
    // is taken from the same image the fixture writes. Bytes 1411 up to but not including 1538
    // make 127 characters, although the length byte claims 200.
    if (want == "(file bytes)") {
      fixture::Bytes file = fixture::ConfigBytes(desc);
      want.assign(file.begin() + 1411, file.begin() + 1538);
    }
    ASSERT_TRUE(ReadConfig());
    EXPECT_EQ(g_door.settings.ErrorLogName, want);
    EXPECT_EQ(g_door.host.AvatarColorsLocked, c.avatar_locked);
    EXPECT_EQ(screen_.snow_, c.snow ? 1 : 0);
  }
}

// A refused file is not treated like a missing one: the image is zeroed and the settings derived
// from it, so the version becomes 0, not the 4 left by a reset. This holds even one byte short,
// where the version itself was in the file.
TEST_F(HostFilesTest, ConfigFileSizes) {
  struct Case {
    const char* name;
    size_t size;
    bool want_ok;
    uint16_t want_version;
  } cases[] = {
      {"whole image", fixture::kConfigSize, true, 512},
      {"one byte: refused, derived from zeros", 1, false, 0},
      {"one byte short: refused", fixture::kConfigSize - 1, false, 0},
      {"longer file is read up to the image", 9000, true, 512},
      {"larger than any host writes: refused", (1 << 20) + 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // Offset 3500 lies past the 3186-byte image, so in the 9000-byte file the poked byte is data
    // the reader has to leave out.
    ConfigDescription desc{
        .version = 512, .multi_line = true, .pokes = {{3500, 0xEE}}, .file_size = c.size};
    WriteConfig(cwd_, desc);
    EXPECT_EQ(ReadConfig(), c.want_ok);
    EXPECT_EQ(g_door.settings.ConfigVersion, c.want_version);
    // multi_line puts a 1 in byte 1538. A 0 after a refusal shows that no part of the short or
    // huge file stayed in the image.
    EXPECT_EQ(g_door.images.ConfigRec[1538], c.want_ok ? 1 : 0);
    EXPECT_EQ(g_door.settings.UseShare, c.want_ok);
  }
}

// Once CONFIG.RA has named the log, a failure that ends the door at once (out of
// memory, a crash) is logged there too, locked as the log's own lines are.
TEST_F(HostFilesTest, ConfigNamesTheLogForTheLastResort) {
  // With an empty name the last resort falls back to ERROR.LOG, while the ErrorLogName setting
  // itself stays empty. The "(locked)" suffix in the expected text stands for the lock flag, which
  // follows the multi-line byte.
  struct Case {
    const char* name;
    bool config;
    FieldText log_name;
    bool multi_line;
    const char* told;
  } cases[] = {
      {"single line", true, "C:\\RA\\RA.LOG", false, "C:\\RA\\RA.LOG"},
      {"multi-line: locked", true, "PARDAVEL.LOG", true, "PARDAVEL.LOG (locked)"},
      {"no name: ERROR.LOG", true, "", false, "ERROR.LOG"},
      {"no CONFIG.RA: nothing named", false, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // Clears what the row before named; otherwise the last row, which expects nothing named, would
    // see the old log.
    dos_.SetLastResortLog("", false);
    std::filesystem::remove(cwd_ + "CONFIG.RA");
    if (c.config)
      WriteConfig(cwd_, ConfigDescription{.log_name = c.log_name, .multi_line = c.multi_line});
    EXPECT_EQ(ReadConfig(), c.config);
    EXPECT_EQ(dos_.last_resort_log(), c.told);
  }
}

// An empty file was found, so its zeros count: the image is cleared and each setting checked here
// is derived afresh. The 0x55 and the true are planted first to show that they get overwritten.
TEST_F(HostFilesTest, EmptyConfigFailsButDerives) {
  WriteConfig(cwd_, ConfigDescription{.file_size = 0});
  g_door.images.ConfigRec[7] = 0x55;
  g_door.settings.UseShare = true;
  EXPECT_FALSE(ReadConfig());
  EXPECT_EQ(g_door.images.ConfigRec[7], 0);
  EXPECT_EQ(g_door.settings.ConfigVersion, 0);
  EXPECT_FALSE(g_door.settings.UseShare);
  EXPECT_TRUE(g_door.settings.ErrorLogName.empty());
}

// The counterpart of the empty file: the image is cleared here too, but the derivation is skipped.
// The planted UseShare survives, version and log name keep their starting values, and the screen
// is never told about snow.
TEST_F(HostFilesTest, MissingConfigChangesNothingButTheImage) {
  g_door.images.ConfigRec[7] = 0x55;
  g_door.settings.UseShare = true;
  EXPECT_FALSE(ReadConfig());
  EXPECT_EQ(g_door.images.ConfigRec[7], 0);
  EXPECT_EQ(g_door.settings.ConfigVersion, 4);
  EXPECT_TRUE(g_door.settings.UseShare);
  EXPECT_EQ(g_door.settings.ErrorLogName, "ERROR.LOG");
  EXPECT_EQ(screen_.snow_, -1);
}

// Compares the whole message, system error text included. The wording tells apart a file that is
// absent, empty, short, too large or not readable as a file, and names both directories only when
// both were tried.
TEST_F(HostFilesTest, AFileNotReadSaysWhereItWasLookedFor) {
  std::string ra = scratch_.MakeDir("ra");
  enum class Here {
    kNothing,
    kEmptyConfig,
    kShortConfig,
    kHugeConfig,
    kProcFile,
    kConfigFolder,
    kConfig
  };
  struct Case {
    const char* name;
    Here here;  // what the working directory holds
    bool ra_set;
    bool exit_info;  // read EXITINFO.BBS after CONFIG.RA, instead of CONFIG.RA
    std::string want;
  };
  const Case cases[] = {
      {"in neither place", Here::kNothing, true, false,
       "not in " + cwd_ + "; " + ra + "CONFIG.RA: No such file or directory"},
      {"RA unset: the working directory alone", Here::kNothing, false, false,
       cwd_ + "CONFIG.RA: No such file or directory"},
      {"an empty file", Here::kEmptyConfig, true, false, "CONFIG.RA in " + cwd_ + " gave no byte"},
      {"a file cut short", Here::kShortConfig, true, false,
       cwd_ + "CONFIG.RA is cut short: 100 of 3186 bytes"},
      {"a file far too large", Here::kHugeConfig, true, false,
       cwd_ + "CONFIG.RA is not a host file: larger than any host writes"},
      {"a file of /proc, whose size says 0", Here::kProcFile, true, false,
       cwd_ + "CONFIG.RA is cut short: 0 of 3186 bytes"},
      {"a folder by that name", Here::kConfigFolder, true, false,
       cwd_ + "CONFIG.RA: Is a directory"},
      {"EXITINFO.BBS from RA", Here::kConfig, true, true,
       ra + "EXITINFO.BBS: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // The row before may have left a file, a link or a folder. For a link only the link itself
    // goes, not the /proc file behind it.
    std::filesystem::remove_all(cwd_ + "CONFIG.RA");
    if (c.here == Here::kEmptyConfig) WriteConfig(cwd_, ConfigDescription{.file_size = 0});
    if (c.here == Here::kShortConfig) WriteConfig(cwd_, ConfigDescription{.file_size = 100});
    if (c.here == Here::kHugeConfig) WriteConfig(cwd_, ConfigDescription{.file_size = 2 << 20});
    if (c.here == Here::kProcFile) {
      // Files in /proc report size 0 though reading them can give bytes. The expected text is
      // therefore "0 of 3186 bytes", not the "gave no byte" of a truly empty file.
      std::filesystem::create_symlink("/proc/self/environ", cwd_ + "CONFIG.RA");
    }
    if (c.here == Here::kConfigFolder) std::filesystem::create_directory(cwd_ + "CONFIG.RA");
    if (c.here == Here::kConfig) WriteConfig(cwd_, ConfigDescription{});
    if (c.ra_set) {
      dos_.SetEnv("RA", ra);
    } else {
      dos_.UnsetEnv("RA");
    }
    std::string why;
    if (c.exit_info) {
      // CONFIG.RA has to be read first, because its multi-line byte decides where EXITINFO.BBS is
      // looked for. Here that is RA alone, so the message names no other place.
      ASSERT_TRUE(ReadConfig());
      EXPECT_FALSE(ReadExitInfo(&why));
    } else {
      EXPECT_FALSE(ReadConfig(&why));
    }
    EXPECT_EQ(why, c.want);
  }
}

// Both files stay in place for both rows, so only the flag can change the answer: 11 lines from
// the current directory, 22 from RA.
TEST_F(HostFilesTest, ExitInfoDirectoryFollowsMultiLineByte) {
  std::string ra = scratch_.MakeDir("ra");
  dos_.SetEnv("RA", ra);
  WriteExitInfo(cwd_, ExitInfoDescription{.screen_lines = 11});
  WriteExitInfo(ra, ExitInfoDescription{.screen_lines = 22});
  struct Case {
    const char* name;
    bool multi_line;
    uint8_t want_lines;
  } cases[] = {
      {"multi-line reads the current directory", true, 11},
      {"single line reads the RA directory", false, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // Set directly in the door state, which spares the test a CONFIG.RA.
    g_door.host.MultiLine = c.multi_line;
    ASSERT_TRUE(ReadExitInfo());
    EXPECT_EQ(g_door.settings.ScreenLines, c.want_lines);
    EXPECT_EQ(FileMode(), kModeReadDenyWrite);
  }
}

// The AVATAR bit counts only from config version 100 on, and then wins over ANSI: both bits give
// mode 2 at 100 but mode 1 at 99. Translation looks at the ANSI bit alone, so an AVATAR-only
// caller has mode 2 and is still translated.
TEST_F(HostFilesTest, GraphicsModeAndTranslation) {
  struct Case {
    const char* name;
    bool ansi, avatar;
    uint16_t version;
    uint8_t want_mode;
    bool want_translate;
  } cases[] = {
      {"plain caller", false, false, 512, 0, true},
      {"ANSI caller", true, false, 512, 1, false},
      {"both bits, new config: AVATAR", true, true, 100, 2, false},
      {"both bits, old config: ANSI", true, true, 99, 1, false},
      {"AVATAR bit alone translates", false, true, 512, 2, true},
      {"AVATAR bit alone, old config: plain", false, true, 4, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // Must come after the reset and before the read, since the mode is derived from the version
    // while EXITINFO.BBS is being read.
    g_door.settings.ConfigVersion = c.version;
    WriteExitInfo(cwd_, ExitInfoDescription{.ansi = c.ansi, .avatar = c.avatar});
    ASSERT_TRUE(ReadExitInfo());
    EXPECT_EQ(g_door.settings.GraphicsMode, c.want_mode);
    EXPECT_EQ(g_door.settings.TranslateHighAscii, c.want_translate);
  }
}

// Refused files give pause off, clear off and 0 lines, which differ from the starting values
// (pause on, 24 lines), so the rows prove that the zeros were really derived. The oversized row
// names only its line count; its pause and clear come from the description's defaults.
TEST_F(HostFilesTest, ExitInfoPreferencesAndFileSizes) {
  struct Case {
    const char* name;
    ExitInfoDescription desc;
    bool want_ok, want_pause, want_clear;
    uint8_t want_lines;
  } cases[] = {
      {"pause and clear",
       {.clear_allowed = true, .pause = true, .screen_lines = 43},
       true,
       true,
       true,
       43},
      {"neither",
       {.clear_allowed = false, .pause = false, .screen_lines = 25},
       true,
       false,
       false,
       25},
      {"cut short: refused, derived from zeros",
       {.screen_lines = 25, .file_size = 361},
       false,
       false,
       false,
       0},
      {"one byte short: refused", {.screen_lines = 25, .file_size = 1492}, false, false, false, 0},
      {"empty file fails, derived from zeros", {.file_size = 0}, false, false, false, 0},
      {"oversized file", {.screen_lines = 30, .file_size = 5000}, true, true, true, 30},
      {"larger than any host writes: refused",
       {.screen_lines = 30, .file_size = (1 << 20) + 1},
       false,
       false,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    WriteExitInfo(cwd_, c.desc);
    EXPECT_EQ(ReadExitInfo(), c.want_ok);
    EXPECT_EQ(g_door.settings.PauseEachPage, c.want_pause);
    EXPECT_EQ(g_door.settings.ClearScreenAllowed, c.want_clear);
    EXPECT_EQ(g_door.settings.ScreenLines, c.want_lines);
  }
}

// The length byte says 200 but the field holds 35 characters, so the name must stop at 35 and take
// in nothing of the fields that follow.
TEST_F(HostFilesTest, ExitInfoNameIsCutAtItsField) {
  std::string name(35, 'N');
  WriteExitInfo(cwd_, ExitInfoDescription{.name = FieldText::WithLength(name, 200)});
  ASSERT_TRUE(ReadExitInfo());
  EXPECT_EQ(g_door.host.CallerName.view(), name);
}

// Only GraphicsMode is planted; the rest are starting values. Deriving from a zeroed image would
// have given mode 0, no pause, 0 lines and translation on, so each check would catch it.
TEST_F(HostFilesTest, MissingExitInfoKeepsTheSettings) {
  g_door.settings.GraphicsMode = 1;
  EXPECT_FALSE(ReadExitInfo());
  EXPECT_EQ(g_door.settings.GraphicsMode, 1);
  EXPECT_TRUE(g_door.settings.PauseEachPage);
  EXPECT_EQ(g_door.settings.ScreenLines, 24);
  EXPECT_FALSE(g_door.settings.TranslateHighAscii);
}

// Every file call in turn fails, once and then for good: the reader either reads
// the file whole or reports false, with nothing half-loaded either way.
TEST(HostFilesFaultSweep, ConfigReadEndsCleanly) {
  test_support::ScopedTempDir scratch{test_support::ScopedTempDir::Enter::kYes};
  test_support::TestDos posix;
  FaultyDos dos(&posix);
  Machine m;
  m.dos = &dos;
  // Declared after dos, so the machine is unwired before the faulty layer goes away.
  test_support::ScopedMachine wired(m);
  std::string err;
  ConfigDescription desc{.version = 512, .log_name = "NODE.LOG", .multi_line = true};
  // Written once, before any fault is planned; the sweep only reads it.
  ASSERT_TRUE(fixture::WriteConfig(scratch.Sub("CONFIG.RA"), desc, &err)) << err;
  for (bool persistent : {false, true}) {
    // No upper bound is needed. If a read made four file calls, n = 1 to 4 would each hit one and
    // n = 5 would hit none, and that untouched run has to succeed and ends the loop.
    for (int n = 1;; ++n) {
      SCOPED_TRACE((persistent ? "persistent, call " : "transient, call ") + std::to_string(n));
      ResetDoorState();
      // faults_fired() must speak for this run alone, because a zero there is what ends the loop.
      dos.ClearRecord();
      dos.FailFileCall(n, persistent);
      bool ok = ReadConfig();
      if (dos.faults_fired() == 0) {
        EXPECT_TRUE(ok);
        break;
      }
      // One passing failure is enough for false, whichever call it hits.
      EXPECT_FALSE(ok);
      if (g_door.settings.ErrorLogName == "NODE.LOG") ADD_FAILURE() << "half-loaded";
      // The file on disk has multi_line set, so a 1 here or a true UseShare would mean that part
      // of it was kept after the failure.
      EXPECT_EQ(g_door.images.ConfigRec[1538], 0);
      EXPECT_FALSE(g_door.settings.UseShare);
    }
    // The last plan never fired and is still armed, so it is dropped before the next sweep starts.
    dos.ClearPlan();
  }
}

}  // namespace
