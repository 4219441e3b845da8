// SQLite files opened read-only. A host keeps its database in WAL mode (ENiGMA½) or
// with a rollback journal (Talisman), and the door may be allowed only to read the
// folder it lies in; SQLite then cannot make the -shm file a WAL reader needs. Where
// no other process has the database open (no -shm file, or one SQLite finds nobody
// serving), nothing can change the file while it is read, so it is opened again as
// immutable: the database file as it stands, without locks or the WAL index. A WAL
// left by a host that stopped without a checkpoint is then not seen.
// A statement holds the database's read lock only from its first step to its end or
// Reset. libsqlite3 is loaded at the first open (sqlite_library.h).
#include "platform/posix/sqlite_databases.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/sqlite_library.h"

namespace {

// Set once the library is loaded, before any database is opened.
const SqliteLibrary* g_sqlite = nullptr;
const SqliteLibrary& Sql() { return *g_sqlite; }

struct DbCloser {
  void operator()(sqlite3* db) const { Sql().close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { Sql().finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

DbStep StepFromCode(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_ROW: return DbStep::kRow;
    case SQLITE_DONE: return DbStep::kDone;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbStep::kBusy;
    default: return DbStep::kError;
  }
}

// A file: URI for path, read-only, and immutable when asked; every byte outside the
// unreserved set and '/' is percent-encoded, so '?', '#' and '%' stay in the name.
std::string FileUri(std::string_view path, bool immutable) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
  return uri;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The database may be read as immutable: nobody serves its WAL index (SQLite found
// nobody behind the -shm file, or there is none and it could not be made).
bool NobodyServes(const std::string& path, int rc) {
  if (rc == SQLITE_READONLY_CANTINIT) return true;
  const bool no_index_made = (rc & 0xFF) == SQLITE_CANTOPEN || rc == SQLITE_READONLY_DIRECTORY;
  return no_index_made && !Exists(path + "-shm");
}

// The file at path is a regular file this process may read; else why not.
DbOpen CheckFile(const std::string& path, std::string* err) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *err = path + ": " + std::strerror(errno);
    return errno == ENOENT ? DbOpen::kNotFound : DbOpen::kUnreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    *err = path + (S_ISDIR(st.st_mode) ? ": is a directory" : ": not a regular file");
    return DbOpen::kUnreadable;
  }
  return DbOpen::kOk;
}

// Reads the schema once, which is where SQLite first touches the file: the code of
// that first read.
int Probe(sqlite3* db, const std::string& schema) {
  const std::string sql = "SELECT count(*) FROM " + schema + ".sqlite_master";
  sqlite3_stmt* raw = nullptr;
  int rc = Sql().prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return Sql().extended_errcode(db);
  rc = Sql().step(stmt.get());
  if (rc == SQLITE_ROW) return SQLITE_OK;
  return Sql().extended_errcode(db);
}

DbOpen OpenResult(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK: return DbOpen::kOk;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return DbOpen::kNotDatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbOpen::kBusy;
    default: return DbOpen::kUnreadable;
  }
}

class SqliteStatement : public DbStatement {
 public:
  SqliteStatement(sqlite3* db, StmtPtr stmt) : db_(db), stmt_(std::move(stmt)) {}

  void BindInteger(int index, int64_t value) override {
    Sql().bind_int64(stmt_.get(), index, value);
  }
  DbStep Step() override { return StepFromCode(Sql().step(stmt_.get())); }
  std::string_view Text(int column) const override {
    const auto* text = Sql().column_text(stmt_.get(), column);
    if (text == nullptr) return {};
    const int n = Sql().column_bytes(stmt_.get(), column);
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(n)};
  }
  int64_t Integer(int column) const override { return Sql().column_int64(stmt_.get(), column); }
  bool IsNull(int column) const override {
    return Sql().column_type(stmt_.get(), column) == SQLITE_NULL;
  }
  void Reset() override { Sql().reset(stmt_.get()); }
  std::string ErrorText() const override { return Sql().errmsg(db_); }

 private:
  sqlite3* db_;
  StmtPtr stmt_;
};

class SqliteConnection : public DbConnection {
 public:
  explicit SqliteConnection(DbPtr db) : db_(std::move(db)) {}

  std::unique_ptr<DbStatement> Prepare(std::string_view sql, std::string* err) override {
    sqlite3_stmt* raw = nullptr;
    if (Sql().prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
      *err = Sql().errmsg(db_.get());
      Sql().finalize(raw);
      return nullptr;
    }
    return std::make_unique<SqliteStatement>(db_.get(), StmtPtr(raw));
  }

  bool AttachReadOnly(std::string_view path, std::string_view name, std::string* err) override {
    for (char c : name) {
      if (!((c >= 'a' && c <= 'z') || c == '_')) {
        *err = "bad schema name";
        return false;
      }
    }
    const std::string file(path);
    if (CheckFile(file, err) != DbOpen::kOk) return false;
    int rc = Attach(file, name, false);
    if (NobodyServes(file, rc)) {
      Detach(name);
      rc = Attach(file, name, true);
    }
    if (rc != SQLITE_OK) {
      *err = file + ": " + Sql().errstr(rc);
      Detach(name);
      return false;
    }
    return true;
  }

 private:
  int Attach(const std::string& file, std::string_view name, bool immutable) {
    const std::string sql = "ATTACH DATABASE ?1 AS " + std::string(name);
    sqlite3_stmt* raw = nullptr;
    if (Sql().prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
      return Sql().extended_errcode(db_.get());
    }
    StmtPtr stmt(raw);
    const std::string uri = FileUri(file, immutable);
    Sql().bind_text(stmt.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    if (Sql().step(stmt.get()) != SQLITE_DONE) return Sql().extended_errcode(db_.get());
    return Probe(db_.get(), std::string(name));
  }

  void Detach(std::string_view name) {
    const std::string sql = "DETACH DATABASE " + std::string(name);
    Sql().exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
  }

  DbPtr db_;
};

class SqliteDatabases : public Databases {
 public:
  DbOpen OpenReadOnly(std::string_view path, uint32_t busy_ms, std::unique_ptr<DbConnection>* out,
                      std::string* err) override {
    const std::string file(path);
    if (DbOpen checked = CheckFile(file, err); checked != DbOpen::kOk) return checked;
    if (g_sqlite == nullptr && (g_sqlite = LoadSqlite(err)) == nullptr) return DbOpen::kUnreadable;
    DbPtr db;
    int rc = Open(file, false, busy_ms, &db);
    if (NobodyServes(file, rc)) rc = Open(file, true, busy_ms, &db);
    if (rc != SQLITE_OK) {
      *err = file + ": " + Sql().errstr(rc);
      return OpenResult(rc);
    }
    *out = std::make_unique<SqliteConnection>(std::move(db));
    return DbOpen::kOk;
  }

 private:
  static int Open(const std::string& file, bool immutable, uint32_t busy_ms, DbPtr* out) {
    sqlite3* raw = nullptr;
    const std::string uri = FileUri(file, immutable);
    int rc = Sql().open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) return rc;
    Sql().extended_result_codes(db.get(), 1);
    Sql().busy_timeout(db.get(), static_cast<int>(busy_ms));
    rc = Probe(db.get(), "main");
    if (rc == SQLITE_OK) *out = std::move(db);
    return rc;
  }
};

SqliteDatabases g_databases;

}  // namespace

Databases* const g_sqlite_databases = &g_databases;

std::unique_ptr<Databases> MakeSqliteDatabases() { return std::make_unique<SqliteDatabases>(); }
