// The PC character set (code page 437) as UTF-8, with the screen glyphs for the
// control codes 1-31 and 127 that the text screen shows; and the way back, UTF-8
// text to the PC characters 128-255 whose glyphs it shows.
#pragma once
#include <cstdint>
#include <string_view>

/// The UTF-8 form of the glyph of ch; 0 is shown as a blank.
std::string_view Cp437ToUtf8(uint8_t ch);
/// The code point of the glyph of ch (0 as a blank, U+0020).
uint32_t Cp437CodePoint(uint8_t ch);

/// The PC character 128-255 whose glyph is the code point cp; 0 when none is.
/// Control-code glyphs (the smiley of 1, the house of 127) are not looked up:
/// typing them must not give a control key.
uint8_t PcCharForCodePoint(uint32_t cp);

/// UTF-8 to PC characters, a byte at a time; a character cut across calls still
/// decodes. ASCII is itself; a character the PC set lacks, and bytes that are not
/// well-formed UTF-8 (RFC 3629: no overlong forms, surrogates or code points past
/// U+10FFFF), are dropped. A byte that breaks a sequence starts afresh.
class Utf8ToPc {
 public:
  /// Takes one byte; true with *pc set when the byte ends a character.
  [[nodiscard]] bool Feed(uint8_t byte, uint8_t* pc);
  /// Part of a character has come and the rest has not.
  bool pending() const { return need_ != 0; }
  /// Drops a character that has come in part.
  void Reset() { need_ = 0; }

 private:
  uint32_t code_ = 0;
  uint8_t need_ = 0;                  // continuation bytes still to come
  uint8_t low_ = 0x80, high_ = 0xBF;  // the range the next one must be in
};
