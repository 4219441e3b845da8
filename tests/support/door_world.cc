// DoorWorld: the fakes, their wiring, the schedule of keys and the readers of what
// the caller got.
#include "tests/support/door_world.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/output.h"
#include "tests/support/world_reset.h"

namespace test_support {

namespace {

// File-wide because RecordLog is a free function with no world to reach; every DoorWorld shares
// the list, and Fresh() empties it.
std::vector<std::string> g_logged;
void RecordLog(std::string_view text) { g_logged.emplace_back(text); }

}  // namespace

// The hook runs before the driver call, so input due now is already there for this very call. The
// clock moves afterwards, so input falling due within the step waits for the next call.
void ClockedSerial::Interrupt14(Registers& regs) {
  if (before_) before_();
  FakeSerial::Interrupt14(regs);
  clock_->AdvanceHundredths(step_);
}

void ClockedSerial::BlockWrite(Registers& regs, const uint8_t* block) {
  if (before_) before_();
  FakeSerial::BlockWrite(regs, block);
  clock_->AdvanceHundredths(step_);
}

bool TimedKeyboard::KeyPressed() {
  if (before_) before_();
  return FakeKeyboard::KeyPressed();
}

// The time is noted before the base class waits, so each entry is a start and not an end.
void StampedSpeaker::Delay(uint16_t ms) {
  starts_.push_back(clock_->total_hundredths());
  RecordingSpeaker::Delay(ms);
}

DoorWorld::DoorWorld() : previous_(TheMachine()) { Fresh(); }

// The reset runs while the fakes are still wired in; only then does the wiring saved before the
// first Fresh() return.
DoorWorld::~DoorWorld() {
  ResetDoorWorld();
  SetMachine(previous_);
  temp_.reset();
}

void DoorWorld::Fresh() {
  temp_.reset();  // the old folder goes first, so the new one is entered afresh
  temp_ = std::make_unique<ScopedTempDir>(ScopedTempDir::Enter::kYes);
  if (!temp_->ok()) ADD_FAILURE() << temp_->error();
  clock = FakeClock();
  // Assigning in place keeps every fake at its address, so the pointers to clock held by its
  // neighbours and the ones Wire() hands out stay good.
  serial = ClockedSerial(&clock);
  keyboard = TimedKeyboard();
  speaker = StampedSpeaker(&clock);
  screen = ScreenBuffer();
  multitasker = FakeMultitasker(&clock);
  dos = TestDos();
  arrivals_.clear();
  clock.Set(12, 0, 0, 0);
  start_ = clock.total_hundredths();
  Wire();
  ResetDoorWorld();
  emulator.InitMusic();
  emulator.InitEmulator();
  emulator.SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  SetLocalEmulator(&emulator);
  g_logged.clear();
  SetLogProc(RecordLog);
  dos.SetEnv("RA", dir());
  // The assignments above dropped the old hooks, so both are set again for each new world.
  serial.set_before_call([this] { Deliver(); });
  keyboard.set_before_test([this] { Deliver(); });
}

void DoorWorld::Wire() {
  Machine m;
  m.serial = &serial;
  m.keyboard = &keyboard;
  m.screen = &screen;
  m.speaker = &speaker;
  m.clock = &clock;
  m.dos = &dos;
  m.multitasker = &multitasker;
  SetMachine(m);
}

void DoorWorld::WriteBbs(const fixture::BbsDescription& desc) {
  std::string err;
  ASSERT_TRUE(fixture::WriteBbs(dir(), desc, &err)) << err;
}

void DoorWorld::ConnectCaller() {
  FossilInit(0, 2400);
  serial.ClearRecord();
}

// "a\r\nb" gives "a" and "b"; "a\r\n" gives "a" and an empty piece; nothing sent gives one empty
// piece, so the result is never empty.
std::vector<std::string> DoorWorld::SentLines() const {
  std::vector<std::string> lines;
  const std::string& s = serial.sent();
  size_t start = 0;
  for (size_t i = s.find("\r\n"); i != std::string::npos; i = s.find("\r\n", start)) {
    lines.push_back(s.substr(start, i - start));
    start = i + 2;
  }
  lines.push_back(s.substr(start));
  return lines;
}

std::string DoorWorld::Row(int y) const {
  std::string out;
  for (int x = 1; x <= TextScreen::kColumns; ++x) out += static_cast<char>(screen.cell(x, y).ch);
  return out;
}

int DoorWorld::Releases() const {
  int n = 0;
  for (uint8_t f : serial.functions()) n += f == 0x05;
  return n;
}

const std::vector<std::string>& DoorWorld::logged() const { return g_logged; }

double DoorWorld::Elapsed() const { return (clock.total_hundredths() - start_) / 100.0; }

std::vector<double> DoorWorld::DelayStarts() const {
  std::vector<double> out;
  for (int64_t t : speaker.delay_starts()) out.push_back((t - start_) / 100.0);
  return out;
}

void DoorWorld::Schedule(double seconds, bool local, std::string bytes) {
  // Rounded, not cut: 0.29 * 100 is just under 29 in a double and would otherwise arrive a
  // hundredth early.
  arrivals_.push_back({start_ + std::llround(seconds * 100), local, std::move(bytes)});
}

// Arrivals are kept in the order scheduled, not by time, so the whole list is scanned. Those due
// together go in that order, each once.
void DoorWorld::Deliver() {
  for (auto it = arrivals_.begin(); it != arrivals_.end();) {
    if (it->at > clock.total_hundredths()) {
      ++it;
      continue;
    }
    if (it->local) {
      keyboard.Push(it->bytes);
    } else {
      serial.PushInput(it->bytes);
    }
    it = arrivals_.erase(it);
  }
}

}  // namespace test_support
