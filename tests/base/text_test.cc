// The word-at-a-time text scans: PrintableRun finds the first control byte wherever
// it falls in the words it reads (bytes from 128 up are printable), RunBefore the
// first of the control bytes it is given, HasControl sees any byte below 32 or 127,
// UpperCopy is AsciiUpper for every byte; BlankControls replaces the bytes it is
// told to, one for one; a row's column is built from its text's room alone.
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

size_t RunOf(const std::string& s) {
  return PrintableRun(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(PrintableRun, StopsAtTheFirstByteBelowThirtyTwo) {
  struct Case {
    const char* name;
    std::string text;
    size_t want;
  } cases[] = {
      {"empty", "", 0},
      {"no control", std::string(100, 'x'), 100},
      {"space is printable", "    ", 4},
      {"31 is a control", "ab\x1f", 2},
      {"high bytes are printable", "\x80\xff\xc4\xb3\xdb\x7f", 6},
      {"NUL first", std::string("\0abc", 4), 0},
      {"ESC after a word", "12345678\x1b[m", 8},
      {"CR LF at a line's end", std::string(79, '-') + "\r\n", 79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunOf(c.text), c.want);
  }
}

TEST(PrintableRun, FindsAControlAtEveryPlaceOfAWord) {
  for (size_t len = 1; len <= 40; ++len) {
    for (size_t at = 0; at < len; ++at) {
      for (char control : {'\0', '\a', '\r', '\x1b', '\x1f'}) {
        std::string s(len, static_cast<char>(0xa0 + at % 32));  // printable, high half too
        s[at] = control;
        ASSERT_EQ(RunOf(s), at) << "length " << len << ", control " << int(control);
      }
    }
  }
}

// RunBefore stops only at a control byte its table marks: each control byte, marked
// or not, at every place of texts up to forty bytes (high bytes between them).
TEST(RunBefore, StopsAtTheFirstMarkedControlByteOnly) {
  bool stops[32] = {};
  stops[7] = stops[27] = true;
  for (size_t len = 1; len <= 40; ++len) {
    for (size_t at = 0; at < len; ++at) {
      for (int control = 0; control < 32; ++control) {
        std::string s(len, static_cast<char>(0x9f + at % 64));
        s[at] = static_cast<char>(control);
        if (len > 2 && at + 1 < len) s[len - 1] = '\x1b';  // a marked byte after it
        const size_t want = stops[control] ? at : (len > 2 && at + 1 < len ? len - 1 : len);
        ASSERT_EQ(RunBefore(reinterpret_cast<const uint8_t*>(s.data()), s.size(), stops), want)
            << "length " << len << ", control " << control << " at " << at;
      }
    }
  }
}

// Every byte value at every place of texts one to twenty bytes long, the rest of
// each text a mix of letters and high bytes.
TEST(TextScans, HasControlAndUpperCopyAgreeWithTheirBytewiseMeaning) {
  for (size_t len = 1; len <= 20; ++len) {
    for (size_t at = 0; at < len; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::vector<uint8_t> text(len);
        for (size_t i = 0; i < len; ++i) text[i] = static_cast<uint8_t>("aZz{`@\xe9m"[i % 8]);
        text[at] = static_cast<uint8_t>(value);
        bool control = false;
        std::vector<uint8_t> want(len);
        for (size_t i = 0; i < len; ++i) {
          control = control || text[i] < 32 || text[i] == 127;
          want[i] = AsciiUpper(text[i]);
        }
        SCOPED_TRACE(testing::Message() << "length " << len << ", byte " << value << " at " << at);
        ASSERT_EQ(HasControl(text.data(), len), control);
        std::vector<uint8_t> got(len);
        UpperCopy(text.data(), len, got.data());
        ASSERT_EQ(got, want);
      }
    }
  }
}

TEST(BlankControls, ReplacesOneForOne) {
  auto below_32 = [](uint8_t c) { return c < 32; };
  struct Case {
    const char* name;
    std::string text;
    char with;
    bool only_below_32;
    std::string want;
  } cases[] = {
      {"plain text stays", "Ann Smith", ' ', false, "Ann Smith"},
      {"CR LF and ESC become blanks", "a\r\nb\x1b[2J", ' ', false, "a  b [2J"},
      {"NUL and DEL are control bytes", std::string("x\0y\x7f", 4), ' ', false, "x y "},
      {"high bytes are text", "\x80\xc4\xff", ' ', false, "\x80\xc4\xff"},
      {"shown as question marks", "name\x07\x08", '?', false, "name??"},
      {"below 32 only: DEL stays", "a\x7f\tb", ' ', true, "a\x7f b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    if (c.only_below_32) {
      BlankControls(text.data(), text.size(), c.with, below_32);
    } else {
      BlankControls(text.data(), text.size(), c.with);
    }
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(HasControl(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              c.only_below_32 && text.find('\x7f') != std::string::npos);
  }
}

}  // namespace

namespace {

// The column as its definition says, byte by byte.
std::string PlainColumn(const std::string& room, size_t n, size_t blocks) {
  std::string out(16 * blocks, ' ');
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(room[i]);
    if (!IsControlByte(c)) out[i] = room[i];
  }
  return out;
}

// For a room of N bytes, held in an allocation of exactly N bytes (so that a read
// past them is a sanitizer's report), every length from 0 to N.
template <size_t N>
void CheckTextColumn() {
  SCOPED_TRACE("room " + std::to_string(N));
  std::string room;
  for (size_t i = 0; i < N; ++i) room += "Ab\x7f\x01z\xc4 9"[i % 8];
  const std::unique_ptr<char[]> exact(new char[N]);
  std::memcpy(exact.get(), room.data(), N);
  constexpr size_t kBlocks = N / 16 + 1;
  for (size_t n = 0; n <= N; ++n) {
    std::string out(16 * kBlocks, '#');
    StoreTextColumn<N>(out.data(), exact.get(), n);
    EXPECT_EQ(out, PlainColumn(room, n, kBlocks)) << "length " << n;
  }
}

// The column built from the text where it lies, for the rooms the rows use and those
// around the edges of a block.
TEST(StoreTextColumn, ReadsOnlyItsRoomAndShowsWhatTheDefinitionSays) {
  CheckTextColumn<1>();
  CheckTextColumn<3>();
  CheckTextColumn<4>();
  CheckTextColumn<5>();
  CheckTextColumn<8>();
  CheckTextColumn<9>();
  CheckTextColumn<15>();
  CheckTextColumn<16>();
  CheckTextColumn<17>();
  CheckTextColumn<25>();
  CheckTextColumn<32>();
  CheckTextColumn<35>();
}

}  // namespace
