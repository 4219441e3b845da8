// The derivations from the two images, in the order the host's rules give them.
#include "kit/host/host_images.h"

#include "base/record_fields.h"

// Turns the bytes of two loaded images into plain settings, touching no file and no shared state.
// ParseConfig comes first, because the version it takes from its image decides whether
// ParseExitInfo heeds the AVATAR bit. A zeroed image still parses: numbers are 0 and flags false,
// save that ParseExitInfo keeps the graphics mode it was given and turns translation on when that
// is 0.
ConfigSettings ParseConfig(const ConfigImage& image, bool useshare_off) {
  namespace cfg = config_ra;
  ConfigSettings s;
  s.ConfigVersion = LeWord(image.data(), image.size(), cfg::kVersion);
  s.UseShare = image[cfg::kMultiLine] != 0 && !useshare_off;
  s.AvatarColorsLocked = image[cfg::kAvatarColorsLocked] != 0;
  s.SnowCheck = image[cfg::kSnowCheck] != 0;
  s.ErrorLogName = ImageString(image.data(), image.size(), cfg::kLogName, cfg::kLogNameField);
  s.SerialPort = image[cfg::kPort];
  s.UserDir = ImageString(image.data(), image.size(), cfg::kUserDir, cfg::kUserDirField);
  s.InactivitySeconds = LeWord(image.data(), image.size(), cfg::kInactivitySeconds);
  s.SkipFirstUser = image[cfg::kSkipFirstUser] != 0;
  s.MultiLine = image[cfg::kMultiLine] != 0;
  s.StatusForeground = image[cfg::kStatusForeground];
  s.StatusBackground = image[cfg::kStatusBackground];
  return s;
}

ExitInfoSettings ParseExitInfo(const ExitInfoImage& image, uint16_t config_version,
                               uint8_t graphics_mode) {
  namespace exi = exitinfo_bbs;
  const uint8_t flags = image[exi::kFlags];
  ExitInfoSettings s;
  s.GraphicsMode = graphics_mode;
  if (flags & exi::kAnsiBit) s.GraphicsMode = 1;
  // Decided before the AVATAR test: an AVATAR caller without the ANSI bit translates.
  s.TranslateHighAscii = s.GraphicsMode == 0;
  // At version 100, with mode 0 and only the AVATAR bit set, the mode ends at 2 with translation
  // on; at version 99 the bit is ignored and the mode stays 0.
  if (config_version >= config_ra::kAvatarVersion && (image[exi::kFlags2] & exi::kAvatarBit)) {
    s.GraphicsMode = 2;
  }
  s.PauseEachPage = (flags & exi::kPauseBit) != 0;
  s.ScreenLines = image[exi::kScreenLines];
  s.ClearScreenAllowed = (flags & exi::kClearAllowedBit) != 0;
  s.Baud = LeWord(image.data(), image.size(), exi::kBaud);
  s.CallerName = ImageString(image.data(), image.size(), exi::kCallerName, exi::kCallerNameField);
  return s;
}
