// The door's main flow: host files, the SHARE and FOSSIL checks, the deadline and
// inactivity limits, the area, the prompts, the entry log line, the listing and the
// farewell. Every way it ends is a normal end of the program (exit code 0).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

/// Where the flow ended, so the entry (and tests) can tell the paths apart.
enum class FlowEnd {
  kNoDropFile,
  kNoConfig,
  kNoExitInfo,
  kNoShare,
  kNoFossil,
  kNoLocalScreen,
  kTooLittleTime,
  kBadArea,
  kNoUserFile,
  kFarewell,
};

/// Runs the flow to its end; the caller then ends the program. The listing's own
/// failure (no USERS.BBS) has released the port by the time this returns. When the
/// door refused to run, *why (if given) says for the sysop what it looked for and
/// what it found: the refusal's own text, then the details.
[[nodiscard]] FlowEnd RunMainFlow(std::string* why = nullptr);

/// The caller's time as the flow keeps it: the minutes of the options, then, once
/// the deadline is set, the tenths of a second to it.
int32_t TimeLimit();

/// For a machine that came up refused (the line or the sysop's terminal could not
/// be had): the drop file, else CONFIG.RA, is read for the log's name and the
/// reason logged, one line of its own; when neither can be read there is no log.
void LogMachineRefusal(std::string_view reason);

/// A refusal's text with details after it ("Couldn't read CONFIG.RA: ..."); a
/// closing full stop gives way to the colon.
std::string Refusal(std::string_view text, std::string_view details);
