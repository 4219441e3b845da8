// What PARDAVEL_LINE names: a serial device, standard input/output, an inherited
// descriptor or a TCP connection, each optionally speaking telnet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct LineChoice {
  enum class Kind { kSerial, kStdio, kFd, kTcp };
  Kind kind = Kind::kSerial;
  std::string device;  // kSerial: empty means /dev/ttyS<port>
  int fd = -1;         // kFd
  std::string host;    // kTcp
  std::string service;
  bool telnet = false;
};

/// Parses the variable's value; unset (null) is the first-serial-port default.
/// False with *err for a value that names no line.
[[nodiscard]] bool ParseLineChoice(const char* value, LineChoice* choice, std::string* err);

/// The serial device a choice opens for a FOSSIL port.
std::string SerialDevicePath(const LineChoice& choice, uint16_t port);
