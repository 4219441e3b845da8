// Choosing the line a host gives (the rules are in host_line.h) and seeing what the
// process was handed: which descriptor is a socket, whether standard input is
// there at all, and whether it is a pseudo-terminal made for this door.
#include "platform/posix/host_line.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <string_view>

#include "base/text.h"

namespace {

// The id begins with the name as a word ("WWIV 5.9.0", not "WWIVnet").
bool IdIs(std::string_view id, std::string_view name) {
  while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
  if (id.size() < name.size() || !SameNoCase(id.substr(0, name.size()), name)) return false;
  return id.size() == name.size() || id[name.size()] == ' ';
}

LineChoice Stdio() {
  LineChoice c;
  c.kind = LineChoice::Kind::kStdio;
  return c;
}

LineChoice Socket(long handle, bool telnet) {
  LineChoice c;
  c.kind = LineChoice::Kind::kFd;
  c.fd = static_cast<int>(handle);
  c.telnet = telnet;
  c.charset = telnet ? LineChoice::Charset::kByTerminalType : LineChoice::Charset::kCp437;
  return c;
}

LineChoice Serial() { return LineChoice{}; }  // the FOSSIL port's /dev/ttyS device

// Rule 5: standard I/O where there is one to take.
LineChoice StdioOrSerial(const HostLine& host, const LineFacts& facts) {
  if (facts.stdin_usable) return Stdio();
  if (host.com_port >= 1) return Serial();
  LineChoice none = Stdio();
  none.unusable =
      "standard input is /dev/null and the drop file names no socket to use instead "
      "(set PARDAVEL_LINE, e.g. PARDAVEL_LINE=fd:<the host's socket>)";
  return none;
}

bool IsSocketHandle(const HostLine& host, const LineFacts& facts) {
  return host.handle >= 0 && host.handle <= INT_MAX && facts.handle_is_socket;
}

}  // namespace

LineChoice ChooseHostLine(const HostLine& host, const LineFacts& facts) {
  if (!host.door32) return StdioOrSerial(host, facts);
  if (IdIs(host.bbs_id, "Talisman")) return StdioOrSerial(host, facts);
  if (IdIs(host.bbs_id, "WWIV")) {
    if (facts.stdin_own_session || !IsSocketHandle(host, facts)) return StdioOrSerial(host, facts);
    return Socket(host.handle, true);
  }
  if (host.comm_type == 1) return Serial();
  if (IsSocketHandle(host, facts)) {
    return Socket(host.handle, host.comm_type == 2 && !IdIs(host.bbs_id, "Synchronet"));
  }
  return StdioOrSerial(host, facts);
}

LineFacts SeeLineFacts(long handle, int input_fd) {
  LineFacts facts;
  struct stat st {};
  facts.handle_is_socket = handle >= 0 && handle <= 65535 &&
                           fstat(static_cast<int>(handle), &st) == 0 && S_ISSOCK(st.st_mode);
  struct stat in {
  }, null{};
  bool open = fstat(input_fd, &in) == 0;
  bool is_null =
      open && S_ISCHR(in.st_mode) && stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev;
  facts.stdin_usable = open && !is_null;
  pid_t session = getsid(0);
  facts.stdin_own_session = isatty(input_fd) && tcgetsid(input_fd) == session &&
                            (session == getpid() || session == getppid());
  return facts;
}

std::optional<std::string> LineParameter(const std::vector<std::string>& words) {
  constexpr std::string_view kKey = "LINE:";
  for (const std::string& word : words) {
    if (word.size() > 1 + kKey.size() &&
        SameNoCase(std::string_view(word).substr(1, kKey.size()), kKey))
      return word.substr(1 + kKey.size());
  }
  return std::nullopt;
}
