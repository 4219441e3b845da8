// ENiGMA's db/user.sqlite3 through its source: the table written by the fixture
// writer and, independently, by SQL given to the sqlite3 program (ENiGMA's schema
// from core/database.js; account_status 0 disabled, 1 inactive, 2 active, 3 locked;
// last_login_timestamp as moment formats it), read to the same lines; stamps in
// other zones and none; text that is not UTF-8; more users than a block; a writer
// still at work in WAL mode; busy and failing steps; a folder the door may only
// read; bases that are no ENiGMA base.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tests/support/as_reader.h"
#include "tests/support/sqlite_program.h"
#include "tools/fixture/host_bases.h"

namespace {

using host_test::ReadAll;

// Builds ENiGMA databases, reads them through the user source, and compares the users as text
// lines. UserSql makes the SQL for one user, Written runs it into a new user.sqlite3, and Read
// opens a fresh source on that path and collects its lines. Tests about waiting or failing call
// Open, Next and ForgetReadAhead themselves, since the order of those calls is what they check.
// The offset of one hour set here is given both to the world the source runs in and to the fixture
// writer, so both agree on local time.
constexpr int32_t kPlusOne = 3600;

// (synchronous=OFF: the test's writes need no waits for the disk.)
constexpr char kSchema[] = R"(PRAGMA journal_mode=WAL;
PRAGMA synchronous=OFF;
CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));
CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,
  prop_value VARCHAR, UNIQUE(user_id, prop_name),
  FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);
CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name);
CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL,
  UNIQUE(group_name, user_id));
)";

// One user's rows: its name, location, status and stamp (NULL where empty), group.
std::string UserSql(int id, const std::string& name, const std::string& location,
                    const std::string& status, const std::string& stamp,
                    const std::string& group = "users") {
  // Values are SQL expressions pasted in as they stand, so text must bring its own quotes. An
  // empty string leaves the property row out altogether, while '' stores a row with empty text;
  // tests use both.
  auto prop = [&](const char* name_of, const std::string& value) {
    return value.empty() ? std::string()
                         : "INSERT INTO user_property VALUES (" + std::to_string(id) + ", '" +
                               name_of + "', " + value + ");\n";
  };
  return "INSERT INTO user VALUES (" + std::to_string(id) + ", " + name + ");\n" +
         prop("location", location) + prop("account_status", status) +
         prop("last_login_timestamp", stamp) + "INSERT INTO user_group_member VALUES ('" + group +
         "', " + std::to_string(id) + ");\n";
}

std::string IndependentTable() {
  // The schema comes before BEGIN because SQLite cannot switch to WAL inside a transaction. Id 4
  // is left out on purpose of the sequence, so the reader also has to cross a gap. User 10 is
  // built with char(), which puts control characters and accented letters into the table without
  // depending on this source file's encoding.
  return std::string(kSchema) + "BEGIN;\n" +
         UserSql(1, "'Sysop'", "'Amersfoort'", "'2'", "'2025-07-21T10:09:00.000+01:00'", "sysops") +
         UserSql(2, "'Jan de Vries'", "'Utrecht'", "'2'", "'2025-12-19T21:05:00.000+01:00'") +
         UserSql(3, "'Pietje'", "'Amsterdam'", "'2'", "'2026-01-01T00:01:00.000+01:00'") +
         UserSql(5, "'Nog Niet'", "'Wachtkamer'", "'1'", "'2025-03-04T08:00:00.000+01:00'") +
         UserSql(6, "'Uit Gezet'", "'Buiten'", "'0'", "'2025-03-04T08:00:00.000+01:00'") +
         UserSql(7, "'Op Slot'", "'Kluis'", "'3'", "'2025-03-04T08:00:00.000+01:00'") +
         UserSql(8, "'Ver Borgen'", "'Schuilplaats'", "'1'", "'2025-03-04T08:00:00.000+01:00'") +
         UserSql(9, "'Abcdefghijklmnopqrstuvwxyz0123456789ABCD'",
                 "'Zyxwvutsrqponmlkjihgfedcba9876543210ZYXW'", "'2'",
                 "'2026-02-28T23:59:00.000+01:00'") +
         UserSql(10, "'K' || char(1) || 'ees ' || char(233) || char(246) || 'n'",
                 "'Z' || char(127) || 'w' || char(246) || 'lle' || char(27) || '[2J'", "'2'",
                 "'2026-06-15T12:30:00.000+01:00'") +
         UserSql(11, "'Nooit Geweest'", "'Thuis'", "'2'", "") + "COMMIT;\n";
}

