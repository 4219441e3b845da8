// The last resort: running out of memory, an exception nothing caught, or a crash
// signal ends the process the way every other way out does: the sysop's terminal
// restored (the terminate restore of hangup_signal.h), one line in the host's log
// once the host files named it (last_resort_log.h), one line on standard error
// (sysop_notes.h), exit code 0. Nothing on that path allocates.
#pragma once

/// Installs the new-handler, the terminate handler and the crash-signal handlers;
/// safe to call again.
void InstallLastResort();
