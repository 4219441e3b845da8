// Talisman's data/users.sqlite3 with data/call_log.sqlite3 through its source: the
// table written by the fixture writer and, independently, by SQL given to the
// sqlite3 program (Talisman's schema from User.cpp and CallLog.cpp), read to the same
// lines; details as Talisman looks them up (the first row, names in any case), the
// latest call of the very same name, no call log at all; a whole base in one block;
// failing steps; bases that are no Talisman base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tests/support/sqlite_program.h"
#include "tools/fixture/host_bases.h"

namespace {

using host_test::ReadAll;

constexpr int32_t kPlusOne = 3600;

// (synchronous=OFF: the test's writes need no waits for the disk.)
constexpr char kUsersSchema[] =
    "PRAGMA synchronous=OFF;\n"
    "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password "
    "TEXT, salt TEXT);\n"
    "CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE);\n";
constexpr char kCallsSchema[] =
    "PRAGMA synchronous=OFF;\n"
    "CREATE TABLE calllog(id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER, "
    "timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER);\n";

std::string UserSql(int id, const std::string& name, const std::string& location,
                    const std::string& level) {
  const std::string uid = std::to_string(id);
  std::string sql = "INSERT INTO users VALUES (" + uid + ", " + name + ", 'x', 'y');\n";
  sql += "INSERT INTO details VALUES (" + uid + ", 'fullname', 'Real Name');\n";
  if (!location.empty())
    sql += "INSERT INTO details VALUES (" + uid + ", 'location', " + location + ");\n";
  if (!level.empty())
    sql += "INSERT INTO details VALUES (" + uid + ", 'sec_level', '" + level + "');\n";
  return sql;
}

std::string CallSql(const std::string& name, int64_t timeon) {
  return "INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost)"
         " VALUES (" +
         name + ", 1, " + std::to_string(timeon) + ", 0, 0, 0, 0, 0);\n";
}

// The table as Talisman keeps it: none of the states, so those users are not there.
const char* const kUsers[] = {"'Sysop'",
                              "'Jan de Vries'",
                              "'Pietje'",
                              "'Abcdefghijklmnopqrstuvwxyz0123456789ABCD'",
                              "'K' || char(1) || 'ees ' || char(233) || char(246) || 'n'",
                              "'Nooit Geweest'"};

std::string IndependentUsers() {
  return std::string(kUsersSchema) + "BEGIN;\n" + UserSql(1, kUsers[0], "'Amersfoort'", "255") +
         UserSql(2, kUsers[1], "'Utrecht'", "10") + UserSql(3, kUsers[2], "'Amsterdam'", "20") +
         UserSql(4, kUsers[3], "'Zyxwvutsrqponmlkjihgfedcba9876543210ZYXW'", "10") +
         UserSql(5, kUsers[4], "'Z' || char(127) || 'w' || char(246) || 'lle' || char(27) || '[2J'",
                 "10") +
         UserSql(6, kUsers[5], "'Thuis'", "10") + "COMMIT;\n";
}

std::string IndependentCalls() {
  return std::string(kCallsSchema) + CallSql(kUsers[0], 1753088940) +
         CallSql(kUsers[1], 1766174700) + CallSql(kUsers[2], 1767222060) +
         CallSql(kUsers[3], 1772319540) + CallSql(kUsers[4], 1781523000);
}

const std::vector<std::string> kTableLines = {
    "Sysop|Amersfoort|10:09 07-21-25|255|00000000|listed",
    "Jan de Vries|Utrecht|21:05 12-19-25|10|00000000|listed",
    "Pietje|Amsterdam|00:01 01-01-26|20|00000000|listed",
    std::string("Abcdefghijklmnopqrstuvwxyz012345678|Zyxwvutsrqponmlkjihgfedcb|23:59 "
                "02-28-26|10|00000000|") +
        "listed",
    std::string("K\x01") + "ees \x82\x94n|Z\x7Fw\x94lle\x1b[2J|12:30 06-15-26|10|00000000|listed",
    "Nooit Geweest|Thuis| |10|00000000|listed",
};

class TalismanUsersTest : public ::testing::Test {
 protected:
  // users.sqlite3 (and call_log.sqlite3 when calls are given) in a folder of their own.
  std::string Written(const std::string& folder, const std::string& users,
                      const std::string& calls) {
    const std::string dir = world_.scratch().MakeDir(folder);
    std::string err;
    EXPECT_TRUE(test_support::RunSqlite3(dir + "users.sqlite3", users, &err)) << err;
    if (!calls.empty()) {
      EXPECT_TRUE(test_support::RunSqlite3(dir + "call_log.sqlite3", calls, &err)) << err;
    }
    return dir + "users.sqlite3";
  }
  host_test::ReadResult Read(const std::string& path) {
    auto source = MakeTalismanUsers(UserBase{"talisman", path, false});
    return ReadAll(*source);
  }

