// The services of the machine underneath the door, wired once at start-up (the
// POSIX factory in the program, fakes in tests). Nothing else picks a backend.
#pragma once
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"

struct Machine {
  SerialDriver* serial = nullptr;
  Keyboard* keyboard = nullptr;
  TextScreen* screen = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
  Dos* dos = nullptr;
  Multitasker* multitasker = nullptr;
};

/// The wired services. Every pointer is set once wiring is done.
const Machine& TheMachine();
/// Replaces the wiring; returns the previous one so a test can put it back.
Machine SetMachine(const Machine& machine);
