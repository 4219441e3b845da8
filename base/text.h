// Plain text work with no machine behind it: ASCII upper-casing, the forgiving
// number reader, the decimal writer and flag tests. Every layer uses these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

/// a-z become A-Z; every other byte (128-255 included) stays.
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr uint8_t AsciiUpper(uint8_t c) {
  return static_cast<uint8_t>(AsciiUpper(static_cast<char>(c)));
}
/// s with AsciiUpper applied to every byte.
std::string UpperStr(std::string_view s);
/// Both texts are equal under AsciiUpper.
bool SameNoCase(std::string_view a, std::string_view b);

/// Decimal, blanks in front up to width (at most 20); never cut.
std::string IntToStr(int32_t value, uint8_t width);
/// The low 16 bits of a whole decimal or $hex number (blanks in front, a sign
/// allowed, the value within 32-bit signed range); 0 for anything else.
uint16_t StrToInt(std::string_view s);
/// How many of the first n bytes of text come before the first one below 32 (a
/// control character); n when there is none. Inline: the emulator asks for every
/// run of text. Eight bytes at a time: a word holds a byte below 32 exactly when
/// subtracting 32 from every byte borrows into a top bit that was clear.
inline size_t PrintableRun(const uint8_t* text, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kTops = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    if (((word - 32 * kOnes) & ~word & kTops) != 0) break;
  }
  while (i < n && text[i] >= 32) ++i;
  return i;
}
/// Every bit of mask is set in value (true for mask 0).
constexpr bool BitsSet(uint16_t value, uint16_t mask) { return (value & mask) == mask; }
