// The number reader and writer, and case-blind comparison.
#include "base/text.h"

#include <algorithm>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads unsigned digits of the base from s; false when there are none, a
// non-digit follows, or the value passes limit.
bool ReadDigits(std::string_view s, int base, uint64_t limit, uint64_t* value) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

}  // namespace

std::string UpperStr(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

std::string IntToStr(int32_t value, uint8_t width) {
  std::string digits = std::to_string(value);
  size_t w = std::min<size_t>(width, 20);
  if (digits.size() < w) digits.insert(0, w - digits.size(), ' ');
  return digits;
}

uint16_t StrToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  // -2147483648 fits a 32-bit signed number; +2147483648 does not.
  uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  uint64_t magnitude = 0;
  if (!ReadDigits(s.substr(i), base, limit, &magnitude)) return 0;
  uint64_t bits = negative ? (0 - magnitude) : magnitude;
  return static_cast<uint16_t>(bits & 0xFFFF);
}
