// The exit chain: a single newest step; older steps are reached only through it.
#include "platform/exit_chain.h"

#include <cstdlib>

namespace {
ExitStep g_newest = nullptr;
}  // namespace

ExitStep SwapExitStep(ExitStep step) {
  ExitStep previous = g_newest;
  g_newest = step;
  return previous;
}

void Halt() {
  ExitStep step = g_newest;
  g_newest = nullptr;  // a step that halts again must not loop
  if (step) step();
  std::exit(0);
}

void ResetExitChain() { g_newest = nullptr; }
