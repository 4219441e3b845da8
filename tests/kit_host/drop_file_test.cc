// The drop-file parsers, pure: each host's files as the fixture writer makes them
// read back to the values the host put in; the forms hosts differ in (line ends,
// padding, decimal parts, Ctrl-Z, the emulation codes); and broken files: empty,
// cut at every line, not text, a field that is not what the format puts there.
#include "kit/host/drops/drop_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/fixture/drop_files.h"

namespace {

using fixture::DropDescription;
using fixture::DropHost;
using fixture::DropKind;

// Feeds ParseDropFile with text made by the fixture writer or by hand, and checks the DropFile it
// fills or the message it gives when it refuses. A DropDescription names a host and a file kind;
// Bytes turns it into file text, FormatOf picks the parser for it, and SeenOf reduces the result
// to a Seen that is compared whole. The expected values are what the file says, even where a host
// writes an odd one. The last test covers DropFormatForName and DorInfoNode, which work from the
// file name alone.
DropDescription Described(DropHost host, DropKind kind) {
  DropDescription s;
  s.host = host;
  s.kind = kind;
  return s;
}

std::string Bytes(const DropDescription& desc) {
  fixture::Bytes b = fixture::DropFileBytes(desc);
  return std::string(b.begin(), b.end());
}

// Both DOOR.SYS layouts go to one parser, which has to find out by itself that the short one has
// no alias. The return after the switch is for a value outside the enum.
DropFormat FormatOf(DropKind kind) {
  switch (kind) {
    case DropKind::kDoor32: return DropFormat::kDoor32Sys;
    case DropKind::kDoorSys:
    case DropKind::kDoorSysShort: return DropFormat::kDoorSys;
    case DropKind::kDorInfo: return DropFormat::kDorInfoDef;
    case DropKind::kChainTxt: return DropFormat::kChainTxt;
  }
  return DropFormat::kDoor32Sys;
}

// The fields a test looks at, in one comparable value.
struct Seen {
  // The order of these members is part of the tests: SeenOf and the tables fill them by position.
  // Minutes, seconds and node have the same type, so a swap would still compile and compare the
  // wrong values.
  std::string real_name, alias;
  std::optional<uint32_t> minutes, seconds, node;
  DropGraphics graphics = DropGraphics::kAscii;
  std::optional<int> comm_type;
  std::optional<long> handle;
  std::optional<uint32_t> com_port;
  uint32_t baud = 0;
  bool local = false;
  std::string bbs_id;
  std::optional<uint32_t> lines;
  bool operator==(const Seen&) const = default;
};

Seen SeenOf(const DropFile& d) {
  return Seen{d.real_name, d.alias,     d.minutes_left, d.seconds_left, d.node,
              d.graphics,  d.comm_type, d.comm_handle,  d.com_port,     d.baud,
              d.local,     d.bbs_id,    d.screen_lines};
}

// Lets the test library print a Seen in readable form when a comparison fails. A missing optional
// shows as -, so it can be told from a stored 0.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  auto opt = [](const auto& v) { return v ? std::to_string(*v) : std::string("-"); };
  return os << "{" << s.real_name << "|" << s.alias << " min " << opt(s.minutes) << " sec "
            << opt(s.seconds) << " node " << opt(s.node) << " gfx " << static_cast<int>(s.graphics)
            << " comm " << opt(s.comm_type) << "/" << opt(s.handle) << " COM " << opt(s.com_port)
            << " baud " << s.baud << " local " << s.local << " id \"" << s.bbs_id << "\" lines "
            << opt(s.lines) << "}";
}

constexpr auto kAnsi = DropGraphics::kAnsi;
constexpr auto kAscii = DropGraphics::kAscii;

