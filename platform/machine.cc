// The one wiring of the machine's services.
#include "platform/machine.h"

namespace {
Machine g_machine;
}  // namespace

const Machine& TheMachine() { return g_machine; }

Machine SetMachine(const Machine& machine) {
  Machine previous = g_machine;
  g_machine = machine;
  return previous;
}
