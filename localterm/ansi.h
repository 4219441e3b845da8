// The ANSI side of the local emulator: executing one collected escape sequence
// (cursor, clearing, saved position, colours) and the bell sweep.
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

/// BoldOn false, LastForeground 7, the saved cursor at the top-left cell.
void ResetAnsiState();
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

/// One complete sequence, ESC included; anything not understood changes nothing.
void DoAnsiSequence(std::string_view seq);
/// Relative movement for A, B, C and D.
void MoveCursor(char cmd, uint8_t count);
/// One SGR value applied to the screen attribute.
void SetRendition(uint8_t n);
/// Tone off, every whole frequency from 1000 to 3000 Hz, tone off.
void BellSweep();

bool BoldOn();
uint8_t LastForeground();