TEST(ParseDropFile, EachHostsFilesReadBack) {
  DropDescription sbbs_socket = Described(DropHost::kSynchronet, DropKind::kDoor32);
  sbbs_socket.socket_mode = true;
  sbbs_socket.socket = 7;
  DropDescription sbbs_dorinfo = Described(DropHost::kSynchronet, DropKind::kDorInfo);
  sbbs_dorinfo.ansi = false;
  DropDescription enigma = Described(DropHost::kEnigma, DropKind::kDoor32);
  // Code page 437 bytes, Ä and ö, which must come back unchanged and not as UTF-8. A hex escape in
  // C++ runs on over hex digits; here the letters k and r end it.
  enigma.real_name = "\x8Eke Bj\x94rk";
  enigma.node = 4;
  DropDescription mystic_local = Described(DropHost::kMystic, DropKind::kDoor32);
  // Local does not follow from comm type 0 alone. This caller reads as type 0, handle 0, baud 0
  // and local, while Synchronet's stdio file has type 0 as well, with handle -1 and baud 38400,
  // and its caller is not local.
  mystic_local.local = true;
  DropDescription wwiv = Described(DropHost::kWwiv, DropKind::kDoor32);
  // This file holds 3540, and the parser hands that out as minutes_left although it is 59 minutes
  // of 60 seconds. WWIV's door.sys gives 59 minutes and 3540 seconds, so what minutes_left counts
  // depends on the host.
  wwiv.socket = 5;
  DropDescription wwiv_chain = Described(DropHost::kWwiv, DropKind::kChainTxt);
  wwiv_chain.local = true;
  DropDescription talisman = Described(DropHost::kTalisman, DropKind::kDoor32);
  talisman.socket = 6;
  const std::string sbbs_id = "Synchronet BBS for Linux  Version 3.22a";
  struct Case {
    const char* name;
    DropDescription desc;
    // Minutes and seconds are kept apart as the file has them, and neither is worked out from the
    // other. Talisman's DOOR.SYS has 999 minutes next to 3600 seconds, and both come back;
    // CHAIN.TXT has seconds only, so its minutes stay empty.
    Seen want;
  } cases[] = {
      {"Synchronet DOOR32.SYS stdio",
       Described(DropHost::kSynchronet, DropKind::kDoor32),
       {"Piet Pienter", "Nachtuil", 60, {}, 1, kAnsi, 0, -1, {}, 38400, false, sbbs_id, {}}},
      {"Synchronet DOOR32.SYS socket",
       sbbs_socket,
       {"Piet Pienter", "Nachtuil", 60, {}, 1, kAnsi, 2, 7, {}, 38400, false, sbbs_id, {}}},
      {"Synchronet DOOR.SYS 52 lines",
       Described(DropHost::kSynchronet, DropKind::kDoorSys),
       {"Nachtuil", "Nachtuil", 60, 3600, 1, kAnsi, {}, {}, 1, 38400, false, "", 24}},
      {"Synchronet DOOR.SYS 31 lines and 21 empty ones: no alias",
       Described(DropHost::kSynchronet, DropKind::kDoorSysShort),
       {"Nachtuil", "", 60, 3600, 1, kAnsi, {}, {}, 1, 38400, false, "", 24}},
      {"Synchronet DORINFO1.DEF in capitals, plain caller",
       sbbs_dorinfo,
       {"NACHTUIL", "", 60, {}, {}, kAscii, {}, {}, 1, 38400, false, "", {}}},
      {"Synchronet CHAIN.TXT",
       Described(DropHost::kSynchronet, DropKind::kChainTxt),
       {"PIET PIENTER", "NACHTUIL", {}, 3600, {}, kAnsi, {}, {}, 1, 38400, false, "", 24}},
      {"ENiGMA door32.sys: CP437 name, 546 minutes",
       enigma,
       {"\x8Eke Bj\x94rk",
        "Nachtuil",
        546,
        {},
        4,
        kAnsi,
        2,
        -1,
        {},
        115200,
        false,
        "De Vostrelline",
        {}}},
      {"ENiGMA DOOR.SYS",
       Described(DropHost::kEnigma, DropKind::kDoorSys),
       {"Piet Pienter", "Nachtuil", 256, 15360, 1, kAnsi, {}, {}, 1, 57600, false, "", 24}},
      {"ENiGMA DORINFO1.DEF: graphics 2, a bare baud",
       Described(DropHost::kEnigma, DropKind::kDorInfo),
       {"Nachtuil Nachtuil", "", 546, {}, {}, kAnsi, {}, {}, 1, 57600, false, "", {}}},
      {"Mystic door32.sys",
       Described(DropHost::kMystic, DropKind::kDoor32),
       {"Piet Pienter",
        "Nachtuil",
        60,
        {},
        1,
        kAnsi,
        2,
        0,
        {},
        38400,
        false,
        "Mystic 1.10 A38",
        {}}},
      {"Mystic door32.sys, local login",
       mystic_local,
       {"Piet Pienter", "Nachtuil", 60, {}, 1, kAnsi, 0, 0, {}, 0, true, "Mystic 1.10 A38", {}}},
      {"Mystic CHAIN.TXT",
       Described(DropHost::kMystic, DropKind::kChainTxt),
       {"Piet Pienter", "Nachtuil", {}, 3600, {}, kAnsi, {}, {}, 1, 38400, false, "", 24}},
      {"WWIV door32.sys: seconds on line 9, read as written",
       wwiv,
       {"Piet Pienter", "Nachtuil", 3540, {}, 1, kAnsi, 0, 5, {}, 38400, false, "WWIV 5.9.0", {}}},
      {"WWIV door.sys: COM1 without colon",
       Described(DropHost::kWwiv, DropKind::kDoorSys),
       {"Piet Pienter", "Nachtuil", 59, 3540, 1, kAnsi, {}, {}, 1, 38400, false, "", 24}},
      {"WWIV dorinfo1.def, CR LF",
       Described(DropHost::kWwiv, DropKind::kDorInfo),
       {"Piet Pienter", "", 59, {}, {}, kAnsi, {}, {}, 1, 38400, false, "", {}}},
      {"WWIV chain.txt at the console: KB, %8ld.00, one CR LF",
       wwiv_chain,
       {"Piet Pienter", "Nachtuil", {}, 3600, {}, kAnsi, {}, {}, 1, 0, true, "", 24}},
      {"Talisman door32.sys",
       talisman,
       {"Piet Pienter",
        "Nachtuil",
        60,
        {},
        1,
        kAnsi,
        2,
        6,
        {},
        38400,
        false,
        "Talisman v0.44-dev",
        {}}},
      {"Talisman door.sys: 999 minutes",
       Described(DropHost::kTalisman, DropKind::kDoorSys),
       {"Piet Pienter", "Nachtuil", 999, 3600, 1, kAnsi, {}, {}, 1, 38400, false, "", 25}},
      {"Talisman chain.txt",
       Described(DropHost::kTalisman, DropKind::kChainTxt),
       {"Piet Pienter", "Nachtuil", {}, 3600, {}, kAnsi, {}, {}, 1, 115200, false, "", 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string why;
    ASSERT_TRUE(ParseDropFile(FormatOf(c.desc.kind), Bytes(c.desc), &drop, &why)) << why;
    EXPECT_EQ(SeenOf(drop), c.want);
  }
}

TEST(ParseDropFile, LineEndsPaddingAndTheEndOfText) {
  const std::string lf = Bytes(Described(DropHost::kSynchronet, DropKind::kDoor32));
  auto with_crlf = [](const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  std::string mixed = lf;
  mixed.replace(mixed.find('\n'), 1, "\r\n");  // only the first line ends in CR LF
  struct Case {
    const char* name;
    // The bytes after the Ctrl-Z are control bytes that get a file refused when they stand in the
    // text, so the text has to be ended at the Ctrl-Z before it is checked for them.
    std::string bytes;
    // Numbers may have blanks around them and a decimal part, so five blanks and 60.00 give 60. A
    // number too large for 32 bits is held at 4294967295; it neither wraps nor fails the file.
    uint32_t minutes;
    std::string alias;
  } cases[] = {
      {"LF", lf, 60, "Nachtuil"},
      {"CR LF", with_crlf(lf), 60, "Nachtuil"},
      {"mixed", mixed, 60, "Nachtuil"},
      {"no end on the last line", lf.substr(0, lf.size() - 1), 60, "Nachtuil"},
      {"a Ctrl-Z after the text, and junk after it", lf + "\x1A\x01\x02", 60, "Nachtuil"},
      {"padded and decimal minutes", "0\n-1\n38400\nX\n1\nPiet\nNachtuil\n10\n     60.00\n1\n1\n",
       60, "Nachtuil"},
      {"blanks around every number",
       " 2 \n\t7\t\n 38400 \nX\n1\nPiet\nNachtuil\n10\n 60 \n 1 \n 1 \n", 60, "Nachtuil"},
      {"a name is kept as stored, blanks and all",
       "0\n-1\n38400\nX\n1\nPiet\n  Nacht uil \n10\n60\n1\n1\n", 60, "  Nacht uil "},
      {"a time past 32 bits reads as the most there is",
       "0\n-1\n38400\nX\n1\nPiet\nN\n10\n99999999999999\n1\n1\n", 4294967295u, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string why;
    ASSERT_TRUE(ParseDropFile(DropFormat::kDoor32Sys, c.bytes, &drop, &why)) << why;
    EXPECT_EQ(drop.minutes_left, c.minutes);
    EXPECT_EQ(drop.alias, c.alias);
    EXPECT_EQ(drop.real_name.substr(0, 4), "Piet");
  }
}

TEST(ParseDropFile, TheGraphicsCodesOfEachFormat) {
  auto door32 = [](const char* code) {
    return std::string("2\n7\n38400\nX\n1\nPiet\nN\n10\n60\n") + code + "\n1\n";
  };
  auto door_sys = [](const char* code) {
    DropDescription s = Described(DropHost::kMystic, DropKind::kDoorSys);
    std::string b = Bytes(s);
    // Searching with the line ends on both sides finds GR only as a whole line, not inside a name.
    // The code starts one past the match, and just two bytes are replaced, so both LFs stay.
    size_t at = b.find("\nGR\n");
    return b.replace(at + 1, 2, code);
  };
  auto dorinfo = [](const char* code) {
    return std::string("B\nJ\nS\nCOM1\n0\n0\nPiet\nP\nU\n") + code + "\n10\n60\n";
  };
  struct Case {
    const char* name;
    DropFormat format;
    std::string bytes;
    DropGraphics want;
    // Seven-bit is a fact of its own beside the graphics: 7E gives plain ASCII with the flag set,
    // NG gives ASCII without it.
    bool seven_bit;
  } cases[] = {
      {"DOOR32 0 ASCII", DropFormat::kDoor32Sys, door32("0"), kAscii, false},
      {"DOOR32 1 ANSI", DropFormat::kDoor32Sys, door32("1"), kAnsi, false},
      {"DOOR32 2 AVATAR", DropFormat::kDoor32Sys, door32("2"), DropGraphics::kAvatar, false},
      {"DOOR32 3 RIP as ANSI", DropFormat::kDoor32Sys, door32("3"), kAnsi, false},
      {"DOOR32 4 MaxGfx as ANSI", DropFormat::kDoor32Sys, door32("4"), kAnsi, false},
      {"DOOR.SYS GR", DropFormat::kDoorSys, door_sys("GR"), kAnsi, false},
      {"DOOR.SYS gr in lower case", DropFormat::kDoorSys, door_sys("gr"), kAnsi, false},
      {"DOOR.SYS NG", DropFormat::kDoorSys, door_sys("NG"), kAscii, false},
      {"DOOR.SYS 7E", DropFormat::kDoorSys, door_sys("7E"), kAscii, true},
      {"DORINFO 0", DropFormat::kDorInfoDef, dorinfo("0"), kAscii, false},
      {"DORINFO 1", DropFormat::kDorInfoDef, dorinfo("1"), kAnsi, false},
      {"DORINFO 2", DropFormat::kDorInfoDef, dorinfo("2"), kAnsi, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string why;
    ASSERT_TRUE(ParseDropFile(c.format, c.bytes, &drop, &why)) << why;
    EXPECT_EQ(drop.graphics, c.want);
    EXPECT_EQ(drop.seven_bit, c.seven_bit);
  }
}

// Cut after every line short of what the format needs: each says which line is missing.
TEST(ParseDropFile, CutShortAtEveryLine) {
  struct Case {
    const char* name;
    DropDescription desc;
    // The least number of lines the format needs. For DOOR.SYS it is 31, the length of the short
    // form, and not the 52 lines of the long one.
    size_t needed;
  } cases[] = {
      {"DOOR32.SYS", Described(DropHost::kSynchronet, DropKind::kDoor32), 11},
      {"DOOR.SYS", Described(DropHost::kMystic, DropKind::kDoorSys), 31},
      {"DORINFO1.DEF", Described(DropHost::kMystic, DropKind::kDorInfo), 12},
      {"CHAIN.TXT", Described(DropHost::kWwiv, DropKind::kChainTxt), 21},
  };
  for (const Case& c : cases) {
    // Starts at 1 because a file without text gets another message, that it is empty. Stops one
    // short of the needed count, since from there on no needed line is missing.
    for (size_t keep = 1; keep < c.needed; ++keep) {
      SCOPED_TRACE(std::string(c.name) + " cut after line " + std::to_string(keep));
      DropDescription desc = c.desc;
      desc.keep_lines = keep;
      DropFile drop;
      std::string why;
      EXPECT_FALSE(ParseDropFile(FormatOf(desc.kind), Bytes(desc), &drop, &why));
      EXPECT_EQ(why, "line " + std::to_string(keep + 1) + ": missing, the file ends after line " +
                         std::to_string(keep) + " of the " + std::to_string(c.needed) +
                         " it needs");
    }
  }
}

TEST(ParseDropFile, BrokenFilesAreRefusedWithTheirLine) {
  const std::string ok32 = "2\n7\n38400\nX\n1\nPiet\nN\n10\n60\n1\n1\n";
  auto line = [&](int n, const std::string& text) {
    std::string b = ok32;
    size_t start = 0;
    for (int i = 1; i < n; ++i) start = b.find('\n', start) + 1;
    return b.replace(start, b.find('\n', start) - start, text);
  };
  std::string door_sys = Bytes(Described(DropHost::kMystic, DropKind::kDoorSys));
  std::string bad_port = door_sys;
  bad_port.replace(0, 5, "LPT1:");
  struct Case {
    const char* name;
    // The checks have an order that shows in the messages. Hello, world is reported as too short
    // and not as a bad comm type, so lines are counted before that field is judged; control bytes
    // are reported even in files that are too short.
    DropFormat format;
    // The NUL case gives its length, as a plain literal would end at the NUL. The ELF literal is
    // split because the E would count as one more hex digit of the escape before it. Byte 127 is
    // let through, so the message names byte 2.
    std::string bytes;
    // A refused number is quoted as it stood, cut to 40 characters plus dots. A minus sign is
    // refused for minutes, while the comm handle takes -1. The name check covers both name lines,
    // and a single blank counts as no name.
    std::string why;
  } cases[] = {
      {"empty", DropFormat::kDoor32Sys, "", "the file is empty"},
      {"only a Ctrl-Z", DropFormat::kDoor32Sys, "\x1A", "the file is empty"},
      {"a NUL byte", DropFormat::kDoor32Sys, std::string("2\n\0\n", 4),
       "line 2: control byte 0 in the text: not a drop file"},
      {"binary garbage", DropFormat::kDoor32Sys,
       "\x7F"
       "ELF\x02\x01\x01\n",
       "line 1: control byte 2 in the text: not a drop file"},
      {"an escape sequence in a name", DropFormat::kDoor32Sys, line(7, "\x1B[2J"),
       "line 7: control byte 27 in the text: not a drop file"},
      {"text that is no drop file", DropFormat::kDoor32Sys, "Hello, world\n",
       "line 2: missing, the file ends after line 1 of the 11 it needs"},
      {"comm type a word", DropFormat::kDoor32Sys, line(1, "telnet"),
       "line 1: comm type \"telnet\" is not a number"},
      {"comm type 3", DropFormat::kDoor32Sys, line(1, "3"),
       "line 1: comm type \"3\" is none of 0 (local), 1 (serial), 2 (telnet)"},
      {"handle empty", DropFormat::kDoor32Sys, line(2, ""),
       "line 2: comm handle \"\" is not a number"},
      {"minutes negative", DropFormat::kDoor32Sys, line(9, "-5"),
       "line 9: minutes left \"-5\" is not a number"},
      {"minutes with a unit", DropFormat::kDoor32Sys, line(9, "60 min"),
       "line 9: minutes left \"60 min\" is not a number"},
      {"emulation 5", DropFormat::kDoor32Sys, line(10, "5"),
       "line 10: emulation \"5\" is none of 0-4"},
      {"no name at all", DropFormat::kDoor32Sys, "2\n7\n38400\nX\n1\n\n \n10\n60\n1\n1\n",
       "lines 6-7: no caller's name"},
      {"DOOR.SYS port LPT1:", DropFormat::kDoorSys, bad_port,
       "line 1: COM port \"LPT1:\" is not COMn"},
      {"a long line is cut in the message", DropFormat::kDoor32Sys, line(3, std::string(60, 'x')),
       "line 3: baud \"" + std::string(40, 'x') + "...\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string why;
    EXPECT_FALSE(ParseDropFile(c.format, c.bytes, &drop, &why));
    EXPECT_EQ(why, c.why);
  }
}

TEST(DropFormatForName, NamesInEitherCaseAndTheDorInfoNode) {
  struct Case {
    const char* name;
    // Format and node are separate answers: DORINFOZ.DEF has a format but no node, and so does
    // DOOR32.SYS, whose node stands inside the file.
    std::optional<DropFormat> format;
    // Upper and lower case count differently here. A to F are hex, so A is 10 and F is 15; in the
    // other scheme 0 is already 10, which makes a 11. The letter must therefore be judged with its
    // case unchanged, although the rest of the name matches in either case.
    std::optional<uint32_t> node;
  } cases[] = {
      {"DOOR32.SYS", DropFormat::kDoor32Sys, {}},
      {"/sbbs/node1/door32.sys", DropFormat::kDoor32Sys, {}},
      {"Door.Sys", DropFormat::kDoorSys, {}},
      {"chain.txt", DropFormat::kChainTxt, {}},
      {"DORINFO1.DEF", DropFormat::kDorInfoDef, 1},
      {"dorinfo9.def", DropFormat::kDorInfoDef, 9},
      {"DORINFO0.DEF", DropFormat::kDorInfoDef, 10},  // ENiGMA's node 10
      {"DORINFOa.DEF", DropFormat::kDorInfoDef, 11},  // ENiGMA's node 11
      {"DORINFOA.DEF", DropFormat::kDorInfoDef, 10},  // Synchronet's node 10, in hex
      {"DORINFOF.DEF", DropFormat::kDorInfoDef, 15},
      {"DORINFOZ.DEF", DropFormat::kDorInfoDef, {}},  // the name of one, but no node
      {"C:\\RA\\DORINFO2.DEF", DropFormat::kDorInfoDef, 2},
      {"DORINFO.DEF", {}, {}},
      {"DORINFO12.DEF", {}, {}},
      {"EXITINFO.BBS", {}, {}},
      {"DOOR32.SYS.bak", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropFormatForName(c.name), c.format);
    EXPECT_EQ(DorInfoNode(c.name), c.node);
  }
}

}  // namespace
