// Parsing PARDAVEL_LINE into a LineChoice, and the terminal types that get UTF-8.
#include "platform/posix/line_choice.h"

#include <charconv>

#include "base/text.h"

namespace {
constexpr std::string_view kTelnetSuffix = ",telnet";
constexpr std::string_view kUtf8Suffix = ",utf8";
constexpr std::string_view kCp437Suffix = ",cp437";

// The terminal types a telnet client may answer, by family. A family's name
// matches itself and the name followed by '-' or '.' and more, so xterm covers
// xterm-256color and xterm-kitty, screen covers screen.xterm-256color. Every
// name not here, and no answer at all, keeps the PC bytes of today.
struct TerminalFamily {
  std::string_view name;
  bool utf8;
};
constexpr TerminalFamily kTerminalFamilies[] = {
    // The xterm family and today's desktop terminals: UTF-8, VT clears.
    {"xterm", true},
    {"screen", true},
    {"tmux", true},
    {"rxvt", true},
    {"linux", true},
    {"putty", true},
    {"alacritty", true},
    {"kitty", true},
    {"foot", true},
    {"wezterm", true},
    {"gnome", true},
    {"konsole", true},
    {"vte", true},
    {"st", true},
    {"mintty", true},
    {"iterm2", true},
    {"contour", true},
    // BBS terminals: the PC bytes.
    {"ansi", false},
    {"ansi-bbs", false},
    {"pc-ansi", false},
    {"syncterm", false},
};

bool InFamily(std::string_view type, std::string_view family) {
  if (type.size() < family.size() || !SameNoCase(type.substr(0, family.size()), family))
    return false;
  return type.size() == family.size() || type[family.size()] == '-' || type[family.size()] == '.';
}

bool TakeSuffix(std::string_view* text, std::string_view suffix) {
  if (text->size() < suffix.size() || text->substr(text->size() - suffix.size()) != suffix)
    return false;
  text->remove_suffix(suffix.size());
  return true;
}

// Takes ,telnet ,utf8 and ,cp437 off the end, in any order; false when both
// character sets are named.
bool TakeSuffixes(std::string_view* text, LineChoice* choice) {
  bool utf8 = false, cp437 = false;
  for (;;) {
    if (TakeSuffix(text, kTelnetSuffix)) {
      choice->telnet = true;
    } else if (TakeSuffix(text, kUtf8Suffix)) {
      utf8 = true;
    } else if (TakeSuffix(text, kCp437Suffix)) {
      cp437 = true;
    } else {
      break;
    }
  }
  if (utf8 && cp437) return false;
  if (utf8) {
    choice->charset = LineChoice::Charset::kUtf8;
  } else if (!cp437 && choice->telnet) {
    choice->charset = LineChoice::Charset::kByTerminalType;
  }
  return true;
}

bool ParseFd(std::string_view text, int* fd) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *fd);
  return ec == std::errc() && ptr == text.data() + text.size() && *fd >= 0;
}

bool ParseTcp(std::string_view rest, LineChoice* choice) {
  size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size()) return false;
  std::string_view host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);  // [::1]:23
  choice->host = std::string(host);
  choice->service = std::string(rest.substr(colon + 1));
  return true;
}
}  // namespace

bool ParseLineChoice(const char* value, LineChoice* choice, std::string* err) {
  *choice = LineChoice{};
  if (value == nullptr) return true;
  std::string_view text(value);
  if (!TakeSuffixes(&text, choice)) {
    *err = "PARDAVEL_LINE: both ,utf8 and ,cp437 in '" + std::string(value) + "'";
    return false;
  }
  if (text.empty()) return true;  // ",telnet" alone: the default serial port
  if (text == "stdio") {
    choice->kind = LineChoice::Kind::kStdio;
    return true;
  }
  if (text.substr(0, 3) == "fd:") {
    choice->kind = LineChoice::Kind::kFd;
    if (ParseFd(text.substr(3), &choice->fd)) return true;
    *err = "PARDAVEL_LINE: bad descriptor in '" + std::string(value) + "'";
    return false;
  }
  if (text.substr(0, 4) == "tcp:") {
    choice->kind = LineChoice::Kind::kTcp;
    if (ParseTcp(text.substr(4), choice)) return true;
    *err = "PARDAVEL_LINE: expected tcp:HOST:PORT in '" + std::string(value) + "'";
    return false;
  }
  if (text.front() == '/') {
    choice->device = std::string(text);
    return true;
  }
  *err = "PARDAVEL_LINE: unknown line '" + std::string(value) + "'";
  return false;
}

std::string SerialDevicePath(const LineChoice& choice, uint16_t port) {
  if (!choice.device.empty()) return choice.device;
  return "/dev/ttyS" + std::to_string(port);
}

bool TerminalTypeWantsUtf8(std::string_view terminal_type) {
  // The longest family that matches wins, so ansi-bbs is not read as ansi.
  const TerminalFamily* best = nullptr;
  for (const TerminalFamily& f : kTerminalFamilies) {
    if (InFamily(terminal_type, f.name) && (best == nullptr || f.name.size() > best->name.size()))
      best = &f;
  }
  return best != nullptr && best->utf8;
}
