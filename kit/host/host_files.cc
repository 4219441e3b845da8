// The host picture of a RemoteAccess-style host, from CONFIG.RA, EXITINFO.BBS and
// the command line. Each file reader picks the directory, loads the file's first
// bytes into its image in DoorState and puts what the image says (host_images.cc)
// into the picture and the kit's settings, whenever the file opened, even when it
// gave too little to count as read.
#include "kit/host/host_files.h"

#include <algorithm>
#include <string>

#include "kit/host/door_state.h"
#include "kit/host/error_log.h"
#include "kit/host/host_images.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

// A host image is a few kilobytes; a file far larger than any host writes (a
// sparse file, a device's worth of zeros) is not one.
constexpr uint32_t kLargestHostFile = 1 << 20;

bool UseShareSwitchedOff() {
  std::string value;
  return TheMachine().dos->GetEnv("USESHARE", &value) && value == "OFF";
}

// Opens dir + name in mode 32 and reads its first size bytes into image, which is
// zeroed first. False when the file did not open. *whole says the file held the
// whole image (and is no larger than a host file can be); a file cut short, like
// an empty one, leaves the image zero. *why says what failed.
bool LoadImage(std::string dir, const char* name, uint8_t* image, size_t size, bool* whole,
               std::string* why) {
  std::fill(image, image + size, 0);
  *whole = false;
  AddBackslash(dir);
  SetFileMode(kModeReadDenyWrite);
  Dos& dos = *TheMachine().dos;
  FileHandle h = -1;
  if (dos.Open(dir + name, FileMode(), &h) != kDosOk) {
    *why = dos.LastOpenFailure();
    return false;
  }
  uint32_t file_size = 0;
  uint32_t got = 0;
  const bool sized = dos.Size(h, &file_size) == kDosOk;
  if (!sized || file_size > kLargestHostFile) {
    *why = dos.FullPath(dir + name) + " is not a host file: larger than any host writes";
  } else if (dos.Read(h, image, static_cast<uint32_t>(size), &got) != kDosOk || got == 0) {
    *why = std::string(name) + " in " + dir + " gave no byte";
  } else if (got < size || file_size < size) {
    // A file whose size says less than it gave (in /proc, say) is no host file either.
    *why = dos.FullPath(dir + name) + " is cut short: " + std::to_string(std::min(got, file_size)) +
           " of " + std::to_string(size) + " bytes";
  } else {
    *whole = true;
  }
  if (!*whole) std::fill(image, image + size, 0);  // what it gave counts for nothing
  dos.Close(h);
  return true;
}

void ApplyConfig() {
  ConfigSettings s = ParseConfig(g_door.images.ConfigRec, UseShareSwitchedOff());
  HostPicture& host = g_door.host;
  host.SerialPort = s.SerialPort;
  host.Users.Path = s.UserDir.str();
  host.Users.SkipFirstUser = s.SkipFirstUser;
  host.InactivitySeconds = s.InactivitySeconds;
  host.LogPath = s.ErrorLogName.str();
  host.MultiLine = s.MultiLine;
  host.UseShare = s.UseShare;
  host.StatusForeground = s.StatusForeground;
  host.StatusBackground = s.StatusBackground;
  host.AvatarColorsLocked = s.AvatarColorsLocked;
  host.SnowCheck = s.SnowCheck;
  g_door.settings.ConfigVersion = s.ConfigVersion;
  g_door.settings.UseShare = host.UseShare;
  g_door.settings.ErrorLogName = host.LogPath;
  TheMachine().screen->set_snow_check(s.SnowCheck);
  NameLogForLastResort();  // from now on a failure that ends the door at once is logged
}

void ApplyExitInfo() {
  DoorSettings& d = g_door.settings;
  HostPicture& host = g_door.host;
  ExitInfoSettings s = ParseExitInfo(g_door.images.ExitInfoRec, d.ConfigVersion, host.GraphicsMode);
  host.GraphicsMode = s.GraphicsMode;
  host.TranslateHighAscii = s.TranslateHighAscii;
  host.PauseEachPage = s.PauseEachPage;
  host.ScreenLines = s.ScreenLines;
  host.ClearScreenAllowed = s.ClearScreenAllowed;
  host.Baud = s.Baud;
  host.CallerName = s.CallerName;
  d.GraphicsMode = host.GraphicsMode;
  d.TranslateHighAscii = host.TranslateHighAscii;
  d.PauseEachPage = host.PauseEachPage;
  d.ScreenLines = host.ScreenLines;
  d.ClearScreenAllowed = host.ClearScreenAllowed;
}

}  // namespace

bool ReadConfig(std::string* why) {
  const bool here = FileExists("CONFIG.RA");
  std::string dir = here ? std::string() : HostEnvDir();
  bool whole = false;
  std::string failure;
  bool opened = LoadImage(dir, "CONFIG.RA", g_door.images.ConfigRec.data(), config_ra::kImageSize,
                          &whole, &failure);
  if (opened) ApplyConfig();
  if (whole) return true;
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

void ReadCommandLine() {
  HostPicture& host = g_door.host;
  host.PortText = ParamValue("P:");
  if (!host.PortText.empty()) host.SerialPort = static_cast<uint8_t>(StrToInt(host.PortText));
  host.MinutesLeft = StrToInt(ParamValue("T:"));
  host.Node = static_cast<uint8_t>(StrToInt(ParamValue("N:")));
  host.AreaNr = static_cast<uint8_t>(StrToInt(ParamValue("Area:")));
}

bool ReadExitInfo(std::string* why) {
  // A multi-line host writes each node's EXITINFO.BBS in that node's current directory.
  std::string dir = g_door.host.MultiLine ? std::string() : HostEnvDir();
  bool whole = false;
  std::string failure;
  bool opened = LoadImage(dir, "EXITINFO.BBS", g_door.images.ExitInfoRec.data(),
                          exitinfo_bbs::kImageSize, &whole, &failure);
  if (opened) ApplyExitInfo();
  if (whole) return true;
  if (why != nullptr) *why = failure;
  return false;
}
