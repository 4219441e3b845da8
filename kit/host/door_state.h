// DoorState: the door kit's one record of settings, host-file images, marks and
// hooks. One instance, g_door; ResetDoorState puts every field back to its initial
// value (the hooks to their defaults), for tests and for start-up.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "kit/host/short_string.h"
#include "kit/host/time_mark.h"

constexpr size_t kConfigRecSize = 3186;
constexpr size_t kExitInfoRecSize = 1493;

using CharSet = std::bitset<256>;

using LogHook = void (*)(std::string_view text);
using TickHook = void (*)(TimeMark deadline);
using SysopKeyHook = void (*)(uint16_t port, uint8_t scan);

struct DoorState {
  // Settings and flags, with their initial values.
  uint8_t GraphicsMode = 0;        // 0 plain ASCII, 1 ANSI, 2 AVATAR
  uint16_t ConfigVersion = 4;
  int32_t FirstTickDelay = 10;     // tenths
  bool PauseEachPage = true;
  uint8_t ScreenLines = 24;
  bool ClearScreenAllowed = true;
  bool TranslateHighAscii = false;
  uint8_t ScreenWidth = 80;
  bool UseShare = false;
  bool StatusHelpShown = false;
  ShortString<80> StatusHelpText = " F9=Status, Alt-> J=Jump to Dos S-Toggle Noise";
  ShortString<127> HostDir;
  uint16_t LastShareResult = 0;
  uint8_t LockRetries = 10;
  bool FossilFound = true;
  bool LocalDisplay = true;
  bool LocalMode = false;
  bool EchoStars = false;
  bool IgnoreLocalKeys = false;
  bool NoEcho = false;
  int32_t FirstTimeout = 600;      // tenths
  int32_t LaterTimeout = 300;      // tenths
  bool TimedOut = false;
  ShortString<30> HelloText = "Hello?";
  uint8_t MaxWarnings = 3;
  uint16_t DrainTimeout = 20;      // tenths
  CharSet InputChars;
  CharSet EchoChars;
  std::array<uint8_t, 128> HighAsciiTable{};
  ShortString<255> MorePromptText = "Press [ENTER] to continue or [S] to Stop..";
  ShortString<255> ContinuePromptText = "Press [ENTER] to continue..";
  char StopKey = 'S';
  ShortString<127> ErrorLogName = "ERROR.LOG";

  // Run-time state.
  std::array<uint8_t, kConfigRecSize> ConfigRec{};
  std::array<uint8_t, kExitInfoRecSize> ExitInfoRec{};
  SysopKeyHook SysopKeyProc = nullptr;
  LogHook LogProc = nullptr;
  TickHook TickProc = nullptr;
  TimeMark CallDeadline;
  int32_t TimeLimit = 0;
  TimeMark TickMark;
  bool DesqviewPresent = false;
  uint8_t WarningCount = 0;

  DoorState();
};

extern DoorState g_door;

/// Every field back to its initial value; the hooks to their defaults.
void ResetDoorState();

/// Hook setters: null restores the default (WriteErrorLog, ShowStatusLine, SysopKey).
void SetLogProc(LogHook hook);
void SetTickProc(TickHook hook);
void SetSysopKeyProc(SysopKeyHook hook);

// Reading the host-file images: little-endian numbers and length-prefixed strings,
// never beyond the field.
uint8_t ConfigByte(size_t offset);
uint16_t ConfigWord(size_t offset);
uint8_t ExitInfoByte(size_t offset);
uint16_t ExitInfoWord(size_t offset);

/// A length-prefixed string field of field_size bytes (length byte included) at
/// offset in image; a length byte beyond the field is cut at field_size - 1.
std::string_view ImageString(const uint8_t* image, size_t image_size, size_t offset,
                             size_t field_size);
