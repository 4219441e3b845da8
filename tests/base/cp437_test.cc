// The PC character set both ways: every upper glyph found again by its code point,
// and UTF-8 decoded a byte at a time into PC characters, malformed input dropped.
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The decoder belongs to the caller, so a character begun in one call can be finished in the next.
// Feed returns true only when a byte completes a PC character; pc counts only then, and bytes that
// yield nothing add nothing to the result.
std::string Decode(Utf8ToPc& decoder, std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    uint8_t pc = 0;
    if (decoder.Feed(static_cast<uint8_t>(c), &pc)) out.push_back(static_cast<char>(pc));
  }
  return out;
}

// A new decoder for each call keeps an unfinished sequence from leaking into the next case.
std::string Decode(std::string_view bytes) {
  Utf8ToPc decoder;
  return Decode(decoder, bytes);
}

TEST(Cp437, EveryUpperGlyphDecodesToItsCharacter) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int ch = 128; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(Decode(Cp437ToUtf8(static_cast<uint8_t>(ch))), std::string(1, static_cast<char>(ch)));
  }
}

TEST(Cp437, CodePointsOfTheGlyphs) {
  struct Case {
    const char* name;
    uint8_t ch;
    uint32_t cp;
  } cases[] = {
      {"ASCII is itself", 0x41, 0x41},
      {"0 is shown as a blank", 0x00, 0x20},
      {"a control-code glyph: the smiley", 0x01, 0x263A},
      {"two bytes: cent sign", 0x9B, 0xA2},
      {"two bytes: yen sign", 0x9D, 0xA5},
      {"two bytes: right guillemet", 0xAF, 0xBB},
      {"three bytes: full block", 0xDB, 0x2588},
      {"the house of 127", 0x7F, 0x2302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cp437CodePoint(c.ch), c.cp);
  }
  // Each glyph's code point leads back to the character through the UTF-8 decoder.
  for (int ch = 128; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(PcCharForCodePoint(Cp437CodePoint(static_cast<uint8_t>(ch))), ch);
  }
}

// The answer 0 means that no character from 128 up has this code point. It cannot be mistaken for
// a match, since those start at 128. That is why 0x263A and 0x2302 give 0 here although they are
// the glyphs of 1 and 127.
TEST(Cp437, CodePointsWithoutAnUpperCharacter) {
  struct Case {
    const char* name;
    uint32_t cp;
    uint8_t ch;
  } cases[] = {
      {"box drawing horizontal", 0x2500, 0xC4},
      {"no-break space is 255", 0x00A0, 0xFF},
      {"first of the table", 0x00C7, 0x80},
      {"euro sign has none", 0x20AC, 0},
      {"smiley is a control-code glyph", 0x263A, 0},
      {"house is the glyph of 127", 0x2302, 0},
      {"ASCII is not looked up", 'A', 0},
      {"past the last code point", 0x10FFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PcCharForCodePoint(c.cp), c.ch);
  }
}

TEST(Cp437, Utf8ToPcDropsWhatIsNotWellFormed) {
  // Some literals are split because a hex escape takes in every hex digit after it: written
  // together, \xac and b would be read as one escape. In the row cut by a new lead, C3 ends the
  // unfinished E2 and starts its own sequence, so C3 A9 still yields 82h; dropping C3 along with
  // E2 would lose that character.
  struct Case {
    const char* name;
    std::string bytes;
    std::string chars;
  } cases[] = {
      {"ASCII as itself", "az\r\x7f", "az\r\x7f"},
      {"two- and three-byte glyphs", "\xc3\xa9\xe2\x94\x80", "\x82\xc4"},
      {"no PC character: dropped",
       "a\xe2\x82\xac"
       "b",
       "ab"},
      {"four-byte character dropped", "\xf0\x9f\x98\x80!", "!"},
      {"lone continuation bytes",
       "\x80\xbf"
       "a",
       "a"},
      {"C0 and C1 leads (overlong)",
       "\xc0\xaf\xc1\xbf"
       "a",
       "a"},
      {"three-byte overlong",
       "\xe0\x80\xaf"
       "a",
       "a"},
      {"surrogate",
       "\xed\xa0\x80"
       "a",
       "a"},
      {"past U+10FFFF",
       "\xf4\x90\x80\x80\xf5\x80"
       "a",
       "a"},
      {"cut by ASCII: the ASCII stays",
       "\xe2\x94"
       "a",
       "a"},
      {"cut by a new lead: the new one decodes", "\xe2\xc3\xa9", "\x82"},
      {"0xFF and 0xFE never appear",
       "\xff\xfe"
       "a",
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.chars);
  }
}

TEST(Cp437, Utf8ToPcHoldsAPartCharacterAcrossCalls) {
  Utf8ToPc decoder;
  EXPECT_EQ(Decode(decoder, "\xe2"), "");
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(Decode(decoder, "\x94"), "");
  // The three bytes carry 2, 14h and 0, so the code point is 2 * 4096 + 20 * 64 + 0 = 2500h, the
  // horizontal line at C4h.
  EXPECT_EQ(Decode(decoder, "\x80"), "\xc4");
  EXPECT_FALSE(decoder.pending());

  // C3 waits for one more byte. If Reset did not forget it, the A9 that follows would complete 82h
  // and the result would hold two characters instead of the b alone.
  EXPECT_EQ(Decode(decoder, "\xc3"), "");
  decoder.Reset();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(Decode(decoder,
                   "\xa9"
                   "b"),
            "b")
      << "after a reset the continuation is a stray byte";
}

}  // namespace