  host_test::SourceWorld world_{kPlusOne};
};

TEST_F(TalismanUsersTest, BothWritersGiveTheSameUsers) {
  const std::string dir = world_.scratch().path() + "talisman";
  fixture::HostDescription host{.kind = fixture::HostKind::kTalisman,
                                .utc_offset_seconds = kPlusOne};
  std::string err;
  ASSERT_TRUE(fixture::WriteHostBase(dir, host, host_test::TableUsers(), &err)) << err;
  EXPECT_EQ(Read(fixture::HostBasePath(dir, host.kind)).lines, kTableLines);
  EXPECT_EQ(Read(Written("packed/data", IndependentUsers(), IndependentCalls())).lines,
            kTableLines);
}

TEST_F(TalismanUsersTest, DetailsAndCallsAsTalismanLooksThemUp) {
  const std::string one =
      std::string(kUsersSchema) + "INSERT INTO users VALUES (1, 'Een', '', '');\n";
  struct Row {
    const char* name;
    std::string users, calls;
    std::string line;
  };
  const Row rows[] = {
      {"no call log: no last login", one + "INSERT INTO details VALUES (1, 'location', 'Hier');",
       "", "Een|Hier| |10|00000000|listed"},
      {"the latest call, not the last row", one,
       std::string(kCallsSchema) + CallSql("'Een'", 1767268800) + CallSql("'Een'", 1767182400),
       "Een||13:00 01-01-26|10|00000000|listed"},
      {"a call of another spelling is another user's", one,
       std::string(kCallsSchema) + CallSql("'EEN'", 1767268800), "Een|| |10|00000000|listed"},
      {"detail names in any case; the first row counts",
       one + "INSERT INTO details VALUES (1, 'Location', 'Eerst');"
             "INSERT INTO details VALUES (1, 'location', 'Later');"
             "INSERT INTO details VALUES (1, 'SEC_LEVEL', '30');",
       "", "Een|Eerst| |30|00000000|listed"},
      {"a call log without its table", one, "CREATE TABLE other(a);", "Een|| |10|00000000|listed"},
      {"a user without a name is not listed",
       std::string(kUsersSchema) + "INSERT INTO users VALUES (1, '', '', '');", "",
       "|| |10|00000000|-"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto read = Read(Written("v" + std::to_string(++n), row.users, row.calls));
    EXPECT_EQ(read.lines, std::vector<std::string>{row.line});
  }
}

TEST_F(TalismanUsersTest, AWholeBaseInOneBlock) {
  const std::string users =
      std::string(kUsersSchema) +
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
      "INSERT INTO users SELECT i, 'User ' || i, '', '' FROM n;\n"
      "INSERT INTO details SELECT id, 'location', 'Plaats ' || id FROM users;\n";
  const std::string calls = std::string(kCallsSchema) +
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                            "i < 3000)\n"
                            "INSERT INTO calllog (username, timeon) SELECT 'User ' || i, "
                            "1767268800 + i * 60 FROM n;\n";
  auto read = Read(Written("big", users, calls));
  ASSERT_EQ(read.lines.size(), 3000u);
  EXPECT_EQ(read.lines[0], "User 1|Plaats 1|13:01 01-01-26|10|00000000|listed");
  EXPECT_EQ(read.lines[2999], "User 3000|Plaats 3000|15:00 01-03-26|10|00000000|listed");
  EXPECT_EQ(world_.databases().prepared().size(), 4u)
      << "the call log's check, one query, and each database's count of changes";
}

// The whole base is read at once: after a wait it is read again only when the host
// changed either database meanwhile, so a slow line (a wait every few rows) never
// costs a query of the whole base each time, and what the host wrote still shows.
TEST_F(TalismanUsersTest, AfterAWaitReadAgainOnlyWhatChanged) {
  const std::string users = IndependentUsers();
  const std::string calls = IndependentCalls();
  struct Row {
    const char* name;
    const char* file;  // the database the host writes to, "" for none
    const char* sql;
    std::string second;  // the second user after the wait
    bool read_again;
  } rows[] = {
      {"nothing written: the rows read ahead stay", "", "", kTableLines[1], false},
      {"a detail changed", "users.sqlite3",
       "UPDATE details SET value = 'Zeist' WHERE uid = 2 AND attrib = 'location';",
       "Jan de Vries|Zeist|21:05 12-19-25|10|00000000|listed", true},
      {"a call logged", "call_log.sqlite3",
       "INSERT INTO calllog (username, timeon) VALUES ('Jan de Vries', 1798761600);",
       "Jan de Vries|Utrecht|01:00 01-01-27|10|00000000|listed", true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = "w" + std::to_string(++n);
    const std::string path = Written(folder, users, calls);
    auto source = MakeTalismanUsers(UserBase{"talisman", path, false});
    std::string why;
    ASSERT_EQ(source->Open(&why), kDosOk) << why;
    ASSERT_EQ(source->Next(), UserStep::kUser);
    const int steps = world_.databases().steps();
    if (*row.file != '\0') {
      std::string err;
      const std::string file = world_.scratch().path() + folder + "/" + row.file;
      ASSERT_TRUE(test_support::RunSqlite3(file, row.sql, &err)) << err;
    }
    source->ForgetReadAhead();
    ASSERT_EQ(source->Next(), UserStep::kUser);
    EXPECT_EQ(host_test::StepLine(UserStep::kUser, *source), row.second);
    // The two counts of changes, and the query again only when one differs.
    EXPECT_EQ(world_.databases().steps() - steps > 2, row.read_again);
  }
}

TEST_F(TalismanUsersTest, FailingStepsAndBasesThatAreNone) {
  const std::string path = Written("packed/data", IndependentUsers(), IndependentCalls());
  world_.databases().FailStep(1, DbStep::kError, true);
  EXPECT_EQ(Read(path).lines, std::vector<std::string>{"unreadable"});
  world_.databases().ClearPlan();
  EXPECT_EQ(Read(Written("other", "CREATE TABLE other(a);", "")).open, kDosInvalidData);
  EXPECT_EQ(Read(world_.scratch().Sub("missing.sqlite3")).open, kDosFileNotFound);
}

}  // namespace
