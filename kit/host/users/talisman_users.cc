// Talisman: data/users.sqlite3, users(id, username) and details(uid, attrib, value),
// with data/call_log.sqlite3 beside it, calllog(username, timeon). The list shows
// username, as Talisman's own list does (fullname never), with the location
// detail; the last login is the latest timeon of the user's calls (Unix time), none
// without a call log. Talisman keeps no deleted, locked or hidden users (it removes
// a user's rows); only a user without a name is not listed. The level is the
// sec_level detail, 10 when there is none, as Talisman reads it. A detail is the
// first row for its user and name (Talisman's own lookup), attribute names in any
// case.
// Neither table has an index Talisman would look a user up by, so one block is every
// user that follows: the details and calls are grouped once per block, where a
// lookup per user would read them whole for each.
#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/sql_users.h"

namespace {

constexpr char kDetails[] = R"(SELECT u.id, u.username, l.value, s.value, %CALLS%
FROM users u
LEFT JOIN (SELECT uid, value, min(rowid) FROM details
           WHERE attrib = 'location' AND uid > ?1 GROUP BY uid) l ON l.uid = u.id
LEFT JOIN (SELECT uid, value, min(rowid) FROM details
           WHERE attrib = 'sec_level' AND uid > ?1 GROUP BY uid) s ON s.uid = u.id
%JOIN%WHERE u.id > ?1 ORDER BY u.id LIMIT ?2)";
constexpr char kCallsJoin[] =
    "LEFT JOIN (SELECT username, max(timeon) AS last FROM calls.calllog GROUP BY username) c\n"
    "  ON c.username = u.username COLLATE BINARY\n";

std::string Replaced(std::string text, std::string_view mark, std::string_view with) {
  text.replace(text.find(mark), mark.size(), with);
  return text;
}

// The call log beside users.sqlite3.
std::string CallLogPath(std::string_view users) {
  const std::string_view dir = users.substr(0, users.size() - BaseName(users).size());
  return JoinPath(dir.empty() ? "." : dir, "call_log.sqlite3");
}

class TalismanUsers : public SqlUsers {
 public:
  explicit TalismanUsers(const UserBase& base) : SqlUsers(base, 0) {}

 protected:
  // A call log that is missing or cannot be read leaves the users without a last login.
  uint16_t Attach(DbConnection* db, std::string*) override {
    std::string err;
    with_calls_ = db->AttachReadOnly(CallLogPath(path()), "calls", &err) && HasCallLog(db);
    return kDosOk;
  }

  std::string Query() const override {
    const std::string query = Replaced(kDetails, "%CALLS%", with_calls_ ? "c.last" : "NULL");
    return Replaced(query, "%JOIN%", with_calls_ ? kCallsJoin : "");
  }

  std::vector<std::string> Schemas() const override {
    if (with_calls_) return {"main", "calls"};
    return {"main"};
  }

  void ReadRow(const DbStatement& row, HostUser* user) const override {
    user->record.Name = PcTextFromUtf8(row.Text(1));
    user->record.Location = PcTextFromUtf8(row.Text(2));
    user->record.Level = row.IsNull(3) ? 10 : LeadingLevel(row.Text(3));
    SetLastLoginUnix(row.Integer(4), &user->record);
    user->listed = !user->record.Name.empty();
  }

 private:
  static bool HasCallLog(DbConnection* db) {
    std::string err;
    auto stmt = db->Prepare(
        "SELECT count(*) FROM calls.sqlite_master WHERE type = 'table' AND name = 'calllog'", &err);
    if (!stmt || stmt->Step() != DbStep::kRow) return false;
    const bool has = stmt->Integer(0) == 1;
    stmt->Reset();
    return has;
  }

  bool with_calls_ = false;
};

BaseMatch CheckUsersDb(std::string_view file, const std::string&, uint32_t, std::string*) {
  std::unique_ptr<DbConnection> db;
  if (OpenHostDatabase(std::string(file), &db, nullptr) != kDosOk) return BaseMatch::kNo;
  return HasTables(db.get(), "'users', 'details'", 2) ? BaseMatch::kYes : BaseMatch::kNo;
}

}  // namespace

std::unique_ptr<UserSource> MakeTalismanUsers(const UserBase& base) {
  return std::make_unique<TalismanUsers>(base);
}

BaseMatch RecogniseTalisman(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "users.sqlite3", {"data", ""}, 16, CheckUsersDb, file, why);
}
