// EmulatorHarness: wiring and unwiring of the test machine.
#include "emulator_harness.h"

#include "localterm/emulator.h"
#include "localterm/music.h"

EmulatorHarness::EmulatorHarness() {
  Machine m = TheMachine();
  m.screen = &screen;
  m.speaker = &speaker;
  previous_ = SetMachine(m);
  InitMusic();
  InitEmulator();
}

EmulatorHarness::~EmulatorHarness() { SetMachine(previous_); }

void EmulatorHarness::Push(std::string_view bytes) {
  for (char c : bytes) DisplayChar(static_cast<uint8_t>(c));
}

void EmulatorHarness::PushText(std::string_view bytes, size_t block) {
  while (!bytes.empty()) {
    size_t n = bytes.size() < block ? bytes.size() : block;
    DisplayText(reinterpret_cast<const uint8_t*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
}

std::string EmulatorHarness::Row(int y, int x1, int x2) const {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += static_cast<char>(screen.cell(x, y).ch);
  return out;
}
