// Helpers of the door's tests.
#include "tests/door/door_harness.h"

namespace door_test {

// Builds the user records the tests start from: everyone gets the same place and last login, so
// rows differ only by name, level or what a test overwrites.
fixture::UserDescription User(const std::string& name, uint16_t level) {
  fixture::UserDescription u;
  u.name = name;
  u.location = "Town";
  u.last_time = "10:00";
  u.last_date = "01-02-26";
  u.level = level;
  return u;
}

std::vector<fixture::UserDescription> NumberedUsers(int n) {
  std::vector<fixture::UserDescription> users;
  for (int i = 0; i < n; ++i) users.push_back(User("U" + std::to_string(i)));
  return users;
}

}  // namespace door_test
