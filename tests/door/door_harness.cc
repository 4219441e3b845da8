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

}  // namespace door_test
