// ENiGMA: db/user.sqlite3 (WAL mode): user(id, user_name) and user_property(user_id,
// prop_name, prop_value), every value text. The list shows user_name, as ENiGMA's
// own user list does (real_name never), with the location property; the last
// login is last_login_timestamp, local time with its offset (2026-12-17T15:55:34.203
// +01:00), converted to the door's local time. Only account_status 2 (active) is
// listed: 0 disabled, 1 inactive and 3 locked are not, nor a user without one, as
// ENiGMA lets none of them log in. The level is the one ENiGMA hands a door: 100 for
// the first user and the group "sysops", 30 for "users", else 10. Users in id order,
// 1024 a block; each lookup goes through ENiGMA's index of user_property.
#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/sql_users.h"

namespace {

constexpr uint32_t kBlockRows = 1024;
constexpr int64_t kActive = 2;

constexpr char kQuery[] = R"(SELECT u.id, u.user_name,
  (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'location'),
  (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'last_login_timestamp'),
  (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'account_status'),
  CASE WHEN u.id = 1 OR EXISTS (SELECT 1 FROM user_group_member
                                WHERE group_name = 'sysops' AND user_id = u.id) THEN 100
       WHEN EXISTS (SELECT 1 FROM user_group_member
                    WHERE group_name = 'users' AND user_id = u.id) THEN 30
       ELSE 10 END
FROM user u WHERE u.id > ?1 ORDER BY u.id LIMIT ?2)";

class EnigmaUsers : public SqlUsers {
 public:
  explicit EnigmaUsers(const UserBase& base) : SqlUsers(base, kBlockRows) {}

 protected:
  std::string Query() const override { return kQuery; }

  void ReadRow(const DbStatement& row, HostUser* user) const override {
    user->record.Name = PcTextFromUtf8(row.Text(1));
    user->record.Location = PcTextFromUtf8(row.Text(2));
    SetLastLoginIso(row.Text(3), &user->record);
    user->record.Level = static_cast<uint16_t>(row.Integer(5));
    user->listed = !user->record.Name.empty() && !row.IsNull(4) && row.Integer(4) == kActive;
  }
};

BaseMatch CheckUserDb(std::string_view file, const std::string&, uint32_t, std::string*) {
  std::unique_ptr<DbConnection> db;
  if (OpenHostDatabase(std::string(file), &db, nullptr) != kDosOk) return BaseMatch::kNo;
  return HasTables(db.get(), "'user', 'user_property'", 2) ? BaseMatch::kYes : BaseMatch::kNo;
}

}  // namespace

std::unique_ptr<UserSource> MakeEnigmaUsers(const UserBase& base) {
  return std::make_unique<EnigmaUsers>(base);
}

BaseMatch RecogniseEnigma(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "user.sqlite3", {"db", ""}, 16, CheckUserDb, file, why);
}
