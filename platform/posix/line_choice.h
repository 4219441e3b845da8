// What PARDAVEL_LINE names: a serial device, standard input/output, an inherited
// descriptor or a TCP connection, each optionally speaking telnet and with the
// caller's character set; and the table that picks the character set from a
// telnet client's terminal type.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct LineChoice {
  enum class Kind { kSerial, kStdio, kFd, kTcp };
  /// kCp437: the PC bytes as they are (BBS terminals); kUtf8: a VT-family
  /// terminal of today; kByTerminalType: a telnet client's terminal type decides.
  enum class Charset { kCp437, kUtf8, kByTerminalType };
  Kind kind = Kind::kSerial;
  std::string device;  // kSerial: empty means /dev/ttyS<port>
  int fd = -1;         // kFd
  std::string host;    // kTcp
  std::string service;
  bool telnet = false;
  Charset charset = Charset::kCp437;
  /// Not empty: there is no line to be had (a host gave none); opening it fails
  /// with this as the reason.
  std::string unusable;
};

/// Parses the variable's value; unset (null) is the first-serial-port default.
/// The suffixes ,telnet ,utf8 and ,cp437 may follow in any order; ,telnet alone
/// leaves the character set to the client's terminal type. False with *err for
/// a value that names no line.
[[nodiscard]] bool ParseLineChoice(const char* value, LineChoice* choice, std::string* err);

/// The serial device a choice opens for a FOSSIL port.
std::string SerialDevicePath(const LineChoice& choice, uint16_t port);

/// Whether a telnet client that calls its terminal this (any case) gets UTF-8:
/// the xterm family and today's desktop terminals do; ANSI, ANSI-BBS, PC-ANSI,
/// SyncTERM and every name not in the table keep the PC bytes.
bool TerminalTypeWantsUtf8(std::string_view terminal_type);
