// A test fixture on a door world: the world's fakes under short names, and Fresh()
// for the next row of a table, which starts a new world and prepares it as the
// fixture prepares the first.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/door_world.h"

namespace test_support {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(); }
  /// What every test of the fixture starts from, on top of a fresh world.
  virtual void Prepare() {}
  /// A new world in place, prepared again.
  void Fresh() {
    world_.Fresh();
    Prepare();
  }

  DoorWorld world_;
  FakeClock& clock_ = world_.clock;
  ClockedSerial& serial_ = world_.serial;
  TimedKeyboard& keyboard_ = world_.keyboard;
  StampedSpeaker& speaker_ = world_.speaker;
  ScreenBuffer& screen_ = world_.screen;
  FakeMultitasker& multitasker_ = world_.multitasker;
  TestDos& dos_ = world_.dos;
  Emulator& emulator_ = world_.emulator;
};

}  // namespace test_support
