// What CONFIG.RA and EXITINFO.BBS say, from their images alone: pure functions
// from bytes to the host picture's values, apart from the reading of the files
// (host_files.h). Only these and the readers know an image offset.
#pragma once
#include <cstdint>

#include "base/short_string.h"
#include "kit/host/host_layout.h"

struct ConfigSettings {
  uint16_t ConfigVersion = 0;
  bool UseShare = false;
  bool AvatarColorsLocked = false;
  bool SnowCheck = false;
  ShortString<127> ErrorLogName;
  uint8_t SerialPort = 0;  // 1 for the first serial port
  ShortString<127> UserDir{};
  uint16_t InactivitySeconds = 0;
  bool SkipFirstUser = false;
  bool MultiLine = false;
  uint8_t StatusForeground = 0;
  uint8_t StatusBackground = 0;
};

/// useshare_off: the environment variable USESHARE is exactly "OFF".
ConfigSettings ParseConfig(const ConfigImage& image, bool useshare_off);

struct ExitInfoSettings {
  uint8_t GraphicsMode = 0;
  bool TranslateHighAscii = false;
  bool PauseEachPage = false;
  uint8_t ScreenLines = 0;
  bool ClearScreenAllowed = false;
  uint32_t Baud = 0;  // 0: a local call
  ShortString<35> CallerName{};
};

/// config_version: from CONFIG.RA; graphics_mode: the mode in force before, which
/// the image can raise to ANSI or AVATAR but never sets back to plain text.
ExitInfoSettings ParseExitInfo(const ExitInfoImage& image, uint16_t config_version,
                               uint8_t graphics_mode);
