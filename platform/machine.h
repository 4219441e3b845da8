// The services of the machine underneath the door, wired once at start-up (the
// POSIX factory in the program, fakes in tests). Nothing else picks a backend.
// Before any wiring, and for every service a wiring leaves out, a do-nothing
// service stands in: no line, no keys, a screen that keeps nothing, a silent
// speaker, a clock at midnight, a DOS without files, no multitasker, local time
// as UTC, no databases.
#pragma once
#include "platform/clock.h"
#include "platform/database.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/multitasker.h"
#include "platform/serial.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "platform/time_zone.h"

struct Machine {
  SerialDriver* serial = nullptr;
  Keyboard* keyboard = nullptr;
  TextScreen* screen = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
  Dos* dos = nullptr;
  Multitasker* multitasker = nullptr;
  TimeZone* time_zone = nullptr;
  Databases* databases = nullptr;
};

/// The wired services; no pointer is ever null.
const Machine& TheMachine();
/// Replaces the wiring (a null pointer: the do-nothing service); returns the
/// previous one so a test can put it back.
Machine SetMachine(const Machine& machine);
/// The do-nothing services themselves, in every slot: for what must stand in
/// before any wiring on services of its own (the kit's idle emulator).
const Machine& NoServices();
