// SQLite files read through the real service: what each kind of file opens as, rows
// in WAL and rollback-journal mode (and from the WAL of a writer still at work), a
// folder the reader may only read, a writer's lock outlasting the busy wait, a
// statement's read lock ending at Reset, an attached second file, and names that
// mean something in a URI. Databases are written by the sqlite3 program or by a
// plain libsqlite3 connection standing for the host.
#include "platform/posix/sqlite_databases.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/fake/faulty_databases.h"
#include "tests/support/as_reader.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/sqlite_program.h"

namespace {

// Opens databases through the service from MakeSqliteDatabases and compares the rows, results and
// error texts with what a separate SQLite writer left in the file. This script is the usual
// content: ids run 1 to 3 in insertion order, hence the expected "Ada,Bram,Cees,", while the text
// '42' and the NULL serve the column test. Written runs a script to its end before a test reads;
// HostWriter stays connected where a lock or a live WAL matters. Names then goes through open,
// prepare and step, and puts the stage that failed in front of the error.
constexpr char kTable[] =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n TEXT);"
    "INSERT INTO t(name, n) VALUES ('Ada', '42'), ('Bram', NULL), ('Cees', 'x');";

// The host: a read-write connection that stays open, with no checkpoint of its own.
class HostWriter {
 public:
  explicit HostWriter(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  // Closing the last connection to a WAL database normally checkpoints it and removes the -wal
  // file, so a test that needs a live WAL must keep its HostWriter until the reading is done.
  ~HostWriter() { sqlite3_close_v2(db_); }
  // Runs the statements in order, stops at the first that fails and returns its SQLite code. No
  // busy timeout is set, so a lock held by a reader shows at once as SQLITE_BUSY.
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_ = nullptr;
};

// The names in t, in id order, or why they could not be read.
std::string Names(Databases& dbs, const std::string& path, uint32_t busy_ms = 200) {
  // Declared before stmt, so that the statement is destroyed before its connection.
  std::unique_ptr<DbConnection> db;
  std::string err;
  if (dbs.OpenReadOnly(path, busy_ms, &db, &err) != DbOpen::kOk) return "open: " + err;
  auto stmt = db->Prepare("SELECT name FROM t ORDER BY id", &err);
  if (!stmt) return "prepare: " + err;
  std::string names;
  DbStep step;
  while ((step = stmt->Step()) == DbStep::kRow) names += std::string(stmt->Text(0)) + ",";
  // The loop ends on anything but a row. Only kDone means the list is complete; otherwise the
  // names gathered so far are dropped for the error.
  if (step != DbStep::kDone) return "step: " + stmt->ErrorText();
  return names;
}

class SqliteDatabasesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(scratch_.ok()) << scratch_.error(); }

  std::string Written(const std::string& name, const std::string& sql) {
    std::string path = scratch_.Sub(name);
    std::string err;
    EXPECT_TRUE(test_support::RunSqlite3(path, sql, &err)) << err;
    return path;
  }

  // Declared before dbs_, so the service is gone before the folder is.
  test_support::ScopedTempDir scratch_;
  std::unique_ptr<Databases> dbs_ = MakeSqliteDatabases();
};

