// The main flow, step by step. Until the port is set up every message goes to the
// local screen alone; from then on to the caller (and so to the local screen too).
#include "door/main_flow.h"

#include <string>

#include "base/version.h"
#include "door/area_record.h"
#include "door/colors.h"
#include "door/listing.h"
#include "door/options.h"
#include "door/prompts.h"
#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/drops/drop_picture.h"
#include "kit/host/error_log.h"
#include "kit/host/host_files.h"
#include "kit/host/local_screen.h"
#include "kit/host/message_areas.h"
#include "kit/host/time_mark.h"
#include "kit/host/users/user_base_choice.h"
#include "kit/host/utilities.h"
#include "localterm/emulator.h"
#include "platform/machine.h"

namespace {

constexpr uint8_t kMaxArea = 200;
constexpr int32_t kTenthsPerMinute = 600;
constexpr int32_t kSafetyMinutes = 5;  // the deadline lies this far before the end
constexpr char kNoLocalScreenText[] = "No local screen for a local call (baud 0)";

// A drop file that cannot be read is told in the log too: the host throws standard
// error away. With no CONFIG.RA the log is the one the call would have had.
void RefuseDropFile(const std::string& details) {
  std::string log;
  if (!TheMachine().dos->GetEnv("PARDAVEL_LOG", &log)) log = DropRefusalLogPath();
  g_door.settings.ErrorLogName = log;
  LocalWriteLine("Couldn't read the drop file");
  g_hooks.LogProc(Refusal("Couldn't read the drop file", details));
}

// The host picture: from the drop file a host names, else from the RemoteAccess
// files and the command line.
bool LoadHostPicture(FlowEnd* end, std::string* why) {
  std::string details;
  if (ReadHostPictureFromDropFile(&g_door.host, &details)) {
    ApplyHostPicture();
    return true;
  }
  if (!details.empty()) {
    RefuseDropFile(details);
    *why = Refusal("Couldn't read the drop file", details);
    *end = FlowEnd::kNoDropFile;
    return false;
  }
  if (!ReadConfig(&details)) {
    LocalWriteLine("Couldn't read CONFIG.RA");
    *why = Refusal("Couldn't read CONFIG.RA", details);
    *end = FlowEnd::kNoConfig;
    return false;
  }
  LocalEmulator().SetAvatarColorsLocked(g_door.host.AvatarColorsLocked);
  if (!ReadExitInfo(&details)) {
    LocalWriteLine("Couldn't read ExitInfo.BBS");
    *why = Refusal("Couldn't read ExitInfo.BBS", details);
    *end = FlowEnd::kNoExitInfo;
    return false;
  }
  ReadCommandLine();
  ApplyNamedUserBase(UserBaseHintsFromEnvironment().named, &g_door.host.Users);
  return true;
}

bool LoadHostFiles(FlowEnd* end, std::string* why) {
  if (!LoadHostPicture(end, why)) return false;
  if (g_door.settings.UseShare && !ShareInstalled()) {
    LocalWriteLine("\a\a\aMultiLine setup needs SHARE.EXE.");
    *why = Refusal("MultiLine setup needs SHARE.EXE.",
                   "region locks do not work here (USESHARE=OFF runs without them)");
    *end = FlowEnd::kNoShare;
    return false;
  }
  return true;
}

// A log line holds at most 255 characters: a longer text goes on in further lines,
// each cut after a blank where there is one.
void LogInPieces(std::string_view text) {
  constexpr size_t kMostPerLine = 255;
  while (text.size() > kMostPerLine) {
    size_t cut = text.rfind(' ', kMostPerLine);
    cut = cut == std::string_view::npos || cut == 0 ? kMostPerLine : cut + 1;
    g_hooks.LogProc(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  g_hooks.LogProc(text);
}

bool SetUpPort(std::string* why) {
  ReadPortOption();
  FossilInit(Options().Port, g_door.host.Baud);
  if (g_door.settings.FossilFound) return true;
  LocalWriteLine("Cannot inititalize the FOSSIL.");
  g_hooks.LogProc("Can't initialize FOSSIL");
  *why = "Cannot inititalize the FOSSIL.";  // the machine knows the line's own error
  return false;
}

// A local call is the sysop's own: with no local screen and keyboard nobody could
// see the list or answer it, and the call would only sit out its time-outs.
bool LocalScreenThere(std::string* why) {
  if (!g_door.settings.LocalMode || TheMachine().keyboard->attached()) return true;
  LocalWriteLine(kNoLocalScreenText);
  g_hooks.LogProc(kNoLocalScreenText);
  *why = kNoLocalScreenText;
  return false;
}

int32_t g_time_limit = 0;  // minutes from the options, then tenths to the deadline

bool SetDeadline() {
  const uint16_t minutes = ReadTimeOption();
  g_time_limit = minutes;
  // The minutes kept in hand must leave at least one for the list; with no more
  // than those the call would go straight to its farewell.
  if (minutes <= kSafetyMinutes) {
    SendLine(Options().Port, "Sorry, you don't have enough time left for Pardavel.");
    return false;
  }
  g_time_limit = (static_cast<int32_t>(minutes) - kSafetyMinutes) * kTenthsPerMinute;
  SetTimeMark(g_door.session.CallDeadline, g_time_limit);
  return true;
}

void SetInactivityLimits() {
  const auto tenfold = static_cast<uint16_t>(g_door.host.InactivitySeconds * 10);
  g_door.settings.FirstTimeout = static_cast<int32_t>(tenfold);
  g_door.settings.LaterTimeout = g_door.settings.FirstTimeout / 3;
}

// A host that names the call with a drop file keeps its message areas in a form of
// its own, if at all: without a MESSAGES.RA an area asked for lists everyone, as
// -Area:0 does, and the sysop reads why in the log. One above 200 is wrong anywhere.
void AreasOfAHostWithout() {
  const uint8_t area = g_door.host.AreaNr;
  if (!g_door.host.NamedByDropFile || area == 0 || area > kMaxArea || MessageAreasThere()) return;
  g_hooks.LogProc("Area " + IntToStr(area, 0) + ": no MESSAGES.RA, all users listed as in area 0");
  g_door.host.AreaNr = 0;
}

bool ChooseArea(std::string* why) {
  AreasOfAHostWithout();
  ReadAreaOption();
  const uint8_t area = Options().AreaNr;
  bool ok = true;
  std::string where;
  if (area > kMaxArea) {
    ok = false;
    where = "the areas are 1 to 200";
  } else if (area > 0) {
    AreaRecord rec;
    ReadArea(static_cast<uint8_t>(area - 1), rec, &where);
    ok = !rec.Name.empty();
    if (ok) SetChosenArea(rec);
  } else {
    AreaRecord global;
    global.Name = "the global area 0";
    SetChosenArea(global);
  }
  if (ok) return true;
  SendLine(Options().Port, "Error in SetUp, please warn SysOp.");
  g_hooks.LogProc("Illegal Area nr: " + IntToStr(area, 0));
  *why = Refusal("Illegal Area nr: " + IntToStr(area, 0), where);
  FossilDone(Options().Port);
  return false;
}

void SayGoodbye() {
  ClearScreen(Options().Port);
  SendLine(Options().Port, Colors().ColorInput.str() +
                               "Thanks for using the Vostrelline " PARDAVEL_NAME
                               " " PARDAVEL_VERSION ", See ya!");
  g_hooks.LogProc("User left " PARDAVEL_NAME " " PARDAVEL_VERSION);
  PauseOnline(Options().Port, 10);
  FossilDone(Options().Port);
}

}  // namespace

std::string Refusal(std::string_view text, std::string_view details) {
  std::string why(text);
  if (details.empty()) return why;
  if (!why.empty() && why.back() == '.') why.pop_back();
  return why + ": " + std::string(details);
}

int32_t TimeLimit() { return g_time_limit; }

FlowEnd RunMainFlow(std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  FlowEnd end = FlowEnd::kFarewell;
  if (!LoadHostFiles(&end, why)) return end;
  SetupColors();
  if (!SetUpPort(why)) return FlowEnd::kNoFossil;
  if (!LocalScreenThere(why)) return FlowEnd::kNoLocalScreen;
  if (!SetDeadline()) return FlowEnd::kTooLittleTime;
  SetInactivityLimits();
  ReadNodeOption();
  if (!ChooseArea(why)) return FlowEnd::kBadArea;
  BuildPrompts();
  g_hooks.LogProc("User entered " PARDAVEL_NAME " " PARDAVEL_VERSION " on node " +
                  IntToStr(Options().Node, 0) + ".");
  g_hooks.TickProc(g_door.session.CallDeadline);
  std::string where;
  if (RunListing(&where) == ListingResult::kUsersFileMissing) {
    // A base the sysop or the host named is told in the log as well: which one, and
    // how it was found. CONFIG.RA's USERS.BBS keeps its one line.
    if (!g_door.host.Users.Note.empty()) {
      where += " (" + g_door.host.Users.Note + ")";
      LogInPieces(Refusal("Couldn't open the userlist", where));
    }
    *why = Refusal("Couldn't open the userlist", where);
    return FlowEnd::kNoUserFile;
  }
  SayGoodbye();
  return FlowEnd::kFarewell;
}

void LogMachineRefusal(std::string_view reason) {
  std::string ignored;
  HostPicture picture;
  if (ReadHostPictureFromDropFile(&picture, &ignored)) {
    g_door.settings.ErrorLogName = picture.LogPath;
  } else if (!ignored.empty()) {
    RefuseDropFile(ignored);  // the drop file's own refusal first, in the same log
  } else if (!ReadConfig(&ignored)) {
    return;
  }
  g_hooks.LogProc(reason);
}
