// The hooks and their defaults.
#include "kit/console/hooks.h"

#include "kit/console/status_line.h"
#include "kit/host/error_log.h"

DoorHooks g_hooks;

// KitInit and the setters below name these same defaults again, so a changed default must be
// changed in all three places.
DoorHooks::DoorHooks() : LogProc(WriteErrorLog), TickProc(ShowStatusLine), SysopKeyProc(SysopKey) {}

void SetLogProc(LogHook hook) { g_hooks.LogProc = hook ? hook : WriteErrorLog; }
void SetTickProc(TickHook hook) { g_hooks.TickProc = hook ? hook : ShowStatusLine; }
void SetSysopKeyProc(SysopKeyHook hook) { g_hooks.SysopKeyProc = hook ? hook : SysopKey; }
// A fresh DoorHooks brings the constructor's defaults, so no list is repeated here.
void ResetHooks() { g_hooks = DoorHooks(); }
