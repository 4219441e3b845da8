// The line's two stages: what the door's bytes become on the wire for each kind of
// caller, and what the caller's bytes become as keys; the same, byte by byte or in
// blocks, and across the choice made by the client's terminal type.
#include "platform/posix/line_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace std::string_literals;

namespace {

// Drives LineCodec in both directions: door bytes through Encode to the wire, and caller bytes
// through Decode to keys, with telnet replies kept apart. Output state lasts between calls, so a
// clear or an AVATAR command may be cut anywhere; the tests compare block output with the output
// of single bytes, on both glyph paths. On a line that goes by terminal type, Open asks for the
// type, Decode takes in the answer and Choose fixes the character set for both the codec's later
// output and its utf8() answer.
LineChoice Choice(bool telnet, LineChoice::Charset charset) {
  LineChoice choice;
  choice.kind = LineChoice::Kind::kFd;
  choice.telnet = telnet;
  choice.charset = charset;
  return choice;
}

std::string EncodeByteByByte(LineCodec& codec, std::string_view in) {
  std::string out;
  for (char c : in) {
    auto b = static_cast<uint8_t>(c);
    codec.Encode(&b, 1, &out);
  }
  return out;
}

// Hands over the whole input in one call, so the codec is free to take its block shortcuts, which
// single bytes give no room for.
std::string EncodeBlock(LineCodec& codec, std::string_view in) {
  std::string out;
  codec.Encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), &out);
  return out;
}

// Picks the UTF-8 stage's glyph path for as long as it lives; where the processor
// lacks the wide one both settings take the portable path.
class GlyphPath {
 public:
  // SetWideGlyphs returns the setting it replaces. The setting is shared by all encoders, so it is
  // put back in the destructor, which also runs when a failed ASSERT leaves the test early.
  explicit GlyphPath(bool wide) : was_(SetWideGlyphs(wide)) {}
  ~GlyphPath() { SetWideGlyphs(was_); }
  // A copy would restore the old setting a second time, possibly while another guard is in force.
  GlyphPath(const GlyphPath&) = delete;
  GlyphPath& operator=(const GlyphPath&) = delete;

 private:
  bool was_;
};

// Cuts the input into pieces of the given size, the last one shorter if need be. piece must not be
// 0, or the loop would not advance; empty input makes no call at all.
std::string DecodeAll(LineCodec& codec, std::string_view in, size_t piece, std::string* reply) {
  std::string keys;
  for (size_t at = 0; at < in.size(); at += piece) {
    codec.Decode(reinterpret_cast<const uint8_t*>(in.data()) + at, std::min(piece, in.size() - at),
                 &keys, reply);
  }
  return keys;
}

// The order tells the two clears apart: ESC [2J keeps its place and gains a home after it, while a
// form feed turns into home first, then clear.
const std::string kClearAndHome = "\x1b[2J\x1b[H";
const std::string kHomeAndClear = "\x1b[H\x1b[2J";

