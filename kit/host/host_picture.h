// The host picture: what the host told the door about this call, in one typed
// value. It is read once at start-up, from the host's files and the command line,
// by the host readers of kit/host (CONFIG.RA, EXITINFO.BBS and the options for a
// RemoteAccess-style host); nothing above kit/host reads a host file's bytes.
#pragma once
#include <cstdint>
#include <string>

#include "base/short_string.h"

/// Where the users are, and which user source reads them (kit/host/users/).
struct UserBase {
  /// The name of the source in the list of sources ("ra": USERS.BBS with USERSXI.BBS).
  std::string Kind = "ra";
  /// Where the source finds its files: RA's user-file directory as CONFIG.RA
  /// names it (empty: the current directory).
  std::string Path;
  /// The host leaves its first user out of user lists.
  bool SkipFirstUser = false;
  /// A base named but refused when it was chosen (missing, unreadable, no user base
  /// the door reads): the DOS error the listing reports, as for a USERS.BBS that does
  /// not open, and why; kDosOk (0) otherwise.
  uint16_t Refused = 0;
  std::string RefusedWhy{};
  /// For the sysop, after the reason when the base cannot be opened: its kind and how
  /// it was found. Empty for CONFIG.RA's base, whose refusal stays as it always was.
  std::string Note{};
};

struct HostPicture {
  // Who the caller is, as the host stores the names.
  ShortString<35> CallerName;
  ShortString<35> CallerAlias;  // empty where the host gives none

  // The caller's terminal.
  uint8_t GraphicsMode = 0;  // 0 plain ASCII, 1 ANSI, 2 AVATAR
  bool TranslateHighAscii = false;
  bool PauseEachPage = true;
  uint8_t ScreenLines = 24;
  bool ClearScreenAllowed = true;

  // The line.
  uint32_t Baud = 0;         // 0: the caller sits at the local keyboard
  uint8_t SerialPort = 0;    // 1 for the first serial port: "-P:", else the host's
  ShortString<10> PortText;  // the "-P:" value as given; empty when none

  // Time, node and area, as given; 0 where none was given.
  uint16_t MinutesLeft = 0;
  uint8_t Node = 0;
  uint8_t AreaNr = 0;

  // What the host set.
  uint16_t InactivitySeconds = 0;
  std::string LogPath = "ERROR.LOG";  // a drop-file host's may be any length
  bool MultiLine = false;             // several nodes share the host's files
  bool UseShare = false;              // the log is region-locked while a line is appended
  UserBase Users;
  /// The host named the call with a drop file: there is no CONFIG.RA, and message
  /// areas only where a MESSAGES.RA is found.
  bool NamedByDropFile = false;

  // The sysop's screen.
  uint8_t StatusForeground = 0;
  uint8_t StatusBackground = 0;
  bool AvatarColorsLocked = false;  // AVATAR colour codes are not shown locally
  bool SnowCheck = false;
};

/// The kit's settings (GraphicsMode, paging, screen lines, clearing, UseShare, the
/// log's name) and the screen's snow check from g_door.host, whole.
void ApplyHostPicture();
