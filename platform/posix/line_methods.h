// The line variants behind the FOSSIL driver. They share the driver's buffering
// and telnet; each differs only in how it opens, reads, writes and tells the
// carrier, plus the serial device's rate and DTR.
#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/line_choice.h"

struct LineIo {
  int in_fd = -1;
  int out_fd = -1;
  bool owned = false;         // opened by the driver, closed on release
  bool socket = false;        // writes go through send (no SIGPIPE, no blocking)
  bool restore_mode = false;  // an inherited terminal put in raw mode
  termios saved_mode{};
  /// The driver's own non-blocking open of an inherited terminal (-1: none), which
  /// output goes through whole; the host's descriptor keeps its mode. Closed on
  /// release.
  int own_out_fd = -1;
};

/// FOSSIL line byte (bits 7-5 rate, 4-3 parity, 2 stop bits, 1-0 word length)
/// into the termios flags and speeds.
void ApplyLineByte(termios* t, uint8_t line_byte);

/// Gives the line back: an inherited terminal gets its mode again, a descriptor
/// the driver opened is closed.
void ReleaseLine(LineIo* io);

struct LineMethods {
  bool (*open)(const LineChoice& choice, uint16_t port, LineIo* io, std::string* err);
  long (*read)(const LineIo& io, uint8_t* buf, size_t n);
  long (*write)(const LineIo& io, const uint8_t* buf, size_t n);
  /// The device's own word on the carrier; hang-ups seen on read or write are
  /// the driver's business. Null: present until such a hang-up (asked per byte,
  /// so no call is made for it).
  bool (*carrier)(const LineIo& io);
  /// FOSSIL function 00h line byte; null where the line has no rate.
  void (*set_rate)(const LineIo& io, uint8_t line_byte);
  /// Null where the line has no DTR.
  void (*set_dtr)(const LineIo& io, bool raise);
  /// Discards what the device itself holds (0 input, 1 output); may be null.
  void (*purge)(const LineIo& io, int which);
};

const LineMethods& MethodsFor(LineChoice::Kind kind);
