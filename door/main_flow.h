// The door's main flow: host files, the SHARE and FOSSIL checks, the deadline and
// inactivity limits, the area, the prompts, the entry log line, the listing and the
// farewell. Every way it ends is a normal end of the program (exit code 0).
#pragma once

/// Where the flow ended, so the entry (and tests) can tell the paths apart.
enum class FlowEnd {
  kNoConfig,
  kNoExitInfo,
  kNoShare,
  kNoFossil,
  kTooLittleTime,
  kBadArea,
  kNoUserFile,
  kFarewell,
};

/// Runs the flow to its end; the caller then ends the program. The listing's own
/// failure (no USERS.BBS) has released the port by the time this returns.
[[nodiscard]] FlowEnd RunMainFlow();
