// The key table and the matcher. An unknown CSI or SS3 sequence is dropped whole,
// so a key this table lacks never reaches the door as a burst of stray letters;
// so is Alt with a character that is no letter (Alt-+, Alt-=, Alt-1), which has no
// PC scan code the sysop keys use and must not type its character.
// Enter (CR, LF, or CR LF) is one CR; DEL is BS, since most terminals send DEL for
// the Backspace key and the door edits with BS. The mirror shows the PC character
// set as UTF-8, so UTF-8 typed at the terminal becomes the PC character it shows;
// a character the PC set lacks, or a broken sequence, is dropped.
#include "platform/posix/key_decoder.h"

#include <cstring>
#include <string_view>

#include "base/text.h"

namespace {
constexpr char kEsc = 27;
constexpr size_t kMaxSequence = 16;

struct KeySequence {
  const char* bytes;
  uint8_t scan;
};

// After tmux tty_default_raw_keys: each row one terminal's form of one key.
// The forms of one key side by side.
// clang-format off
constexpr KeySequence kKeys[] = {
    // F1-F4: xterm SS3, VT220/rxvt CSI n ~, Linux console CSI [ letter.
    {"\033OP", 0x3B}, {"\033OQ", 0x3C}, {"\033OR", 0x3D}, {"\033OS", 0x3E},
    {"\033[11~", 0x3B}, {"\033[12~", 0x3C}, {"\033[13~", 0x3D}, {"\033[14~", 0x3E},
    {"\033[[A", 0x3B}, {"\033[[B", 0x3C}, {"\033[[C", 0x3D}, {"\033[[D", 0x3E},
    {"\033[[E", 0x3F},
    // F5-F12.
    {"\033[15~", 0x3F}, {"\033[17~", 0x40}, {"\033[18~", 0x41}, {"\033[19~", 0x42},
    {"\033[20~", 0x43}, {"\033[21~", 0x44}, {"\033[23~", 0x85}, {"\033[24~", 0x86},
    // Cursor keys, normal and application mode.
    {"\033[A", 0x48}, {"\033[B", 0x50}, {"\033[C", 0x4D}, {"\033[D", 0x4B},
    {"\033OA", 0x48}, {"\033OB", 0x50}, {"\033OC", 0x4D}, {"\033OD", 0x4B},
    // Editing keys.
    {"\033[H", 0x47}, {"\033OH", 0x47}, {"\033[1~", 0x47}, {"\033[7~", 0x47},
    {"\033[F", 0x4F}, {"\033OF", 0x4F}, {"\033[4~", 0x4F}, {"\033[8~", 0x4F},
    {"\033[5~", 0x49}, {"\033[6~", 0x51}, {"\033[2~", 0x52}, {"\033[3~", 0x53},
    {"\033[Z", 0x0F},  // Shift-Tab
};
// clang-format on

uint8_t Lookup(std::string_view seq) {
  for (const KeySequence& k : kKeys)
    if (seq == k.bytes) return k.scan;
  if (seq.size() == 2 && seq[0] == kEsc) return AltLetterScan(seq[1]);
  return 0;
}

bool IsPrefixOfLonger(std::string_view seq) {
  for (const KeySequence& k : kKeys) {
    std::string_view key(k.bytes);
    if (key.size() > seq.size() && key.substr(0, seq.size()) == seq) return true;
  }
  return false;
}

bool IsControlSequence(std::string_view seq) {
  return seq.size() >= 2 && (seq[1] == '[' || seq[1] == 'O');
}

bool IsComplete(std::string_view seq) {
  if (seq.size() < 3) return false;
  if (seq[1] == 'O') return true;  // SS3 takes one byte
  unsigned char last = static_cast<unsigned char>(seq.back());
  return last >= 0x40 && last <= 0x7E;
}
}  // namespace

uint8_t AltLetterScan(char letter) {
  static const char* const kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
  char up = AsciiUpper(letter);
  for (int row = 0; row < 3; ++row) {
    const char* at = up != '\0' ? std::strchr(kRows[row], up) : nullptr;
    if (at != nullptr) return static_cast<uint8_t>(kFirst[row] + (at - kRows[row]));
  }
  return 0;
}

void KeyDecoder::Feed(uint8_t byte, std::string* keys) {
  pending_.push_back(static_cast<char>(byte));
  Resolve(false, keys);
}

void KeyDecoder::Timeout(std::string* keys) {
  Resolve(true, keys);
  utf8_.Reset();  // half a character: the rest never came
  drop_utf8_ = false;
}

void KeyDecoder::Resolve(bool final, std::string* keys) {
  while (!pending_.empty()) {
    if (static_cast<unsigned char>(pending_[0]) >= 0x80) {
      EmitUtf8(static_cast<uint8_t>(pending_[0]), keys);
      pending_.erase(0, 1);
      continue;
    }
    utf8_.Reset();  // a character broken off by a plain byte is dropped
    drop_utf8_ = false;
    if (pending_[0] != kEsc) {
      EmitPlain(static_cast<uint8_t>(pending_[0]), keys);
      pending_.erase(0, 1);
      continue;
    }
    if (!final && IsPrefixOfLonger(pending_)) return;
    if (uint8_t scan = Lookup(pending_); scan != 0) {
      keys->push_back('\0');
      keys->push_back(static_cast<char>(scan));
      pending_.clear();
      after_cr_ = false;
      continue;
    }
    if (IsControlSequence(pending_)) {
      if (IsComplete(pending_) || pending_.size() >= kMaxSequence) {
        pending_.clear();  // a key we do not know
        continue;
      }
      if (!final) return;
    }
    if (pending_.size() == 1 && !final) return;
    if (pending_.size() == 2 && DropsAltCharacter(static_cast<uint8_t>(pending_[1]))) continue;
    EmitPlain(static_cast<uint8_t>(kEsc), keys);  // ESC on its own, the rest as typed
    pending_.erase(0, 1);
  }
}

// ESC and a printable character (or DEL) at once; ESC and a character of several
// UTF-8 bytes drop that character once it is whole.
bool KeyDecoder::DropsAltCharacter(uint8_t byte) {
  if (byte >= 0x80) {
    drop_utf8_ = true;
    pending_.erase(0, 1);
    return true;
  }
  if (byte < 0x20) return false;
  pending_.clear();
  after_cr_ = false;
  return true;
}

void KeyDecoder::EmitUtf8(uint8_t byte, std::string* keys) {
  uint8_t ch = 0;
  const bool whole = utf8_.Feed(byte, &ch);
  if (utf8_.pending()) return;
  const bool drop = drop_utf8_;
  drop_utf8_ = false;  // a character, or a broken one: either way the Alt key is over
  if (!whole) return;
  after_cr_ = false;
  if (!drop) keys->push_back(static_cast<char>(ch));
}

void KeyDecoder::EmitPlain(uint8_t byte, std::string* keys) {
  bool lf_after_cr = after_cr_ && byte == '\n';
  after_cr_ = (byte == '\r');
  if (lf_after_cr) return;
  if (byte == '\n') byte = '\r';
  if (byte == 127) byte = 8;
  keys->push_back(static_cast<char>(byte));
}
