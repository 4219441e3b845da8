// The fixture writer: a BBS written from readable values reads back the same through
// the door's own readers and parsers; the text description and its errors; the
// bundled sample; and the pardavel-fixture tool run as a sysop would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/record_fields.h"
#include "door/area_record.h"
#include "kit/host/door_state.h"
#include "kit/host/host_files.h"
#include "kit/host/users/ra_users.h"
#include "kit/host/utilities.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"
#include "tools/fixture/description.h"
#include "tools/fixture/fixture_writer.h"
#include "tools/fixture/host_bases.h"

namespace {

using fixture::AreaDescription;
using fixture::BbsDescription;
using fixture::UserDescription;

// Builds a small BBS from plain description structs and checks that the door's own parsers get the
// same values back, so writer and readers must agree on the byte layouts. The tests on this
// fixture share a scratch directory and a TestDos wired into the machine; what the door reads
// lands in the global g_door, so a test writes first, reads next and compares last. The later
// tests need no such wiring: they parse text descriptions, turn descriptions into record bytes in
// memory, or run the real tool through a shell and judge it by exit status, output and files.
class FixtureRoundTrip : public ::testing::Test {
 protected:
  // Wiring() runs while the members are still being initialised. It can hand out the address of
  // dos_ because dos_ is declared, and so built, before machine_.
  FixtureRoundTrip() : machine_(Wiring()) {}
  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    return m;
  }
  // ASSERT_TRUE returns from this helper only. The calling test records the failure but goes on
  // with its next statement.
  void Write(const BbsDescription& desc) {
    std::string err;
    ASSERT_TRUE(fixture::WriteBbs(scratch_.path(), desc, &err)) << err;
  }
  // USERS.BBS through the door's parser, one whole record per read.
  std::vector<RaUserRecord> ReadUsers(const std::string& path) {
    std::vector<RaUserRecord> out;
    FileHandle h = -1;
    // A file that cannot be opened gives an empty list, not a failure here, so callers have to
    // check the size.
    if (dos_.Open(path, kModeReadDenyNone, &h) != kDosOk) return out;
    uint8_t rec[kUserRecordSize];
    uint32_t got = 0;
    // A short read ends the loop, so a cut-off last record is dropped and never parsed from a
    // half-filled buffer.
    while (dos_.Read(h, rec, kUserRecordSize, &got) == kDosOk && got == kUserRecordSize) {
      out.push_back(ParseUserRecord(rec));
    }
    dos_.Close(h);
    return out;
  }

  // The order of these three matters: members are destroyed in reverse, so the machine that points
  // at dos_ goes first and the directory goes last.
  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  test_support::TestDos dos_;
  test_support::ScopedMachine machine_;
};

TEST_F(FixtureRoundTrip, HostFilesReadBackThroughTheReaders) {
  BbsDescription desc;
  desc.config = fixture::ConfigDescription{.version = 250,
                                           .port = 3,
                                           .user_dir = "C:\\RA\\USERS\\",
                                           .log_name = "NODE3.LOG",
                                           .inactivity_seconds = 300,
                                           .skip_first_user = true,
                                           .multi_line = true,
                                           .status_fg = 14,
                                           .status_bg = 4,
                                           .avatar_colors_locked = true};
  desc.exit_info = fixture::ExitInfoDescription{.baud = 38400,
                                                .name = "Jan de Vries",
                                                .clear_allowed = false,
                                                .pause = true,
                                                .ansi = false,
                                                .screen_lines = 43,
                                                .avatar = true};
  Write(desc);
  // The two readers return only success or failure; the values end up in g_door, where the checks
  // below look for them.
  ASSERT_TRUE(ReadConfig());
  ASSERT_TRUE(ReadExitInfo());
  EXPECT_EQ(g_door.settings.ConfigVersion, 250);
  const HostPicture& host = g_door.host;
  EXPECT_EQ(host.SerialPort, 3);
  EXPECT_EQ(host.Users.Path, "C:\\RA\\USERS\\");
  EXPECT_EQ(g_door.settings.ErrorLogName, "NODE3.LOG");
  EXPECT_EQ(host.InactivitySeconds, 300);
  EXPECT_TRUE(host.Users.SkipFirstUser);
  EXPECT_EQ(host.StatusForeground, 14);
  EXPECT_EQ(host.StatusBackground, 4);
  EXPECT_TRUE(g_door.settings.UseShare);
  EXPECT_TRUE(host.AvatarColorsLocked);
  // 38400 is above 32767, so it would come back as -27136 if a step on the way narrowed it to a
  // signed 16-bit number.
  EXPECT_EQ(host.Baud, 38400u);
  EXPECT_EQ(host.CallerName.view(), "Jan de Vries");
  // With ansi off and avatar on in the description, the door has to arrive at graphics mode 2.
  EXPECT_EQ(g_door.settings.GraphicsMode, 2);
  EXPECT_TRUE(g_door.settings.TranslateHighAscii);
  EXPECT_TRUE(g_door.settings.PauseEachPage);
  EXPECT_FALSE(g_door.settings.ClearScreenAllowed);
  EXPECT_EQ(g_door.settings.ScreenLines, 43);
}

