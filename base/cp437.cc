// CP437 to UTF-8: one table of 256 glyphs, row by row of sixteen codes. The way
// back is a table of the upper 128 glyphs' code points, sorted once and searched.
#include "base/cp437.h"

#include <algorithm>
#include <array>

namespace {
// Hex escapes keep the source ASCII; eight codes a row.
// clang-format off
const char* const kGlyphs[256] = {
    " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",  // 00
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",  // 08
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",  // 10
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",  // 18
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",  // 78
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",  // 80
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",  // 88
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",  // 90
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",  // 98
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",  // A0
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",  // A8
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",  // B0
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",  // B8
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",  // C0
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",  // C8
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",  // D0
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",  // D8
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",  // E0
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",  // E8
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",  // F0
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",  // F8
};
// clang-format on

struct CodePointChar {
  uint32_t code;
  uint8_t ch;
};

uint32_t CodePointOf(std::string_view utf8) {
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(utf8[i])); };
  switch (utf8.size()) {
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return byte(0);
  }
}

using UpperHalf = std::array<CodePointChar, 128>;

UpperHalf SortedUpperHalf() {
  UpperHalf table{};
  for (int ch = 128; ch < 256; ++ch)
    table[ch - 128] = {CodePointOf(kGlyphs[ch]), static_cast<uint8_t>(ch)};
  std::sort(table.begin(), table.end(),
            [](const CodePointChar& a, const CodePointChar& b) { return a.code < b.code; });
  return table;
}

// What the lead byte starts: how many continuation bytes follow, the bits it
// carries, and the range of the first continuation (narrowed where RFC 3629
// rules out overlong forms, surrogates and code points past U+10FFFF).
struct Lead {
  uint8_t need, bits, low, high;
};

Lead LeadFor(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, static_cast<uint8_t>(byte & 0x1F), 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0x00, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x0D, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, static_cast<uint8_t>(byte & 0x0F), 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x00, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, static_cast<uint8_t>(byte & 0x07), 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x04, 0x80, 0x8F};
  return {0, 0, 0, 0};  // a continuation byte, C0, C1 or F5-FF: starts nothing
}
}  // namespace

std::string_view Cp437ToUtf8(uint8_t ch) { return kGlyphs[ch]; }

uint32_t Cp437CodePoint(uint8_t ch) { return CodePointOf(kGlyphs[ch]); }

uint8_t PcCharForCodePoint(uint32_t cp) {
  static const UpperHalf kTable = SortedUpperHalf();
  auto at = std::lower_bound(kTable.begin(), kTable.end(), cp,
                             [](const CodePointChar& e, uint32_t code) { return e.code < code; });
  return at != kTable.end() && at->code == cp ? at->ch : 0;
}

bool Utf8ToPc::Feed(uint8_t byte, uint8_t* pc) {
  if (need_ != 0) {
    if (byte >= low_ && byte <= high_) {
      code_ = code_ << 6 | (byte & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ != 0) return false;
      *pc = PcCharForCodePoint(code_);
      return *pc != 0;
    }
    need_ = 0;  // broken off: this byte is looked at on its own
  }
  if (byte < 0x80) {
    *pc = byte;
    return true;
  }
  Lead lead = LeadFor(byte);
  need_ = lead.need;
  code_ = lead.bits;
  low_ = lead.low;
  high_ = lead.high;
  return false;
}