TEST(LineCodec, OutputForEachKindOfCaller) {
  using C = LineChoice::Charset;
  // The AVATAR rows end in a form feed that must clear, which proves how many arguments the
  // command took. In 16 08 0C 0C 0C the first two 0C are the row and column and pass unchanged;
  // only the third becomes home and clear. In the pattern repeat, 02 is the pattern's length, so
  // two pattern bytes and a count follow it.
  struct Case {
    const char* name;
    bool telnet;
    C charset;
    std::string in;
    std::string out;
  } cases[] = {
      {"PC bytes pass as they are", false, C::kCp437, "\xc4\xb3\x1b[2J\f\xff",
       "\xc4\xb3\x1b[2J\f\xff"},
      {"telnet doubles 255, nothing else", true, C::kCp437, "\xc4\x1b[2J\f\xff",
       "\xc4\x1b[2J\f\xff\xff"},
      {"UTF-8: the glyphs of 128-255", false, C::kUtf8, "\x80\xc4\xdb\xfa\xff",
       "\xc3\x87\xe2\x94\x80\xe2\x96\x88\xc2\xb7\xc2\xa0"},
      {"UTF-8: control bytes and ASCII stay", false, C::kUtf8, "a\x01\x07\b\r\n\x7f~",
       "a\x01\x07\b\r\n\x7f~"},
      {"UTF-8: ESC [2J also homes", false, C::kUtf8, "x\x1b[2Jy", "x" + kClearAndHome + "y"},
      {"UTF-8: FF clears and homes", false, C::kUtf8, "x\fy", "x" + kHomeAndClear + "y"},
      {"UTF-8: other sequences untouched", false, C::kUtf8, "\x1b[1;36;40m\x1b[2K\x1b[J\x1b[0J",
       "\x1b[1;36;40m\x1b[2K\x1b[J\x1b[0J"},
      {"UTF-8: ESC ESC [2J", false, C::kUtf8, "\x1b\x1b[2J", "\x1b" + kClearAndHome},
      {"UTF-8: two clears in a row", false, C::kUtf8, "\x1b[2J\x1b[2J",
       kClearAndHome + kClearAndHome},
      // The AVATAR key colour is ^V^A 12: an attribute, not a clear.
      {"UTF-8: an AVATAR attribute of 12 is no clear", false, C::kUtf8, "\x16\x01\x0cK\f",
       "\x16\x01\x0cK" + kHomeAndClear},
      {"UTF-8: AVATAR repeat of the box line", false, C::kUtf8, "\x19\xc4\x0c\f",
       "\x19\xe2\x94\x80\x0c" + kHomeAndClear},
      {"UTF-8: AVATAR locate takes two", false, C::kUtf8, "\x16\x08\x0c\x0c\f",
       "\x16\x08\x0c\x0c" + kHomeAndClear},
      {"UTF-8: AVATAR clear area is its own command", false, C::kUtf8, "\x16\x0c\x0c\x0c\x0c\f",
       "\x16\x0c\x0c\x0c\x0c" + kHomeAndClear},
      {"UTF-8: AVATAR pattern repeat", false, C::kUtf8, "\x16\x19\x02\x0c\x0c\x0c\f",
       "\x16\x19\x02\x0c\x0c\x0c" + kHomeAndClear},
      {"UTF-8: AVATAR clear to end of row takes none", false, C::kUtf8, "\x16\x07\f",
       "\x16\x07" + kHomeAndClear},
      {"UTF-8 over telnet", true, C::kUtf8, "\xc4\f\xff",
       "\xe2\x94\x80" + kHomeAndClear + "\xc2\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineCodec whole(Choice(c.telnet, c.charset));
    EXPECT_EQ(EncodeBlock(whole, c.in), c.out);
    // A second codec, because the first may still hold state from the block run.
    LineCodec bytes(Choice(c.telnet, c.charset));
    EXPECT_EQ(EncodeByteByByte(bytes, c.in), c.out) << "one byte a call, as Transmit hands them";
  }
}

// Blocks take a shortcut through plain text; cut anywhere, with clears, AVATAR
// commands and high bytes at every seam, they give what the byte path gives.
TEST(LineCodec, Utf8BlocksCutAnywhereGiveTheBytePathsOutput) {
  // ESC [ and 2J are also separate pieces, so a clear can form across two of them. The octal \002
  // stands before "ab" because \x02ab would be read as a single escape.
  const std::string pieces[] = {"\x1b[2J",      "\x1b[",
                                "2J",           "\x0c",
                                "\x16\x01\x1b", "\x16\x19\002ab\005",
                                "\x19\xc4P",    "\x16\x08\x02\x03",
                                "Ann Smit",     "\xc4\xb3\xff",
                                "\r\n",         "\x1b"};
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "portable");
    GlyphPath path(wide);
    // The fixed seed, set anew for each path, gives both paths the same texts and cuts and makes a
    // failing round repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
      std::string text;
      for (int i = 0; i < 40; ++i) text += pieces[rng() % std::size(pieces)];
      Utf8Output by_byte, in_blocks;
      std::string want, got;
      for (char c : text) by_byte.Put(static_cast<uint8_t>(c), &want);
      for (size_t at = 0; at < text.size();) {
        // Cuts are 1 to 17 bytes long: at least one, so the loop ends, and no more than what is
        // left of the text.
        const size_t n = std::min<size_t>(1 + rng() % 17, text.size() - at);
        in_blocks.PutBlock(reinterpret_cast<const uint8_t*>(text.data()) + at, n, &got);
        at += n;
      }
      ASSERT_EQ(got, want) << "round " << round;
    }
  }
}

