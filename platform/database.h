// Databases a host keeps its users in (SQLite files), as the door reads them: opened
// read-only, every wait for another process's lock bounded, a statement prepared and
// stepped row by row, its columns read as text or integers. The door never writes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class DbStep {
  kRow,    // a row is ready: read its columns
  kDone,   // no row follows
  kBusy,   // another process held the database past the busy wait
  kError,  // the database is damaged or cannot be read; ErrorText() says why
};

class DbStatement {
 public:
  virtual ~DbStatement() = default;
  /// Binds parameter index (from 1) before the first Step or after a Reset.
  virtual void BindInteger(int index, int64_t value) = 0;
  virtual DbStep Step() = 0;
  /// The current row's column (from 0) as text: empty for NULL; valid until the
  /// next Step or Reset.
  virtual std::string_view Text(int column) const = 0;
  /// The column as an integer (text converted as SQLite does; 0 for NULL).
  virtual int64_t Integer(int column) const = 0;
  virtual bool IsNull(int column) const = 0;
  /// Ends the statement's read, so the database's read lock goes with it; the
  /// statement may be stepped again from its first row.
  virtual void Reset() = 0;
  virtual std::string ErrorText() const = 0;
};

class DbConnection {
 public:
  virtual ~DbConnection() = default;
  /// Null with *err when the statement cannot be prepared (a missing table, say).
  [[nodiscard]] virtual std::unique_ptr<DbStatement> Prepare(std::string_view sql,
                                                             std::string* err) = 0;
  /// Opens a second database file read-only under name, for statements that join
  /// both. False with *err when it cannot be read.
  [[nodiscard]] virtual bool AttachReadOnly(std::string_view path, std::string_view name,
                                            std::string* err) = 0;
};

enum class DbOpen {
  kOk,
  kNotFound,     // no file under that name
  kNotDatabase,  // a file, but not a database (garbage, a cut header)
  kBusy,         // locked by another process past the busy wait
  kUnreadable,   // a directory, no permission, or the database cannot be read
};

class Databases {
 public:
  virtual ~Databases() = default;
  /// Opens the database file at path (a host path) read-only; every later wait for
  /// another process's lock ends after busy_ms. On kOk *out holds the connection;
  /// otherwise *err says why for the sysop.
  virtual DbOpen OpenReadOnly(std::string_view path, uint32_t busy_ms,
                              std::unique_ptr<DbConnection>* out, std::string* err) = 0;
};
