// The console tests run in a door world (tests/support) with the caller's
// deadline an hour ahead. Keys can be scheduled to arrive at a given time.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_world.h"

namespace console_test {

using test_support::ClockedSerial;
using test_support::StampedSpeaker;
using test_support::TestDos;
using test_support::TimedKeyboard;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(); }
  /// What every test of the fixture starts from, on top of a fresh world.
  virtual void Prepare();
  /// A new world in place, prepared again: the next row of a table.
  void Fresh() {
    world_.Fresh();
    Prepare();
  }

  std::string Row(int y) const { return world_.Row(y); }
  void RemoteAt(double seconds, std::string bytes) { world_.RemoteAt(seconds, std::move(bytes)); }
  void LocalAt(double seconds, std::string bytes) { world_.LocalAt(seconds, std::move(bytes)); }
  double Elapsed() const { return world_.Elapsed(); }
  std::vector<double> DelayStarts() const { return world_.DelayStarts(); }

  test_support::DoorWorld world_;
  FakeClock& clock_ = world_.clock;
  ClockedSerial& serial_ = world_.serial;
  TimedKeyboard& keyboard_ = world_.keyboard;
  StampedSpeaker& speaker_ = world_.speaker;
  ScreenBuffer& screen_ = world_.screen;
  FakeMultitasker& multitasker_ = world_.multitasker;
  TestDos& dos_ = world_.dos;
};

}  // namespace console_test
