// CONFIG.RA and EXITINFO.BBS: each reader picks the directory, loads the file's first
// bytes into its image in DoorState, and derives the settings from the image. The
// derivations run whenever the file opened, even when it gave no byte.
#include "kit/host/host_files.h"

#include <algorithm>
#include <string>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "localterm/emulator.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxDir = 127;

// CONFIG.RA
constexpr size_t kCfgVersion = 0;
constexpr size_t kCfgLogName = 1410;
constexpr size_t kCfgLogNameField = 128;  // 127 characters after the length byte
constexpr size_t kCfgAvatarLocked = 1473;
constexpr size_t kCfgSnow = 1476;
constexpr size_t kCfgMultiLine = 1538;

// EXITINFO.BBS
constexpr size_t kExiFlags = 360;
constexpr size_t kExiScreenLines = 389;
constexpr size_t kExiFlags2 = 392;
constexpr uint8_t kClearAllowedBit = 2, kPauseBit = 4, kAnsiBit = 8;  // offset 360
constexpr uint8_t kAvatarBit = 2;                                      // offset 392
constexpr uint16_t kAvatarVersion = 100;

std::string EnvValue(const char* name) {
  const Dos* dos = TheMachine().dos;
  std::string value;
  if (!dos || !dos->GetEnv(name, &value)) return std::string();
  return value;
}

std::string HostEnvDir() {
  std::string ra = EnvValue("RA");
  return ra.substr(0, std::min(ra.size(), kMaxDir));
}

// Opens dir + name in mode 32 and reads up to size bytes into image, which is zeroed
// first. False when the file did not open; *got counts the bytes read.
bool LoadImage(std::string dir, const char* name, uint8_t* image, size_t size,
               uint32_t* got) {
  std::fill(image, image + size, 0);
  *got = 0;
  AddBackslash(dir);
  SetFileMode(kModeReadDenyWrite);
  Dos* dos = TheMachine().dos;
  if (!dos) return false;
  FileHandle h = -1;
  if (dos->Open(dir + name, FileMode(), &h) != kDosOk) return false;
  if (dos->Read(h, image, static_cast<uint32_t>(size), got) != kDosOk) {
    std::fill(image, image + size, 0);  // a failed read counts as no byte
    *got = 0;
  }
  dos->Close(h);
  return true;
}

void DeriveFromConfig() {
  g_door.ConfigVersion = ConfigWord(kCfgVersion);
  g_door.UseShare = ConfigByte(kCfgMultiLine) != 0 && EnvValue("USESHARE") != "OFF";
  SetAvatarColorsLocked(ConfigByte(kCfgAvatarLocked) != 0);
  if (TextScreen* screen = TheMachine().screen) {
    screen->set_snow_check(ConfigByte(kCfgSnow) != 0);
  }
  g_door.ErrorLogName =
      ImageString(g_door.ConfigRec.data(), kConfigRecSize, kCfgLogName, kCfgLogNameField);
}

void DeriveFromExitInfo() {
  uint8_t flags = ExitInfoByte(kExiFlags);
  if (flags & kAnsiBit) g_door.GraphicsMode = 1;
  // Decided before the AVATAR test: an AVATAR caller without the ANSI bit translates.
  g_door.TranslateHighAscii = g_door.GraphicsMode == 0;
  if (g_door.ConfigVersion >= kAvatarVersion && (ExitInfoByte(kExiFlags2) & kAvatarBit)) {
    g_door.GraphicsMode = 2;
  }
  g_door.PauseEachPage = (flags & kPauseBit) != 0;
  g_door.ScreenLines = ExitInfoByte(kExiScreenLines);
  g_door.ClearScreenAllowed = (flags & kClearAllowedBit) != 0;
}

}  // namespace

bool ReadConfig() {
  std::string dir = FileExists("CONFIG.RA") ? std::string() : HostEnvDir();
  uint32_t got = 0;
  if (!LoadImage(dir, "CONFIG.RA", g_door.ConfigRec.data(), kConfigRecSize, &got)) {
    return false;
  }
  DeriveFromConfig();
  return got > 0;
}

bool ReadExitInfo() {
  // A multi-line host writes each node's EXITINFO.BBS in that node's current directory.
  std::string dir = ConfigByte(kCfgMultiLine) != 0 ? std::string() : HostEnvDir();
  uint32_t got = 0;
  if (!LoadImage(dir, "EXITINFO.BBS", g_door.ExitInfoRec.data(), kExitInfoRecSize, &got)) {
    return false;
  }
  DeriveFromExitInfo();
  return got > 0;
}