// The line shows name, location, last login, level, flags and whether the user is listed. Names
// are cut to 35 characters and locations to 25. Group sysops gives level 100 and users 30; status
// '2' is listed, while 0, 1 and 3 are not. Accented letters turn into PC characters, é into 0x82
// and ö into 0x94, but control bytes stay. "K\x01" is a separate literal because the "ee" after it
// would otherwise be read as part of the hex escape.
const std::vector<std::string> kTableLines = {
    "Sysop|Amersfoort|10:09 07-21-25|100|00000000|listed",
    "Jan de Vries|Utrecht|21:05 12-19-25|30|00000000|listed",
    "Pietje|Amsterdam|00:01 01-01-26|30|00000000|listed",
    "Nog Niet|Wachtkamer|08:00 03-04-25|30|00000000|-",
    "Uit Gezet|Buiten|08:00 03-04-25|30|00000000|-",
    "Op Slot|Kluis|08:00 03-04-25|30|00000000|-",
    "Ver Borgen|Schuilplaats|08:00 03-04-25|30|00000000|-",
    std::string("Abcdefghijklmnopqrstuvwxyz012345678|Zyxwvutsrqponmlkjihgfedcb|23:59 "
                "02-28-26|30|00000000|") +
        "listed",
    std::string("K\x01") + "ees \x82\x94n|Z\x7Fw\x94lle\x1b[2J|12:30 06-15-26|30|00000000|listed",
    "Nooit Geweest|Thuis| |30|00000000|listed",
};

class EnigmaUsersTest : public ::testing::Test {
 protected:
  // The schema creates its tables unconditionally, so a path can be written once; a test needing
  // several databases must give each its own folder.
  std::string Written(const std::string& sql, const std::string& folder = "packed/db") {
    std::string path = world_.scratch().MakeDir(folder) + "user.sqlite3";
    std::string err;
    // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(test_support::RunSqlite3(path, sql, &err)) << err;
    return path;
  }
  host_test::ReadResult Read(const std::string& path) {
    auto source = MakeEnigmaUsers(UserBase{"enigma", path, false});
    return ReadAll(*source);
  }

  host_test::SourceWorld world_{kPlusOne};
};

// The fixture writer and the reader could share the same mistake about the format and still agree.
// The hand-written SQL, run by a separate program, has to give the same lines and so breaks that
// circle.
TEST_F(EnigmaUsersTest, BothWritersGiveTheSameUsers) {
  const std::string dir = world_.scratch().path() + "enigma";
  fixture::HostDescription host{.kind = fixture::HostKind::kEnigma, .utc_offset_seconds = kPlusOne};
  std::string err;
  ASSERT_TRUE(fixture::WriteHostBase(dir, host, host_test::TableUsers(), &err)) << err;
  EXPECT_EQ(Read(fixture::HostBasePath(dir, host.kind)).lines, kTableLines);
  EXPECT_EQ(Read(Written(IndependentTable())).lines, kTableLines);
}

