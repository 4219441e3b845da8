// The rules from a drop file to the host picture, where hosts disagree:
//
//   time    -T: wins. DOOR32.SYS line 9 is minutes, but seconds when the BBS id on
//           line 4 begins with "WWIV" (WWIV writes 60 times its minutes there).
//           DOOR.SYS: the smaller of line 19 (minutes) and line 18 / 60 (seconds),
//           because Talisman fixes 19 at 999 and ENiGMA both; a line 18 at 32767,
//           Synchronet's cap, is not a figure. DORINFO line 12 minutes; CHAIN.TXT
//           line 16 seconds. A time of 0 is 1 minute: too little, so the door says
//           so, never "no time given" (which would be 120 minutes).
//   node    -N: wins; else the file's node (DOOR32 11, DOOR.SYS 4, DORINFOx's x).
//   line    never a local call: under a host the caller is on the line the host
//           gives (platform/posix/host_line.h chooses it), even for a sysop's local
//           login, so the baud is the file's, or 38400 where it says 0 or nothing.
//           The serial port: -P:, else the file's COM port, else 1.
//   screen  the emulation code, GR/NG/7E or the ANSI flag; RIP and MaxGfx as ANSI;
//           high-ASCII translation for a plain caller; the file's page length, else
//           24; paging and clearing on.
//   users   PARDAVEL_USERS, else the host's own base where its environment or the
//           BBS id says where it is (kit/host/users/user_base_choice.h), else the
//           RA files in the drop file's directory.
//   areas   none of the host's own: -Area: reads MESSAGES.RA where there is one;
//           without it the main flow lists everyone, as for -Area:0.
//   rest    what CONFIG.RA gave: inactivity 180 s; the log PARDAVEL_LOG, else
//           PARDAVEL.LOG in the drop file's directory; no region locks unless
//           USESHARE=ON; the status line white on blue; AVATAR colours shown.
#include "kit/host/drops/drop_picture.h"

#include <algorithm>

#include "base/text.h"
#include "kit/host/users/user_base_choice.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr uint32_t kSecondsCap = 32767;  // Synchronet's cap on DOOR.SYS line 18
constexpr uint32_t kNominalBaud = 38400;
constexpr uint8_t kDefaultLines = 24;
constexpr uint16_t kInactivitySeconds = 180;
constexpr std::string_view kLogName = "PARDAVEL.LOG";
constexpr uint8_t kStatusForeground = 15;  // white
constexpr uint8_t kStatusBackground = 1;   // on blue

// The id begins with the name as a word: "WWIV 5.9", "WWIV", not "WWIVnet".
bool IdIs(std::string_view id, std::string_view name) {
  if (id.size() < name.size() || !SameNoCase(id.substr(0, name.size()), name)) return false;
  return id.size() == name.size() || id[name.size()] == ' ';
}

uint8_t Low8Clamped(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); }

std::optional<uint32_t> DoorSysMinutes(const DropFile& drop) {
  if (!drop.minutes_left) return std::nullopt;
  uint32_t minutes = *drop.minutes_left;
  if (drop.seconds_left && *drop.seconds_left < kSecondsCap) {
    minutes = std::min(minutes, *drop.seconds_left / 60);
  }
  return minutes;
}

uint8_t GraphicsModeOf(DropGraphics g) {
  switch (g) {
    case DropGraphics::kAscii: return 0;
    case DropGraphics::kAnsi: return 1;
    case DropGraphics::kAvatar: return 2;
  }
  return 0;
}

// The COM port the file names: DOOR32.SYS's serial handle, or COMn.
uint8_t FilePort(const DropFile& drop) {
  if (drop.comm_type == 1 && drop.comm_handle && *drop.comm_handle >= 1 &&
      *drop.comm_handle <= 255) {
    return static_cast<uint8_t>(*drop.comm_handle);
  }
  if (drop.com_port && *drop.com_port >= 1) return Low8Clamped(*drop.com_port);
  return 1;
}

bool IsOption(std::string_view word) {
  if (word.size() < 2) return false;
  std::string rest = UpperStr(word.substr(1));
  for (std::string_view key : {"T:", "AREA:", "P:", "N:", "LINE:"}) {
    if (rest.compare(0, key.size(), key) == 0) return true;
  }
  return false;
}

void FillCaller(const DropFile& drop, HostPicture* out) {
  out->CallerName = drop.real_name.empty() ? drop.alias : drop.real_name;
  out->CallerAlias = drop.alias;
  out->GraphicsMode = GraphicsModeOf(drop.graphics);
  out->TranslateHighAscii = drop.graphics == DropGraphics::kAscii;
  out->PauseEachPage = true;
  out->ClearScreenAllowed = true;
  uint32_t lines = drop.screen_lines.value_or(0);
  out->ScreenLines = lines == 0 ? kDefaultLines : Low8Clamped(lines);
}

