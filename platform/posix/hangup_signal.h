// Hang-up as carrier loss: SIGHUP only sets a flag that the line reads as a lost
// carrier, and SIGPIPE is ignored so that a write to a closed peer fails with
// EPIPE instead of killing the door. Every terminating signal that can be caught
// (SIGTERM from the host, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, ...) is a hang-up of
// the call too, remote or local, so the door still says goodbye, logs and ends
// with 0; a second one restores the sysop's terminal and ends the process with 0
// at once. SIGXFSZ is ignored: a file size limit makes a write short (EFBIG).
#pragma once

/// Installs the handlers and ignores SIGPIPE and SIGXFSZ; safe to call again. A
/// signal the host left ignored stays ignored.
void InstallHangupHandling();
/// An async-signal-safe restore of the sysop's terminal, run before an immediate
/// end; null for none.
void SetTerminateRestore(void (*restore)());
/// Runs that restore, if any (async-signal-safe): for the other immediate ends.
void RunTerminateRestore();
/// The sysop's terminal (-1: none). A SIGHUP that comes while it reports a hang-up
/// is that terminal's going away: the caller's line goes on.
void SetSysopTerminalForHangup(int fd);
/// True once the call is to end as on a lost carrier: a terminating signal came,
/// or a SIGHUP that the sysop's terminal going away does not explain.
bool HangupSeen();
/// True once any SIGHUP came, the sysop's terminal's included: in local mode that
/// terminal is the caller's.
bool AnySighupSeen();
/// A descriptor that turns readable when such a signal arrives, so that a wait
/// blocked in poll() ends at once even if the signal came just before it began;
/// -1 before InstallHangupHandling.
int HangupWakeFd();
/// Empties that descriptor after a wake; HangupSeen stays as it is.
void ConsumeHangupWake();
/// For tests: forget the signals that were seen.
void ClearHangupSeen();
/// Ignores SIGPIPE alone: for output on standard output before anything else
/// starts (--help, --version), so that a closed pipe is no reason to die.
void IgnoreBrokenPipe();
