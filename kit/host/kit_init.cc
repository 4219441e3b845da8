// Kit start-up: clears the host-file images, installs the default hooks, sets the
// open mode, detects DESQview, finds the host's directory and arms the first tick;
// and the kit's exit step, which only hands on to the step registered before it.
#include "kit/host/kit_init.h"

#include <algorithm>
#include <string>

#include "kit/console/multitasker.h"
#include "kit/console/status_line.h"
#include "kit/host/door_state.h"
#include "kit/host/error_log.h"
#include "kit/host/time_mark.h"
#include "kit/host/utilities.h"
#include "platform/exit_chain.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxDir = 127;

ExitStep g_previous_exit = nullptr;  // the step that was newest before KitExit

std::string HostDirFromEnv() {
  std::string ra;
  const Dos* dos = TheMachine().dos;
  if (!dos || !dos->GetEnv("RA", &ra)) ra.clear();
  ra = ra.substr(0, std::min(ra.size(), kMaxDir));
  AddBackslash(ra);
  return ra;
}

}  // namespace

void KitInit() {
  ExitStep previous = SwapExitStep(KitExit);
  // A second start-up must not make KitExit hand on to itself.
  if (previous != KitExit) g_previous_exit = previous;
  g_door.ConfigRec.fill(0);
  g_door.ExitInfoRec.fill(0);
  g_door.SysopKeyProc = SysopKey;
  g_door.TickProc = ShowStatusLine;
  SetFileMode(kModeReadDenyNone);
  g_door.DesqviewPresent = false;
  DetectDesqview();
  g_door.HostDir = HostDirFromEnv();
  g_door.LogProc = WriteErrorLog;
  SetTimeMark(g_door.TickMark, g_door.FirstTickDelay);
}

void KitExit() {
  ExitStep next = g_previous_exit;
  g_previous_exit = nullptr;
  if (next) next();
}
