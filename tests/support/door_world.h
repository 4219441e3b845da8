// A whole door world on fakes, for the kit's console tests and the door's dialogue
// and flow tests: a fake line, keyboard, screen buffer, clock, speaker and
// multitasker, the test DOS on a scratch folder that is also the current directory
// and the host's RA, every piece of state reset, and log lines recorded. Fresh()
// starts it all again in place, for the next row of a table.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "localterm/emulator.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/fake/fake_serial.h"
#include "platform/fake/recording_speaker.h"
#include "platform/machine.h"
#include "platform/screen_buffer.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tools/fixture/fixture_writer.h"

namespace test_support {

/// FakeSerial that runs a hook before each call (to deliver scheduled input) and
/// can move the clock on each call, so loops that only poll the driver end.
class ClockedSerial : public FakeSerial {
 public:
  explicit ClockedSerial(FakeClock* clock) : clock_(clock) {}
  void Interrupt14(Registers& regs) override;
  void BlockWrite(Registers& regs, const uint8_t* block) override;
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

class DoorWorld {
 public:
  /// The clock at 12:00:00, RA the scratch folder, LogProc recording.
  DoorWorld();
  /// Everything reset and the previous wiring back.
  ~DoorWorld();
  DoorWorld(const DoorWorld&) = delete;
  DoorWorld& operator=(const DoorWorld&) = delete;

  /// A new world in place: new fakes, a new scratch folder, every state reset.
  void Fresh();

  /// Writes the host files into the scratch folder; fails the test when it cannot.
  void WriteBbs(const fixture::BbsDescription& desc);
  /// A remote caller on port 0 at 2400 baud: the line set up, its record cleared.
  void ConnectCaller();
  /// What reached the caller, cut into lines at CR LF (the last, unended piece too).
  std::vector<std::string> SentLines() const;
  /// The local screen as text.
  std::string Screen() const { return screen.SnapshotText(); }
  /// Row y of the local screen, cell characters, trailing blanks kept.
  std::string Row(int y) const;
  /// How often the port was released (FOSSIL function 05h).
  int Releases() const;
  /// The lines handed to LogProc.
  const std::vector<std::string>& logged() const;

  /// bytes arrive on the line (or the local keyboard) once the clock reaches
  /// seconds after the world's start.
  void RemoteAt(double seconds, std::string bytes) { Schedule(seconds, false, std::move(bytes)); }
  void LocalAt(double seconds, std::string bytes) { Schedule(seconds, true, std::move(bytes)); }
  /// Seconds since the world's start.
  double Elapsed() const;
  /// Wait starts recorded by the speaker, in seconds since the world's start.
  std::vector<double> DelayStarts() const;

  /// The scratch folder, ending in '/'.
  const std::string& dir() const { return temp_->path(); }

  FakeClock clock;
  ClockedSerial serial{&clock};
  TimedKeyboard keyboard;
  StampedSpeaker speaker{&clock};
  ScreenBuffer screen;
  FakeMultitasker multitasker{&clock};
  TestDos dos;
  /// The local screen's emulator, handed to the kit as the door's main does.
  Emulator emulator{screen, speaker};

 private:
  struct Arrival {
    int64_t at;
    bool local;
    std::string bytes;
  };
  void Schedule(double seconds, bool local, std::string bytes);
  void Deliver();
  void Wire();

  std::unique_ptr<ScopedTempDir> temp_;
  Machine previous_;
  int64_t start_ = 0;
  std::vector<Arrival> arrivals_;
};

}  // namespace test_support
