// A fake machine for the door's dialogue and flow tests: fake line, keyboard,
// screen, clock, speaker and multitasker, and the real DOS files on a temp dir
// holding fixture host files. The door's and kit's state is reset around each test.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/fake/fake_serial.h"
#include "platform/fake/recording_speaker.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"
#include "platform/screen_buffer.h"
#include "tools/fixture/fixture_writer.h"

namespace door_test {

/// The real DOS files, with a command line, an environment and SHARE of the test's
/// choosing (a refused SHARE answers like DOS without it: carry, AX 1).
class HarnessDos : public PosixDos {
 public:
  HarnessDos() : PosixDos(0, nullptr) {}
  bool GetEnv(std::string_view name, std::string* value) const override;
  std::string CommandTail() const override { return tail_; }
  uint16_t RegionLock(FileHandle h, uint8_t sub, uint32_t start, uint32_t length,
                      bool* carry) override;

  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void set_tail(std::string tail) { tail_ = std::move(tail); }
  void set_share(bool present) { share_ = present; }

 private:
  std::map<std::string, std::string, std::less<>> env_;
  std::string tail_;
  bool share_ = true;
};

class DoorHarness : public ::testing::Test {
 public:
  /// The lines handed to LogProc during the test.
  static std::vector<std::string>& Log();

 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the host files into the temp dir; fails the test when it cannot.
  void WriteBbs(const fixture::BbsSpec& desc);
  /// A remote caller on port 0: the line set up, the record of it cleared.
  void ConnectCaller();
  /// What reached the caller, cut into lines at CR LF (the last, unended piece too).
  std::vector<std::string> SentLines() const;
  /// The local screen as text.
  std::string Screen() const { return screen_.SnapshotText(); }
  /// How often the port was released (FOSSIL function 05h).
  int Releases() const;

  std::string dir_;  // ends in '/'
  FakeClock clock_;
  FakeSerial serial_;
  FakeKeyboard keyboard_;
  RecordingSpeaker speaker_{&clock_};
  ScreenBuffer screen_;
  FakeMultitasker multitasker_{&clock_};
  HarnessDos dos_;

 private:
  Machine previous_;
};

/// A user whose name is also used for location and login, to keep rows short.
fixture::UserSpec User(const std::string& name, uint16_t level = 10);

}  // namespace door_test
