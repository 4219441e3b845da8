// From a drop file to the host picture: the rules that say what each host meant
// (the time on DOOR32.SYS line 9 is seconds from WWIV, minutes from everyone else;
// DOOR.SYS's two time lines; a local login is still a call on the host's line), the
// command line's -T: -N: -P: over the file, and the defaults for everything a drop
// file does not say and CONFIG.RA used to (drop_picture.cc lists them).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_string.h"
#include "kit/host/drops/drop_reader.h"
#include "kit/host/host_picture.h"

/// What the call's command line and environment add to the drop file.
struct DropContext {
  uint16_t given_minutes = 0;  // -T:, 0 when not given
  uint8_t given_node = 0;      // -N:, 0 when not given
  ShortString<10> port_text;   // -P: as given, empty when not given
  uint8_t area = 0;            // -Area:
  std::string log_path;        // PARDAVEL_LOG; empty: PARDAVEL.LOG in the drop file's directory
  bool use_share = false;      // USESHARE=ON: the log is region-locked
};

/// The caller's time left in minutes as the file gives it, by the rules above;
/// nothing when it gives none.
std::optional<uint32_t> DropMinutesLeft(const DropFile& drop);

/// The host picture for the call. Every field is set: from the file, from ctx,
/// or the documented default. A time of 0 becomes 1 minute (too little time),
/// never 0, which would read as "none given".
void FillHostPicture(const DropFound& found, const DropContext& ctx, HostPicture* out);

/// The drop file's path among the command line's arguments: the first word that is
/// not one of the door's options (a lead character and T:, Area:, P:, N: or Line:) and
/// holds a slash or is a drop file's name (DOOR32.SYS, ...). Nothing when none:
/// the call is a RemoteAccess one as before.
std::optional<std::string> FindDropFileParameter(const std::vector<std::string>& words);

/// The whole reading with the machine's services: the drop file named on the
/// command line (none: false with *why empty), the options and the environment.
/// False with *why naming the file and the line for a refusal.
[[nodiscard]] bool ReadHostPictureFromDropFile(HostPicture* out, std::string* why);

/// Where a call whose drop file was refused logs the refusal: PARDAVEL.LOG in the
/// directory the drop-file parameter names (the variable PARDAVEL_LOG is the
/// caller's business).
std::string DropRefusalLogPath();
