// The console tests' fake machine: wiring, reset, scheduled keys and the doubles
// that only these tests need.
#include "tests/kit_console/console_machine.h"

#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "localterm/emulator.h"

namespace console_test {

void ClockedSerial::Interrupt14(Registers& regs) {
  if (before_) before_();
  FakeSerial::Interrupt14(regs);
  clock_->AdvanceHundredths(step_);
}

bool TimedKeyboard::KeyPressed() {
  if (before_) before_();
  return FakeKeyboard::KeyPressed();
}

void StampedSpeaker::Delay(uint16_t ms) {
  starts_.push_back(clock_->total_hundredths());
  RecordingSpeaker::Delay(ms);
}

bool RecordingDos::GetEnv(std::string_view name, std::string* value) const {
  auto it = env_.find(name);
  if (it == env_.end()) return false;
  *value = it->second;
  return true;
}

int RecordingDos::Exec(std::string_view program, std::string_view args) {
  execs_.push_back({std::string(program), std::string(args)});
  if (while_running_) while_running_();
  return 0;
}

void ConsoleTest::SetUp() {
  Machine m;
  m.serial = &serial_;
  m.keyboard = &keyboard_;
  m.screen = &screen_;
  m.speaker = &speaker_;
  m.clock = &clock_;
  m.dos = &dos_;
  m.multitasker = &multitasker_;
  previous_ = SetMachine(m);
  ResetDoorState();
  SetNoiseOff(false);
  clock_.Set(10, 0, 0, 0);
  start_ = clock_.total_hundredths();
  SetTimeMark(g_door.CallDeadline, 36000);
  serial_.set_before_call([this] { Deliver(); });
  keyboard_.set_before_test([this] { Deliver(); });
}

void ConsoleTest::TearDown() {
  ResetDoorState();
  SetNoiseOff(false);
  SetMachine(previous_);
}

std::string ConsoleTest::Row(int y) const {
  std::string out;
  for (int x = 1; x <= TextScreen::kColumns; ++x) out += static_cast<char>(screen_.cell(x, y).ch);
  return out;
}

double ConsoleTest::Elapsed() const { return (clock_.total_hundredths() - start_) / 100.0; }

std::vector<double> ConsoleTest::DelayStarts() const {
  std::vector<double> out;
  for (int64_t t : speaker_.delay_starts()) out.push_back((t - start_) / 100.0);
  return out;
}

void ConsoleTest::Schedule(double seconds, bool local, std::string bytes) {
  arrivals_.push_back({start_ + static_cast<int64_t>(seconds * 100 + 0.5), local, std::move(bytes)});
}

void ConsoleTest::Deliver() {
  for (auto it = arrivals_.begin(); it != arrivals_.end();) {
    if (it->at > clock_.total_hundredths()) {
      ++it;
      continue;
    }
    if (it->local) {
      keyboard_.Push(it->bytes);
    } else {
      serial_.PushInput(it->bytes);
    }
    it = arrivals_.erase(it);
  }
}

}  // namespace console_test
