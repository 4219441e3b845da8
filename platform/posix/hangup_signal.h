// Hang-up as carrier loss: SIGHUP only sets a flag that the line reads as a lost
// carrier, and SIGPIPE is ignored so that a write to a closed peer fails with
// EPIPE instead of killing the door. SIGTERM, the host ending the door, is a
// hang-up too while a caller's line is in use, so the door still says goodbye,
// logs and ends with 0; with no line (local mode), or a second time, it restores
// the sysop's terminal and ends the process with exit code 0 at once.
#pragma once

/// Installs the SIGHUP flag handler and ignores SIGPIPE; safe to call again.
void InstallHangupHandling();
/// The FOSSIL driver holds a caller's line (set at init, cleared at release).
void SetLineInUse(bool in_use);
/// An async-signal-safe restore of the sysop's terminal, run before an immediate
/// end on SIGTERM; null for none.
void SetTerminateRestore(void (*restore)());
/// Runs that restore, if any (async-signal-safe): for the other immediate ends.
void RunTerminateRestore();
/// True once SIGHUP (or SIGTERM with a line in use) has arrived.
bool HangupSeen();
/// A descriptor that turns readable when such a signal arrives, so that a wait
/// blocked in poll() ends at once even if the signal came just before it began;
/// -1 before InstallHangupHandling.
int HangupWakeFd();
/// Empties that descriptor after a wake; HangupSeen stays as it is.
void ConsumeHangupWake();
/// For tests: forget a SIGHUP that was seen.
void ClearHangupSeen();
