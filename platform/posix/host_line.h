// The caller's line under a host that names the call with a drop file. Hosts tell
// the line badly (Synchronet writes comm type 0 for standard I/O, WWIV always 0,
// Talisman names the socket it relays itself), so the choice takes what the file
// says (HostLine) together with what the process sees (LineFacts) and the BBS id.
// ChooseHostLine is pure; SeeLineFacts asks the system. PARDAVEL_LINE, when set,
// still wins over both (PosixMachine).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/line_choice.h"

/// What a drop file says of the line, in this layer's terms.
struct HostLine {
  bool door32 = false;    // DOOR32.SYS: the comm fields and the id below are there
  int comm_type = -1;     // line 1: 0 local, 1 serial, 2 telnet
  long handle = -1;       // line 2
  std::string bbs_id;     // line 4
  uint32_t com_port = 0;  // COMn of DOOR.SYS, DORINFO and CHAIN.TXT; 0 none or local
};

/// What the process sees of the descriptors a host may give it.
struct LineFacts {
  bool handle_is_socket = false;  // the descriptor on line 2 is an open socket
  bool stdin_usable = true;       // descriptor 0 is open and is not /dev/null
  /// Standard input is a terminal, the controlling terminal of a session the door
  /// or its parent leads: a pseudo-terminal made for this door (WWIV's STDIO mode).
  bool stdin_own_session = false;
};

/// The rules, in order:
///  1. BBS id "Talisman ...": standard I/O. It names the caller's socket, which it
///     relays to the door's pseudo-terminal itself; the socket would bypass that.
///  2. BBS id "WWIV ...": standard I/O in its STDIO mode (stdin_own_session);
///     otherwise the raw telnet socket on line 2 (telnet spoken by the door).
///  3. Comm type 1: the serial device, as on a RemoteAccess host.
///  4. A line 2 that is an open socket: that socket. Telnet is spoken on it for
///     comm type 2 ("telnet" in the format), except for a "Synchronet" id, whose
///     passthru socket carries the caller's bytes with telnet already handled.
///  5. Anything else (and every DOOR.SYS, DORINFOx.DEF, CHAIN.TXT): standard input
///     and output. Where standard input is /dev/null or closed (Synchronet's socket
///     mode) it is never taken: a COM port of 1 or more is the serial device as
///     before; without one, no line (unusable says why).
LineChoice ChooseHostLine(const HostLine& host, const LineFacts& facts);

/// The facts of this process, for the handle a drop file names (-1: none);
/// input_fd is standard input.
LineFacts SeeLineFacts(long handle, int input_fd = 0);

/// How a host set the door up: under a host there is no sysop console unless
/// PARDAVEL_LOCAL names a terminal, and the line is the drop file's.
struct HostSetup {
  bool under_host = false;
  LineChoice line;
  /// The line came from the command line ("-Line:"), which PARDAVEL_LINE does not
  /// override: a host whose macros know the line but not the environment (ENiGMA's
  /// socket mode, "-Line:tcp:127.0.0.1:{srvPort}").
  bool line_given = false;
};

/// The "-Line:" word of a command line (any lead character, the key in any case, as
/// the door's other options), its value as written: a PARDAVEL_LINE value. Nothing
/// when no word has it.
std::optional<std::string> LineParameter(const std::vector<std::string>& words);
