// EmulatorHarness: pushing bytes, reading rows, the text-state probe.
#include "emulator_harness.h"

void EmulatorHarness::Push(std::string_view bytes) {
  for (char c : bytes) emulator.DisplayChar(static_cast<uint8_t>(c));
}

void EmulatorHarness::PushText(std::string_view bytes, size_t block) {
  while (!bytes.empty()) {
    size_t n = bytes.size() < block ? bytes.size() : block;
    emulator.DisplayText(reinterpret_cast<const uint8_t*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
}

std::string EmulatorHarness::Row(int y, int x1, int x2) const {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += static_cast<char>(screen.cell(x, y).ch);
  return out;
}

// '~' is no ANSI final and no test writes it, so it shows on the cursor's cell only
// when it is taken as text. (At the window's bottom-right corner it would scroll
// away; no test ends there.)
bool EmulatorHarness::InTextState() {
  constexpr uint8_t kProbe = '~';
  const int x = screen.cursor_x(), y = screen.cursor_y();
  emulator.DisplayChar(kProbe);
  return screen.cell(x, y).ch == kProbe;
}
