// The line's two stages. A VT-family terminal shows UTF-8 and clears without
// homing the cursor (only BBS terminals home on ESC [2J, and FF is a line feed to
// it), so for a UTF-8 caller every byte 128-255 leaves as its glyph, as the mirror
// shows it, and every clear is followed or preceded by a home.
#include "platform/posix/line_codec.h"

#include <algorithm>
#include <cstring>

#include "base/terminal_codes.h"
#include "platform/posix/telnet_codec.h"

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint8_t kFormFeed = 12;
constexpr std::string_view kAnsiClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";

// The glyphs of 128-255 as bytes and lengths, for the block path.
struct HighGlyphs {
  char bytes[128][4];
  uint8_t size[128];
  HighGlyphs() : bytes{}, size{} {
    for (int b = 128; b < 256; ++b) {
      const std::string_view g = Cp437ToUtf8(static_cast<uint8_t>(b));
      std::memcpy(bytes[b - 128], g.data(), std::min<size_t>(g.size(), 4));
      size[b - 128] = static_cast<uint8_t>(std::min<size_t>(g.size(), 4));
    }
  }
};

void PutGlyph(uint8_t byte, std::string* out) {
  if (byte < 128) {
    out->push_back(static_cast<char>(byte));
  } else {
    out->append(Cp437ToUtf8(byte));
  }
}
}  // namespace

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
// every other byte leaves as its glyph (one to four bytes), gathered on the stack
// and appended a piece at a time.
void Utf8Output::PutBlock(const uint8_t* in, size_t n, std::string* out) {
  static const HighGlyphs kHigh;
  constexpr size_t kPiece = 256;
  char buf[kPiece * 4];
  size_t i = 0;
  while (i < n) {
    if (avatar_ != Avatar::kNone || clear_ != 0) {
      Put(in[i++], out);
      continue;
    }
    const size_t end = std::min(n, i + kPiece);
    size_t len = 0;
    for (; i < end; ++i) {
      const uint8_t b = in[i];
      if (b >= 128) {
        std::memcpy(buf + len, kHigh.bytes[b - 128], 4);  // room for 4; size says how many count
        len += kHigh.size[b - 128];
      } else if (b == kEsc || b == kFormFeed || b == avatar::kCommand || b == avatar::kRepeat) {
        break;
      } else {
        buf[len++] = static_cast<char>(b);
      }
    }
    out->append(buf, len);
    if (i < end) Put(in[i++], out);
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
