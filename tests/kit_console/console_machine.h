// A fake machine for the console tests: fake line, keyboard, screen buffer, clock,
// speaker, multitasker and a recording DOS wired in, with DoorState reset before
// and after each test. Keys can be scheduled to arrive at a given time.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/fake/fake_serial.h"
#include "platform/fake/recording_speaker.h"
#include "platform/machine.h"
#include "platform/screen_buffer.h"

namespace console_test {

/// FakeSerial that runs a hook before each call (to deliver scheduled input) and
/// can move the clock on each call, so loops that only poll the driver end.
class ClockedSerial : public FakeSerial {
 public:
  explicit ClockedSerial(FakeClock* clock) : clock_(clock) {}
  void Interrupt14(Registers& regs) override;
  void set_step_hundredths(int step) { step_ = step; }
  void set_before_call(std::function<void()> fn) { before_ = std::move(fn); }

 private:
  FakeClock* clock_;
  int step_ = 0;
  std::function<void()> before_;
};

/// FakeKeyboard that runs a hook before each key test (scheduled keys).
class TimedKeyboard : public FakeKeyboard {
 public:
  bool KeyPressed() override;
  void set_before_test(std::function<void()> fn) { before_ = std::move(fn); }

 private:
  std::function<void()> before_;
};

/// RecordingSpeaker that also notes the clock at the start of each wait.
class StampedSpeaker : public RecordingSpeaker {
 public:
  explicit StampedSpeaker(FakeClock* clock) : RecordingSpeaker(clock), clock_(clock) {}
  void Delay(uint16_t ms) override;
  /// Hundredths at which each wait began.
  const std::vector<int64_t>& delay_starts() const { return starts_; }
  void Clear() {
    RecordingSpeaker::Clear();
    starts_.clear();
  }

 private:
  FakeClock* clock_;
  std::vector<int64_t> starts_;
};

/// A DOS that knows only an environment and records each Exec; files are refused.
class RecordingDos : public Dos {
 public:
  struct ExecCall {
    std::string program, args;
  };

  uint16_t Open(std::string_view, uint8_t, FileHandle*) override { return kDosFileNotFound; }
  uint16_t OpenAppend(std::string_view, uint8_t, FileHandle*) override {
    return kDosFileNotFound;
  }
  uint16_t Create(std::string_view, FileHandle*) override { return kDosAccessDenied; }
  uint16_t Read(FileHandle, void*, uint32_t, uint32_t*) override { return kDosInvalidHandle; }
  uint16_t Write(FileHandle, const void*, uint32_t, uint32_t*) override {
    return kDosInvalidHandle;
  }
  uint16_t Seek(FileHandle, uint32_t) override { return kDosInvalidHandle; }
  uint16_t Position(FileHandle, uint32_t*) override { return kDosInvalidHandle; }
  uint16_t Size(FileHandle, uint32_t*) override { return kDosInvalidHandle; }
  uint16_t Close(FileHandle) override { return kDosInvalidHandle; }
  uint16_t RegionLock(FileHandle, uint8_t, uint32_t, uint32_t, bool* carry) override {
    *carry = true;
    return kDosInvalidFunction;
  }
  bool GetEnv(std::string_view name, std::string* value) const override;
  std::string FullPath(std::string_view path) const override { return std::string(path); }
  char PathSeparator() const override { return '/'; }
  bool FindFirst(std::string_view, uint8_t) const override { return false; }
  std::string CommandTail() const override { return {}; }
  int Exec(std::string_view program, std::string_view args) override;

  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  /// Runs inside Exec, while the shell would run.
  void set_while_running(std::function<void()> fn) { while_running_ = std::move(fn); }
  const std::vector<ExecCall>& execs() const { return execs_; }

 private:
  std::map<std::string, std::string, std::less<>> env_;
  std::vector<ExecCall> execs_;
  std::function<void()> while_running_;
};

/// Wires the fakes into the machine and resets the door state; puts both back.
/// The clock starts at 10:00:00 with the caller's deadline an hour ahead.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Row y of the screen as text (cells' characters, trailing blanks kept).
  std::string Row(int y) const;
  /// bytes arrive on the line (or the local keyboard) once the clock reaches
  /// seconds after the test's start.
  void RemoteAt(double seconds, std::string bytes) { Schedule(seconds, false, std::move(bytes)); }
  void LocalAt(double seconds, std::string bytes) { Schedule(seconds, true, std::move(bytes)); }
  /// Seconds since the test's start.
  double Elapsed() const;
  /// Wait starts recorded by the speaker, in seconds since the test's start.
  std::vector<double> DelayStarts() const;

  FakeClock clock_;
  ClockedSerial serial_{&clock_};
  TimedKeyboard keyboard_;
  StampedSpeaker speaker_{&clock_};
  ScreenBuffer screen_;
  FakeMultitasker multitasker_{&clock_};
  RecordingDos dos_;

 private:
  struct Arrival {
    int64_t at;
    bool local;
    std::string bytes;
  };
  void Schedule(double seconds, bool local, std::string bytes);
  void Deliver();

  Machine previous_;
  int64_t start_ = 0;
  std::vector<Arrival> arrivals_;
};

}  // namespace console_test
