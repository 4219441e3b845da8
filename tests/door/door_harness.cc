// Helpers of the door's tests.
#include "tests/door/door_harness.h"

namespace door_test {

fixture::UserSpec User(const std::string& name, uint16_t level) {
  fixture::UserSpec u;
  u.name = name;
  u.location = "Town";
  u.last_time = "10:00";
  u.last_date = "01-02-26";
  u.level = level;
  return u;
}

std::vector<fixture::UserSpec> NumberedUsers(int n) {
  std::vector<fixture::UserSpec> users;
  for (int i = 0; i < n; ++i) users.push_back(User("U" + std::to_string(i)));
  return users;
}

}  // namespace door_test