// Long runs go eight bytes and a kilobyte at a time: a byte of each kind put at
// every place around those seams (and a clear cut across one) leaves as the byte
// path has it. The plain rows are spelled out from the glyph table.
TEST(LineCodec, Utf8RunsAcrossTheirSeamsGiveTheBytePathsOutput) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ESC", "\x1b"},
      {"ESC [2J", "\x1b[2J"},
      {"FF", "\f"},
      {"AVATAR command", "\x16\x01\x0c"},
      {"AVATAR repeat of FF", "\x19\x0c\x05"},
      {"CR", "\r"},
      {"CR LF", "\r\n"},
      {"NUL", "\0"s},
      {"IAC", "\xff"},
      {"box", "\xc4\xb3"},
      {"DEL", "\x7f"},
  };
  // Both runs are longer than 2048 bytes, so they cross two kilobyte seams. The first goes through
  // the 95 characters from space to tilde; in the second each third byte is C4, which grows to
  // three bytes in UTF-8.
  std::string plain, box;  // printable ASCII; letters with box drawing
  for (int i = 0; i < 2100; ++i) plain.push_back(static_cast<char>(' ' + i % 95));
  for (int i = 0; i < 2100; ++i) box.push_back(static_cast<char>(i % 3 == 0 ? 0xC4 : 'a' + i % 26));
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "portable");
    GlyphPath path(wide);
    for (const std::string* run : {&plain, &box}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These places lie on and beside multiples of 8 and 1024. ESC [2J put at 1022 fills bytes
        // 1022 to 1025, so the seam at 1024 falls in its middle.
        for (size_t at : {0,  1,  7,    8,    9,    15,   16,   20,   21,   22,   42,
                          63, 64, 1016, 1020, 1021, 1022, 1023, 1024, 1025, 2047, 2095}) {
          SCOPED_TRACE(at);
          // The bytes are inserted, not written over the run, so the plain text after them shifts
          // and must still come out whole.
          const std::string text = run->substr(0, at) + c.bytes + run->substr(at);
          Utf8Output by_byte, whole;
          std::string want, got;
          for (char ch : text) by_byte.Put(static_cast<uint8_t>(ch), &want);
          whole.PutBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &got);
          ASSERT_EQ(got, want);
        }
      }
      // Comparing the two paths would miss an error they share, so the bare run is also checked
      // against text built straight from the glyph table.
      std::string spelled;
      for (char ch : *run) {
        const auto b = static_cast<uint8_t>(ch);
        spelled += b < 128 ? std::string(1, ch) : std::string(Cp437ToUtf8(b));
      }
      Utf8Output whole;
      std::string got;
      whole.PutBlock(reinterpret_cast<const uint8_t*>(run->data()), run->size(), &got);
      // A plain comparison keeps a failure from printing strings of thousands of bytes.
      EXPECT_TRUE(got == spelled);
    }
  }
}

// Every byte at every place of a run of box text longer than a few steps of either
// path, and as the run's last byte: what the byte path gives.
TEST(LineCodec, Utf8EveryByteAtEveryPlaceGivesTheBytePathsOutput) {
  std::string box;
  for (int i = 0; i < 70; ++i) box.push_back(static_cast<char>(i % 3 == 0 ? 0xC4 : 'a' + i % 26));
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "portable");
    GlyphPath path(wide);
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(b);
      // at runs up to and including the size: the first 70 places replace a byte, and the last one
      // appends, which tests a byte with nothing after it.
      for (size_t at = 0; at <= box.size(); ++at) {
        std::string text = box;
        if (at < text.size()) {
          text[at] = static_cast<char>(b);
        } else {
          text.push_back(static_cast<char>(b));
        }
        Utf8Output by_byte, whole;
        std::string want, got;
        for (char ch : text) by_byte.Put(static_cast<uint8_t>(ch), &want);
        whole.PutBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &got);
        ASSERT_EQ(got, want) << "at " << at;
      }
    }
  }
}

