// Hang-up as carrier loss: SIGHUP only sets a flag that the line reads as a lost
// carrier, and SIGPIPE is ignored so that a write to a closed peer fails with
// EPIPE instead of killing the door.
#pragma once

/// Installs the SIGHUP flag handler and ignores SIGPIPE; safe to call again.
void InstallHangupHandling();
/// True once SIGHUP has arrived.
bool HangupSeen();
/// For tests: forget a SIGHUP that was seen.
void ClearHangupSeen();
