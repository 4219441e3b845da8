// The user bases kept in SQLite (ENiGMA, Talisman): one query, read in blocks of rows
// after the last user read. Each block is one short read of the database: its read
// lock goes before the block is handed out, so the door never holds the host's
// writers off while it waits for the caller. A host's source is its query, what it
// attaches, and the reading of one row.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/host_picture.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/user_source.h"
#include "platform/database.h"
#include "platform/dos.h"

class SqlUsers : public UserSource {
 public:
  /// block_rows: rows read at once; 0 for all that follow.
  SqlUsers(const UserBase& base, uint32_t block_rows);

  uint16_t Open(std::string* why) override;
  UserStep Next() override;
  std::string_view Name() const override { return rows_[at_ - 1].user.record.Name.view(); }
  bool Listed() const override { return rows_[at_ - 1].user.listed; }
  void Read(UserRecord* user) override { *user = rows_[at_ - 1].user.record; }
  /// The hosts kept in SQLite list users by the name they log in with: the alias.
  ShortString<35> Alias() override { return rows_[at_ - 1].user.record.Name; }
  void ForgetReadAhead() override;

 protected:
  /// The query: ?1 the id after which rows are wanted, ?2 the most rows (-1: no
  /// limit); column 0 the user's id, ascending.
  virtual std::string Query() const = 0;
  /// Before the query is prepared: what else it needs (an attached database). kDosOk
  /// or a DOS error with *why.
  virtual uint16_t Attach(DbConnection* db, std::string* why);
  /// The row's user, from column 1 on.
  virtual void ReadRow(const DbStatement& row, HostUser* user) const = 0;
  /// The databases the query reads, by their names on the connection.
  virtual std::vector<std::string> Schemas() const { return {"main"}; }
  const std::string& path() const { return path_; }

 private:
  struct Row {
    int64_t id;
    HostUser user;
  };

  [[nodiscard]] bool FetchBlock();
  /// Each database's count of the changes committed to it, as this connection last
  /// saw them (inside a read, as of that read); false when one cannot be had.
  [[nodiscard]] bool ReadVersions(std::vector<int64_t>* into);
  /// After a wait: the rows read ahead still are what the databases hold.
  bool ReadAheadStillHolds();

  std::string path_;
  uint32_t block_rows_;
  bool skip_first_;
  std::unique_ptr<DbConnection> db_;
  std::unique_ptr<DbStatement> query_;
  std::vector<Row> rows_;
  size_t at_ = 0;              // rows_[at_ - 1] is the current user
  int64_t last_id_ = 0;        // the id of the last user handed out
  bool fetch_failed_ = false;  // the last fetch ended in an error with no row
  std::vector<std::unique_ptr<DbStatement>> versions_;  // PRAGMA data_version of each
  std::vector<int64_t> block_versions_;                 // as of the block's read; empty: not known
  bool stale_ = false;  // the door has waited since the block was read
};

/// Opening a host's database for a source or a recogniser: kDosOk, or the DOS error
/// of the failure with *why.
uint16_t OpenHostDatabase(const std::string& path, std::unique_ptr<DbConnection>* db,
                          std::string* why);
/// The database has every one of the tables (names in quotes, comma-separated).
bool HasTables(DbConnection* db, std::string_view quoted_names, int count);
