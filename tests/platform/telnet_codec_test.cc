// Telnet on the line: what the caller's bytes become and what the driver answers.
#include "platform/posix/telnet_codec.h"

#include <gtest/gtest.h>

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
      {"doubled IAC is one 255", "a\xff\xff" "b", "a\xff" "b", ""},
      {"CR NUL is CR", std::string("x\r\0y", 4), "x\ry", ""},
      {"CR LF is CR", "x\r\ny", "x\ry", ""},
      {"LF alone stays", "x\ny", "x\ny", ""},
      {"client WILL NAWS refused", "\xff\xfb\x1f" "k", "k", "\xff\xfe\x1f"},
      {"client DO TTYPE refused", "\xff\xfd\x18", "", "\xff\xfc\x18"},
      {"client WILL ECHO refused", "\xff\xfb\x01", "", "\xff\xfe\x01"},
      {"client DO ECHO agreed: the door echoes", "\xff\xfd\x01", "", "\xff\xfb\x01"},
      {"client DO SGA agreed", "\xff\xfd\x03", "", "\xff\xfb\x03"},
      {"subnegotiation dropped", std::string("\xff\xfa\x18\0VT100\xff\xf0z", 12), "z", ""},
      {"NOP and AYT dropped", "\xff\xf1q\xff\xf6", "q", ""},
      // A compressed stream was never agreed: the keys after it stay plain keys.
      {"unasked compression start ignored", "\xff\xfa\x56\xff\xf0" "abc", "abc", ""},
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
  const std::string in = std::string("\xff\xfb\x1f" "a\r\0b\r\nc\xff\xff", 12);
  for (size_t cut = 1; cut < in.size(); ++cut) {
    SCOPED_TRACE(cut);
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), cut, &data, &reply);
    codec.Decode(reinterpret_cast<const uint8_t*>(in.data()) + cut, in.size() - cut, &data,
                 &reply);
    EXPECT_EQ(data, "a\rb\rc\xff");
    EXPECT_EQ(reply, "\xff\xfe\x1f");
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
