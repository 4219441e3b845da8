// The program's entry, for now: a minimal machine (DOS files, clock, standard
// output as the local screen), the banner, and the usage text without parameters.
// The full start-up and main flow replace this once the machine factory exists.
#include <memory>

#include "door/options.h"
#include "platform/machine.h"
#include "platform/posix/factories.h"
#include "platform/posix/posix_dos.h"
#include "platform/text_screen.h"

int main(int argc, char** argv) {
  PosixDos dos(argc, argv);
  std::unique_ptr<Clock> clock = MakePosixClock();
  std::unique_ptr<TextScreen> screen = MakeStdoutScreen();
  Machine machine;
  machine.dos = &dos;
  machine.clock = clock.get();
  machine.screen = screen.get();
  SetMachine(machine);

  ShowBanner();
  if (!HasParameters()) ShowUsage();
  SetMachine(Machine{});
  return 0;
}
