// Telnet on the line: what the caller's bytes become and what the driver answers.
#include "platform/posix/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TelnetCodec, InputLosesNegotiationAndNvtLineEnds) {
  struct Case {
    const char* name;
    std::string in;
    std::string data;
    std::string reply;
  };
  const Case cases[] = {
      {"plain", "abc", "abc", ""},
      {"doubled IAC is one 255",
       "a\xff\xff"
       "b",
       "a\xff"
       "b",
       ""},
      {"CR NUL is CR", std::string("x\r\0y", 4), "x\ry", ""},
      {"CR LF is CR", "x\r\ny", "x\ry", ""},
      {"LF alone stays", "x\ny", "x\ny", ""},
      {"client WILL NAWS refused",
       "\xff\xfb\x1f"
       "k",
       "k", "\xff\xfe\x1f"},
      {"client DO TTYPE refused", "\xff\xfd\x18", "", "\xff\xfc\x18"},
      {"client WILL ECHO refused", "\xff\xfb\x01", "", "\xff\xfe\x01"},
      {"client DO ECHO agreed: the door echoes", "\xff\xfd\x01", "", "\xff\xfb\x01"},
      {"client DO SGA agreed", "\xff\xfd\x03", "", "\xff\xfb\x03"},
      {"subnegotiation dropped", std::string("\xff\xfa\x18\0VT100\xff\xf0z", 12), "z", ""},
      {"NOP and AYT dropped", "\xff\xf1q\xff\xf6", "q", ""},
      // A compressed stream was never agreed: the keys after it stay plain keys.
      {"unasked compression start ignored",
       "\xff\xfa\x56\xff\xf0"
       "abc",
       "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), &data, &reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(TelnetCodec, StateCarriesAcrossCalls) {
  const std::string in = std::string(
      "\xff\xfb\x1f"
      "a\r\0b\r\nc\xff\xff",
      12);
  for (size_t cut = 1; cut < in.size(); ++cut) {
    SCOPED_TRACE(cut);
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), cut, &data, &reply);
    codec.Decode(reinterpret_cast<const uint8_t*>(in.data()) + cut, in.size() - cut, &data, &reply);
    EXPECT_EQ(data, "a\rb\rc\xff");
    EXPECT_EQ(reply, "\xff\xfe\x1f");
  }
}

// The guard must hold however the line cuts IAC SB COMPRESS2 IAC SE into reads.
TEST(TelnetCodec, UnaskedCompressionStaysIgnoredWhenSplitAcrossReads) {
  const std::string start = "\xff\xfa\x56\xff\xf0";  // IAC SB COMPRESS2 IAC SE
  const std::string text = "keys 123";
  struct Case {
    const char* name;
    std::vector<size_t> cuts;  // where one read ends and the next begins
  } cases[] = {
      {"after IAC", {1}},
      {"after SB", {2}},
      {"after COMPRESS2", {3}},
      {"after the second IAC", {4}},
      {"the text in a read of its own", {5}},
      {"after IAC, after SB", {1, 2}},
      {"after IAC, after COMPRESS2", {1, 3}},
      {"after IAC, after the second IAC", {1, 4}},
      {"after IAC, before the text", {1, 5}},
      {"after SB, after COMPRESS2", {2, 3}},
      {"after SB, after the second IAC", {2, 4}},
      {"after SB, before the text", {2, 5}},
      {"after COMPRESS2, after the second IAC", {3, 4}},
      {"after COMPRESS2, before the text", {3, 5}},
      {"after the second IAC, before the text", {4, 5}},
  };
  const std::string in = start + text;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TelnetCodec codec;
    std::string data, reply;
    size_t from = 0;
    std::vector<size_t> ends = row.cuts;
    ends.push_back(in.size());
    for (size_t end : ends) {
      codec.Decode(reinterpret_cast<const uint8_t*>(in.data()) + from, end - from, &data, &reply);
      from = end;
    }
    EXPECT_EQ(data, text);
    EXPECT_EQ(reply, "");
  }
}

TEST(TelnetCodec, OutputDoublesIac) {
  TelnetCodec codec;
  std::string out;
  const uint8_t bytes[] = {'A', 0xFF, '\r', '\n', 0xFF};
  codec.Encode(bytes, sizeof bytes, &out);
  EXPECT_EQ(out, "A\xff\xff\r\n\xff\xff");
}

}  // namespace
