// PrintableRun: where the first control byte stands, wherever it falls in the
// eight-byte words the scan reads, and that bytes from 128 up count as printable.
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
