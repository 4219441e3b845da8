// Local-only text: straight to the text screen, past the emulator.
#include "kit/host/local_screen.h"

#include "platform/machine.h"

void LocalWrite(std::string_view text) {
  TextScreen& screen = *TheMachine().screen;
  for (char c : text) screen.WriteChar(static_cast<uint8_t>(c));
}

void LocalWriteLine(std::string_view text) {
  LocalWrite(text);
  LocalWrite("\r\n");
}
