// The line's two stages. A VT-family terminal shows UTF-8 and clears without
// homing the cursor (only BBS terminals home on ESC [2J, and FF is a line feed to
// it), so for a UTF-8 caller every byte 128-255 leaves as its glyph, as the mirror
// shows it, and every clear is followed or preceded by a home.
#include "platform/posix/line_codec.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PARDAVEL_WIDE_GLYPHS 1
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/terminal_codes.h"
#include "platform/posix/telnet_codec.h"
#include "platform/processor.h"

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint8_t kFormFeed = 12;
constexpr std::string_view kAnsiClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";

// Each byte's glyph stored whole (at most three bytes, the length last, so one
// 4-byte copy writes it); length 0 marks the bytes that may start a clear or an
// AVATAR sequence, which leave through the byte path.
struct Glyph {
  char bytes[3];
  uint8_t size;
};
static_assert(sizeof(Glyph) == 4);

struct GlyphTable {
  Glyph glyph[256];
  GlyphTable() : glyph{} {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      const std::string_view g = byte < 128
                                     ? std::string_view(reinterpret_cast<const char*>(&byte), 1)
                                     : Cp437ToUtf8(byte);
      const size_t size = std::min<size_t>(g.size(), sizeof glyph[b].bytes);
      std::memcpy(glyph[b].bytes, g.data(), size);
      glyph[b].size = static_cast<uint8_t>(size);
    }
    for (uint8_t b : {kEsc, kFormFeed, avatar::kCommand, avatar::kRepeat}) glyph[b].size = 0;
  }
};

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Eight bytes with none below 32 and none above 127: they leave as they are.
bool Plain(uint64_t w) { return ((w | (w - kOnes * 0x20)) & kHighBits) == 0; }

// Some byte of the eight is below 32. Borrows may mark the wrong byte, but never
// a word that has none.
bool HasControl(uint64_t w) { return ((w - kOnes * 0x20) & ~w & kHighBits) != 0; }

// A glyph as one word: copied out whole, its length read from the register.
struct GlyphWord {
  uint32_t word;
  size_t size() const {
    return std::endian::native == std::endian::little ? word >> 24 : word & 0xFF;
  }
};

GlyphWord Load(const Glyph* table, uint8_t byte) {
  GlyphWord g;
  std::memcpy(&g.word, &table[byte], sizeof g.word);
  return g;
}

// Writes the glyph and steps past its bytes (the fourth byte is scratch).
void Store(GlyphWord g, char** dst) {
  std::memcpy(*dst, &g.word, sizeof g.word);
  *dst += g.size();
}

// Glyphs one at a time, stopping before a byte that may change the state.
size_t EncodeChecked(const Glyph* table, const uint8_t* in, size_t n, char** dst) {
  size_t i = 0;
  for (; i < n; ++i) {
    const GlyphWord g = Load(table, in[i]);
    if (g.size() == 0) break;
    Store(g, dst);
  }
  return i;
}

// The glyphs of in[0, n) into dst, which has room for three bytes each and one
// more; stops before the first byte that may change the state. Returns the bytes
// read and sets *end past the bytes written. Eight bytes at a time: as they are
// when all are printable ASCII, through the table without a check when none is a
// control byte, else one at a time.
const GlyphTable& Glyphs() {
  static const GlyphTable kGlyphs;
  return kGlyphs;
}

size_t EncodeRunPortable(const uint8_t* in, size_t n, char* dst, char** end) {
  const Glyph* table = Glyphs().glyph;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, in + i, sizeof w);
    if (Plain(w)) {
      std::memcpy(dst, &w, sizeof w);
      dst += 8;
    } else if (!HasControl(w)) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) Store(Load(table, in[i + k]), &dst);
    } else if (const size_t k = EncodeChecked(table, in + i, 8, &dst); k < 8) {
      *end = dst;
      return i + k;
    }
  }
  i += EncodeChecked(table, in + i, n - i, &dst);
  *end = dst;
  return i;
}

#if defined(PARDAVEL_WIDE_GLYPHS)
#define PARDAVEL_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))

// The high half's glyphs as byte planes for the 128-entry byte lookups: lead,
// second and third byte (0 for a glyph of two).
struct GlyphPlanes {
  alignas(64) uint8_t plane[3][128];
  GlyphPlanes() : plane{} {
    const GlyphTable& glyphs = Glyphs();
    for (int b = 0; b < 128; ++b) {
      const Glyph& g = glyphs.glyph[128 + b];
      for (int k = 0; k < 3; ++k) plane[k][b] = static_cast<uint8_t>(g.bytes[k]);
    }
  }
};

// For each output lane of a step, the input byte it comes from; and the bytes that
// may change the state, all below 64, marked in a 64-entry table.
constexpr size_t kWideStep = 21;  // bytes a step: three lanes each in 64
struct WideLanes {
  alignas(64) uint8_t spread[64] = {};
  alignas(64) uint8_t special[64] = {};
  constexpr WideLanes() {
    for (int lane = 0; lane < 64; ++lane)
      spread[lane] = static_cast<uint8_t>(lane < int{3 * kWideStep} ? lane / 3 : 0);
    for (uint8_t b : {kEsc, kFormFeed, avatar::kCommand, avatar::kRepeat}) special[b] = 0xFF;
  }
};
constexpr WideLanes kLanes;

