// The door's dialogue and flow tests run in a door world (tests/support): fake
// line, keyboard, screen, clock, speaker and multitasker, and the real DOS files
// in a scratch folder holding fixture host files.
#pragma once
#include <string>
#include <vector>

#include "tests/support/world_test.h"
#include "tools/fixture/fixture_writer.h"

namespace door_test {

using test_support::TestDos;

class DoorHarness : public test_support::WorldTest {
 protected:
  void WriteBbs(const fixture::BbsDescription& desc) { world_.WriteBbs(desc); }
  void ConnectCaller() { world_.ConnectCaller(); }
  std::vector<std::string> SentLines() const { return world_.SentLines(); }
  std::string Screen() const { return world_.Screen(); }
  int Releases() const { return world_.Releases(); }
  const std::vector<std::string>& Log() const { return world_.logged(); }
  /// The scratch folder (the host's RA and the current directory), ending in '/'.
  const std::string& dir() const { return world_.dir(); }
};

/// A user whose name is also used for location and login, to keep rows short.
fixture::UserDescription User(const std::string& name, uint16_t level = 10);
/// n such users, named U0, U1, ...
std::vector<fixture::UserDescription> NumberedUsers(int n);

}  // namespace door_test
