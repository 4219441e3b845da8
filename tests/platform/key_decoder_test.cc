// Terminal byte strings and the BIOS keys they become.
#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/cp437.h"

namespace {

// Feeds terminal byte strings to a KeyDecoder one byte at a time and compares what it appends with
// the expected BIOS keys. An extended key is a zero byte and a scan code, so F1 is 00 3B, while
// letters, Enter and PC characters take one byte. The first table runs without a timeout; the
// second holds unfinished input, which Timeout must settle. The remaining tests type the glyphs of
// 128-255 back through the UTF-8 path and check the Alt scan codes without a decoder.
std::string Ext(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// The decoder is new for each call, so bytes held at the end of one case cannot reach the next.
std::string Decode(std::string_view bytes, bool timeout_at_end) {
  KeyDecoder d;
  std::string keys;
  for (char c : bytes) d.Feed(static_cast<uint8_t>(c), &keys);
  if (timeout_at_end) d.Timeout(&keys);
  return keys;
}

TEST(KeyDecoder, SequencesBecomeBiosKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
  };
  // Literals such as "\xac" "b" are split because a hex escape takes all hex digits after it and
  // would swallow the b. "\0331" needs no split: an octal escape ends after three digits, leaving
  // ESC and 1.
  const Case cases[] = {
      {"plain text", "ab1", "ab1"},
      {"F1 xterm", "\033OP", Ext(0x3B)},
      {"F1 vt220", "\033[11~", Ext(0x3B)},
      {"F1 linux console", "\033[[A", Ext(0x3B)},
      {"F5 linux console", "\033[[E", Ext(0x3F)},
      {"F9", "\033[20~", Ext(0x43)},
      {"F10", "\033[21~", Ext(0x44)},
      {"up", "\033[A", Ext(0x48)},
      {"down application mode", "\033OB", Ext(0x50)},
      {"left", "\033[D", Ext(0x4B)},
      {"right", "\033[C", Ext(0x4D)},
      {"home xterm", "\033[H", Ext(0x47)},
      {"home vt220", "\033[1~", Ext(0x47)},
      {"end rxvt", "\033[8~", Ext(0x4F)},
      {"page up", "\033[5~", Ext(0x49)},
      {"page down", "\033[6~", Ext(0x51)},
      {"insert", "\033[2~", Ext(0x52)},
      {"delete", "\033[3~", Ext(0x53)},
      {"Alt-S", "\033s", Ext(0x1F)},
      {"Alt-J upper", "\033J", Ext(0x24)},
      {"Alt-Q, Alt-M", "\033q\033m", Ext(0x10) + Ext(0x32)},
      {"keys around a sequence", "x\033[Ay", "x" + Ext(0x48) + "y"},
      {"Enter as CR", "\r", "\r"},
      {"Enter as LF", "\n", "\r"},
      {"CR LF is one Enter", "a\r\nb", "a\rb"},
      {"two Enters", "\r\r", "\r\r"},
      {"DEL is BS", "\x7f", "\b"},
      {"unknown CSI dropped", "\033[1;5Az", "z"},
      {"unknown SS3 dropped", "\033Ojz", "z"},
      {"Alt-1 is no key", "\0331", ""},
      {"Alt-+, Alt--, Alt-= are no keys", "\033+\033-\033=", ""},
      {"keys around Alt-=", "a\033=b", "ab"},
      {"Alt-Backspace is no key", "\033\x7f", ""},
      {"ESC before a control key stays", "\033\r", "\033\r"},
      {"ESC ESC then Alt-A", "\033\033a", "\033" + Ext(0x1E)},
      {"UTF-8 letters as PC characters", "\xc3\xa9\xc3\xbc", "\x82\x81"},
      {"UTF-8 box drawing", "\xe2\x96\x91", "\xb0"},
      {"not in the PC set dropped",
       "a\xe2\x82\xac"
       "b",
       "ab"},
      {"broken UTF-8 dropped",
       "\xff"
       "a\xc3"
       "b",
       "ab"},
      {"Alt with a UTF-8 letter is no key", "\033\xc3\xa9x", "x"},
      {"Alt with a broken UTF-8 letter",
       "\033\xc3"
       "b\xc3\xa9",
       "b\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, false), c.keys);
  }
}

TEST(KeyDecoder, HeldBytesWaitForTheTimeout) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"lone ESC", "\033", "\033"},
      {"ESC O is Alt-O", "\033O", Ext(0x18)},
      {"Alt-[ is no key", "\033[", ""},
      {"half a linux F-key", "\033[[", ""},
      {"half a vt220 F-key", "\033[1", "\033[1"},
      {"half a UTF-8 letter", "\xc3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    std::string keys;
    for (char ch : c.bytes) d.Feed(static_cast<uint8_t>(ch), &keys);
    // An early key would be wrong here: ESC may still grow into ESC [ A, which is one key, Up.
    EXPECT_EQ(keys, "") << "nothing before the timeout";
    EXPECT_TRUE(d.pending());
    // With no more bytes to come, ESC O turns into Alt-O (00 18), while half a UTF-8 letter gives
    // nothing.
    d.Timeout(&keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(d.pending());
  }
}

// The mirror shows 128-255 as these glyphs; typing one back must give its code.
TEST(KeyDecoder, EveryPcGlyphTypedBackIsItsCharacter) {
  for (int ch = 128; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    const std::string_view glyph = Cp437ToUtf8(static_cast<uint8_t>(ch));
    // Fatal on failure, because glyph.back() below needs a glyph that is not empty.
    ASSERT_GE(glyph.size(), 2u) << "a glyph above 127 is never ASCII";
    KeyDecoder d;
    std::string keys;
    // Stops one byte short: for 0xC4 this feeds E2 94, and the 80 after the check completes the
    // character.
    for (size_t i = 0; i + 1 < glyph.size(); ++i) d.Feed(static_cast<uint8_t>(glyph[i]), &keys);
    EXPECT_EQ(keys, "") << "nothing before the glyph's last byte";
    d.Feed(static_cast<uint8_t>(glyph.back()), &keys);
    EXPECT_EQ(keys, std::string(1, static_cast<char>(ch)));
    EXPECT_FALSE(d.pending());
  }
}

TEST(KeyDecoder, AltScanCodesFollowThePcKeyboard) {
  // A scan of 0 means the character has no Alt key; upper and lower case share one code.
  const struct {
    char letter;
    uint8_t scan;
  } cases[] = {{'q', 0x10}, {'p', 0x19}, {'a', 0x1E}, {'S', 0x1F}, {'j', 0x24},
               {'l', 0x26}, {'z', 0x2C}, {'M', 0x32}, {'1', 0},    {'[', 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(AltLetterScan(c.letter), c.scan);
  }
}

}  // namespace
