// The console tests run in a door world (tests/support) with the caller's
// deadline an hour ahead. Keys can be scheduled to arrive at a given time.
#pragma once
#include <string>
#include <vector>

#include "tests/support/world_test.h"

namespace console_test {

using test_support::ClockedSerial;
using test_support::StampedSpeaker;
using test_support::TestDos;
using test_support::TimedKeyboard;

class ConsoleTest : public test_support::WorldTest {
 protected:
  void Prepare() override;

  std::string Row(int y) const { return world_.Row(y); }
  void RemoteAt(double seconds, std::string bytes) { world_.RemoteAt(seconds, std::move(bytes)); }
  void LocalAt(double seconds, std::string bytes) { world_.LocalAt(seconds, std::move(bytes)); }
  double Elapsed() const { return world_.Elapsed(); }
  std::vector<double> DelayStarts() const { return world_.DelayStarts(); }
};

}  // namespace console_test
