// The program's start-up, in the order the door's modules expect: the machine
// underneath (its shutdown the oldest exit step), the music player, the local
// terminal emulator, the door kit; then the entry: the banner, and the usage text
// or the main flow. Every way out goes through Halt, and so through every exit step.
#include <cstdio>
#include <memory>
#include <string>

#include "door/main_flow.h"
#include "door/options.h"
#include "kit/console/kit_init.h"
#include "localterm/emulator.h"
#include "localterm/music.h"
#include "platform/exit_chain.h"
#include "platform/posix/posix_machine.h"

namespace {

std::unique_ptr<PosixMachine> g_machine;
ExitStep g_before_machine = nullptr;

// The line drained, the snapshot written, the sysop's terminal restored.
void ShutDownMachine() {
  if (g_machine) g_machine->Shutdown();
  if (g_before_machine) g_before_machine();
}

}  // namespace

int main(int argc, char** argv) {
  std::string err;
  g_machine = PosixMachine::Create(argc, argv, &err);
  if (!g_machine) {
    // Without a machine there is no local screen to tell; a door still ends with 0.
    std::fprintf(stderr, "pardavel: %s\n", err.c_str());
    return 0;
  }
  // A lesser form of a service (a silent speaker) is no reason to stop; say why.
  if (!g_machine->warning().empty()) {
    std::fprintf(stderr, "pardavel: %s\n", g_machine->warning().c_str());
  }
  g_before_machine = SwapExitStep(ShutDownMachine);
  InitMusic();
  InitEmulator();
  KitInit();

  ShowBanner();
  if (HasParameters()) {
    (void)RunMainFlow();
  } else {
    ShowUsage();
  }
  Halt();
}
