// The one DoorState: initial values and reset.
#include "kit/host/door_state.h"

#include <cstring>

namespace {

// Plain look-alikes for 128..255, sent to callers without ANSI graphics.
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"
    "E  ooouuyOUc O f"
    "aiounNao?    i  "
    "   |++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++     "
    "                "
    "      /       x ";
static_assert(sizeof(kHighAscii) == 129);

}  // namespace

DoorState g_door;

DoorSettings::DoorSettings() {
  for (int c : {7, 8, 10, 12, 13, 27}) InputChars.set(c);
  for (int c = 32; c <= 126; ++c) {
    InputChars.set(c);
    EchoChars.set(c);
  }
  for (int c = 128; c <= 255; ++c) {
    InputChars.set(c);
    EchoChars.set(c);
  }
  std::memcpy(HighAsciiTable.data(), kHighAscii, 128);
}

void ResetDoorState() { g_door = DoorState(); }
