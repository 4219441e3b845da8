// The main flow, step by step. Until the port is set up every message goes to the
// local screen alone; from then on to the caller (and so to the local screen too).
#include "door/main_flow.h"

#include <string>

#include "door/area_record.h"
#include "door/colors.h"
#include "door/listing.h"
#include "door/options.h"
#include "kit/console/fossil.h"
#include "kit/console/local_screen.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/error_log.h"
#include "kit/host/host_files.h"
#include "kit/host/time_mark.h"
#include "kit/host/utilities.h"

namespace {

constexpr size_t kConfigInactivity = 1479;  // CONFIG.RA: seconds of silence allowed
constexpr size_t kExitInfoBaud = 0;         // EXITINFO.BBS: 0 = local call
constexpr uint8_t kMaxArea = 200;
constexpr uint16_t kMinMinutes = 3;
constexpr int32_t kTenthsPerMinute = 600;
constexpr int32_t kSafetyMinutes = 5;       // the deadline lies this far before the end

bool LoadHostFiles(FlowEnd* end) {
  if (!ReadConfig()) {
    LocalWriteLine("Couldn't read CONFIG.RA");
    *end = FlowEnd::kNoConfig;
    return false;
  }
  if (!ReadExitInfo()) {
    LocalWriteLine("Couldn't read ExitInfo.BBS");
    *end = FlowEnd::kNoExitInfo;
    return false;
  }
  if (g_door.UseShare && !ShareInstalled()) {
    LocalWriteLine("\a\a\aMultiLine setup needs SHARE.EXE.");
    *end = FlowEnd::kNoShare;
    return false;
  }
  return true;
}

bool SetUpPort() {
  ReadPortOption();
  FossilInit(g_options.Port, static_cast<uint32_t>(ExitInfoWord(kExitInfoBaud)));
  if (g_door.FossilFound) return true;
  LocalWriteLine("Cannot inititalize the FOSSIL.");
  g_door.LogProc("Can't initialize FOSSIL");
  return false;
}

bool SetDeadline() {
  const uint16_t minutes = ReadTimeOption();
  g_door.TimeLimit = minutes;
  if (minutes < kMinMinutes) {
    SendLine(g_options.Port, "Sorry, you don't have enough time left for Pardavel.");
    return false;
  }
  g_door.TimeLimit = (static_cast<int32_t>(minutes) - kSafetyMinutes) * kTenthsPerMinute;
  SetTimeMark(g_door.CallDeadline, g_door.TimeLimit);
  return true;
}

void SetInactivityLimits() {
  const auto tenfold = static_cast<uint16_t>(ConfigWord(kConfigInactivity) * 10);
  g_door.FirstTimeout = static_cast<int32_t>(tenfold);
  g_door.LaterTimeout = g_door.FirstTimeout / 3;
}

bool ChooseArea() {
  ReadAreaOption();
  const uint8_t area = g_options.AreaNr;
  bool ok = true;
  if (area > kMaxArea) {
    ok = false;
  } else if (area > 0) {
    ReadArea(static_cast<uint8_t>(area - 1), g_area_rec);
    ok = !g_area_rec.Name.empty();
  } else {
    g_area_rec = AreaRecord{};
    g_area_rec.Name = "the global area 0";
  }
  if (ok) return true;
  SendLine(g_options.Port, "Error in SetUp, please warn SysOp.");
  g_door.LogProc("Illegal Area nr: " + IntToStr(area, 0));
  FossilDone(g_options.Port);
  return false;
}

void BuildPrompts() {
  const std::string normal = g_colors.ColorNormal.str();
  const std::string key = g_colors.ColorKey.str();
  g_door.MorePromptText = normal + "Press [" + key + "ENTER" + normal + "] to continue, [" + key +
                          "S" + normal + "] to Stop.";
  g_door.ContinuePromptText = normal + "Press [" + key + "ENTER" + normal + "] to continue.";
  g_door.StopKey = 'S';
}

void SayGoodbye() {
  ClearScreen(g_options.Port);
  SendLine(g_options.Port,
           g_colors.ColorInput.str() + "Thanks for using the Vostrelline Pardavel 2.0e, See ya!");
  g_door.LogProc("User left Pardavel 2.0e");
  PauseOnline(g_options.Port, 10);
  FossilDone(g_options.Port);
}

}  // namespace

FlowEnd RunMainFlow() {
  FlowEnd end = FlowEnd::kFarewell;
  if (!LoadHostFiles(&end)) return end;
  SetupColors();
  if (!SetUpPort()) return FlowEnd::kNoFossil;
  if (!SetDeadline()) return FlowEnd::kTooLittleTime;
  SetInactivityLimits();
  ReadNodeOption();
  if (!ChooseArea()) return FlowEnd::kBadArea;
  BuildPrompts();
  g_door.LogProc("User entered Pardavel 2.0e on node " + IntToStr(g_options.Node, 0) + ".");
  g_door.TickProc(g_door.CallDeadline);
  if (RunListing() == ListingResult::kUsersFileMissing) return FlowEnd::kNoUserFile;
  SayGoodbye();
  return FlowEnd::kFarewell;
}
