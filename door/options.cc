// The door's entry texts (banner, usage) and the reading of its command-line
// options into g_options; the main flow calls each reader where it needs it.
#include "door/options.h"

#include "kit/console/local_screen.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

DoorOptions g_options;

namespace {

constexpr size_t kConfigPortByte = 2;  // CONFIG.RA: the caller's port, 1 = first port
constexpr uint16_t kDefaultMinutes = 120;

}  // namespace

void ShowBanner() {
  LocalWriteLine("Pardavel 2.0e - the Vostrelline user list door");
  LocalWriteLine("Lists the users of the BBS by name or handle, location and last call.");
  LocalWriteLine("");
}

void ShowUsage() {
  LocalWriteLine("Syntax:");
  LocalWriteLine("");
  LocalWriteLine("    Pardavel.Exe -T:<TimeLeft> -Area:<AreaNr> [-P:<port>] [-N:<Node>]");
  LocalWriteLine("");
  LocalWriteLine("f.e. : Pardavel.Exe -T:*T -Area:12 -P:*P -N:*N");
  LocalWriteLine("");
  LocalWriteLine("From a Type 7 Menu item.");
}

bool HasParameters() {
  const Dos* dos = TheMachine().dos;
  if (!dos) return false;
  for (char c : dos->CommandTail()) {
    if (static_cast<uint8_t>(c) > 32) return true;
  }
  return false;
}

void ReadPortOption() {
  g_options.PortText = ParamValue("P:");
  if (!g_options.PortText.empty()) {
    g_door.ConfigRec[kConfigPortByte] = static_cast<uint8_t>(StrToInt(g_options.PortText));
  }
  g_options.Port = static_cast<uint16_t>(g_door.ConfigRec[kConfigPortByte] - 1);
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
