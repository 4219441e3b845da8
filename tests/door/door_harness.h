// The door's dialogue and flow tests run in a door world (tests/support): fake
// line, keyboard, screen, clock, speaker and multitasker, and the real DOS files
// in a scratch folder holding fixture host files. Fresh() gives the next row of a
// table a new world, prepared as the fixture prepares the first.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_world.h"
#include "tools/fixture/fixture_writer.h"

namespace door_test {

using test_support::TestDos;

class DoorHarness : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(); }
  /// What every test of the fixture starts from, on top of a fresh world.
  virtual void Prepare() {}
  /// A new world in place, prepared again.
  void Fresh() {
    world_.Fresh();
    Prepare();
  }

  void WriteBbs(const fixture::BbsSpec& desc) { world_.WriteBbs(desc); }
  void ConnectCaller() { world_.ConnectCaller(); }
  std::vector<std::string> SentLines() const { return world_.SentLines(); }
  std::string Screen() const { return world_.Screen(); }
  int Releases() const { return world_.Releases(); }
  const std::vector<std::string>& Log() const { return world_.logged(); }
  /// The scratch folder (the host's RA and the current directory), ending in '/'.
  const std::string& dir() const { return world_.dir(); }

  test_support::DoorWorld world_;
  FakeClock& clock_ = world_.clock;
  FakeSerial& serial_ = world_.serial;
  FakeKeyboard& keyboard_ = world_.keyboard;
  RecordingSpeaker& speaker_ = world_.speaker;
  ScreenBuffer& screen_ = world_.screen;
  FakeMultitasker& multitasker_ = world_.multitasker;
  TestDos& dos_ = world_.dos;
};

/// A user whose name is also used for location and login, to keep rows short.
fixture::UserSpec User(const std::string& name, uint16_t level = 10);

}  // namespace door_test
