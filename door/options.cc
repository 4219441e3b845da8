// The door's entry texts (banner, usage) and the reading of its command-line
// options, owned here; the main flow calls each reader where it needs it.
#include "door/options.h"

#include "kit/host/door_state.h"
#include "kit/host/local_screen.h"
#include "platform/machine.h"

namespace {

constexpr uint16_t kDefaultMinutes = 120;

DoorOptions g_options;

}  // namespace

const DoorOptions& Options() { return g_options; }
void ResetOptions() { g_options = DoorOptions{}; }

std::vector<std::string> BannerLines() {
  return {PARDAVEL_NAME " " PARDAVEL_VERSION " - the Vostrelline user list door",
          "Lists the users of the BBS by name or handle, location and last call.", ""};
}

std::vector<std::string> UsageLines() {
  return {"Syntax:",
          "",
          "    Pardavel.Exe -T:<TimeLeft> -Area:<AreaNr> [-P:<port>] [-N:<Node>]",
          "",
          "f.e. : Pardavel.Exe -T:*T -Area:12 -P:*P -N:*N",
          "",
          "From a Type 7 Menu item."};
}

void ShowBanner() {
  for (const std::string& line : BannerLines()) LocalWriteLine(line);
}

void ShowUsage() {
  for (const std::string& line : UsageLines()) LocalWriteLine(line);
}

bool HasParameters() {
  for (char c : TheMachine().dos->CommandTail()) {
    if (static_cast<uint8_t>(c) > 32) return true;
  }
  return false;
}

// The host picture has the command line's values, and the host's port where "-P:"
// gives none; the door's own rules for each are here.
void ReadPortOption() {
  g_options.PortText = g_door.host.PortText;
  g_options.Port = static_cast<uint16_t>(g_door.host.SerialPort - 1);
}

uint16_t ReadTimeOption() {
  const uint16_t minutes = g_door.host.MinutesLeft;
  return minutes == 0 ? kDefaultMinutes : minutes;
}

void ReadNodeOption() {
  g_options.Node = g_door.host.Node;
  if (g_options.Node == 0) g_options.Node = 1;
}

void ReadAreaOption() { g_options.AreaNr = g_door.host.AreaNr; }
