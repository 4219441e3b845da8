// The one DoorState: initial values, reset, hook setters and image readers.
#include "kit/host/door_state.h"

#include <cstring>

#include "kit/console/status_line.h"
#include "kit/host/error_log.h"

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

void LogDefault(std::string_view text) { WriteErrorLog(text); }

}  // namespace

DoorState g_door;

DoorState::DoorState() {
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
  LogProc = LogDefault;
  TickProc = ShowStatusLine;
  SysopKeyProc = SysopKey;
}

void ResetDoorState() { g_door = DoorState(); }

void SetLogProc(LogHook hook) { g_door.LogProc = hook ? hook : LogDefault; }
void SetTickProc(TickHook hook) { g_door.TickProc = hook ? hook : ShowStatusLine; }
void SetSysopKeyProc(SysopKeyHook hook) { g_door.SysopKeyProc = hook ? hook : SysopKey; }

uint8_t ConfigByte(size_t offset) {
  return offset < kConfigRecSize ? g_door.ConfigRec[offset] : 0;
}
uint16_t ConfigWord(size_t offset) {
  return static_cast<uint16_t>(ConfigByte(offset) | (ConfigByte(offset + 1) << 8));
}
uint8_t ExitInfoByte(size_t offset) {
  return offset < kExitInfoRecSize ? g_door.ExitInfoRec[offset] : 0;
}
uint16_t ExitInfoWord(size_t offset) {
  return static_cast<uint16_t>(ExitInfoByte(offset) | (ExitInfoByte(offset + 1) << 8));
}

std::string_view ImageString(const uint8_t* image, size_t image_size, size_t offset,
                             size_t field_size) {
  if (field_size == 0 || offset >= image_size) return {};
  size_t avail = image_size - offset - 1;
  size_t len = image[offset];
  if (len > field_size - 1) len = field_size - 1;
  if (len > avail) len = avail;
  return std::string_view(reinterpret_cast<const char*>(image + offset + 1), len);
}
