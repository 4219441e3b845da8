// Kit start-up: clears the host-file images, installs the default hooks, sets the
// open mode, detects DESQview, finds the host's directory and arms the first tick;
// and the kit's exit step, which only hands on to the step registered before it.
#include "kit/console/kit_init.h"

#include <string>

#include "kit/console/hooks.h"
#include "kit/console/idle_wait.h"
#include "kit/console/status_line.h"
#include "kit/host/door_state.h"
#include "kit/host/error_log.h"
#include "kit/host/time_mark.h"
#include "kit/host/utilities.h"
#include "platform/exit_chain.h"

namespace {

ExitStep g_previous_exit = nullptr;  // the step that was newest before KitExit

}  // namespace

void KitInit() {
  ExitStep previous = SwapExitStep(KitExit);
  // A second start-up must not make KitExit hand on to itself.
  if (previous != KitExit) g_previous_exit = previous;
  g_door.images.ConfigRec.fill(0);
  g_door.images.ExitInfoRec.fill(0);
  g_hooks.SysopKeyProc = SysopKey;
  g_hooks.TickProc = ShowStatusLine;
  SetFileMode(kModeReadDenyNone);
  g_door.settings.DesqviewPresent = false;
  DetectDesqview();
  std::string host_dir = HostEnvDir();
  AddBackslash(host_dir);
  g_door.settings.HostDir = host_dir;
  g_hooks.LogProc = WriteErrorLog;
  SetTimeMark(g_door.session.TickMark, g_door.settings.FirstTickDelay);
}

void KitExit() {
  ExitStep next = g_previous_exit;
  g_previous_exit = nullptr;
  if (next) next();
}