TEST_F(FixtureRoundTrip, UsersHandlesAndAreas) {
  // The three differ on purpose: a full record, a deleted user without a handle or date, and a
  // hidden one with the highest 16-bit level and an extension record number that is not its
  // position.
  std::vector<UserDescription> users = {
      {.name = "Jan de Vries",
       .location = "Utrecht",
       .last_time = "21:05",
       .last_date = "12-19-26",
       .flags = {0x81, 0, 0, 0x10},
       .level = 100,
       .handle = "Zwerver"},
      {.name = "Kees", .location = "", .level = 0, .deleted = true},
      {.name = "Els",
       .location = "Maastricht",
       .level = 65535,
       .xi_record = 7,
       .handle = "Elsje",
       .hidden = true},
  };
  BbsDescription desc;
  desc.users = users;
  desc.users_subdir = "users";
  desc.areas = std::vector<AreaDescription>{
      {.name = "Algemeen"},
      {.name = "Sysop", .level = 100},
      {.name = "Handles", .show_handles = true, .flags = {0x81, 0, 0, 0}}};
  Write(desc);
  std::vector<RaUserRecord> got = ReadUsers(scratch_.Sub("users/USERS.BBS"));
  // This has to stop the test on a mismatch, because the loop indexes got by the positions in
  // users.
  ASSERT_EQ(got.size(), users.size());
  for (size_t i = 0; i < users.size(); ++i) {
    SCOPED_TRACE(users[i].name.text);
    EXPECT_EQ(got[i].user.Name.view(), users[i].name.text);
    EXPECT_EQ(got[i].user.Location.view(), users[i].location.text);
    EXPECT_EQ(got[i].user.LastLoginFirst.view(), users[i].last_time.text);
    EXPECT_EQ(got[i].user.LastLoginSecond.view(), users[i].last_date.text);
    EXPECT_EQ(got[i].user.Flags, users[i].flags);
    EXPECT_EQ(got[i].user.Level, users[i].level);
    // Without an xi_record of its own a user gets its position: Jan has 0 and Kees 1, while Els
    // keeps the 7 she was given.
    EXPECT_EQ(got[i].XiRecord, users[i].xi_record.value_or(static_cast<uint16_t>(i)));
    EXPECT_EQ(got[i].deleted(), users[i].deleted);
    EXPECT_EQ(got[i].hidden(), users[i].hidden);
    // The handle is looked up by the record number just read back, not by i, which ties the two
    // files together. Kees has none and must read as empty.
    EXPECT_EQ(ReadUserHandle(scratch_.Sub("users/"), got[i].XiRecord).view(), users[i].handle.text);
  }
  // Record numbers start at 0, so Els at 7 stretches the file to 8 records, 8 * 253 = 2024 bytes,
  // for three users.
  EXPECT_EQ(std::filesystem::file_size(scratch_.Sub("users/USERSXI.BBS")), 8u * 253);

  // ReadArea takes only an index, so HostDir must name the scratch directory before the first
  // call.
  g_door.settings.HostDir = scratch_.path();
  std::vector<std::string> names;
  // One read more than there are areas: index 3 lies past the end of the file and must give an
  // empty name.
  for (uint8_t i = 0; i < 4; ++i) {
    // A new record for each pass, so that the name of area 2 cannot still be there when the read
    // of area 3 finds nothing.
    AreaRecord a;
    ReadArea(i, a);
    names.push_back(a.Name.str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Algemeen", "Sysop", "Handles", ""}));
  AreaRecord handles;
  ReadArea(2, handles);
  EXPECT_TRUE(handles.Attribute & kAreaShowsHandles);
  // Jan's flags 81,0,0,10 cover the required 81,0,0,0; the extra bit in his last byte does no
  // harm.
  EXPECT_TRUE(HasAreaAccess(handles, got[0].user));
  EXPECT_FALSE(HasAreaAccess(handles, got[2].user));  // level 65535, but no flags
}

TEST_F(FixtureRoundTrip, ShortFilesAndMissingFiles) {
  BbsDescription desc;
  desc.users = std::vector<UserDescription>{{.name = "A"}, {.name = "B"}};
  // One whole record of 158 bytes and 100 bytes of the second, 258 in all, so the reader must
  // return user A alone.
  desc.users_size = 158 + 100;
  desc.write_users_xi = false;
  desc.areas = std::vector<AreaDescription>{{.name = "One"}};
  // A size of 0 still writes the file, but empty. That differs from leaving a part out of the
  // description, as with the config here, which gives no file at all.
  desc.areas_size = 0;
  Write(desc);
  EXPECT_EQ(ReadUsers(scratch_.Sub("USERS.BBS")).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(scratch_.Sub("USERSXI.BBS")));
  EXPECT_FALSE(std::filesystem::exists(scratch_.Sub("CONFIG.RA")));
  // file_size throws when the file does not exist, so this line also proves that an empty one was
  // written.
  EXPECT_EQ(std::filesystem::file_size(scratch_.Sub("MESSAGES.RA")), 0u);
}

TEST(FixtureDescription, ReadsEveryKey) {
  // Backslashes are doubled because two readers take them: C++ leaves the four characters \xC4 in
  // the text, and ParseDescription makes one byte of them. The config line ends in CR LF and the
  // area line starts with blanks; both must be accepted.
  const char* text =
      "# a comment\n"
      "\n"
      "config version=0x64 port=2 user_dir=\"C:\\\\RA\\\\\" log_name=X.LOG inactivity=30 "
      "skip_first_user=1 multi_line=1 status_fg=14 status_bg=4 avatar_locked=1 snow=1 "
      "size=100 poke=5:0xAB\r\n"
      "exitinfo baud=2400 name=\"Jan \\\"J\\\" V\" ansi=0 avatar=1 pause=0 clear=0 lines=43\n"
      "  area name=\"Eerste\" level=20 flags=81,0,,1 handles=1\n"
      "user name=\"Els\" location=\"Maastricht\\xC4\" time=21:05 date=12-19-26 level=5 "
      "flags=FF xi=9 handle=Elsje deleted=1 hidden=1 name_len=200 inactive=1 disabled=1 "
      "locked=1\n"
      "files users_dir=sub usersxi=0 users_size=10 usersxi_size=11 areas_size=12\n";
  BbsDescription desc;
  std::string err;
  // An empty flag byte is an error: check the rest on a line without it.
  ASSERT_FALSE(fixture::ParseDescription(text, &desc, &err));
  // The comment and the blank line count too, which makes the area line number 5. rfind with
  // position 0 tests for a prefix, so the wording after it is free.
  EXPECT_EQ(err.rfind("line 5: ", 0), 0u) << err;
  std::string fixed = text;
  fixed.replace(fixed.find("81,0,,1"), 7, "81,0,0,1");
  // desc has already been through the failed parse, which got past the config line. That must not
  // make this config count as a second one, which is an error.
  ASSERT_TRUE(fixture::ParseDescription(fixed, &desc, &err)) << err;
  // The optionals are dereferenced from here on, so the test must stop if one is not set.
  ASSERT_TRUE(desc.config && desc.exit_info && desc.users && desc.areas);
  const fixture::ConfigDescription& c = *desc.config;
  EXPECT_EQ(c.version, 100);
  EXPECT_EQ(c.port, 2);
  EXPECT_EQ(c.user_dir.text, "C:\\RA\\");
  EXPECT_EQ(c.log_name.text, "X.LOG");
  EXPECT_EQ(c.inactivity_seconds, 30);
  EXPECT_TRUE(c.skip_first_user && c.multi_line && c.avatar_colors_locked && c.snow);
  EXPECT_EQ(c.status_fg, 14);
  EXPECT_EQ(c.status_bg, 4);
  EXPECT_EQ(c.file_size, 100u);
  // Exactly one: a poke left in desc by the failed parse would make it two.
  ASSERT_EQ(c.pokes.size(), 1u);
  EXPECT_EQ(c.pokes[0].offset, 5u);
  EXPECT_EQ(c.pokes[0].value, 0xAB);
  const fixture::ExitInfoDescription& e = *desc.exit_info;
  EXPECT_EQ(e.baud, 2400);
  EXPECT_EQ(e.name.text, "Jan \"J\" V");
  EXPECT_TRUE(!e.ansi && e.avatar && !e.pause && !e.clear_allowed);
  EXPECT_EQ(e.screen_lines, 43);
  const AreaDescription& a = desc.areas->at(0);
  EXPECT_EQ(a.name.text, "Eerste");
  EXPECT_EQ(a.level, 20);
  // Flag bytes are hexadecimal without a prefix: 81 means 0x81, not eighty-one.
  EXPECT_EQ(a.flags, (std::array<uint8_t, 4>{0x81, 0, 0, 1}));
  EXPECT_TRUE(a.show_handles);
  const UserDescription& u = desc.users->at(0);
  EXPECT_EQ(u.name.text, "Els");
  // name_len sets the stored length byte and leaves the text alone: three characters here, with a
  // length byte of 200.
  EXPECT_EQ(u.name.length_byte, 200);
  EXPECT_EQ(u.location.text, "Maastricht\xC4");
  EXPECT_EQ(u.last_time.text, "21:05");
  EXPECT_EQ(u.last_date.text, "12-19-26");
  EXPECT_EQ(u.level, 5);
  // A list shorter than four bytes is filled up with zeros, so FF alone becomes FF,0,0,0.
  EXPECT_EQ(u.flags, (std::array<uint8_t, 4>{0xFF, 0, 0, 0}));
  EXPECT_EQ(u.xi_record, 9);
  EXPECT_EQ(u.handle.text, "Elsje");
  EXPECT_TRUE(u.deleted && u.hidden);
  EXPECT_TRUE(u.inactive && u.disabled && u.locked);
  EXPECT_EQ(desc.users_subdir, "sub");
  EXPECT_FALSE(desc.write_users_xi);
  EXPECT_EQ(desc.users_size, 10u);
  EXPECT_EQ(desc.users_xi_size, 11u);
  EXPECT_EQ(desc.areas_size, 12u);
}

// Each text sits just outside what is allowed, such as level 65536, one above the 16-bit limit.
// The blank first line in the unknown key case shows that the line number is counted, not fixed.
TEST(FixtureDescription, BadLinesNameTheirLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;  // the start of the error
  } cases[] = {
      {"unknown record", "usr name=x\n", "line 1: unknown record"},
      {"unknown key", "\nuser nmae=x\n", "line 2: unknown key"},
      {"no value", "user name\n", "line 1: expected key=value"},
      {"number too large", "user level=65536\n", "line 1: bad value for level"},
      {"negative number", "config port=-1\n", "line 1: bad value for port"},
      {"boolean other than 0 or 1", "exitinfo ansi=yes\n", "line 1: bad value for ansi"},
      {"five flag bytes", "area flags=1,2,3,4,5\n", "line 1: bad value for flags"},
      {"unterminated quote", "user name=\"Jan\n", "line 1: unterminated quote"},
      {"a second config", "config\nconfig\n", "line 2: a second config line"},
      {"poke without a value", "config poke=12\n", "line 1: bad value for poke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new description for each case, so that a config line from one cannot cause the error of
    // another.
    BbsDescription desc;
    std::string err;
    EXPECT_FALSE(fixture::ParseDescription(c.text, &desc, &err));
    EXPECT_EQ(err.rfind(c.want, 0), 0u) << err;
  }
}

TEST(FixtureSample, IsTheBbsItPromises) {
  BbsDescription desc;
  std::string err;
  ASSERT_TRUE(fixture::ParseDescription(fixture::SampleDescription(), &desc, &err)) << err;
  ASSERT_TRUE(desc.config && desc.exit_info && desc.users && desc.areas);
  EXPECT_EQ(desc.exit_info->baud, 0);
  EXPECT_TRUE(desc.exit_info->ansi && desc.exit_info->pause && desc.exit_info->clear_allowed);
  EXPECT_EQ(desc.exit_info->screen_lines, 24);
  EXPECT_EQ(desc.config->user_dir.text, "");
  EXPECT_EQ(desc.config->inactivity_seconds, 180);
  EXPECT_FALSE(desc.config->log_name.text.empty());
  const std::vector<UserDescription>& users = *desc.users;
  // Only a lower bound here; the exact number, 61, is fixed by the file sizes in the tool tests
  // below.
  EXPECT_GE(users.size(), 60u);
  int deleted = 0, hidden = 0, handles = 0;
  for (const UserDescription& u : users) {
    // A bool adds 0 or 1, so these sums count the users.
    deleted += u.deleted;
    hidden += u.hidden;
    handles += !u.handle.text.empty();
    EXPECT_FALSE(u.name.text.empty());
    EXPECT_FALSE(u.location.text.empty());
    // Five characters as in 21:05, and below eight as in 12-19-26.
    EXPECT_EQ(u.last_time.text.size(), 5u);
    EXPECT_EQ(u.last_date.text.size(), 8u);
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_GE(handles, 5);
  // Areas: 1 open to all, 2 needs a level, 3 needs flags, 4 shows handles.
  ASSERT_EQ(desc.areas->size(), 4u);
  std::vector<int> access(4, 0);
  for (size_t k = 0; k < 4; ++k) {
    // Areas and users both go through their record bytes and the door's parsers, so access is
    // decided on what the door would read from disk, without writing a file.
    fixture::Bytes ab = fixture::AreaBytes(desc.areas->at(k));
    AreaRecord area = ParseAreaRecord(ab.data());
    for (const UserDescription& u : users) {
      fixture::Bytes ub = fixture::UserBytes(u);
      access[k] += HasAreaAccess(area, ParseUserRecord(ub.data()).user);
    }
  }
  const int all = static_cast<int>(users.size());
  EXPECT_EQ(access[0], all);
  EXPECT_GT(access[1], 0);
  // Integer division: with 61 users all / 4 is 15, so at most 14 may enter. The area has to keep
  // out most callers but not everyone.
  EXPECT_LT(access[1], all / 4);
  EXPECT_GT(access[2], 0);
  EXPECT_LT(access[2], all / 4);
  EXPECT_EQ(access[3], all);
  EXPECT_TRUE(desc.areas->at(3).show_handles);
  EXPECT_FALSE(desc.areas->at(0).show_handles);
}

// The command-line tool, as a sysop runs it.
int RunTool(const std::string& args) {
  // The tool's path is quoted but args is not, so the shell splits it into words and a test can
  // put a redirection in it. Error messages are thrown away.
  std::string cmd = std::string("'") + PARDAVEL_FIXTURE_TOOL + "' " + args + " 2>/dev/null";
  int status = std::system(cmd.c_str());
  // A tool killed by a signal gives -1, which no test expects, so a crash cannot pass for an
  // ordinary exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FixtureTool, WritesDirectoriesFromDescriptions) {
  // Entering the directory matters: the tool inherits it as its working directory, and the
  // relative names in the arguments are resolved there.
  test_support::ScopedTempDir scratch{test_support::ScopedTempDir::Enter::kYes};
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // tool starts.
  std::ofstream(scratch.Sub("bbs.txt")) << "config multi_line=1\nuser name=\"A\"\n";
  std::ofstream(scratch.Sub("bad.txt")) << "user nmae=A\n";
  // The exit codes expected here are 0 for success, 1 for a description that is bad or cannot be
  // read, and 2 for a wrong command line.
  struct Case {
    const char* name;
    std::string args;
    int want_rc;
    std::vector<std::pair<std::string, uintmax_t>> want_files;
  } cases[] = {
      {"the bundled sample",
       "--sample sample",
       0,
       {{"sample/CONFIG.RA", 3186},
        {"sample/EXITINFO.BBS", 1493},
        {"sample/USERS.BBS", 61 * 158},
        {"sample/MESSAGES.RA", 4 * 128}}},
      {"a description file",
       "bbs.txt out",
       0,
       {{"out/CONFIG.RA", 3186}, {"out/USERS.BBS", 158}, {"out/USERSXI.BBS", 253}}},
      {"a bad description writes nothing", "bad.txt bad", 1, {}},
      {"a missing description", "none.txt none", 1, {}},
      {"no arguments", "", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunTool(c.args), c.want_rc);
    for (const auto& [file, size] : c.want_files) {
      EXPECT_EQ(std::filesystem::file_size(scratch.Sub(file)), size) << file;
    }
  }
  // The description has to be parsed before the output directory is made, or a bad one would leave
  // an empty directory behind.
  EXPECT_FALSE(std::filesystem::exists(scratch.Sub("bad")));
  EXPECT_EQ(RunTool("--print-sample > printed.txt"), 0);
  EXPECT_EQ(test_support::ReadFileText(scratch.Sub("printed.txt")),
            std::string(fixture::SampleDescription()));
}

TEST(FixtureTool, WritesEachHostsUserBase) {
  test_support::ScopedTempDir scratch{test_support::ScopedTempDir::Enter::kYes};
  // The doubled backslash leaves \x09 for the description parser, which turns it into a real TAB
  // inside the name.
  std::ofstream(scratch.Sub("tab.txt")) << "user name=\"Tab\\x09Tab\"\n";
  // Where a size is given it follows from the 61 sample users: 61 * 834 = 50874 bytes for
  // user.dat, and 62 * 1024 = 63488 for WWIV, which has record 0 in front. The SQLite files are
  // checked for existence alone.
  struct Case {
    const char* name;
    std::string args;
    int want_rc;
    std::vector<std::pair<std::string, uintmax_t>> want_files;  // size 0: only there
  } cases[] = {
      {"Synchronet", "--host synchronet --sample sbbs", 0, {{"sbbs/data/user/user.tab", 61000}}},
      {"Synchronet before 3.20",
       "--host synchronet-dat --sample old",
       0,
       {{"old/data/user/user.dat", 61 * 834}}},
      {"WWIV: record 0 and the users",
       "--host wwiv --utc-offset=+01:00 --sample wwiv",
       0,
       {{"wwiv/data/user.lst", 62 * 1024}}},
      {"Mystic with its mystic.dat",
       "--host mystic --sample mystic",
       0,
       {{"mystic/data/users.dat", 61 * 1536}, {"mystic/mystic.dat", 9}}},
      {"ENiGMA",
       "--host enigma --utc-offset=-05:30 --sample enigma",
       0,
       {{"enigma/db/user.sqlite3", 0}}},
      {"Talisman and its call log",
       "--host talisman --sample tal",
       0,
       {{"tal/data/users.sqlite3", 0}, {"tal/data/call_log.sqlite3", 0}}},
      {"no such host", "--host pcboard --sample x", 2, {}},
      {"an offset that is none", "--host wwiv --utc-offset=+25:00 --sample x", 2, {}},
      {"a value the host cannot keep", "--host synchronet tab.txt tab", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunTool(c.args), c.want_rc);
    for (const auto& [file, size] : c.want_files) {
      // Stopping here reports the file by name, where file_size below would throw instead.
      ASSERT_TRUE(std::filesystem::exists(scratch.Sub(file))) << file;
      if (size != 0) {
        EXPECT_EQ(std::filesystem::file_size(scratch.Sub(file)), size) << file;
      }
    }
  }
  // Both cases with a wrong option name x as their target, so options must be checked before
  // anything is created.
  EXPECT_FALSE(std::filesystem::exists(scratch.Sub("x")));
}

// These users fail while their record is built in memory, so no file is involved. The last case
// also fixes how a two-digit year is read: 75 must mean 1975, as 2075 would not be before 1980.
TEST(FixtureHostBases, RefusesWhatAHostCannotKeep) {
  struct Case {
    const char* name;
    fixture::HostKind kind;
    UserDescription user;
    const char* error;
  } cases[] = {
      {"a TAB in a Synchronet field", fixture::HostKind::kSynchronet, {.name = "A\tB"}, "TAB"},
      {"a time that is none",
       fixture::HostKind::kWwiv,
       {.name = "A", .last_time = "25:00", .last_date = "01-01-26"},
       "no time and date"},
      {"a time without a date",
       fixture::HostKind::kWwiv,
       {.name = "A", .last_time = "10:00"},
       "no time and date"},
      {"a Mystic date before 1980",
       fixture::HostKind::kMystic,
       {.name = "A", .last_time = "10:00", .last_date = "01-01-75"},
       "before 1980"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Bytes bytes;
    std::string err;
    fixture::HostDescription host{.kind = c.kind, .utc_offset_seconds = 0};
    EXPECT_FALSE(fixture::HostRecordBytes(host, {c.user}, &bytes, &err));
    // The expected text may stand anywhere in the message, so the words around it can change
    // freely.
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

TEST(FixtureTool, AnswersHelpAndVersionOnStandardOutput) {
  test_support::ScopedTempDir scratch{test_support::ScopedTempDir::Enter::kYes};
  EXPECT_EQ(RunTool("--version > version.txt"), 0);
  EXPECT_EQ(test_support::ReadFileText(scratch.Sub("version.txt")), "pardavel-fixture 2.0e\n");
  EXPECT_EQ(RunTool("--help > help.txt"), 0);
  EXPECT_EQ(test_support::ReadFileText(scratch.Sub("help.txt")).rfind("usage: pardavel-fixture", 0),
            0u);
  // Options must match as a whole: if a prefix were enough, --versions would be taken for
  // --version and return 0.
  EXPECT_EQ(RunTool("--versions"), 2);
}

}  // namespace
