// Output to the caller: a string goes to the FOSSIL driver as one block (function
// 19h) and, the same translated bytes, to the local screen through the emulator; a
// single character goes by function 01h. And the clear-screen code for the
// caller's graphics mode. The emulator is its owner's; the kit only keeps a pointer.
#include "kit/console/output.h"

#include <algorithm>

#include "kit/console/fossil.h"
#include "kit/host/door_state.h"
#include "localterm/emulator.h"
#include "platform/machine.h"

namespace {

Emulator* g_local_emulator = nullptr;  // null: the idle one

Emulator& IdleEmulator() {
  static Emulator idle(*NoServices().screen, *NoServices().speaker);
  return idle;
}

// A character as a plain caller's table has it; called only when it translates.
uint8_t Translated(uint8_t ch) { return ch >= 128 ? g_door.settings.HighAsciiTable[ch - 128] : ch; }

// One piece of a string, translated for a plain caller, to the line and the screen.
void SendBlock(uint16_t port, const uint8_t* bytes, size_t n) {
  FossilWrite(port, bytes, n);
  if (g_door.settings.LocalDisplay) LocalEmulator().DisplayText(bytes, n);
}

}  // namespace

Emulator& LocalEmulator() {
  return g_local_emulator != nullptr ? *g_local_emulator : IdleEmulator();
}

void SetLocalEmulator(Emulator* emulator) { g_local_emulator = emulator; }

void SendChar(uint16_t port, uint8_t ch) {
  if (g_door.settings.TranslateHighAscii) ch = Translated(ch);
  Registers regs;
  regs.set_ah(0x01);
  regs.set_al(ch);
  regs.dx = port;
  FossilCall(regs);
  if (g_door.settings.LocalDisplay) LocalEmulator().DisplayChar(ch);
}

void SendString(uint16_t port, std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  if (!g_door.settings.TranslateHighAscii) {
    if (!s.empty()) SendBlock(port, bytes, s.size());
    return;
  }
  uint8_t translated[256];
  for (size_t at = 0; at < s.size(); at += sizeof translated) {
    const size_t n = std::min(sizeof translated, s.size() - at);
    for (size_t i = 0; i < n; ++i) translated[i] = Translated(bytes[at + i]);
    SendBlock(port, translated, n);
  }
}

void SendLine(uint16_t port, std::string_view s) {
  SendString(port, s);
  SendString(port, "\r\n");
}

void ClearScreen(uint16_t port) {
  if (!g_door.settings.ClearScreenAllowed) return;
  switch (g_door.settings.GraphicsMode) {
    case 1: SendString(port, "\x1b[2J"); break;
    case 0:
    case 2: SendString(port, "\f"); break;
    default: break;
  }
}
