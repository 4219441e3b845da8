// Reading a host's SQLite base in blocks of rows. A step the host's lock outlasts
// (busy past the wait) or an error ends the block where it stands; a block that got
// no row at all passes one user over and is not tried again before the door next
// waits (so no second wait for the host follows the first, and a damaged database
// can never hold the loop): until then the list ends there.
// The rows read ahead before the door waited are read again only when one of the
// databases changed meanwhile (each one's data_version, as of the block's own read,
// against now): a base as large as the whole list read at once would otherwise be
// read again after every wait for a slow line.
#include "kit/host/users/sql_users.h"

#include <limits>

#include "platform/machine.h"

namespace {

constexpr int64_t kBeforeFirst = std::numeric_limits<int64_t>::min();

uint16_t DosErrorFromOpen(DbOpen result) {
  switch (result) {
    case DbOpen::kOk: return kDosOk;
    case DbOpen::kNotFound: return kDosFileNotFound;
    case DbOpen::kNotDatabase: return kDosInvalidData;
    case DbOpen::kBusy: return kDosSharingViolation;
    case DbOpen::kUnreadable: return kDosAccessDenied;
  }
  return kDosAccessDenied;
}

}  // namespace

uint16_t OpenHostDatabase(const std::string& path, std::unique_ptr<DbConnection>* db,
                          std::string* why) {
  std::string err;
  const DbOpen result = TheMachine().databases->OpenReadOnly(path, kHostLockWaitMs, db, &err);
  if (result != DbOpen::kOk && why) *why = err;
  return DosErrorFromOpen(result);
}

bool HasTables(DbConnection* db, std::string_view quoted_names, int count) {
  std::string err;
  auto stmt = db->Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (" +
                              std::string(quoted_names) + ")",
                          &err);
  if (!stmt || stmt->Step() != DbStep::kRow) return false;
  const bool all = stmt->Integer(0) == count;
  stmt->Reset();
  return all;
}

SqlUsers::SqlUsers(const UserBase& base, uint32_t block_rows)
    : path_(base.Path), block_rows_(block_rows), skip_first_(base.SkipFirstUser) {}

uint16_t SqlUsers::Attach(DbConnection*, std::string*) { return kDosOk; }

uint16_t SqlUsers::Open(std::string* why) {
  std::string reason;
  uint16_t result = OpenHostDatabase(path_, &db_, &reason);
  if (result == kDosOk) result = Attach(db_.get(), &reason);
  if (result == kDosOk) {
    std::string err;
    query_ = db_->Prepare(Query(), &err);
    if (!query_) {
      reason = path_ + ": not the host's user base (" + err + ")";
      result = kDosInvalidData;
    }
  }
  if (result != kDosOk) {
    if (why) *why = reason;
    query_.reset();
    db_.reset();
    return result;
  }
  versions_.clear();
  for (const std::string& schema : Schemas()) {
    std::string err;
    auto stmt = db_->Prepare("PRAGMA " + schema + ".data_version", &err);
    if (!stmt) {
      versions_.clear();  // never known: every wait reads the rows again
      break;
    }
    versions_.push_back(std::move(stmt));
  }
  rows_.clear();
  at_ = 0;
  last_id_ = kBeforeFirst;
  fetch_failed_ = false;
  stale_ = false;
  return kDosOk;
}

void SqlUsers::ForgetReadAhead() {
  stale_ = at_ < rows_.size();
  if (!stale_) {
    rows_.clear();
    at_ = 0;
  }
  fetch_failed_ = false;
}

bool SqlUsers::ReadVersions(std::vector<int64_t>* into) {
  into->clear();
  for (const auto& stmt : versions_) {
    const bool read = stmt->Step() == DbStep::kRow;
    if (read) into->push_back(stmt->Integer(0));
    stmt->Reset();
    if (!read) {
      into->clear();
      return false;
    }
  }
  return !versions_.empty();
}

bool SqlUsers::ReadAheadStillHolds() {
  if (block_versions_.empty()) return false;
  std::vector<int64_t> now;
  return ReadVersions(&now) && now == block_versions_;
}

bool SqlUsers::FetchBlock() {
  rows_.clear();
  at_ = 0;
  query_->Reset();
  query_->BindInteger(1, last_id_);
  query_->BindInteger(2, block_rows_ == 0 ? -1 : static_cast<int64_t>(block_rows_));
  block_versions_.clear();
  DbStep step;
  while ((step = query_->Step()) == DbStep::kRow) {
    rows_.push_back(Row{query_->Integer(0), HostUser{}});
    ReadRow(*query_, &rows_.back().user);
    // The query's read is open now: the versions are those of what it reads.
    if (rows_.size() == 1) (void)ReadVersions(&block_versions_);
  }
  query_->Reset();  // the read lock goes now, not at the next block
  return step == DbStep::kDone;
}

UserStep SqlUsers::Next() {
  if (!query_) return UserStep::kEnd;
  if (stale_) {
    stale_ = false;
    if (!ReadAheadStillHolds()) {
      rows_.clear();
      at_ = 0;
    }
  }
  for (;;) {
    if (at_ >= rows_.size()) {
      if (fetch_failed_) return UserStep::kEnd;
      const bool whole = FetchBlock();
      if (rows_.empty()) {
        if (whole) return UserStep::kEnd;
        fetch_failed_ = true;
        return UserStep::kUnreadable;
      }
    }
    last_id_ = rows_[at_].id;
    ++at_;
    if (!skip_first_) return UserStep::kUser;
    skip_first_ = false;
  }
}
