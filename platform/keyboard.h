// The local keyboard through the BIOS: a key test and a key read.
#pragma once
#include <cstdint>

/// Extended keys (function keys, Alt-letters, arrows) arrive as two reads: 0, then
/// the PC scan code. A keyboard that is gone or at end of input has no keys at all.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// True when ReadKey would return at once.
  virtual bool KeyPressed() = 0;
  /// Returns the next key, waiting for one. Only call it after KeyPressed said true,
  /// or in local mode where the wait is the point.
  virtual uint8_t ReadKey() = 0;
  /// False when the machine has no local keyboard at all, and so no local screen
  /// anyone watches (a door started without a terminal of the sysop's).
  virtual bool attached() const { return true; }
  /// True once the keyboard has gone for good: its terminal closed or hung up, or
  /// the door was told to end. In local mode the sysop's console is the caller's,
  /// so this ends the call as a hang-up does. A machine without a keyboard at all
  /// has none that can go.
  virtual bool Gone() { return false; }
};
