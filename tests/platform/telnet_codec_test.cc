// Telnet on the line: what the caller's bytes become and what the driver answers.
#include "platform/posix/telnet_codec.h"

#include <gtest/gtest.h>
#include <libtelnet.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Feeds byte strings to a TelnetCodec and compares both results exactly: data, the keys left for
// the door, and reply, the bytes owed to the client. Decode appends to the two strings and keeps
// its state between calls, so a stream cut into reads must give the same as one read whole, and
// many tests cut it on purpose. Offer goes before Decode where the client's yes should count as an
// answer, not as a request. AnswersSent reports that the replies have gone out, which lets a
// repeated request be answered again. Encode covers the other direction, with libtelnet's own
// encoder as the measure.
TEST(TelnetCodec, InputLosesNegotiationAndNvtLineEnds) {
  struct Case {
    const char* name;
    std::string in;
    std::string data;
    std::string reply;
  };
  // After IAC (FF), FB is WILL, FC WONT, FD DO and FE DONT. A WILL is refused with DONT and a DO
  // with WONT: FF FB 1F brings FF FE 1F. Literals are split after a hex escape where the next
  // letter is a hex digit, since "\xffb" would be read as one escape; those with a NUL inside need
  // a length or the s suffix.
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
      {"erase character is BS",
       "ab\xff\xf7"
       "c",
       "ab\bc", ""},
      {"erase line, interrupt, break, go-ahead dropped",
       "a\xff\xf8\xff\xf4\xff\xf3\xff\xf9"
       "b",
       "ab", ""},
      {"CR then erase character: both stay", "\r\xff\xf7\n", "\r\b\n", ""},
      {"subnegotiation of an option never offered dropped",
       "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0k"s, "k", ""},
      {"IAC IAC inside a subnegotiation stays inside",
       "\xff\xfa\x01\xff\xff\xf0\xff\xf0"
       "k",
       "k", ""},
      // A command inside a subnegotiation cuts it short; the command still counts.
      {"subnegotiation cut short by a command",
       "\xff\xfa\x18zz\xff\xfb\x1f"
       "k",
       "k", "\xff\xfe\x1f"},
      // A compressed stream was never agreed: the keys after it stay plain keys.
      {"unasked compression start ignored",
       "\xff\xfa\x56\xff\xf0"
       "abc",
       "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new codec for each row, so no half-read command or agreed option passes to the next.
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), &data, &reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(TelnetCodec, StateCarriesAcrossCalls) {
  // The length is given because of the NUL: 3 bytes of WILL NAWS, 7 of text and line ends, 2 of
  // doubled IAC.
  const std::string in = std::string(
      "\xff\xfb\x1f"
      "a\r\0b\r\nc\xff\xff",
      12);
  // Every place to cut in two, 1 to 11. A cut at 5 parts CR from its NUL, and one at 11 parts the
  // two IACs.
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
    // Offsets into in, ascending. The rows are the 5 single cuts and the 10 pairs that offsets 1
    // to 5 allow.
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
    // The end of the input closes the last read: cuts {1, 4} over 13 bytes give reads of 1, 3 and
    // 9.
    ends.push_back(in.size());
    for (size_t end : ends) {
      codec.Decode(reinterpret_cast<const uint8_t*>(in.data()) + from, end - from, &data, &reply);
      from = end;
    }
    EXPECT_EQ(data, text);
    EXPECT_EQ(reply, "");
  }
}

