// USERS.BBS and USERSXI.BBS records: every string field with a length byte beyond
// its field, the marks for deleted and hidden users, the user-file directory in
// ConfigRec, and the handle reader on real files with its failures.
#include "door/user_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/fake/faulty_dos.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"
#include "tools/fixture/fixture_writer.h"

namespace {

using fixture::FieldText;
using fixture::UserSpec;

// The byte buffer is gone when this returns, so the tests rely on the record holding its own
// copies of the strings.
UserRecord Parse(const UserSpec& desc) {
  fixture::Bytes b = fixture::UserBytes(desc);
  return ParseUserRecord(b.data());
}

TEST(UserRecordParse, LengthBytesBeyondTheirFieldAreCut) {
  // Larger than any of the four fields, whose sizes are 35, 25, 5 and 9. Each text fills its field
  // exactly, so a parser that trusted the length byte would run on into the neighbouring bytes and
  // the comparison would show it.
  const uint8_t kTooLong = 200;
  UserSpec desc{.name = FieldText::WithLength(std::string(35, 'N'), kTooLong),
                .location = FieldText::WithLength(std::string(25, 'L'), kTooLong),
                .last_time = FieldText::WithLength("12:34", kTooLong),
                .last_date = FieldText::WithLength("12-31-269", kTooLong),
                .flags = {0xF1, 0xF2, 0xF3, 0xF4},
                .level = 0x1234};
  UserRecord rec = Parse(desc);
  EXPECT_EQ(rec.Name.view(), std::string(35, 'N'));
  EXPECT_EQ(rec.Location.view(), std::string(25, 'L'));
  EXPECT_EQ(rec.LastLoginFirst.view(), "12:34");
  EXPECT_EQ(rec.LastLoginSecond.view(), "12-31-269");
  // The two bytes of the level differ, so reading them in the wrong order would give 0x3412 and
  // fail.
  EXPECT_EQ(rec.Level, 0x1234);
  EXPECT_EQ(rec.Flags, (std::array<uint8_t, 4>{0xF1, 0xF2, 0xF3, 0xF4}));

  // The other record type has one string of 35 characters; 255 is the largest value its length
  // byte can hold.
  fixture::Bytes xi = fixture::UserXiBytes(FieldText::WithLength(std::string(35, 'H'), 255));
  EXPECT_EQ(ParseUserXiRecord(xi.data()).Handle.view(), std::string(35, 'H'));
}

TEST(UserRecordParse, LastLoginPartsAsTheirLengthBytesSay) {
  struct Case {
    const char* name;
    // A plain text gets a length byte that fits it, while WithLength sets the byte apart from the
    // text: "21:05" with length 2 has to read as "21", although the other characters are still in
    // the field.
    FieldText first, second;
    std::string want_first, want_second;
  } cases[] = {
      {"both", "21:05", "12-19-26", "21:05", "12-19-26"},
      {"first empty", "", "12-19-26", "", "12-19-26"},
      {"second empty", "21:05", "", "21:05", ""},
      {"shorter length byte than text", FieldText::WithLength("21:05", 2), "12-19-26", "21",
       "12-19-26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord rec = Parse({.name = "U", .last_time = c.first, .last_date = c.second});
    EXPECT_EQ(rec.LastLoginFirst.view(), c.want_first);
    EXPECT_EQ(rec.LastLoginSecond.view(), c.want_second);
  }
}

TEST(UserRecordParse, DeletedHiddenAndXiRecord) {
  struct Case {
    const char* name;
    // The two marks are tried in all four combinations, so a parser that mixed them up or let one
    // hide the other would fail a row.
    bool deleted, hidden;
    uint16_t xi;
  } cases[] = {
      {"ordinary", false, false, 0},
      {"deleted", true, false, 7},
      {"hidden", false, true, 0x1234},
      {"both", true, true, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord rec = Parse({.name = "U",
                            .last_date = "12-19-26",
                            .xi_record = c.xi,
                            .deleted = c.deleted,
                            .hidden = c.hidden});
    EXPECT_EQ(rec.deleted(), c.deleted);
    EXPECT_EQ(rec.hidden(), c.hidden);
    EXPECT_EQ(rec.XiRecord, c.xi);
    EXPECT_EQ(rec.LastLoginSecond.view(), "12-19-26");  // the mark lives past the date
  }
}

class UserFilesTest : public ::testing::Test {
 protected:
  // Wiring runs while the members are being built. It takes the address of dos_, which is ready by
  // then because machine_ is declared last.
  UserFilesTest() : machine_(Wiring()) {}
  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    return m;
  }
  // With the default size the whole file is written; any other value cuts or extends it to that
  // many bytes. The directory must end in a separator, since the file name is simply appended. A
  // failed assertion leaves only this helper, and the calling test goes on.
  void WriteXi(const std::string& dir, const std::vector<UserSpec>& users, size_t size = SIZE_MAX) {
    fixture::Bytes b = fixture::UsersXiFileBytes(users);
    if (size != SIZE_MAX) b = fixture::Resized(b, size);
    std::string err;
    ASSERT_TRUE(fixture::WriteBytes(dir + "USERSXI.BBS", b, &err)) << err;
  }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  std::string cwd_ = scratch_.path();
  test_support::TestDos posix_;
  // File calls pass through this layer to posix_, so a test can plan a failure on top of real
  // files. The order of these members matters: destruction runs backwards, so the machine is put
  // away before the DOS objects it points at, and the directory goes last.
  FaultyDos dos_{&posix_};
  test_support::ScopedMachine machine_;
};

TEST_F(UserFilesTest, UserFileDirInConfigRec) {
  struct Case {
    const char* name;
    FieldText stored;
    std::string want;
  } cases[] = {
      {"empty: the current directory", "", ""},
      {"a DOS path", "C:\\RA\\USERS\\", "C:\\RA\\USERS\\"},
      {"length byte 200 cut at 127", FieldText::WithLength(std::string(127, 'd'), 200),
       std::string(127, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Bytes cfg = fixture::ConfigBytes({.user_dir = c.stored});
    // ConfiguredUserDir reads the image in g_door, so each row is copied there first. Only
    // kImageSize bytes are taken from the fixture.
    std::copy(cfg.begin(), cfg.begin() + config_ra::kImageSize, g_door.images.ConfigRec.begin());
    EXPECT_EQ(ConfiguredUserDir(), c.want);
  }
  // The directory set by hand has the same limit as the stored one: 200 characters are cut to 127.
  SetUserFileDir(std::string(200, 'x'));
  EXPECT_EQ(UserFileDir(), std::string(127, 'x'));
  SetUserFileDir("/srv/bbs/");
  EXPECT_EQ(UserFileDir(), "/srv/bbs/");
}

TEST_F(UserFilesTest, ReadUserHandle) {
  std::string users_dir = scratch_.MakeDir("users");
  std::vector<UserSpec> users = {
      {.name = "A", .handle = "Zwerver"},
      {.name = "B"},
      {.name = "C", .handle = std::string(35, 'h')},
      {.name = "D", .xi_record = 9, .handle = "Far"},
  };
  struct Case {
    const char* name;
    bool write_xi;
    // Records are 253 bytes long and the list fills numbers 0 to 9, so the whole file has 2530
    // bytes. One byte less leaves record 9 incomplete, and it must then read as no handle, not as
    // a partial one.
    size_t xi_size;
    // Record 9 starts at 9 * 253 = 2277. Record 10 would start exactly at the end of the file, and
    // 65535 at 16580355, an offset that needs more than 16 bits.
    uint16_t rec;
    std::string want;
  } cases[] = {
      {"handle found", true, SIZE_MAX, 0, "Zwerver"},
      {"no handle", true, SIZE_MAX, 1, ""},
      {"35 characters whole", true, SIZE_MAX, 2, std::string(35, 'h')},
      {"a record far into the file", true, SIZE_MAX, 9, "Far"},
      {"past the end of the file", true, SIZE_MAX, 10, ""},
      {"record number 65535", true, SIZE_MAX, 65535, ""},
      {"incomplete last record", true, 253 * 10 - 1, 9, ""},
      {"no USERSXI.BBS", false, SIZE_MAX, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts without the file, so the last row cannot find the one written by the row
    // before. Removing a file that is not there is no error.
    std::filesystem::remove(users_dir + "USERSXI.BBS");
    if (c.write_xi) WriteXi(users_dir, users, c.xi_size);
    SetUserFileDir(users_dir);
    // A different mode is set first so that the check after the lookup proves the reader chose its
    // own. That holds for the failing rows too, even with no file to open.
    SetFileMode(kModeReadDenyWrite);
    EXPECT_EQ(ReadUserHandle(c.rec).view(), c.want);
    EXPECT_EQ(FileMode(), kModeReadDenyNone);
  }
}

TEST_F(UserFilesTest, HandleLooksInTheUserDirOnly) {
  std::string users_dir = scratch_.MakeDir("users");
  // The environment variable and the current directory both lead to a file with a valid handle.
  // The lookup must still come back empty, because the user directory has none yet.
  posix_.SetEnv("RA", cwd_);
  WriteXi(cwd_, {{.name = "A", .handle = "In the current dir"}});
  SetUserFileDir(users_dir);
  EXPECT_EQ(ReadUserHandle(0).view(), "");
  // The same lookup now succeeds, which shows that the empty answer before came from the missing
  // file and not from a broken setup.
  WriteXi(users_dir, {{.name = "A", .handle = "Here"}});
  EXPECT_EQ(ReadUserHandle(0).view(), "Here");
}

TEST_F(UserFilesTest, FailuresAreEmptyAndLeaveNoTrace) {
  WriteXi(cwd_, {{.name = "A", .handle = "Zwerver"}});
  struct Case {
    const char* name;
    // The seek is picked by its place among the file calls, the second after the open. An extra
    // file call before it in the reader would make that row hit something else.
    void (*plan)(FaultyDos&);
  } cases[] = {
      {"open refused", [](FaultyDos& d) { d.FailOpen("usersxi.bbs", kDosSharingViolation, 1); }},
      {"seek fails", [](FaultyDos& d) { d.FailFileCall(2, false); }},
      {"read fails", [](FaultyDos& d) { d.FailRead("USERSXI.BBS", kDosReadFault, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without clearing both, a plan or a fault count from the row before would carry over, and the
    // check for exactly one fired fault would be wrong from the second row on.
    dos_.ClearPlan();
    dos_.ClearRecord();
    c.plan(dos_);
    EXPECT_EQ(ReadUserHandle(0).view(), "");
    EXPECT_EQ(dos_.faults_fired(), 1);
    // The next lookup is not touched by the failure before it.
    EXPECT_EQ(ReadUserHandle(0).view(), "Zwerver");
  }
}

}  // namespace
