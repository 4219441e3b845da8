// Output to the caller: one FOSSIL transmit per character, the same (translated)
// character shown on the local screen through the emulator, and the clear-screen
// code for the caller's graphics mode.
#include "kit/console/output.h"

#include "kit/console/fossil.h"
#include "kit/host/door_state.h"
#include "localterm/emulator.h"

void SendChar(uint16_t port, uint8_t ch) {
  if (g_door.settings.TranslateHighAscii && ch >= 128)
    ch = g_door.settings.HighAsciiTable[ch - 128];
  Registers regs;
  regs.set_ah(0x01);
  regs.set_al(ch);
  regs.dx = port;
  FossilCall(regs);
  if (g_door.settings.LocalDisplay) DisplayChar(ch);
}

void SendString(uint16_t port, std::string_view s) {
  for (char c : s) SendChar(port, static_cast<uint8_t>(c));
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
