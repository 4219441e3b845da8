// CONFIG.RA and EXITINFO.BBS: each reader picks the directory, loads the file's
// first bytes into its image in DoorState, and applies what the image says
// (host_images.cc). The settings are applied whenever the file opened, even when
// it gave no byte.
#include "kit/host/host_files.h"

#include <algorithm>
#include <string>

#include "kit/host/door_state.h"
#include "kit/host/host_images.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

bool UseShareSwitchedOff() {
  std::string value;
  return TheMachine().dos->GetEnv("USESHARE", &value) && value == "OFF";
}

// Opens dir + name in mode 32 and reads up to size bytes into image, which is zeroed
// first. False when the file did not open; *got counts the bytes read. *why says
// what failed: the open, or a file that gave no byte.
bool LoadImage(std::string dir, const char* name, uint8_t* image, size_t size, uint32_t* got,
               std::string* why) {
  std::fill(image, image + size, 0);
  *got = 0;
  AddBackslash(dir);
  SetFileMode(kModeReadDenyWrite);
  Dos& dos = *TheMachine().dos;
  FileHandle h = -1;
  if (dos.Open(dir + name, FileMode(), &h) != kDosOk) {
    *why = dos.LastOpenFailure();
    return false;
  }
  *why = std::string(name) + " in " + dir + " gave no byte";
  if (dos.Read(h, image, static_cast<uint32_t>(size), got) != kDosOk) {
    std::fill(image, image + size, 0);  // a failed read counts as no byte
    *got = 0;
  }
  dos.Close(h);
  return true;
}

void ApplyConfig() {
  ConfigSettings s = ParseConfig(g_door.images.ConfigRec, UseShareSwitchedOff());
  g_door.settings.ConfigVersion = s.ConfigVersion;
  g_door.settings.UseShare = s.UseShare;
  g_door.host.AvatarColorsLocked = s.AvatarColorsLocked;
  g_door.host.SnowCheck = s.SnowCheck;
  TheMachine().screen->set_snow_check(s.SnowCheck);
  g_door.settings.ErrorLogName = s.ErrorLogName;
}

void ApplyExitInfo() {
  DoorSettings& d = g_door.settings;
  ExitInfoSettings s = ParseExitInfo(g_door.images.ExitInfoRec, d.ConfigVersion, d.GraphicsMode);
  d.GraphicsMode = s.GraphicsMode;
  d.TranslateHighAscii = s.TranslateHighAscii;
  d.PauseEachPage = s.PauseEachPage;
  d.ScreenLines = s.ScreenLines;
  d.ClearScreenAllowed = s.ClearScreenAllowed;
}

}  // namespace

bool ReadConfig(std::string* why) {
  const bool here = FileExists("CONFIG.RA");
  std::string dir = here ? std::string() : HostEnvDir();
  uint32_t got = 0;
  std::string failure;
  bool opened = LoadImage(dir, "CONFIG.RA", g_door.images.ConfigRec.data(), config_ra::kImageSize,
                          &got, &failure);
  if (opened) ApplyConfig();
  if (opened && got > 0) return true;
  if (why != nullptr) {
    // Where RA names another directory, the working directory was looked at first.
    std::string cwd;
    AddBackslash(cwd);
    std::string ra = dir;
    AddBackslash(ra);
    *why = !here && ra != cwd ? "not in " + cwd + "; " + failure : failure;
  }
  return false;
}

bool ReadExitInfo(std::string* why) {
  // A multi-line host writes each node's EXITINFO.BBS in that node's current directory.
  std::string dir = ConfigByte(config_ra::kMultiLine) != 0 ? std::string() : HostEnvDir();
  uint32_t got = 0;
  std::string failure;
  bool opened = LoadImage(dir, "EXITINFO.BBS", g_door.images.ExitInfoRec.data(),
                          exitinfo_bbs::kImageSize, &got, &failure);
  if (opened) ApplyExitInfo();
  if (opened && got > 0) return true;
  if (why != nullptr) *why = failure;
  return false;
}
