// Plain text work with no machine behind it: ASCII upper-casing, the forgiving
// number reader, the decimal writer, control bytes found and blanked, and flag
// tests. Every layer uses these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Eight bytes at a time, for the text the list and the emulator go through by the
// megabyte: a word holds a byte below n (n at most 128) exactly when subtracting n
// from every byte borrows into a top bit that was clear.
namespace text_detail {
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kTops = 0x8080808080808080ULL;
constexpr uint64_t HasByteBelow(uint64_t word, uint8_t n) {
  return (word - n * kOnes) & ~word & kTops;
}
inline uint64_t Word(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
}  // namespace text_detail

/// How many of the first n bytes of text come before the first one below 32 (a
/// control character); n when there is none.
inline size_t PrintableRun(const uint8_t* text, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (text_detail::HasByteBelow(text_detail::Word(text + i), 32) != 0) break;
  }
  while (i < n && text[i] >= 32) ++i;
  return i;
}

/// How many of the first n bytes of text come before the first control byte (below
/// 32) that `stops` marks; n when there is none. Sixteen bytes a step where SSE2
/// is, each control byte in them looked up.
inline size_t RunBefore(const uint8_t* text, size_t n, const bool (&stops)[32]) {
  size_t i = 0;
#if defined(__SSE2__)
  // Signed compares: a byte below 32 is one below 0x80 + 32 once its top bit flips.
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i below_space = _mm_set1_epi8(static_cast<char>(0x80 + 32));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    auto below = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(_mm_xor_si128(v, sign), below_space)));
    for (; below != 0; below &= below - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(below));
      if (stops[text[at]]) return at;
    }
  }
#endif
  for (; i < n; ++i) {
    if (text[i] < 32 && stops[text[i]]) return i;
  }
  return n;
}

/// A control byte: below 32, or 127 (DEL).
constexpr bool IsControlByte(uint8_t c) { return c < 32 || c == 127; }

/// Each of the n bytes of text for which blanked(byte) holds becomes `with`, one for
/// one, so that what follows stays in its column: text from a host file made safe
/// to show or to write on one line. By default the control bytes become blanks.
template <typename Blanked = bool (*)(uint8_t)>
void BlankControls(char* text, size_t n, char with = ' ', Blanked blanked = IsControlByte) {
  for (size_t i = 0; i < n; ++i) {
    if (blanked(static_cast<uint8_t>(text[i]))) text[i] = with;
  }
}

/// Some of the n bytes is a control byte (IsControlByte).
inline bool HasControl(const uint8_t* text, size_t n) {
  using text_detail::HasByteBelow, text_detail::kOnes;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t word = text_detail::Word(text + i);
    if ((HasByteBelow(word, 32) | HasByteBelow(word ^ (0x7F * kOnes), 1)) != 0) return true;
  }
  for (; i < n; ++i) {
    if (IsControlByte(text[i])) return true;
  }
  return false;
}

/// A column of a row, 16 bytes at a time: the first n bytes of a text that has
/// exactly N bytes of room (a ShortString<N>'s data) with every control byte
/// blanked, then blanks, as N / 16 + 1 whole blocks of 16 bytes at out. Only those
/// N bytes are read, straight from where they are (no copy of them on the way).
template <size_t N>
inline void StoreTextColumn(char* out, const char* text, size_t n) {
  constexpr size_t kBlocks = N / 16 + 1;
#if defined(__SSE2__)
  // Byte i of block k is the text's while i < n - 16 k: one compare of the bytes'
  // places against what is left (at most N, so it fits a signed byte).
  static_assert(N <= 100);
  const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const int shown = static_cast<int>(n < N ? n : N);
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(127);
  const __m128i del_to_blank = _mm_set1_epi8(127 ^ ' ');
  for (size_t k = 0; k < kBlocks; ++k) {
    const size_t at = 16 * k;
    __m128i v = _mm_setzero_si128();
    if (at + 16 <= N) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    } else if (at >= N) {
      // past the room: blanks
    } else if constexpr (N >= 16) {
      // The last bytes, loaded as the 16 that end at N and moved down into place.
      v = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + N - 16)),
                         16 - N % 16);
    } else if constexpr (N >= 8) {
      uint64_t lo = 0, hi = 0;
      std::memcpy(&lo, text, 8);
      if constexpr (N > 8) {
        std::memcpy(&hi, text + N - 8, 8);
        hi >>= 8 * (16 - N);
      }
      v = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    } else if constexpr (N >= 4) {
      uint32_t lo = 0, hi = 0;
      std::memcpy(&lo, text, 4);
      if constexpr (N > 4) {
        std::memcpy(&hi, text + N - 4, 4);
        hi >>= 8 * (8 - N);
      }
      const uint64_t both = lo | (uint64_t{hi} << 32);
      v = _mm_cvtsi64_si128(static_cast<long long>(both));
    } else {
      alignas(16) uint8_t few[16] = {};
      std::memcpy(few, text, N);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(few));
    }
    const auto left = static_cast<char>(shown - static_cast<int>(at));
    const __m128i in = _mm_cmpgt_epi8(_mm_set1_epi8(left), places);
    v = _mm_max_epu8(_mm_and_si128(v, in), blank);
    v = _mm_xor_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, del), del_to_blank));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
  }
#else
  for (size_t i = 0; i < 16 * kBlocks; ++i) {
    const auto c = i < N ? static_cast<uint8_t>(text[i]) : uint8_t{0};
    out[i] = i < n && !IsControlByte(c) ? static_cast<char>(c) : ' ';
  }
#endif
}

/// AsciiUpper of each of the n bytes of in, written to out.
inline void UpperCopy(const uint8_t* in, size_t n, uint8_t* out) {
  using text_detail::kOnes, text_detail::kTops;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t word = text_detail::Word(in + i);
    const uint64_t low7 = word & ~kTops;
    // Top bit of each byte: a-z (and not a byte of the upper half).
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = from_a & ~past_z & ~word & kTops;
    const uint64_t upper = word - (lower >> 2);  // 0x80 >> 2 is the 0x20 apart
    std::memcpy(out + i, &upper, sizeof upper);
  }
  for (; i < n; ++i) out[i] = AsciiUpper(in[i]);
}
/// Every bit of mask is set in value (true for mask 0).
constexpr bool BitsSet(uint16_t value, uint16_t mask) { return (value & mask) == mask; }