TEST_F(SqliteDatabasesTest, EachKindOfFileOpensAsWhatItIs) {
  std::ofstream(scratch_.Sub("garbage")) << std::string(4096, 'x');
  // Built in steps, since a NUL would end the literal. The 15 letters and the NUL are SQLite's
  // 16-byte magic, and 10 00 is a page size of 4096, big-endian: 18 bytes of a header that should
  // have 100.
  std::string cut = "SQLite format 3";
  cut += '\0';
  cut += '\x10';
  cut += '\0';
  std::ofstream(scratch_.Sub("cut")) << cut;
  // Opening the stream is enough to create a file of zero bytes. The two files above are written
  // through temporaries, which close, and so flush, at the end of their statements.
  std::ofstream empty(scratch_.Sub("empty"));
  scratch_.MakeDir("folder.sqlite3");
  struct Row {
    const char* name;
    const char* file;
    DbOpen result;
  };
  const Row rows[] = {
      {"a missing file", "missing", DbOpen::kNotFound},
      {"a directory", "folder.sqlite3", DbOpen::kUnreadable},
      {"garbage", "garbage", DbOpen::kNotDatabase},
      {"a header cut short", "cut", DbOpen::kNotDatabase},
      {"an empty file is an empty database", "empty", DbOpen::kOk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<DbConnection> db;
    std::string err;
    EXPECT_EQ(dbs_->OpenReadOnly(scratch_.Sub(row.file), 100, &db, &err), row.result) << err;
    // A connection is handed out on kOk and on no other result.
    EXPECT_EQ(db != nullptr, row.result == DbOpen::kOk);
    if (row.result != DbOpen::kOk) {
      EXPECT_NE(err.find(scratch_.Sub(row.file)), std::string::npos);
    }
  }
}

TEST_F(SqliteDatabasesTest, ReadsInEitherJournalMode) {
  for (const char* mode : {"WAL", "DELETE", "TRUNCATE"}) {
    SCOPED_TRACE(mode);
    // WAL mode is recorded in the file, so the reader meets it without asking for it. Each mode
    // gets a file of its own.
    const std::string path = Written(std::string(mode) + ".sqlite3",
                                     std::string("PRAGMA journal_mode=") + mode + ";" + kTable);
    EXPECT_EQ(Names(*dbs_, path), "Ada,Bram,Cees,");
  }
}

TEST_F(SqliteDatabasesTest, SeesWhatAWriterAtWorkHasInItsWal) {
  const std::string path =
      Written("live.sqlite3", std::string("PRAGMA journal_mode=WAL;") + kTable);
  HostWriter host(path);
  // With automatic checkpoints off, Dirk stays in the -wal file and is not copied into the main
  // one.
  ASSERT_EQ(host.Exec("PRAGMA wal_autocheckpoint=0; INSERT INTO t(name) VALUES ('Dirk');"),
            SQLITE_OK);
  struct stat st;
  ASSERT_EQ(stat((path + "-wal").c_str(), &st), 0);
  // Proves that the WAL holds something; without this the test could pass by reading the main file
  // alone.
  ASSERT_GT(st.st_size, 0);
  EXPECT_EQ(Names(*dbs_, path), "Ada,Bram,Cees,Dirk,");
}

TEST_F(SqliteDatabasesTest, ReadsWhereTheFolderMayOnlyBeRead) {
  test_support::OpenForReaders(scratch_.path());
  struct Row {
    const char* name;
    const char* mode;
    bool host_at_work;  // a writer keeps the WAL and its index open
    const char* names;
  };
  const Row rows[] = {
      {"WAL, no -wal or -shm to be made", "WAL", false, "Ada,Bram,Cees,"},
      {"WAL, the host's -wal and -shm not writable", "WAL", true, "Ada,Bram,Cees,Dirk,"},
      {"a rollback journal", "DELETE", false, "Ada,Bram,Cees,"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The three rows make ro-WAL, ro-WAL-live and ro-DELETE, so none meets files left by another.
    const std::string dir =
        scratch_.MakeDir(std::string("ro-") + row.mode + (row.host_at_work ? "-live" : ""));
    const std::string path = dir + "base.sqlite3";
    std::string err;
    ASSERT_TRUE(test_support::RunSqlite3(
        path, std::string("PRAGMA journal_mode=") + row.mode + ";" + kTable, &err))
        << err;
    std::unique_ptr<HostWriter> host;
    if (row.host_at_work) {
      host = std::make_unique<HostWriter>(path);
      ASSERT_EQ(host->Exec("PRAGMA wal_autocheckpoint=0; INSERT INTO t(name) VALUES ('Dirk');"),
                SQLITE_OK);
    }
    // Only now, since the database and the host's -wal and -shm had to be created in this folder
    // first. From here on the reader cannot add a file beside the database.
    chmod(dir.c_str(), 0555);
    EXPECT_EQ(test_support::RunAsReader([&] {
                auto dbs = MakeSqliteDatabases();
                return Names(*dbs, path);
              }),
              row.names);
    host.reset();
    // Writable again, so that the folder's files can be removed with it.
    chmod(dir.c_str(), 0755);
  }
}

TEST_F(SqliteDatabasesTest, AWriterOutlastingTheBusyWaitIsBusy) {
  const std::string path =
      Written("locked.sqlite3", std::string("PRAGMA journal_mode=DELETE;") + kTable);
  HostWriter host(path);
  // In rollback-journal mode an exclusive transaction shuts readers out as well; under WAL they
  // could still read, hence the DELETE mode above.
  ASSERT_EQ(host.Exec("BEGIN EXCLUSIVE; INSERT INTO t(name) VALUES ('Dirk');"), SQLITE_OK);
  std::unique_ptr<DbConnection> db;
  std::string err;
  // The lock shows at the open itself, not at a later step: OpenReadOnly has to touch the file's
  // content before it answers.
  EXPECT_EQ(dbs_->OpenReadOnly(path, 20, &db, &err), DbOpen::kBusy) << err;
  ASSERT_EQ(host.Exec("COMMIT;"), SQLITE_OK);
  EXPECT_EQ(Names(*dbs_, path, 20), "Ada,Bram,Cees,Dirk,");
}

TEST_F(SqliteDatabasesTest, AStatementHoldsTheReadLockOnlyUntilReset) {
  const std::string path =
      Written("rollback.sqlite3", std::string("PRAGMA journal_mode=DELETE;") + kTable);
  std::unique_ptr<DbConnection> db;
  std::string err;
  ASSERT_EQ(dbs_->OpenReadOnly(path, 20, &db, &err), DbOpen::kOk) << err;
  auto stmt = db->Prepare("SELECT name FROM t ORDER BY id", &err);
  ASSERT_TRUE(stmt) << err;
  // One row of three has been fetched, so the statement is unfinished and keeps its shared lock,
  // which the host's commit must wait out.
  ASSERT_EQ(stmt->Step(), DbStep::kRow);  // the read is under way
  HostWriter host(path);
  EXPECT_EQ(host.Exec("INSERT INTO t(name) VALUES ('Dirk');"), SQLITE_BUSY);
  stmt->Reset();
  EXPECT_EQ(host.Exec("INSERT INTO t(name) VALUES ('Dirk');"), SQLITE_OK);
}

TEST_F(SqliteDatabasesTest, ColumnsReadAsTextAndIntegers) {
  const std::string path = Written("cols.sqlite3", kTable);
  std::unique_ptr<DbConnection> db;
  std::string err;
  ASSERT_EQ(dbs_->OpenReadOnly(path, 20, &db, &err), DbOpen::kOk) << err;
  auto stmt = db->Prepare("SELECT name, n FROM t WHERE id > ?1 ORDER BY id", &err);
  ASSERT_TRUE(stmt) << err;
  // Parameters count from 1, columns from 0: this fills ?1, while Text(0) is the name.
  stmt->BindInteger(1, 0);
  ASSERT_EQ(stmt->Step(), DbStep::kRow);
  EXPECT_EQ(stmt->Text(0), "Ada");
  EXPECT_EQ(stmt->Integer(1), 42);  // text, as every value of some hosts is
  ASSERT_EQ(stmt->Step(), DbStep::kRow);
  EXPECT_TRUE(stmt->IsNull(1));
  EXPECT_EQ(stmt->Text(1), "");
  // NULL reads as 0 and as empty text, so only IsNull tells it from a real 0 or "".
  EXPECT_EQ(stmt->Integer(1), 0);
  // SQLite refuses a new binding on a statement that is still being stepped, so Reset comes first.
  // With id > 2 only Cees is left.
  stmt->Reset();
  stmt->BindInteger(1, 2);
  ASSERT_EQ(stmt->Step(), DbStep::kRow);
  EXPECT_EQ(stmt->Text(0), "Cees");
  EXPECT_EQ(stmt->Step(), DbStep::kDone);
  EXPECT_FALSE(db->Prepare("SELECT x FROM nowhere", &err));
  EXPECT_NE(err.find("nowhere"), std::string::npos);
}

TEST_F(SqliteDatabasesTest, AttachesASecondFileForAJoin) {
  const std::string users = Written("users.sqlite3", kTable);
  const std::string calls = Written("calls.sqlite3",
                                    "CREATE TABLE c(name TEXT, at INTEGER);"
                                    "INSERT INTO c VALUES ('Ada', 5), ('Ada', 9), ('Cees', 7);");
  std::unique_ptr<DbConnection> db;
  std::string err;
  ASSERT_EQ(dbs_->OpenReadOnly(users, 20, &db, &err), DbOpen::kOk) << err;
  ASSERT_TRUE(db->AttachReadOnly(calls, "calls", &err)) << err;
  // The LEFT JOIN keeps Bram, who has no calls: his max is NULL and reads as 0. Ada has 5 and 9,
  // so 9.
  auto stmt = db->Prepare(
      "SELECT t.name, max(c.at) FROM t LEFT JOIN calls.c ON c.name = t.name GROUP BY t.id "
      "ORDER BY t.id",
      &err);
  ASSERT_TRUE(stmt) << err;
  std::string got;
  while (stmt->Step() == DbStep::kRow) {
    got += std::string(stmt->Text(0)) + "=" + std::to_string(stmt->Integer(1)) + ",";
  }
  EXPECT_EQ(got, "Ada=9,Bram=0,Cees=7,");
  EXPECT_FALSE(db->AttachReadOnly(scratch_.Sub("missing.sqlite3"), "other", &err));
  // The file is the one attached above without trouble; here the schema name alone is the reason
  // for refusal.
  EXPECT_FALSE(db->AttachReadOnly(calls, "bad name", &err));
}

TEST_F(SqliteDatabasesTest, NamesWithUriCharactersAreTheirOwn) {
  // Put into a URI unescaped, the ? would start a query, %20 would become a space and # would
  // start a fragment, so another file would be named.
  const std::string path = Written("a?b%20c#d e.sqlite3", kTable);
  EXPECT_EQ(Names(*dbs_, path), "Ada,Bram,Cees,");
}

TEST_F(SqliteDatabasesTest, TheFaultPlanFailsOpensAndSteps) {
  const std::string path = Written("plan.sqlite3", kTable);
  FaultyDatabases faulty(dbs_.get());
  faulty.FailOpen(DbOpen::kBusy, 1);
  EXPECT_EQ(Names(faulty, path), "open: " + path + ": fault plan");
  EXPECT_EQ(Names(faulty, path), "Ada,Bram,Cees,");
  faulty.FailStep(2, DbStep::kError);
  EXPECT_EQ(Names(faulty, path), "step: fault plan");
  // One open and one step. The refused open still counts among the three in opens(), one for each
  // call of Names.
  EXPECT_EQ(faulty.faults_fired(), 2);
  ASSERT_EQ(faulty.opens().size(), 3u);
  EXPECT_EQ(faulty.opens()[0].busy_ms, 200u);
  EXPECT_EQ(faulty.prepared().back(), "SELECT name FROM t ORDER BY id");
}

}  // namespace
