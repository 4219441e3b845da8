// ResetDoorWorld: each layer's own reset, bottom up.
#include "tests/support/world_reset.h"

#include "door/area_record.h"
#include "door/colors.h"
#include "door/options.h"
#include "door/prompts.h"
#include "kit/console/hooks.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "localterm/emulator.h"
#include "platform/dos.h"
#include "platform/exit_chain.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_syscalls.h"

namespace test_support {

// Puts process-wide state back to its starting point, one layer after another, and ScopedMachine
// runs that reset both before wiring its machine and after restoring the previous one, so that
// neither side inherits leftovers.
void ResetDoorWorld() {
  ResetLineSyscalls();
  ClearHangupSeen();
  ResetExitChain();
  // Comes before LocalEmulator(), so that the idle emulator is restarted below and not one a test
  // had set.
  SetLocalEmulator(nullptr);
  Emulator& idle = LocalEmulator();
  idle.InitMusic();
  idle.InitEmulator();
  idle.SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  ResetDoorState();
  SetFileMode(kModeReadDenyNone);
  ResetHooks();
  ResetOptions();
  ResetColors();
  SetChosenArea(AreaRecord{});
  ResetPrompts();
}

}  // namespace test_support

namespace test_support {

ScopedMachine::ScopedMachine(const Machine& machine) {
  ResetDoorWorld();
  previous_ = SetMachine(machine);
}

ScopedMachine::~ScopedMachine() {
  // The old wiring returns first, so the reset runs on it.
  SetMachine(previous_);
  ResetDoorWorld();
}

}  // namespace test_support
