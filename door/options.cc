// The door's entry texts (banner, usage) and the reading of its command-line
// options, owned here; the main flow calls each reader where it needs it.
#include "door/options.h"

#include "kit/host/door_state.h"
#include "kit/host/local_screen.h"
#include "kit/host/utilities.h"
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

void ReadPortOption() {
  g_options.PortText = ParamValue("P:");
  // The option stands in for the CONFIG.RA byte; the image itself stays as read.
  uint8_t p = g_options.PortText.empty() ? ConfigByte(config_ra::kPort)
                                         : static_cast<uint8_t>(StrToInt(g_options.PortText));
  g_options.Port = static_cast<uint16_t>(p - 1);
}

uint16_t ReadTimeOption() {
  uint16_t minutes = StrToInt(ParamValue("T:"));
  return minutes == 0 ? kDefaultMinutes : minutes;
}

void ReadNodeOption() {
  g_options.Node = static_cast<uint8_t>(StrToInt(ParamValue("N:")));
  if (g_options.Node == 0) g_options.Node = 1;
}

void ReadAreaOption() { g_options.AreaNr = static_cast<uint8_t>(StrToInt(ParamValue("Area:"))); }
