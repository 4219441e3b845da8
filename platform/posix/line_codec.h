// The caller's line between the driver's buffers and the wire, as two stages: out,
// the door's bytes for a VT-family caller (CP437 as UTF-8, clears that home the
// cursor), else telnet's doubling of byte 255; in, telnet and then UTF-8 back to
// PC characters. A line without telnet or UTF-8 passes the bytes as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "platform/posix/line_choice.h"

class TelnetCodec;

/// Whether the UTF-8 output stage expands glyphs sixteen at a time with the
/// processor's byte-permute instructions (on by default where it has them); off, it
/// takes its portable path. Never on where they are missing. Returns the setting before.
bool SetWideGlyphs(bool on);

/// The output translation for a UTF-8 caller, byte by byte with its state kept
/// between calls: 128-255 become their CP437 glyphs, control bytes stay, FF and
/// ESC [2J become clears that also home the cursor. The argument bytes of
/// AVATAR codes (an attribute of 12 is FF) are never taken for a clear.
class Utf8Output {
 public:
  void Put(uint8_t byte, std::string* out);
  /// Put for each byte; runs of text outside any sequence go in one step.
  void PutBlock(const uint8_t* in, size_t n, std::string* out);

 private:
  void PutText(uint8_t byte, std::string* out);
  void PutArgument(uint8_t byte, std::string* out);

  enum class Avatar : uint8_t { kNone, kCommand, kPatternLength, kArguments };
  Avatar avatar_ = Avatar::kNone;
  size_t arguments_ = 0;  // AVATAR argument bytes still to come
  uint8_t clear_ = 0;     // how much of ESC [ 2 J has come
};

class LineCodec {
 public:
  explicit LineCodec(const LineChoice& choice);
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  /// What the line sends first, appended to *out: telnet's offers (and the
  /// terminal-type question); nothing on a line without telnet.
  void Open(std::string* out);
  /// The output stage: a block of the door's bytes, encoded and appended to *out.
  /// Inline for a line that passes bytes as they are: Transmit calls it per byte.
  void Encode(const uint8_t* in, size_t n, std::string* out) {
    if (!passes_through_) {
      EncodeTranslated(in, n, out);
    } else if (n == 1) {
      out->push_back(static_cast<char>(*in));
    } else {
      out->append(reinterpret_cast<const char*>(in), n);
    }
  }
  /// The input stage: bytes from the line, as keys appended to *keys; telnet's
  /// answers go to *reply (one of each kind while it waits to be sent). State
  /// carries over between calls.
  void Decode(const uint8_t* in, size_t n, std::string* keys, std::string* reply);
  /// Telnet's answers given so far have left for the line.
  void AnswersSent();
  /// Bytes of telnet answers not yet sent; 0 on a line without telnet.
  size_t answers_waiting() const;

  /// The character set waits for the client's terminal type, which has not come.
  bool choosing() const;
  /// Ends the wait: UTF-8 when the terminal type that came wants it, else CP437.
  /// A terminal type that comes later changes nothing.
  void Choose();
  bool utf8() const { return utf8_; }
  /// Neither telnet nor UTF-8: the door's bytes are the line's.
  bool passes_through() const { return passes_through_; }
  /// The client's terminal type; empty when it told none.
  std::string terminal_type() const;

 private:
  void EncodeTranslated(const uint8_t* in, size_t n, std::string* out);
  void EncodeUtf8(const uint8_t* in, size_t n, std::string* out);
  void DecodeUtf8(std::string_view bytes, std::string* keys);

  std::unique_ptr<TelnetCodec> telnet_;
  bool by_terminal_type_ = false;  // the character set is still to be chosen
  bool utf8_ = false;
  bool passes_through_ = true;  // neither telnet nor UTF-8: bytes leave as they are
  Utf8Output utf8_out_;
  Utf8ToPc utf8_in_;
  std::string scratch_;  // one stage's bytes on their way to the next
};
