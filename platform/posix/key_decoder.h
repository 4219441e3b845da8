// Terminal key sequences to BIOS keys: xterm, VT220/rxvt and Linux-console forms
// of the function keys, cursor keys and editing keys, and ESC-letter for Alt,
// become 0 and the PC scan code; Alt with any other character is no key at all. A
// lone ESC stays ESC once no more bytes follow. UTF-8 text becomes the PC
// character set's byte for it.
#pragma once
#include <cstdint>
#include <string>

#include "base/cp437.h"

class KeyDecoder {
 public:
  /// Takes one byte from the terminal; finished keys are appended to *keys.
  void Feed(uint8_t byte, std::string* keys);
  /// No further byte came in time: what is pending counts as typed.
  void Timeout(std::string* keys);
  /// Bytes are held back, waiting to see whether a sequence goes on.
  bool pending() const { return !pending_.empty() || utf8_.pending(); }

 private:
  void Resolve(bool final, std::string* keys);
  void EmitUtf8(uint8_t byte, std::string* keys);
  void EmitPlain(uint8_t byte, std::string* keys);
  /// pending_ is ESC and byte: true when that is Alt with a character no sysop key
  /// uses, then taken off pending_ and dropped.
  bool DropsAltCharacter(uint8_t byte);

  std::string pending_;
  Utf8ToPc utf8_;
  bool drop_utf8_ = false;  // the character coming is the second half of an Alt key
  bool after_cr_ = false;
};

/// The PC scan code of Alt with this letter (either case), or 0.
uint8_t AltLetterScan(char letter);
