// The derivations from the two images, in the order the host's rules give them.
#include "kit/host/host_images.h"

#include "base/record_fields.h"

ConfigSettings ParseConfig(const ConfigImage& image, bool useshare_off) {
  using namespace config_ra;
  const uint8_t* b = image.data();
  ConfigSettings s;
  s.ConfigVersion = LeWord(b, kImageSize, kVersion);
  s.UseShare = FieldByte(b, kImageSize, kMultiLine) != 0 && !useshare_off;
  s.AvatarColorsLocked = FieldByte(b, kImageSize, kAvatarColorsLocked) != 0;
  s.SnowCheck = FieldByte(b, kImageSize, kSnowCheck) != 0;
  s.ErrorLogName = ImageString(b, kImageSize, kLogName, kLogNameField);
  return s;
}

ExitInfoSettings ParseExitInfo(const ExitInfoImage& image, uint16_t config_version,
                               uint8_t graphics_mode) {
  using namespace exitinfo_bbs;
  const uint8_t flags = image[kFlags];
  ExitInfoSettings s;
  s.GraphicsMode = graphics_mode;
  if (flags & kAnsiBit) s.GraphicsMode = 1;
  // Decided before the AVATAR test: an AVATAR caller without the ANSI bit translates.
  s.TranslateHighAscii = s.GraphicsMode == 0;
  if (config_version >= config_ra::kAvatarVersion && (image[kFlags2] & kAvatarBit)) {
    s.GraphicsMode = 2;
  }
  s.PauseEachPage = (flags & kPauseBit) != 0;
  s.ScreenLines = image[kScreenLines];
  s.ClearScreenAllowed = (flags & kClearAllowedBit) != 0;
  return s;
}
