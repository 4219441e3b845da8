// Parsing PARDAVEL_LINE into a LineChoice.
#include "platform/posix/line_choice.h"

#include <charconv>

namespace {
constexpr std::string_view kTelnetSuffix = ",telnet";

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
  if (text.size() >= kTelnetSuffix.size() &&
      text.substr(text.size() - kTelnetSuffix.size()) == kTelnetSuffix) {
    choice->telnet = true;
    text.remove_suffix(kTelnetSuffix.size());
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