TEST_F(EnigmaUsersTest, ValuesAsENiGMAMayHoldThem) {
  struct Row {
    const char* name;
    std::string user;
    std::string line;
  };
  // Stamps with a zone are brought to the world's +01:00: 15:55 UTC shows as 16:55, and 23:30 at
  // -05:00 is 04:30 UTC, so 05:30 on the next day. A stamp without a zone is not shifted, and one
  // that cannot be read leaves the login blank without dropping the user. The bytes 4A E9 are not
  // valid UTF-8 and pass through unconverted.
  const Row rows[] = {
      {"a stamp in UTC", UserSql(2, "'Een'", "'Hier'", "'2'", "'2026-12-17T15:55:34.203+00:00'"),
       "Een|Hier|16:55 12-17-26|30|00000000|listed"},
      {"a stamp west of UTC", UserSql(2, "'Een'", "'Hier'", "'2'", "'2026-12-17T23:30:00-05:00'"),
       "Een|Hier|05:30 12-18-26|30|00000000|listed"},
      {"a stamp without its zone is shown as written",
       UserSql(2, "'Een'", "'Hier'", "'2'", "'2026-12-17T15:55:34'"),
       "Een|Hier|15:55 12-17-26|30|00000000|listed"},
      {"no stamp that reads as one", UserSql(2, "'Een'", "'Hier'", "'2'", "'yesterday'"),
       "Een|Hier| |30|00000000|listed"},
      {"the status as an integer", UserSql(2, "'Een'", "''", "2", ""), "Een|| |30|00000000|listed"},
      {"no status at all: not listed", UserSql(2, "'Een'", "", "", ""), "Een|| |30|00000000|-"},
      {"not UTF-8: the bytes as they are", UserSql(2, "CAST(X'4AE9' AS TEXT)", "", "'2'", ""),
       "J\xE9|| |30|00000000|listed"},
      {"no group: level 10", UserSql(2, "'Een'", "", "'2'", "", "guests"),
       "Een|| |10|00000000|listed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's name becomes part of the folder, so names in this table must be unique and usable
    // as a path.
    const std::string path = Written(std::string(kSchema) + row.user, std::string("v/") + row.name);
    EXPECT_EQ(Read(path).lines, std::vector<std::string>{row.line});
  }
}

TEST_F(EnigmaUsersTest, MoreUsersThanABlockComeInOrder) {
  const std::string path =
      Written(std::string(kSchema) +
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)\n"
              "INSERT INTO user SELECT i, 'User ' || i FROM n;\n"
              "INSERT INTO user_property SELECT id, 'account_status', '2' FROM user;\n");
  auto read = Read(path);
  // Fatal, because the fixed indexes below would run past the end of a shorter list.
  ASSERT_EQ(read.lines.size(), 2500u);
  // These two lines lie on either side of the 1024th user, where a row lost or repeated between
  // blocks would show. They also prove the order is by id: sorted as text, "User 10" would come
  // before "User 2". No group rows are written, hence level 10.
  EXPECT_EQ(read.lines[1023], "User 1024|| |10|00000000|listed");
  EXPECT_EQ(read.lines[1024], "User 1025|| |10|00000000|listed");
  EXPECT_EQ(read.lines[2499], "User 2500|| |10|00000000|listed");
}

