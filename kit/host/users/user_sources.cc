// The sources of users, one row each: a new host's base is a file of its own in
// this folder and one row here.
#include "kit/host/users/user_sources.h"

#include "kit/host/users/ra_users.h"

namespace {

struct SourceRow {
  std::string_view kind;
  std::unique_ptr<UserSource> (*make)(const UserBase& base);
};

constexpr SourceRow kSources[] = {
    {"ra", MakeRaUserSource},
};

}  // namespace

std::unique_ptr<UserSource> MakeUserSource(const UserBase& base) {
  for (const SourceRow& row : kSources) {
    if (row.kind == base.Kind) return row.make(base);
  }
  return nullptr;
}

std::vector<std::string_view> UserSourceKinds() {
  std::vector<std::string_view> kinds;
  for (const SourceRow& row : kSources) kinds.push_back(row.kind);
  return kinds;
}