// However long, a subnegotiation reaches no key, and however the line cuts it
// into reads; the keys after it come through.
TEST(TelnetCodec, SubnegotiationOfAnyLengthIsDroppedWhole) {
  struct Case {
    const char* name;
    uint8_t option;
    // Counts the filler between the option byte and the closing IAC SE, not the whole input.
    size_t length;
    size_t read_size;
  } cases[] = {
      {"terminal type, 20,000 bytes in one read", 24, 20000, 1 << 20},
      {"terminal type, 20,000 bytes in 4 KiB reads", 24, 20000, 4096},
      {"terminal type, 100,000 bytes in 4 KiB reads", 24, 100000, 4096},
      {"terminal type, 300 bytes a byte at a time", 24, 300, 1},
      {"window size, 100,000 bytes", 31, 100000, 4096},
      {"compression, 20,000 bytes", 86, 20000, 4096},
      {"just longer than libtelnet's buffer", 24, 16385, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = "\xff\xfa";
    in.push_back(static_cast<char>(c.option));
    // Letters only: a 255 in the filler would be taken as IAC and could end the subnegotiation
    // early.
    for (size_t i = 0; i < c.length; ++i) in.push_back(static_cast<char>('a' + i % 26));
    in += "\xff\xf0keys";
    // The codec asks for the terminal type here, so the rows for option 24 arrive while an answer
    // is awaited and could wrongly settle it.
    TelnetCodec codec(true);
    std::string offer, data, reply;
    codec.Offer(&offer);
    for (size_t at = 0; at < in.size(); at += c.read_size) {
      size_t n = std::min(c.read_size, in.size() - at);
      codec.Decode(reinterpret_cast<const uint8_t*>(in.data()) + at, n, &data, &reply);
    }
    EXPECT_EQ(data, "keys");
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(codec.terminal_type_settled()) << "an answer too long is no answer";
  }
}

TEST(TelnetCodec, OffersEchoSuppressGoAheadAndMayAskTheTerminalType) {
  // WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD; asking for the terminal type adds DO
  // TTYPE at the end.
  const std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
  struct Case {
    const char* name;
    bool ask;
    std::string opening;
  } cases[] = {
      {"character set given", false, offers},
      {"character set by the terminal type", true, offers + "\xff\xfd\x18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec(c.ask);
    std::string out;
    codec.Offer(&out);
    EXPECT_EQ(out, c.opening);
    // With nothing asked there is nothing to wait for, so the question counts as settled from the
    // start.
    EXPECT_EQ(codec.terminal_type_settled(), !c.ask);
    // The client's yes to every offer needs no answer and is no key.
    std::string data, reply;
    // DO ECHO, DO SGA, WILL SGA. Without an offer before it, the same DO ECHO is a request and
    // gets a WILL; here it confirms, and answering a confirmation could set both sides replying
    // without end.
    const std::string yes = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03";
    codec.Decode(reinterpret_cast<const uint8_t*>(yes.data()), yes.size(), &data, &reply);
    EXPECT_EQ(data, "");
    EXPECT_EQ(reply, "");
  }
}

TEST(TelnetCodec, TheTerminalTypeAnswer) {
  const std::string send = "\xff\xfa\x18\x01\xff\xf0";  // IAC SB TTYPE SEND IAC SE
  struct Case {
    const char* name;
    std::string in;
    // Read together with type: settled with a name is an answer, settled with an empty one a
    // refusal, and unsettled means no usable answer has come yet.
    bool settled;
    std::string type;
    std::string reply;
    std::string data;
  } cases[] = {
      {"yes, then the name", "\xff\xfb\x18\xff\xfa\x18\x00XTERM\xff\xf0"s, true, "XTERM", send, ""},
      {"yes only: still waiting", "\xff\xfb\x18", false, "", send, ""},
      {"refused", "\xff\xfc\x18", true, "", "", ""},
      {"only the first name counts",
       "\xff\xfb\x18\xff\xfa\x18\x00"
       "ANSI\xff\xf0\xff\xfa\x18\x00XTERM\xff\xf0"s,
       true, "ANSI", send, ""},
      {"keys around the answer stay keys",
       "a\xff\xfb\x18"
       "b\xff\xfa\x18\x00VT100\xff\xf0"
       "c"s,
       true, "VT100", send, "abc"},
      {"a name longer than any terminal's is none",
       "\xff\xfb\x18\xff\xfa\x18\x00"s + std::string(300, 'X') + "\xff\xf0", false, "", send, ""},
      // Read in one piece, the refusal must not overtake the answer before it.
      {"answered, then refused: the answer stands",
       "\xff\xfb\x18\xff\xfa\x18\x00XTERM\xff\xf0\xff\xfc\x18"s, true, "XTERM",
       send + "\xff\xfe\x18", ""},
      {"yes, then refused: no answer", "\xff\xfb\x18\xff\xfc\x18", true, "", send + "\xff\xfe\x18",
       ""},
      {"SEND from the client is no answer", "\xff\xfa\x18\x01\xff\xf0", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row runs twice, in one read and byte by byte, with the same results wanted.
    for (size_t piece : {c.in.size(), size_t{1}}) {
      SCOPED_TRACE(piece);
      TelnetCodec codec(true);
      std::string offer, data, reply;
      codec.Offer(&offer);
      for (size_t at = 0; at < c.in.size(); at += piece) {
        codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()) + at,
                     std::min(piece, c.in.size() - at), &data, &reply);
      }
      EXPECT_EQ(codec.terminal_type_settled(), c.settled);
      EXPECT_EQ(codec.terminal_type(), c.type);
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(data, c.data);
    }
  }
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A client that sends the same request over and over (IAC DO 153) gets one
// answer while that answer waits to be sent, however many come; once it has
// gone, the next request is answered again. Different requests each get theirs.
TEST(TelnetCodec, AnAnswerThatWaitsIsNotGivenAgain) {
  // Option 153 is 0x99 and 31 is 0x1F; each request stands beside the refusal it should bring.
  const std::string do153 = "\xff\xfd\x99", wont153 = "\xff\xfc\x99";
  const std::string will31 = "\xff\xfb\x1f", dont31 = "\xff\xfe\x1f";
  struct Case {
    const char* name;
    std::string first, then;  // before and after the answers are sent
    std::string reply_first, reply_then;
  };
  // In the second row the requests alternate, so remembering just the last answer would not be
  // enough. In the third, two whole requests and two bytes of another come first; its last byte
  // arrives after the answers have gone, so it is answered anew, and the request behind it adds
  // nothing.
  const Case cases[] = {
      {"a request repeated", Repeat(do153, 10000), Repeat(do153, 3), wont153, wont153},
      {"two requests, each repeated", Repeat(do153 + will31, 500), will31, wont153 + dont31,
       dont31},
      {"repeats split across calls", Repeat(do153, 2) + do153.substr(0, 2), do153.substr(2) + do153,
       wont153, wont153},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(c.first.data()), c.first.size(), &data, &reply);
    EXPECT_EQ(reply, c.reply_first);
    // Counted in bytes, not answers: 3 for one refusal, 6 for two.
    EXPECT_EQ(codec.answers_waiting(), c.reply_first.size());
    // Without this call the codec would take its answer as still waiting, and the requests in then
    // would get no reply.
    codec.AnswersSent();
    EXPECT_EQ(codec.answers_waiting(), 0u);
    // Decode appends, so the first answers must go before the second are compared.
    reply.clear();
    codec.Decode(reinterpret_cast<const uint8_t*>(c.then.data()), c.then.size(), &data, &reply);
    EXPECT_EQ(reply, c.reply_then);
    EXPECT_EQ(data, "");
  }
}

// Checked against libtelnet's own encoder, which the codec stands in for.
std::string LibtelnetSend(std::string_view data) {
  std::string out;
  // The entry with -1 ends the table, so libtelnet knows no options here and only its escaping is
  // at work.
  const telnet_telopt_t none[] = {{-1, 0, 0}};
  telnet_t* t = telnet_init(
      none,
      [](telnet_t*, telnet_event_t* ev, void* sink) {
        // The text can come in several SEND events, so the pieces are appended. The lambda has to
        // convert to a plain function pointer and cannot capture, which is why out travels as the
        // user data.
        if (ev->type == TELNET_EV_SEND)
          static_cast<std::string*>(sink)->append(ev->data.buffer, ev->data.size);
      },
      0, &out);
  telnet_send(t, data.data(), data.size());
  telnet_free(t);
  return out;
}

TEST(TelnetCodec, OutputDoublesIacAndNothingElse) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"none", "plain text\r\n", "plain text\r\n"},
      {"inside a run", "A\xff\r\n\xff", "A\xff\xff\r\n\xff\xff"},
      {"first and last", "\xffx\xff", "\xff\xffx\xff\xff"},
      {"two in a row", "\xff\xff", "\xff\xff\xff\xff"},
      {"CR NUL, CR LF and NUL as they are", "a\r\0b\r\nc\0"s, "a\r\0b\r\nc\0"s},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tests the expected value itself against libtelnet before the codec is held to it.
    EXPECT_EQ(LibtelnetSend(c.in), c.out);
    TelnetCodec codec;
    // Text already in the buffer must survive, since Encode adds to the end.
    std::string out = "kept";
    codec.Encode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), &out);
    EXPECT_EQ(out, "kept" + c.out) << "appended";
  }
  std::string every;  // every byte value, IACs spread over a long block
  // 37 is odd, so each run of 256 steps passes through all byte values once. 255 first comes at i
  // = 83 (83 * 37 = 3071 = 11 * 256 + 255) and then every 256 bytes, 20 times in all.
  for (int i = 0; i < 5000; ++i) every.push_back(static_cast<char>((i * 37) % 256));
  TelnetCodec codec;
  std::string out;
  codec.Encode(reinterpret_cast<const uint8_t*>(every.data()), every.size(), &out);
  // A bare comparison, so a mismatch does not print two blocks of some 5000 bytes.
  EXPECT_TRUE(out == LibtelnetSend(every));
}

}  // namespace
