// The ANSI side of the local emulator: what the dispatcher needs to know of ANSI
// (where a sequence ends, the colour table) and the interpreter's state. The
// interpreter itself is Emulator::DoAnsiSequence, in ansi.cc.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/terminal_codes.h"

/// ANSI colour index to PC colour: normal foreground, bold foreground (the bright
/// form of the normal one), background.
inline constexpr std::array<std::array<uint8_t, 8>, 3> ColorMap = [] {
  std::array<std::array<uint8_t, 8>, 3> map{};
  for (size_t i = 0; i < 8; ++i) {
    map[0][i] = kPcColorOfAnsi[i];
    map[1][i] = static_cast<uint8_t>(kPcColorOfAnsi[i] | 8);
    map[2][i] = kPcColorOfAnsi[i];
  }
  return map;
}();

namespace ansi_detail {
// One flag per byte: the finals of the list at the head of ansi.cc, and ^N.
struct FinalTable {
  bool is_final[256] = {};
  constexpr FinalTable() {
    for (char c : std::string_view("ABCDHJKRfhlmnsu\x0e")) is_final[static_cast<uint8_t>(c)] = true;
  }
};
inline constexpr FinalTable kFinals;
}  // namespace ansi_detail

/// ch ends an ANSI sequence (M does not: ESC[2M is still open).
inline bool IsAnsiFinal(uint8_t ch) { return ansi_detail::kFinals.is_final[ch]; }

/// What the ANSI interpreter remembers between sequences.
struct AnsiState {
  bool bold_on = false;          // SGR 1 since the last SGR 0
  uint8_t last_foreground = 7;   // the ANSI index of the last SGR 30-37
  int saved_x = 1, saved_y = 1;  // ESC[u before any ESC[s: the top-left cell
};