void FillLine(const DropFile& drop, const DropContext& ctx, HostPicture* out) {
  out->Baud = drop.baud > 0 ? drop.baud : kNominalBaud;
  out->PortText = ctx.port_text;
  out->SerialPort =
      ctx.port_text.empty() ? FilePort(drop) : static_cast<uint8_t>(StrToInt(ctx.port_text));
}

void FillTimeAndNode(const DropFile& drop, const DropContext& ctx, HostPicture* out) {
  std::optional<uint32_t> minutes = DropMinutesLeft(drop);
  if (ctx.given_minutes != 0) {
    out->MinutesLeft = ctx.given_minutes;
  } else if (minutes) {
    out->MinutesLeft = static_cast<uint16_t>(std::clamp<uint32_t>(*minutes, 1, 65535));
  } else {
    out->MinutesLeft = 0;
  }
  out->Node = ctx.given_node != 0 ? ctx.given_node : Low8Clamped(drop.node.value_or(0));
  out->AreaNr = ctx.area;
}

void FillHostSettings(const DropFound& found, const DropContext& ctx, HostPicture* out) {
  out->InactivitySeconds = kInactivitySeconds;
  out->LogPath = ctx.log_path.empty() ? found.directory + std::string(kLogName) : ctx.log_path;
  out->MultiLine = ctx.use_share;
  out->UseShare = ctx.use_share;
  out->Users = UserBase{};
  out->Users.Path = found.directory;
  out->NamedByDropFile = true;
  out->StatusForeground = kStatusForeground;
  out->StatusBackground = kStatusBackground;
  out->AvatarColorsLocked = false;
  out->SnowCheck = false;
}

}  // namespace

std::optional<uint32_t> DropMinutesLeft(const DropFile& drop) {
  switch (drop.format) {
    case DropFormat::kDoor32Sys:
      if (drop.minutes_left && IdIs(drop.bbs_id, "WWIV")) return *drop.minutes_left / 60;
      return drop.minutes_left;
    case DropFormat::kDoorSys: return DoorSysMinutes(drop);
    case DropFormat::kDorInfoDef: return drop.minutes_left;
    case DropFormat::kChainTxt:
      if (!drop.seconds_left) return std::nullopt;
      return *drop.seconds_left / 60;
  }
  return std::nullopt;
}

void FillHostPicture(const DropFound& found, const DropContext& ctx, HostPicture* out) {
  HostPicture picture;
  FillCaller(found.drop, &picture);
  FillLine(found.drop, ctx, &picture);
  FillTimeAndNode(found.drop, ctx, &picture);
  FillHostSettings(found, ctx, &picture);
  *out = std::move(picture);
}

std::optional<std::string> FindDropFileParameter(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (IsOption(word)) continue;
    bool path = word.find_first_of("/\\") != std::string::npos;
    if (path || DropFormatForName(word)) return word;
  }
  return std::nullopt;
}

bool ReadHostPictureFromDropFile(HostPicture* out, std::string* why) {
  why->clear();
  Dos& dos = *TheMachine().dos;
  std::optional<std::string> path = FindDropFileParameter(dos.CommandArguments());
  if (!path) return false;
  DropFound found;
  if (!ReadDropFile(dos, *path, &found, why)) return false;
  DropContext ctx;
  ctx.given_minutes = StrToInt(ParamValue("T:"));
  ctx.given_node = static_cast<uint8_t>(StrToInt(ParamValue("N:")));
  ctx.port_text = ParamValue("P:");
  ctx.area = static_cast<uint8_t>(StrToInt(ParamValue("Area:")));
  std::string value;
  if (dos.GetEnv("PARDAVEL_LOG", &value)) ctx.log_path = value;
  ctx.use_share = dos.GetEnv("USESHARE", &value) && value == "ON";
  FillHostPicture(found, ctx, out);
  UserBaseHints hints = UserBaseHintsFromEnvironment();
  hints.bbs_id = found.drop.bbs_id;
  hints.drop_dir = found.directory;
  out->Users = ChooseHostUserBase(hints);
  return true;
}

std::string DropRefusalLogPath() {
  Dos& dos = *TheMachine().dos;
  std::optional<std::string> path = FindDropFileParameter(dos.CommandArguments());
  if (!path) return std::string(kLogName);
  return DropDirectory(dos, *path) + std::string(kLogName);
}