TEST_F(EnigmaUsersTest, WhatAHostAtWorkWroteShowsAfterAWait) {
  const std::string path = Written(IndependentTable());
  sqlite3* host = nullptr;
  // A second connection plays the host and stays open while the source reads, as it would with a
  // running board.
  ASSERT_EQ(sqlite3_open(path.c_str(), &host), SQLITE_OK);
  auto source = MakeEnigmaUsers(UserBase{"enigma", path, false});
  std::string why;
  ASSERT_EQ(source->Open(&why), kDosOk) << why;
  ASSERT_EQ(source->Next(), UserStep::kUser);
  // With automatic checkpoints off, the new location stays in the write-ahead log and is not
  // copied into the main file, so the source can find it only by reading the log as well.
  ASSERT_EQ(sqlite3_exec(host,
                         "PRAGMA wal_autocheckpoint=0;"
                         "UPDATE user_property SET prop_value = 'Zeist' WHERE user_id = 2 AND "
                         "prop_name = 'location';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // User 2 may already be in memory with the old location. Dropping the rows read ahead makes the
  // next step fetch again, yet the position is kept: Jan de Vries follows, not Sysop a second
  // time.
  source->ForgetReadAhead();
  ASSERT_EQ(source->Next(), UserStep::kUser);
  EXPECT_EQ(host_test::StepLine(UserStep::kUser, *source),
            "Jan de Vries|Zeist|21:05 12-19-25|30|00000000|listed");
  sqlite3_close(host);
}

TEST_F(EnigmaUsersTest, BusyAndFailingSteps) {
  const std::string path = Written(IndependentTable());
  struct Row {
    const char* name;
    int step;
    DbStep result;
    bool persistent;
    std::vector<std::string> lines;
  };
  // A busy answer at step 3 costs nothing, and the full table still arrives. A failure at step 1
  // gives a single unreadable entry and then the end, so a caller that keeps asking cannot loop on
  // a database that does not answer.
  const Row rows[] = {
      {"busy once in the block: read on after it", 3, DbStep::kBusy, false, kTableLines},
      {"an error at the start: one passed over, and no second try before a wait",
       1,
       DbStep::kError,
       false,
       {"unreadable"}},
      {"busy for good: passed over once, then the end", 1, DbStep::kBusy, true, {"unreadable"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The plan is set before the source opens and cleared after reading, so a persistent failure
    // does not carry over into the next row.
    world_.databases().FailStep(row.step, row.result, row.persistent);
    auto read = Read(path);
    world_.databases().ClearPlan();
    EXPECT_EQ(read.lines, row.lines);
  }
  // After a wait, the source tries again from where it stands.
  world_.databases().FailStep(1, DbStep::kBusy);
  auto source = MakeEnigmaUsers(UserBase{"enigma", path, false});
  std::string why;
  ASSERT_EQ(source->Open(&why), kDosOk) << why;
  EXPECT_EQ(source->Next(), UserStep::kUnreadable);
  // The busy answer was planned once, so the database would respond by now; the source still
  // reports the end until it is told that a wait has passed.
  EXPECT_EQ(source->Next(), UserStep::kEnd);
  // This call is what permits another try. Nothing had been delivered, so reading resumes at the
  // first user.
  source->ForgetReadAhead();
  ASSERT_EQ(source->Next(), UserStep::kUser);
  EXPECT_EQ(host_test::StepLine(UserStep::kUser, *source), kTableLines[0]);
  world_.databases().ClearPlan();
  ASSERT_FALSE(world_.databases().opens().empty());
  EXPECT_EQ(world_.databases().opens().back().busy_ms, 1000u) << "a host is waited for a second";
}

TEST_F(EnigmaUsersTest, ReadsWhereTheFolderMayOnlyBeRead) {
  const std::string path = Written(IndependentTable(), "ro/db");
  test_support::OpenForReaders(world_.scratch().path());
  test_support::OpenForReaders(world_.scratch().path() + "ro");
  // A WAL database normally needs its -wal and -shm files beside it, and in a folder without write
  // permission SQLite cannot create them. The source must still deliver the full table.
  chmod((world_.scratch().path() + "ro/db").c_str(), 0555);
  const std::string got = test_support::RunAsReader([&] {
    std::string all;
    for (const std::string& line : Read(path).lines) all += line + "\n";
    return all;
  });
  // Write permission is put back before the test ends, so that the scratch folder can be emptied.
  chmod((world_.scratch().path() + "ro/db").c_str(), 0755);
  std::string want;
  for (const std::string& line : kTableLines) want += line + "\n";
  EXPECT_EQ(got, want);
}

// The kinds of failure stay distinct: a valid database without the tables and a file of 4096 'x'
// bytes are both invalid data, a missing file is not found, and a folder in the file's place is
// access denied. In the first case the reason text is checked as well.
TEST_F(EnigmaUsersTest, BasesThatAreNoENiGMABase) {
  const std::string no_tables = Written("CREATE TABLE other(a);", "none");
  auto read = Read(no_tables);
  EXPECT_EQ(read.open, kDosInvalidData);
  EXPECT_NE(read.why.find("not the host's user base"), std::string::npos) << read.why;
  const std::string garbage = world_.scratch().MakeDir("garbage") + "user.sqlite3";
  std::string err;
  ASSERT_TRUE(fixture::WriteBytes(garbage, fixture::Bytes(4096, 'x'), &err));
  EXPECT_EQ(Read(garbage).open, kDosInvalidData);
  EXPECT_EQ(Read(world_.scratch().Sub("missing.sqlite3")).open, kDosFileNotFound);
  EXPECT_EQ(Read(world_.scratch().MakeDir("folder.sqlite3")).open, kDosAccessDenied);
}

}  // namespace
