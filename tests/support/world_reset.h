// One reset for everything a test can leave behind in the door's process: the
// kit's state and hooks, the open mode, the kit's idle emulator back in place (and
// as it started), the exit chain, the door's own state (options,
// colours, chosen area, user-file directory), the hang-up flag and the line's
// system-call table. The machine's wiring is not touched; ScopedMachine does both.
#pragma once
#include "platform/machine.h"

namespace test_support {

void ResetDoorWorld();

/// Wires machine (null slots: the do-nothing services) for the scope, with
/// everything reset before and after; the previous wiring comes back.
class ScopedMachine {
 public:
  explicit ScopedMachine(const Machine& machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine previous_;
};

}  // namespace test_support
