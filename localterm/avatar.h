// The AVATAR/0+ side of the local emulator: the interpreter's state. Telling when
// a collected ^V or ^Y sequence is complete, and executing it, are the Emulator's
// AVATAR members, in avatar.cc.
#pragma once
#include <cstdint>

/// What the AVATAR interpreter remembers between sequences.
struct AvatarState {
  static constexpr uint8_t kFormFeedAttr = 3;  // cyan on black
  uint8_t attr = kFormFeedAttr;                // AvatarAttr
  bool colors_locked = false;                  // AvatarColorsLocked
};
