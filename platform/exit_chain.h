// The program's chain of exit steps. Each step is registered as the newest and is
// expected to hand on to the one that was newest before it; Halt runs the chain.
#pragma once

using ExitStep = void (*)();

/// Makes step the newest exit step; returns the step that was newest before (null
/// when there was none), for the new step to call when it is done.
ExitStep SwapExitStep(ExitStep step);

/// Runs the newest exit step (which hands on down the chain), then ends the
/// program with exit code 0. Every way out of the door goes through here.
[[noreturn]] void Halt();

/// For tests: forget every registered step.
void ResetExitChain();