// Twenty-one bytes a step: all ASCII leave as they are; else each byte's lead, second
// and third bytes are looked up at once in lanes 3i, 3i+1 and 3i+2, the lanes past
// its length squeezed out, and 64 bytes stored (dst has room for them). From a step
// with a byte that may change the state on, the portable path goes on and stops
// before that byte.
PARDAVEL_WIDE_TARGET size_t EncodeRunWide(const uint8_t* in, size_t n, char* dst, char** end) {
  static const GlyphPlanes kPlanes;
  const uint8_t(&p)[3][128] = kPlanes.plane;
  const __m512i lead0 = _mm512_load_si512(p[0]), lead1 = _mm512_load_si512(p[0] + 64);
  const __m512i second0 = _mm512_load_si512(p[1]), second1 = _mm512_load_si512(p[1] + 64);
  const __m512i third0 = _mm512_load_si512(p[2]), third1 = _mm512_load_si512(p[2] + 64);
  const __m512i spread_v = _mm512_load_si512(kLanes.spread);
  const __m512i special_v = _mm512_load_si512(kLanes.special);
  constexpr uint64_t kLeads = 0x1249249249249249ULL;  // lanes 3i
  constexpr uint64_t kSeconds = kLeads << 1, kThirds = kLeads << 2;
  const __m512i below_64 = _mm512_set1_epi8(64);
  size_t i = 0;
  while (i < n) {
    // The last step loads only the bytes left; the lanes past them read as NUL.
    const size_t count = std::min(n - i, kWideStep);
    const __m512i wide = _mm512_maskz_loadu_epi8((1ULL << count) - 1, in + i);
    const __m512i marks = _mm512_maskz_permutexvar_epi8(~0ULL, wide, special_v);
    if ((_mm512_test_epi8_mask(marks, marks) & _mm512_cmplt_epu8_mask(wide, below_64)) != 0) {
      return i + EncodeRunPortable(in + i, n - i, dst, end);
    }
    if (_mm512_movepi8_mask(wide) == 0) {
      _mm512_storeu_si512(dst, wide);
    } else {
      const __m512i at =
          _mm512_maskz_permutexvar_epi8(~0ULL, spread_v, wide);  // byte i in lanes 3i..3i+2
      const __mmask64 high = _mm512_movepi8_mask(at);
      __m512i bytes = _mm512_permutex2var_epi8(lead0, at, lead1);
      bytes = _mm512_mask_mov_epi8(bytes, kSeconds, _mm512_permutex2var_epi8(second0, at, second1));
      bytes = _mm512_mask_mov_epi8(bytes, kThirds, _mm512_permutex2var_epi8(third0, at, third1));
      bytes = _mm512_mask_mov_epi8(bytes, ~high, at);  // ASCII as it is
      // Every high glyph has a second byte; a third one is never 0.
      const __mmask64 shown = kSeconds | (kThirds & _mm512_test_epi8_mask(bytes, bytes));
      const __mmask64 keep = (kLeads | (high & shown)) & ((1ULL << (3 * count)) - 1);
      _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, bytes));
      dst += __builtin_popcountll(keep) - count;
    }
    dst += count;
    i += count;
  }
  *end = dst;
  return n;
}

bool WideGlyphsSupported() { return ProcessorHasAvx512Vbmi2(); }
#else
bool WideGlyphsSupported() { return false; }
#endif

bool& WideGlyphsOn() {
  static bool on = WideGlyphsSupported();
  return on;
}

// Room EncodeRun needs past three bytes a glyph.
constexpr size_t kRunSlack = 64;

size_t EncodeRun(const uint8_t* in, size_t n, char* dst, char** end) {
#if defined(PARDAVEL_WIDE_GLYPHS)
  if (WideGlyphsOn()) return EncodeRunWide(in, n, dst, end);
#endif
  return EncodeRunPortable(in, n, dst, end);
}

void PutGlyph(uint8_t byte, std::string* out) {
  if (byte < 128) {
    out->push_back(static_cast<char>(byte));
  } else {
    out->append(Cp437ToUtf8(byte));
  }
}
}  // namespace

bool SetWideGlyphs(bool on) {
  const bool was = WideGlyphsOn();
  WideGlyphsOn() = on && WideGlyphsSupported();
  return was;
}

