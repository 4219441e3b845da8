// DoorState: the door kit's one record, in three parts by who writes them. The
// settings are fixed at start-up; the host-file images are read-only once loaded;
// the session part is what changes during the call. The kit's hooks are the fourth
// part; their defaults are console routines, so they live in kit/console/hooks.h.
// One instance, g_door; ResetDoorState puts every field back to its initial value.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>

#include "base/short_string.h"
#include "kit/host/host_layout.h"
#include "kit/host/host_picture.h"
#include "kit/host/time_mark.h"

using CharSet = std::bitset<256>;

/// Written at start-up only: KitInit (HostDir, DesqviewPresent), the host-file
/// readers, FossilInit (LocalMode, FossilFound), the main flow (timeouts) and the
/// program (LocalDisplay).
/// Fields without a writer keep their initial values for the whole run.
struct DoorSettings {
  uint8_t GraphicsMode = 0;  // 0 plain ASCII, 1 ANSI, 2 AVATAR
  uint16_t ConfigVersion = 4;
  bool PauseEachPage = true;
  uint8_t ScreenLines = 24;
  bool ClearScreenAllowed = true;
  bool TranslateHighAscii = false;
  bool UseShare = false;
  std::string ErrorLogName = "ERROR.LOG";
  ShortString<127> HostDir;
  bool DesqviewPresent = false;
  bool LocalMode = false;
  bool FossilFound = true;
  int32_t FirstTimeout = 600;  // tenths
  int32_t LaterTimeout = 300;  // tenths

  /// Output is drawn on the local screen too; the program clears it at start-up
  /// when nobody sees or hears that screen.
  bool LocalDisplay = true;

  // Written by nothing.
  int32_t FirstTickDelay = 10;  // tenths
  uint8_t ScreenWidth = 80;
  ShortString<80> StatusHelpText = " F9=Status, Alt-> J=Jump to Dos S-Toggle Noise";
  uint8_t LockRetries = 10;
  bool EchoStars = false;
  bool IgnoreLocalKeys = false;
  bool NoEcho = false;
  ShortString<30> HelloText = "Hello?";
  uint8_t MaxWarnings = 3;
  uint16_t DrainTimeout = 20;  // tenths
  CharSet InputChars;
  CharSet EchoChars;
  std::array<uint8_t, 128> HighAsciiTable{};

  DoorSettings();
};

/// Written only by ReadConfig and ReadExitInfo (KitInit clears them); read-only
/// afterwards. What the application derives from them is kept elsewhere.
struct HostImages {
  ConfigImage ConfigRec{};
  ExitInfoImage ExitInfoRec{};
};

/// Written during the call: the main flow sets the deadline, KitInit and KeyWaiting
/// the tick, the input waits their counters (the output its cut-off too), the log
/// its last answer, F9 the help.
struct SessionState {
  TimeMark CallDeadline;
  TimeMark TickMark;
  bool TimedOut = false;
  /// The caller's time ran out while the door waited for the line to take output:
  /// what was pending was dropped and the caller counts as timed out. The list
  /// ends at its next record.
  bool OutputCutOff = false;
  uint8_t WarningCount = 0;
  uint16_t LastShareResult = 0;
  bool StatusHelpShown = false;
};

struct DoorState {
  DoorSettings settings;
  HostImages images;
  /// What the host told the door: written only by the host readers at start-up.
  HostPicture host;
  SessionState session;
};

extern DoorState g_door;

/// Every field back to its initial value.
void ResetDoorState();