TEST(LineCodec, InputForEachKindOfCaller) {
  using C = LineChoice::Charset;
  // In the telnet and UTF-8 row, FF FB 1F is an option offer and gives no key, C3 A9 becomes 82,
  // CR NUL is a single CR, and FF F7, telnet's erase character, becomes a backspace. With PC bytes
  // a doubled FF is one 255.
  struct Case {
    const char* name;
    bool telnet;
    C charset;
    std::string in;
    std::string keys;
  } cases[] = {
      {"PC bytes pass as they are", false, C::kCp437, "a\xc4\x7f\r", "a\xc4\x7f\r"},
      {"UTF-8 to PC characters", false, C::kUtf8, "a\xc3\xa9\xe2\x94\x80\x7f\r", "a\x82\xc4\x7f\r"},
      {"UTF-8: raw PC bytes and the euro dropped", false, C::kUtf8,
       "a\xc4\xe2\x82\xac"
       "b",
       "ab"},
      {"telnet, then UTF-8", true, C::kUtf8, "\xff\xfb\x1f\xc3\xa9\r\0\xff\xf7"s, "\x82\r\b"},
      {"telnet with PC bytes", true, C::kCp437, "\xc4\xff\xff\r\n", "\xc4\xff\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte a call splits every telnet command and UTF-8 letter, and the keys must not change.
    for (size_t piece : {c.in.size(), size_t{1}}) {
      SCOPED_TRACE(piece);
      LineCodec codec(Choice(c.telnet, c.charset));
      std::string reply;
      EXPECT_EQ(DecodeAll(codec, c.in, piece, &reply), c.keys);
    }
  }
}

TEST(LineCodec, OnlyTelnetLinesOpenWithOffers) {
  using C = LineChoice::Charset;
  // The common opening is WILL ECHO, WILL SUPPRESS-GO-AHEAD and DO SUPPRESS-GO-AHEAD. DO
  // TERMINAL-TYPE (FF FD 18) follows only when the character set depends on the answer.
  struct Case {
    const char* name;
    bool telnet;
    C charset;
    std::string opening;
  } cases[] = {
      {"no telnet", false, C::kCp437, ""},
      {"no telnet, UTF-8", false, C::kUtf8, ""},
      {"telnet, PC bytes", true, C::kCp437, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"},
      {"telnet, UTF-8", true, C::kUtf8, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"},
      {"telnet, by terminal type", true, C::kByTerminalType,
       "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineCodec codec(Choice(c.telnet, c.charset));
    std::string out;
    codec.Open(&out);
    EXPECT_EQ(out, c.opening);
    EXPECT_EQ(codec.choosing(), c.charset == C::kByTerminalType);
  }
}

TEST(LineCodec, TheTerminalTypeChoosesOnceAndForAll) {
  const std::string yes = "\xff\xfb\x18";
  // Builds the client's answer: IAC SB TERMINAL-TYPE IS, the name, IAC SE. IS is a zero byte, so
  // the s suffix is needed; a plain literal would end there and lose it.
  auto is = [](const std::string& name) { return "\xff\xfa\x18\x00"s + name + "\xff\xf0"; };
  struct Case {
    const char* name;
    std::string before;  // what the client sent before the choice
    std::string after;   // and after it
    bool utf8;
  } cases[] = {
      {"tmux in Debian's telnet", yes + is("TMUX-256COLOR"), "", true},
      {"SyncTERM", yes + is("SYNCTERM"), "", false},
      {"ANSI", yes + is("ANSI"), "", false},
      {"refused", "\xff\xfc\x18", "", false},
      {"no answer in time", "", "", false},
      {"an answer after the choice changes nothing", yes, is("XTERM"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineCodec codec(Choice(true, LineChoice::Charset::kByTerminalType));
    std::string out, reply;
    // Open comes first, since it sends the request that the client's bytes below answer.
    codec.Open(&out);
    EXPECT_EQ(DecodeAll(codec, c.before, 1, &reply), "");
    // Choose settles with what has arrived so far. A refusal, silence or a bare WILL without a
    // name leaves the line on PC bytes.
    codec.Choose();
    EXPECT_FALSE(codec.choosing());
    // A late answer is still taken out as telnet and gives no keys, but it must not switch a line
    // already in use.
    EXPECT_EQ(DecodeAll(codec, c.after, 1, &reply), "");
    EXPECT_EQ(codec.utf8(), c.utf8);
    // The choice must reach the output too: C4 leaves as E2 94 80 or as itself.
    EXPECT_EQ(EncodeBlock(codec, "\xc4"), c.utf8 ? "\xe2\x94\x80" : "\xc4");
  }
}

}  // namespace