void Utf8Output::Put(uint8_t byte, std::string* out) {
  switch (avatar_) {
    case Avatar::kNone: PutText(byte, out); return;
    case Avatar::kCommand:
      PutArgument(byte, out);
      if (byte == avatar::kRepeatPattern) {
        avatar_ = Avatar::kPatternLength;
        return;
      }
      arguments_ = avatar::FixedCommandLength(byte) > 2 ? avatar::FixedCommandLength(byte) - 2 : 0;
      avatar_ = arguments_ != 0 ? Avatar::kArguments : Avatar::kNone;
      return;
    case Avatar::kPatternLength:
      PutArgument(byte, out);
      arguments_ = static_cast<size_t>(byte) + 1;  // the pattern and its count
      avatar_ = Avatar::kArguments;
      return;
    case Avatar::kArguments:
      PutArgument(byte, out);
      if (--arguments_ == 0) avatar_ = Avatar::kNone;
      return;
  }
}

// Outside a sequence only ESC, FF and the two AVATAR leads change the state;
// the runs between them go through the glyph table a piece at a time, gathered on
// the stack and appended whole.
void Utf8Output::PutBlock(const uint8_t* in, size_t n, std::string* out) {
  constexpr size_t kPiece = 1024;
  char buf[kPiece * 3 + kRunSlack];
  size_t i = 0;
  while (i < n) {
    if (avatar_ != Avatar::kNone || clear_ != 0) {
      Put(in[i++], out);
      continue;
    }
    const size_t piece = std::min(n - i, kPiece);
    char* end = buf;
    const size_t taken = EncodeRun(in + i, piece, buf, &end);
    out->append(buf, static_cast<size_t>(end - buf));
    i += taken;
    if (taken < piece) Put(in[i++], out);
  }
}

void Utf8Output::PutText(uint8_t byte, std::string* out) {
  if (byte == kFormFeed) {
    clear_ = 0;
    out->append(kHomeAndClear);
    return;
  }
  if (byte == avatar::kCommand) {
    clear_ = 0;
    out->push_back(static_cast<char>(byte));
    avatar_ = Avatar::kCommand;
    return;
  }
  if (byte == avatar::kRepeat) {
    clear_ = 0;
    out->push_back(static_cast<char>(byte));
    avatar_ = Avatar::kArguments;
    arguments_ = 2;  // the character and the count
    return;
  }
  if (byte == static_cast<uint8_t>(kAnsiClear[clear_])) {
    ++clear_;
  } else {
    clear_ = byte == kEsc ? 1 : 0;
  }
  PutGlyph(byte, out);
  if (clear_ == kAnsiClear.size()) {
    out->append(kHome);
    clear_ = 0;
  }
}

void Utf8Output::PutArgument(uint8_t byte, std::string* out) {
  clear_ = 0;
  PutGlyph(byte, out);
}

LineCodec::LineCodec(const LineChoice& choice)
    : by_terminal_type_(choice.telnet && choice.charset == LineChoice::Charset::kByTerminalType),
      utf8_(choice.charset == LineChoice::Charset::kUtf8) {
  if (choice.telnet) telnet_ = std::make_unique<TelnetCodec>(by_terminal_type_);
  passes_through_ = !telnet_ && !utf8_;
}

LineCodec::~LineCodec() = default;

void LineCodec::Open(std::string* out) {
  if (telnet_) telnet_->Offer(out);
}

// UTF-8 never holds byte 255, and the bytes below 128 are the door's own, so
// what the UTF-8 translation gives has nothing for telnet to double.
void LineCodec::EncodeTranslated(const uint8_t* in, size_t n, std::string* out) {
  if (utf8_) {
    EncodeUtf8(in, n, out);
  } else {
    telnet_->Encode(in, n, out);
  }
}

void LineCodec::EncodeUtf8(const uint8_t* in, size_t n, std::string* out) {
  utf8_out_.PutBlock(in, n, out);
}

void LineCodec::Decode(const uint8_t* in, size_t n, std::string* keys, std::string* reply) {
  std::string_view bytes(reinterpret_cast<const char*>(in), n);
  if (telnet_) {
    scratch_.clear();
    telnet_->Decode(in, n, &scratch_, reply);
    bytes = scratch_;
  }
  if (utf8_) {
    DecodeUtf8(bytes, keys);
  } else {
    keys->append(bytes);
  }
}

void LineCodec::AnswersSent() {
  if (telnet_) telnet_->AnswersSent();
}

size_t LineCodec::answers_waiting() const { return telnet_ ? telnet_->answers_waiting() : 0; }

void LineCodec::DecodeUtf8(std::string_view bytes, std::string* keys) {
  for (char c : bytes) {
    uint8_t ch = 0;
    if (utf8_in_.Feed(static_cast<uint8_t>(c), &ch)) keys->push_back(static_cast<char>(ch));
  }
}

bool LineCodec::choosing() const { return by_terminal_type_ && !telnet_->terminal_type_settled(); }

void LineCodec::Choose() {
  if (!by_terminal_type_) return;
  by_terminal_type_ = false;
  utf8_ = TerminalTypeWantsUtf8(telnet_->terminal_type());
  passes_through_ = !telnet_ && !utf8_;
}

std::string LineCodec::terminal_type() const {
  return telnet_ ? telnet_->terminal_type() : std::string();
}
