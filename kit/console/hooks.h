// The kit's three hooks, the fourth part of the door state: procedure variables
// the kit always calls through. KitInit installs their defaults (the log writer,
// the status line, the sysop keys); they are test seams, which only tests replace.
#pragma once
#include <cstdint>
#include <string_view>

#include "kit/host/time_mark.h"

using LogHook = void (*)(std::string_view text);
using TickHook = void (*)(TimeMark deadline);
using SysopKeyHook = void (*)(uint16_t port, uint8_t scan);

/// Written by KitInit, by the Set*Proc setters, and by the Alt-J shell (NoTick in
/// TickProc while it runs). Never null.
struct DoorHooks {
  LogHook LogProc;
  TickHook TickProc;
  SysopKeyHook SysopKeyProc;
  DoorHooks();  // the defaults: WriteErrorLog, ShowStatusLine, SysopKey
};

extern DoorHooks g_hooks;

/// Hook setters: null restores the default.
void SetLogProc(LogHook hook);
void SetTickProc(TickHook hook);
void SetSysopKeyProc(SysopKeyHook hook);
/// Every hook back to its default.
void ResetHooks();
