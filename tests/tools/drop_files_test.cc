// The drop-file writer of the fixtures, checked once against the hosts' files as
// their writers lay them out (transcribed line by line from each host's source, the
// line ends and names spelled out here), and its text description.
#include "tools/fixture/drop_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fixture/description.h"

namespace {

using fixture::DropDescription;
using fixture::DropHost;
using fixture::DropKind;
using Lines = std::vector<std::string>;

// Pins down the fixtures' drop-file writer with names and bytes spelled out as literals, so that
// the writer is not compared with its own output. The first test fills DropDescription values by
// hand, passes each to DropFileName and DropFileBytes and compares both results whole. The second
// gets its descriptions from text through ParseDescription, checks their fields and then sends
// some of them through the same two calls, which ties the parser to the writer. Small helpers turn
// lists of lines and byte buffers into strings that can be compared. The tests share no state.
std::string Joined(const Lines& lines, const std::string& eol) {
  std::string out;
  // The line end follows the last line too: {"0", "-1"} with "\n" gives "0\n-1\n". An empty entry
  // gives a blank line, and an empty list gives an empty string.
  for (const std::string& line : lines) out += line + eol;
  return out;
}

// Copies by iterator range, so a zero byte would be kept and a length difference would show. Bytes
// above 127 keep their bit pattern as char and so compare equal to escapes such as \x8E in the
// expected text.
std::string Text(const fixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Only host and kind are set; the other fields keep the defaults of DropDescription. The expected
// names, place, times and security level in the table rest on those defaults, so changing one
// there means changing many rows here.
DropDescription Described(DropHost host, DropKind kind) {
  DropDescription s;
  s.host = host;
  s.kind = kind;
  return s;
}

// Each row pairs a description with the complete file name and content it must produce. Whole
// strings are compared, so a missing last line end, a swapped line or a wrong letter case in the
// name fails just as a wrong value does.
TEST(DropFiles, EachHostsFileByteForByte) {
  // desc is held by value, so a row keeps its own copy of a description prepared above the table.
  // Rows that need nothing beyond host and kind call Described in place.
  struct Case {
    const char* name;
    DropDescription desc;
    std::string file_name;
    std::string bytes;
  };
  // Mode and number are separate fields: the row expects "2" and "7" on the first two lines, where
  // the standard I/O row of the same host and kind has "0" and "-1".
  DropDescription sbbs_socket = Described(DropHost::kSynchronet, DropKind::kDoor32);
  sbbs_socket.socket_mode = true;
  sbbs_socket.socket = 7;
  // Affects the name only: door32.sys here against DOOR32.SYS in the first row, with the content
  // in the same case as before.
  sbbs_socket.lower_case = true;
  DropDescription sbbs_dorinfo = Described(DropHost::kSynchronet, DropKind::kDorInfo);
  // Node 10 is the first that needs a letter: it becomes A, so the name stays at eight characters
  // before the dot, DORINFOA.DEF. This host's row also expects the names and the place inside the
  // file in capitals.
  sbbs_dorinfo.node = 10;
  DropDescription enigma_dorinfo = Described(DropHost::kEnigma, DropKind::kDorInfo);
  // Node 11, not 10, gives the letter a for this host, and in lower case. The same node number
  // therefore leads to different names for kSynchronet and kEnigma, and the two rows must not be
  // made to agree.
  enigma_dorinfo.node = 11;
  DropDescription enigma_cp437 = Described(DropHost::kEnigma, DropKind::kDoor32);
  // Each hex escape ends at the next character that is no hex digit, here k and r. A name with a
  // letter from a to f straight after the escape would need the literal split in two.
  enigma_cp437.real_name = "\x8Eke Bj\x94rk";  // Äke Björk in CP437
  // A node other than 1 tells the last line of the file from the one before it, which is "1" in
  // this row; with node 1 a swap of the two would go unnoticed.
  enigma_cp437.node = 3;
  DropDescription mystic_local = Described(DropHost::kMystic, DropKind::kDoor32);
  // A local login turns the first three lines into "0", "0", "0"; the same host's row without it
  // has "2", "0", "38400". The eight lines after them are the same in both.
  mystic_local.local = true;
  DropDescription wwiv_door32 = Described(DropHost::kWwiv, DropKind::kDoor32);
  wwiv_door32.socket = 5;
  DropDescription wwiv_local_chain = Described(DropHost::kWwiv, DropKind::kChainTxt);
  wwiv_local_chain.local = true;
  wwiv_local_chain.seconds_left = 125;
  DropDescription talisman = Described(DropHost::kTalisman, DropKind::kDoor32);
  talisman.socket = 6;
  DropDescription cut = Described(DropHost::kSynchronet, DropKind::kDoor32);
  // Counts whole lines from the top: four remain, the fourth still with its line end. This gives a
  // truncated file whose remaining lines are all well formed.
  cut.keep_lines = 4;

  // Line ends go by host and kind together: kWwiv has "\n" in door32.sys but "\r\n" in
  // dorinfo1.def, and its chain.txt mixes both, which is why that row joins two lists around
  // "KB\r\n". Blank entries count as lines: the short DOOR.SYS has 31 lines plus 21 empty ones, 52
  // in all, as many as the long kind. Some values are fixed and ignore the description, such as
  // the 256 minutes for kEnigma, with 256 * 60 = 15360 seconds beside it.
  const Case cases[] = {
      {"Synchronet DOOR32.SYS, standard I/O", Described(DropHost::kSynchronet, DropKind::kDoor32),
       "DOOR32.SYS",
       Joined({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "1", "Piet Pienter",
               "Nachtuil", "10", "60", "1", "1"},
              "\n")},
      {"Synchronet door32.sys, socket, lower-case name", sbbs_socket, "door32.sys",
       Joined({"2", "7", "38400", "Synchronet BBS for Linux  Version 3.22a", "1", "Piet Pienter",
               "Nachtuil", "10", "60", "1", "1"},
              "\n")},
      {"Synchronet DOOR32.SYS cut after line 4", cut, "DOOR32.SYS",
       Joined({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a"}, "\n")},
      {"Synchronet DOOR.SYS, the 31-line kind and 21 empty lines",
       Described(DropHost::kSynchronet, DropKind::kDoorSysShort), "DOOR.SYS",
       Joined({"COM1:",    "38400",    "8",       "1",        "38400",    "Y",      "Y",  "Y",
               "Y",        "Nachtuil", "Utrecht", "555-0100", "555-0100", "GEHEIM", "10", "12",
               "06/21/26", "3600",     "60",      "GR",       "24",       "N",      "",   "0",
               "12/31/99", "1",        "Z",       "0",        "0",        "0",      "0",  "",
               "",         "",         "",        "",         "",         "",       "",   "",
               "",         "",         "",        "",         "",         "",       "",   "",
               "",         "",         "",        ""},
              "\n")},
      {"Synchronet DOOR.SYS, 52 lines", Described(DropHost::kSynchronet, DropKind::kDoorSys),
       "DOOR.SYS",
       Joined({"COM1:",
               "38400",
               "8",
               "1",
               "38400",
               "Y",
               "Y",
               "Y",
               "Y",
               "Nachtuil",
               "Utrecht",
               "555-0100",
               "555-0100",
               "GEHEIM",
               "10",
               "12",
               "06/21/26",
               "3600",
               "60",
               "GR",
               "24",
               "N",
               "",
               "0",
               "12/31/99",
               "1",
               "Z",
               "0",
               "0",
               "0",
               "0",
               "01/01/80",
               "/sbbs/node1/",
               "/sbbs/data/",
               "Jan Sysop",
               "Nachtuil",
               "00:00",
               "Y",
               "N",
               "Y",
               "7",
               "0",
               "06/21/26",
               "21:05",
               "20:00",
               "100",
               "0",
               "0",
               "0",
               "",
               "0",
               "3"},
              "\n")},
      {"Synchronet DORINFOA.DEF: node 10 in hex, capitals", sbbs_dorinfo, "DORINFOA.DEF",
       Joined({"DE VOSTRELLINE", "JAN", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "NACHTUIL", "",
               "UTRECHT", "1", "10", "60"},
              "\n")},
      {"Synchronet CHAIN.TXT", Described(DropHost::kSynchronet, DropKind::kChainTxt), "CHAIN.TXT",
       Joined({"1",
               "NACHTUIL",
               "PIET PIENTER",
               "",
               "30",
               "M",
               "0",
               "06/21/26",
               "80",
               "24",
               "10",
               "0",
               "0",
               "1",
               "1",
               "3600",
               "/sbbs/node1/",
               "/sbbs/data/",
               "node.log",
               "38400",
               "1",
               "De Vostrelline",
               "Jan Sysop",
               "75600",
               "120",
               "0",
               "0",
               "0",
               "0",
               "8N1"},
              "\n")},
      {"ENiGMA door32.sys: CR LF, CP437, fixed 546 and ANSI", enigma_cp437, "door32.sys",
       Joined({"2", "-1", "115200", "De Vostrelline", "1", "\x8Eke Bj\x94rk", "Nachtuil", "10",
               "546", "1", "3"},
              "\r\n")},
      {"ENiGMA DOOR.SYS", Described(DropHost::kEnigma, DropKind::kDoorSys), "DOOR.SYS",
       Joined({"COM1:",
               "57600",
               "8",
               "1",
               "57600",
               "Y",
               "Y",
               "Y",
               "Y",
               "Piet Pienter",
               "Utrecht",
               "123-456-7890",
               "123-456-7890",
               "NOPE",
               "10",
               "12",
               "06/21/26",
               "15360",
               "256",
               "GR",
               "24",
               "N",
               "1,2,3,4,5,6,7",
               "1",
               "01/01/99",
               "1",
               "Z",
               "0",
               "0",
               "0",
               "999999",
               "01/01/80",
               "X:\\MAIN\\",
               "X:\\GEN\\",
               "Jan Sysop",
               "Nachtuil",
               "00:05",
               "Y",
               "Y",
               "Y",
               "7",
               "256",
               "07/07/90",
               "09:05",
               "09:05",
               "9999",
               "0",
               "0",
               "0",
               "None",
               "0",
               "0"},
              "\r\n")},
      {"ENiGMA DORINFOa.DEF: node 11, the first word twice", enigma_dorinfo, "DORINFOa.DEF",
       Joined({"De Vostrelline", "Jan", "Jan", "COM1", "57600", "0", "Nachtuil", "Nachtuil",
               "Utrecht", "2", "10", "546", "-1"},
              "\r\n")},
      {"Mystic door32.sys", Described(DropHost::kMystic, DropKind::kDoor32), "door32.sys",
       Joined({"2", "0", "38400", "Mystic 1.10 A38", "1", "Piet Pienter", "Nachtuil", "10", "60",
               "1", "1"},
              "\n")},
      {"Mystic door32.sys, local login", mystic_local, "door32.sys",
       Joined({"0", "0", "0", "Mystic 1.10 A38", "1", "Piet Pienter", "Nachtuil", "10", "60", "1",
               "1"},
              "\n")},
      {"Mystic DORINFO1.DEF: the handle as the name",
       Described(DropHost::kMystic, DropKind::kDorInfo), "DORINFO1.DEF",
       Joined({"De Vostrelline", "Jan", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Nachtuil", "",
               "Utrecht", "1", "10", "60", "-1"},
              "\n")},
      {"Mystic CHAIN.TXT", Described(DropHost::kMystic, DropKind::kChainTxt), "CHAIN.TXT",
       Joined({"1",
               "Nachtuil",
               "Piet Pienter",
               "",
               "30",
               "M",
               "0",
               "06/21/26",
               "80",
               "24",
               "10",
               "0",
               "0",
               "1",
               "1",
               "3600",
               "/mystic/text/",
               "/mystic/data/",
               "SYSOP.1",
               "38400",
               "1",
               "De Vostrelline",
               "Jan Sysop",
               "75600",
               "0",
               "0",
               "0",
               "0",
               "0",
               "8N1"},
              "\n")},
      {"Mystic DOOR.SYS", Described(DropHost::kMystic, DropKind::kDoorSys), "DOOR.SYS",
       Joined({"COM1:",
               "38400",
               "8",
               "1",
               "38400",
               "Y",
               "N",
               "Y",
               "Y",
               "Piet Pienter",
               "Utrecht",
               "555-0100",
               "555-0100",
               "GEHEIM",
               "10",
               "12",
               "06/21/26",
               "3600",
               "60",
               "GR",
               "24",
               "N",
               "",
               "",
               "",
               "1",
               "",
               "0",
               "0",
               "0",
               "1000",
               "01/01/80",
               "/mystic/data/",
               "/mystic/msgs/",
               "Jan Sysop",
               "Nachtuil",
               "00:00",
               "Y",
               "N",
               "Y",
               "3",
               "0",
               "00/00/00",
               "21:05",
               "21:05",
               "32768",
               "0",
               "0",
               "0",
               "",
               "0",
               "3"},
              "\n")},
      {"WWIV door32.sys: seconds on line 9", wwiv_door32, "door32.sys",
       Joined({"0", "5", "38400", "WWIV 5.9.0", "1", "Piet Pienter", "Nachtuil", "10", "3540", "1",
               "1"},
              "\n")},
      {"WWIV door.sys: COM1 without colon", Described(DropHost::kWwiv, DropKind::kDoorSys),
       "door.sys",
       Joined({"COM1",
               "38400",
               "8",
               "1",
               "38400",
               "Y",
               "N",
               "N",
               "N",
               "Piet Pienter",
               "Utrecht, ",
               "555-0100",
               "Piet Pienter",
               "X",
               "10",
               "12",
               "06/21/26",
               "3540",
               "59",
               "GR",
               "24",
               "N",
               "1,2,3",
               "0",
               "12/31/99",
               "1",
               "Y",
               "0",
               "0",
               "0",
               "0",
               "01/01/80",
               "/wwiv/data",
               "/wwiv/gfiles",
               "Jan Sysop",
               "Nachtuil",
               "00:01",
               "Y",
               "N",
               "N",
               "7",
               "0",
               "06/21/26",
               "21:05",
               "00:01",
               "99",
               "0",
               "0",
               "0",
               "",
               "0",
               "3"},
              "\n")},
      {"WWIV dorinfo1.def: CR LF", Described(DropHost::kWwiv, DropKind::kDorInfo), "dorinfo1.def",
       Joined({"De Vostrelline", "Jan Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "Piet",
               "Pienter", "", "1", "10", "59"},
              "\r\n")},
      {"WWIV chain.txt at the console: padded numbers, one CR LF line", wwiv_local_chain,
       "chain.txt",
       Joined({"1", "Nachtuil", "Piet Pienter", "", "30", "M", "      0.00", "06/21/26", "80", "24",
               "10", "0", "0", "1", "0", "     125.00", "/wwiv/gfiles", "/wwiv/data", "260621.log"},
              "\n") +
           "KB\r\n" +
           Joined({"1", "De Vostrelline", "Jan Sysop", "75600", "120", "0", "0", "0", "0", "8N1",
                   "38400", "1", "N", "N", "N", "0", "0"},
                  "\n")},
      {"Talisman door32.sys: CR LF, comm type 2 and its socket", talisman, "door32.sys",
       Joined({"2", "6", "38400", "Talisman v0.44-dev", "1", "Piet Pienter", "Nachtuil", "10", "60",
               "1", "1"},
              "\r\n")},
      {"Talisman door.sys: 999 minutes, MM-DD-YYYY",
       Described(DropHost::kTalisman, DropKind::kDoorSys), "door.sys",
       Joined({"COM1:",
               "38400",
               "8",
               "1",
               "38400",
               "Y",
               "N",
               "Y",
               "Y",
               "Piet Pienter",
               "Utrecht",
               "00-0000-0000",
               "00-0000-0000",
               "SECRET",
               "10",
               "12",
               "01-01-1971",
               "3600",
               "999",
               "GR",
               "25",
               "N",
               "",
               "",
               "",
               "1",
               "",
               "0",
               "0",
               "0",
               "99999",
               "01-01-1971",
               "",
               "",
               "Jan Sysop",
               "Nachtuil",
               "none",
               "Y",
               "N",
               "Y",
               "7",
               "0",
               "01-01-1971",
               "00:00",
               "00:00",
               "32768",
               "0",
               "0",
               "0",
               "None.",
               "0",
               "0"},
              "\r\n")},
      {"Talisman chain.txt", Described(DropHost::kTalisman, DropKind::kChainTxt), "chain.txt",
       Joined({"1",
               "Nachtuil",
               "Piet Pienter",
               "NONE",
               "21",
               "M",
               "0",
               "01/01/71",
               "80",
               "25",
               "0",
               "0",
               "0",
               "1",
               "1",
               "3600",
               "/talisman/gfiles/",
               "/talisman/tmp/",
               "NOLOG",
               "115200",
               "1",
               "De Vostrelline",
               "Jan Sysop",
               "0",
               "0",
               "0",
               "0",
               "0",
               "0",
               "8N1",
               "115200",
               "0"},
              "\r\n")},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; without it a mismatch would show two long strings and
    // not which host they belong to.
    SCOPED_TRACE(c.name);
    // EXPECT, not ASSERT: a wrong name does not stop the content check, nor the rows that follow.
    EXPECT_EQ(fixture::DropFileName(c.desc), c.file_name);
    EXPECT_EQ(Text(fixture::DropFileBytes(c.desc)), c.bytes);
  }
}

// Covers the text form in two halves: a valid description with three drops, whose values are
// looked up field by field, and faulty ones, whose messages are compared word for word.
TEST(DropFiles, TheDescriptionNamesEveryField) {
  fixture::BbsDescription bbs;
  std::string err;
  // The adjacent literals of the first drop join into a single input line, since only the last of
  // them ends in \n; the blank at the end of each earlier piece keeps two keys apart. Quotes let a
  // value contain a blank. On failure the parser's own message is printed.
  ASSERT_TRUE(fixture::ParseDescription(
      "drop host=wwiv kind=chain.txt socket=-1 local=1 name=\"Ann Bee\" alias=Bee "
      "location=Gouda seconds=125 node=3 ansi=0 rows=50 columns=132 bbs=B sysop=\"S O\" "
      "security=20 user=9 keep_lines=4\n"
      "drop host=synchronet kind=door32 socket_mode=1 socket=7 lower=1\n"
      "drop host=enigma kind=door32 enigma_local=1\n",
      &bbs, &err))
      << err;
  // An ASSERT, because the code below indexes entries 0 to 2 and would read past the end of a
  // shorter list.
  ASSERT_EQ(bbs.drops.size(), 3u);
  // Holds a reference into bbs.drops, so bbs must not be parsed into again while d is in use.
  const DropDescription& d = bbs.drops[0];
  EXPECT_EQ(d.host, DropHost::kWwiv);
  EXPECT_EQ(d.kind, DropKind::kChainTxt);
  EXPECT_TRUE(d.local);
  // Several keys are shorter than the fields they fill: name sets real_name, seconds sets
  // seconds_left, bbs sets bbs_name and user sets user_number.
  EXPECT_EQ(d.real_name, "Ann Bee");
  EXPECT_EQ(d.alias, "Bee");
  EXPECT_EQ(d.location, "Gouda");
  EXPECT_EQ(d.seconds_left, 125u);
  EXPECT_EQ(d.node, 3u);
  // ansi=0 must turn the flag off, just as local=1 turns its flag on: the value counts, not the
  // mere presence of the key.
  EXPECT_FALSE(d.ansi);
  EXPECT_EQ(d.rows, 50);
  EXPECT_EQ(d.columns, 132);
  EXPECT_EQ(d.bbs_name, "B");
  EXPECT_EQ(d.sysop, "S O");
  EXPECT_EQ(d.security, 20);
  EXPECT_EQ(d.user_number, 9u);
  EXPECT_EQ(d.keep_lines, 4u);
  // Parsed values reach the writer: user number, alias, real name and an empty fourth line.
  // keep_lines=4 ends the file there, so the time, screen size and "KB" line that the other keys
  // would affect do not appear.
  EXPECT_EQ(Text(fixture::DropFileBytes(d)), "9\nBee\nAnn Bee\n\n");
  // The order of the drops is that of the text, so index 1 is the second line and index 2 the
  // third.
  EXPECT_TRUE(bbs.drops[1].socket_mode);
  EXPECT_EQ(bbs.drops[1].socket, 7);
  // Shows that lower=1 arrived: without it this host and kind give DOOR32.SYS, as the first test
  // expects.
  EXPECT_EQ(fixture::DropFileName(bbs.drops[1]), "door32.sys");
  EXPECT_TRUE(bbs.drops[2].enigma_local_comm);

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"drop host=pcboard", "line 1: bad value for host: \"pcboard\""},
      {"drop kind=callinfo", "line 1: bad value for kind: \"callinfo\""},
      {"drop socket=x", "line 1: bad value for socket: \"x\""},
      {"drop colour=1", "line 1: unknown key \"colour\" for drop"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    // A new description for each row, so nothing from an earlier parse can play a part. err is
    // shared with the code above and has to be overwritten by each failing call for the comparison
    // to hold.
    fixture::BbsDescription out;
    EXPECT_FALSE(fixture::ParseDescription(b.text, &out, &err));
    EXPECT_EQ(err, b.error);
  }
}

}  // namespace
