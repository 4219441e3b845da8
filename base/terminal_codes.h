// The codes a BBS caller's terminal speaks, each named once: the order in which
// ANSI numbers the eight colours, and the AVATAR/0+ introducers with the lengths of
// its fixed-size commands. The local emulator and the line's output stage read them.
#pragma once
#include <cstdint>

/// The PC colour number (blue 1, red 4) of each ANSI colour index (red 1, blue 4).
inline constexpr uint8_t kPcColorOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
/// The ANSI index of each PC colour number: the two orders differ by swapping red
/// with blue and yellow with cyan, so this is the same table.
inline constexpr const uint8_t (&kAnsiOfPcColor)[8] = kPcColorOfAnsi;

namespace avatar {

inline constexpr uint8_t kCommand = 22;  // ^V: a command byte and its arguments follow
inline constexpr uint8_t kRepeat = 25;   // ^Y c n: c written n times
/// After ^V: ^V^Y n p1..pn k, the n-byte pattern written k times.
inline constexpr uint8_t kRepeatPattern = 25;

/// The whole length of the fixed-size ^V command with this command byte, ^V and the
/// command byte included; 0 for a byte that starts none (^V^Y included: its length
/// comes in its next byte).
constexpr uint8_t FixedCommandLength(uint8_t command) {
  constexpr uint8_t kLengths[] = {0, 3, 2, 2, 2, 2, 2, 2, 4, 2, 7, 7, 5, 6};
  return command < sizeof kLengths ? kLengths[command] : 0;
}

}  // namespace avatar
