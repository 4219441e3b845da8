// From a drop file to the host picture: each host's files give the caller, the
// terminal, the line, the time and the node the host meant; the rules where hosts
// disagree (WWIV's seconds on DOOR32.SYS line 9, DOOR.SYS's two time lines, a
// local login); the command line over the file; the defaults CONFIG.RA used to
// give; the drop file's parameter among the words of a command line.
#include "kit/host/drops/drop_picture.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"
#include "tools/fixture/drop_files.h"

namespace {

using fixture::DropDescription;
using fixture::DropHost;
using fixture::DropKind;

// Ends in a slash because paths are made by plain joining. Found parses from memory, so no such
// folder has to exist.
constexpr const char* kDir = "/srv/bbs/node1/";

DropDescription Described(DropHost host, DropKind kind) {
  DropDescription s;
  s.host = host;
  s.kind = kind;
  return s;
}

// Both DOOR.SYS kinds map to one format. The switch has no default, so a compiler can warn about a
// kind added without a case.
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

// Builds by hand what the reader would return from disk: the fixture's bytes go straight to
// ParseDropFile. A failed parse is recorded with EXPECT, because ASSERT cannot be used in a
// function that returns a value.
DropFound Found(const DropDescription& desc) {
  fixture::Bytes b = fixture::DropFileBytes(desc);
  DropFound found;
  found.path = std::string(kDir) + fixture::DropFileName(desc);
  found.directory = kDir;
  std::string why;
  EXPECT_TRUE(
      ParseDropFile(FormatOf(desc.kind), std::string(b.begin(), b.end()), &found.drop, &why))
      << why;
  // A DORINFO takes its node from the file name, so path must be set before this step. ENiGMA's
  // node 11, for example, is DORINFOa.DEF.
  if (desc.kind == DropKind::kDorInfo) found.drop.node = DorInfoNode(found.path);
  return found;
}

HostPicture PictureOf(const DropDescription& desc, const DropContext& ctx = {}) {
  HostPicture p;
  FillHostPicture(Found(desc), ctx, &p);
  return p;
}

// The fields the hosts differ in, in one comparable value.
struct Seen {
  std::string name, alias;
  uint16_t minutes;
  uint8_t node, graphics;
  bool translate;
  uint8_t lines;
  uint32_t baud;
  uint8_t port;
  bool operator==(const Seen&) const = default;
};

// Fills Seen by position, so the order here must follow the order of its members.
Seen SeenOf(const HostPicture& p) {
  return Seen{std::string(p.CallerName.view()),
              std::string(p.CallerAlias.view()),
              p.MinutesLeft,
              p.Node,
              p.GraphicsMode,
              p.TranslateHighAscii,
              p.ScreenLines,
              p.Baud,
              p.SerialPort};
}

// GoogleTest prints a mismatch through this operator and finds it by the argument's namespace, so
// it must stay beside Seen. Without int{} the uint8_t fields would come out as characters.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.name << "|" << s.alias << " " << s.minutes << " min, node " << int{s.node}
            << ", gfx " << int{s.graphics} << (s.translate ? " translated" : "") << ", "
            << int{s.lines} << " lines, " << s.baud << " baud, port " << int{s.port} << "}";
}

TEST(DropPicture, WhatEachHostMeant) {
  DropDescription wwiv = Described(DropHost::kWwiv, DropKind::kDoor32);
  // The row still wants port 1 and 38400 baud, so the socket number must not show up as the serial
  // port.
  wwiv.socket = 5;
  DropDescription mystic_local = Described(DropHost::kMystic, DropKind::kDoor32);
  mystic_local.local = true;
  DropDescription plain = Described(DropHost::kSynchronet, DropKind::kDoorSys);
  plain.ansi = false;
  plain.rows = 0;
  DropDescription long_time = Described(DropHost::kSynchronet, DropKind::kDoorSys);
  // Makes 36000 seconds. A picture built from the capped 32767 would show 32767 / 60 = 546
  // minutes, so the wanted 600 has to come from the minutes line.
  long_time.seconds_left = 600 * 60;  // 600 minutes: line 18 stops at 32767
  DropDescription no_time = Described(DropHost::kSynchronet, DropKind::kDoor32);
  no_time.seconds_left = 59;
  DropDescription enigma_dorinfo = Described(DropHost::kEnigma, DropKind::kDorInfo);
  enigma_dorinfo.node = 11;
  struct Case {
    const char* name;
    DropDescription desc;
    // Node 0 in the two chain.txt rows stands for a file that gives no node: the reader's own
    // table expects none from that format.
    Seen want;
  } cases[] = {
      {"Synchronet DOOR32.SYS",
       Described(DropHost::kSynchronet, DropKind::kDoor32),
       {"Piet Pienter", "Nachtuil", 60, 1, 1, false, 24, 38400, 1}},
      {"ENiGMA door32.sys: its fixed 546 minutes",
       Described(DropHost::kEnigma, DropKind::kDoor32),
       {"Piet Pienter", "Nachtuil", 546, 1, 1, false, 24, 115200, 1}},
      {"Mystic door32.sys, local login: still a call at 38400",
       mystic_local,
       {"Piet Pienter", "Nachtuil", 60, 1, 1, false, 24, 38400, 1}},
      {"WWIV door32.sys: line 9 is seconds",
       wwiv,
       {"Piet Pienter", "Nachtuil", 59, 1, 1, false, 24, 38400, 1}},
      {"Talisman door32.sys",
       Described(DropHost::kTalisman, DropKind::kDoor32),
       {"Piet Pienter", "Nachtuil", 60, 1, 1, false, 24, 38400, 1}},
      {"Talisman door.sys: line 18's seconds over line 19's 999",
       Described(DropHost::kTalisman, DropKind::kDoorSys),
       {"Piet Pienter", "Nachtuil", 60, 1, 1, false, 25, 38400, 1}},
      {"Synchronet DOOR.SYS, more than Synchronet's 32767 seconds: line 19",
       long_time,
       {"Nachtuil", "Nachtuil", 600, 1, 1, false, 24, 38400, 1}},
      {"Synchronet DOOR.SYS, plain caller, page length 0",
       plain,
       {"Nachtuil", "Nachtuil", 60, 1, 0, true, 24, 38400, 1}},
      {"Synchronet DOOR32.SYS, less than a minute: 1, not none",
       no_time,
       {"Piet Pienter", "Nachtuil", 1, 1, 1, false, 24, 38400, 1}},
      {"ENiGMA DORINFOa.DEF: node 11 from the name",
       enigma_dorinfo,
       {"Nachtuil Nachtuil", "", 546, 11, 1, false, 24, 57600, 1}},
      {"WWIV chain.txt: %8ld.00 seconds",
       Described(DropHost::kWwiv, DropKind::kChainTxt),
       {"Piet Pienter", "Nachtuil", 60, 0, 1, false, 24, 38400, 1}},
      {"Mystic CHAIN.TXT",
       Described(DropHost::kMystic, DropKind::kChainTxt),
       {"Piet Pienter", "Nachtuil", 60, 0, 1, false, 24, 38400, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SeenOf(PictureOf(c.desc)), c.want);
  }
}

TEST(DropPicture, TheGraphicsModes) {
  auto door32 = [](const char* code) {
    DropFound found;
    found.directory = kDir;
    std::string why;
    EXPECT_TRUE(ParseDropFile(DropFormat::kDoor32Sys,
                              std::string("2\n7\n38400\nX\n1\nPiet\nN\n10\n60\n") + code + "\n1\n",
                              &found.drop, &why));
    HostPicture p;
    FillHostPicture(found, {}, &p);
    return std::make_pair(int{p.GraphicsMode}, p.TranslateHighAscii);
  };
  EXPECT_EQ(door32("0"), std::make_pair(0, true));
  EXPECT_EQ(door32("1"), std::make_pair(1, false));
  EXPECT_EQ(door32("2"), std::make_pair(2, false));
  // Codes 3 and 4 have no mode of their own in the picture and come out as mode 1, unlike code 2,
  // which is kept as it is. Of the five, code 0 alone turns translation on.
  EXPECT_EQ(door32("3"), std::make_pair(1, false));
  EXPECT_EQ(door32("4"), std::make_pair(1, false));
}

TEST(DropPicture, TheCommandLineOverTheFileAndTheDefaults) {
  const DropDescription desc = Described(DropHost::kSynchronet, DropKind::kDoor32);
  DropDescription dorinfo = Described(DropHost::kMystic, DropKind::kDorInfo);

  HostPicture plain = PictureOf(desc);
  EXPECT_EQ(plain.InactivitySeconds, 180);
  EXPECT_EQ(plain.LogPath, "/srv/bbs/node1/PARDAVEL.LOG");
  EXPECT_FALSE(plain.UseShare);
  EXPECT_FALSE(plain.MultiLine);
  EXPECT_EQ(plain.Users.Kind, "ra");
  EXPECT_EQ(plain.Users.Path, kDir);
  EXPECT_FALSE(plain.Users.SkipFirstUser);
  EXPECT_TRUE(plain.PauseEachPage);
  EXPECT_TRUE(plain.ClearScreenAllowed);
  EXPECT_EQ(plain.StatusForeground, 15);
  EXPECT_EQ(plain.StatusBackground, 1);
  EXPECT_FALSE(plain.AvatarColorsLocked);
  // Empty although SerialPort is 1 for this same description: PortText holds the text from the
  // command line, not a port worked out from the file.
  EXPECT_TRUE(plain.PortText.empty());
  EXPECT_EQ(plain.AreaNr, 0);

  // Each given value differs from what the file or the defaults supply (25 against 60 minutes,
  // node 7 against 1), so one that is not taken over shows at once. Designated initializers must
  // follow the order in which DropContext declares its members.
  HostPicture given = PictureOf(desc, DropContext{.given_minutes = 25,
                                                  .given_node = 7,
                                                  .port_text = "3",
                                                  .area = 12,
                                                  .log_path = "/var/log/pardavel.log",
                                                  .use_share = true});
  EXPECT_EQ(given.MinutesLeft, 25);
  EXPECT_EQ(given.Node, 7);
  EXPECT_EQ(given.SerialPort, 3);
  EXPECT_EQ(given.PortText.view(), "3");
  EXPECT_EQ(given.AreaNr, 12);
  EXPECT_EQ(given.LogPath, "/var/log/pardavel.log");
  EXPECT_TRUE(given.UseShare);
  EXPECT_TRUE(given.MultiLine);

  // A log path longer than CONFIG.RA's field is kept whole: cut, it names another file.
  const std::string deep = "/srv/" + std::string(150, 'x') + "/pardavel.log";
  DropContext deep_log;
  deep_log.log_path = deep;
  EXPECT_EQ(PictureOf(desc, deep_log).LogPath, deep);

  // Mystic and WWIV name the file DORINFO1.DEF on every node: -N: tells the node.
  EXPECT_EQ(PictureOf(dorinfo).Node, 1);
  DropContext node4;
  node4.given_node = 4;
  EXPECT_EQ(PictureOf(dorinfo, node4).Node, 4);
}

TEST(DropPicture, TheMinutesOfEachFormat) {
  auto with = [](DropFormat format, std::optional<uint32_t> minutes,
                 std::optional<uint32_t> seconds, std::string id = "") {
    DropFile d;
    d.format = format;
    d.minutes_left = minutes;
    d.seconds_left = seconds;
    d.bbs_id = std::move(id);
    return DropMinutesLeft(d);
  };
  using F = DropFormat;
  EXPECT_EQ(with(F::kDoor32Sys, 45, {}), 45u);
  // The bbs_id decides the unit: with WWIV as its first word the minutes field really holds
  // seconds, and 3540 / 60 = 59. The other ids here leave the figure as minutes, hence 45 for
  // WWIVnet.
  EXPECT_EQ(with(F::kDoor32Sys, 3540, {}, "WWIV 5.9.0"), 59u);
  EXPECT_EQ(with(F::kDoor32Sys, 3540, {}, "WWIV"), 59u);
  EXPECT_EQ(with(F::kDoor32Sys, 45, {}, "WWIVnet gate"), 45u);  // the name as a word only
  EXPECT_EQ(with(F::kDoor32Sys, 45, {}, "Synchronet BBS for Linux  Version 3.22a"), 45u);
  // 3600 seconds are 60 minutes, and that figure is preferred to 999. In the next row 15360 / 60 =
  // 256, so both lines agree.
  EXPECT_EQ(with(F::kDoorSys, 999, 3600), 60u);    // Talisman's fixed 999
  EXPECT_EQ(with(F::kDoorSys, 256, 15360), 256u);  // ENiGMA's two fixed values
  // Exactly 32767 seconds counts as a ceiling, not a time: divided out it would cut 600 minutes to
  // 546. One second less also makes 546 minutes, yet the answer there is the smaller 30 from the
  // minutes line, so the seconds do not win merely by being present.
  EXPECT_EQ(with(F::kDoorSys, 600, 32767), 600u);  // Synchronet's cap is no figure
  EXPECT_EQ(with(F::kDoorSys, 30, 32766), 30u);
  EXPECT_EQ(with(F::kDorInfoDef, 546, {}), 546u);
  EXPECT_EQ(with(F::kChainTxt, {}, 3599), 59u);
  // No figure at all must stay distinct from zero minutes, so the result is an empty optional.
  EXPECT_EQ(with(F::kChainTxt, {}, {}), std::nullopt);
}

// No path in the table is created by the test, so the spelling of a word has to be enough to tell
// a path from an option. A leading slash is the hard case: /T:30 is an option, /sbbs/node1/ a
// directory.
TEST(FindDropFileParameter, APathOrADropFilesNameThatIsNoOption) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    Words words;
    std::optional<std::string> want;
  } cases[] = {
      {"RemoteAccess options only", {"-T:30", "-Area:1", "-P:2", "-N:3"}, {}},
      {"Synchronet's %f", {"-N:1", "/sbbs/node1/DOOR32.SYS"}, "/sbbs/node1/DOOR32.SYS"},
      {"a directory", {"/sbbs/node1/"}, "/sbbs/node1/"},
      {"a relative directory", {"./node1"}, "./node1"},
      {"a name alone, in the working directory", {"-T:30", "door32.sys"}, "door32.sys"},
      {"options with a slash as lead character stay options", {"/T:30", "/N:2", "/Area:3"}, {}},
      {"a word that is neither", {"-T:30", "hello"}, {}},
      {"a DOS path", {"C:\\RA\\NODE1\\DOOR.SYS"}, "C:\\RA\\NODE1\\DOOR.SYS"},
      {"the first of two", {"/a/DOOR32.SYS", "/b/CHAIN.TXT"}, "/a/DOOR32.SYS"},
      {"a path with blanks, one argument", {"-N:1", "/srv/My BBS/node 1/"}, "/srv/My BBS/node 1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindDropFileParameter(c.words), c.want);
  }
}

// The whole reading on the machine's Dos: the command line, the environment, the file.
TEST(DropPicture, ReadFromTheCommandLineAndTheEnvironment) {
  test_support::ScopedTempDir dir;
  test_support::TestDos dos;
  Machine m;
  m.dos = &dos;
  test_support::ScopedMachine wired(m);
  DropDescription desc = Described(DropHost::kWwiv, DropKind::kDoor32);
  // Differs from the -N:5 given below, so node 5 in the picture proves that the command line won.
  desc.node = 2;
  std::string err;
  ASSERT_TRUE(fixture::WriteDropFile(dir.path(), desc, &err)) << err;

  HostPicture p;
  // Primed so that an empty text afterwards shows it was cleared. False with an empty reason means
  // that no drop file was named; false with a text means that one was refused.
  std::string why = "left over";
  dos.set_tail("-T:30 -Area:1");
  EXPECT_FALSE(ReadHostPictureFromDropFile(&p, &why));
  EXPECT_EQ(why, "") << "no drop file named: a RemoteAccess call";

  dos.set_tail("-N:5 -Area:3 " + dir.path());
  dos.SetEnv("USESHARE", "ON");
  ASSERT_TRUE(ReadHostPictureFromDropFile(&p, &why)) << why;
  EXPECT_EQ(p.Node, 5);
  EXPECT_EQ(p.AreaNr, 3);
  EXPECT_EQ(p.MinutesLeft, 59);  // WWIV's seconds
  EXPECT_TRUE(p.UseShare);
  EXPECT_EQ(p.LogPath, dir.path() + "PARDAVEL.LOG");
  EXPECT_EQ(p.Users.Path, dir.path());

  dos.SetEnv("USESHARE", "on");  // as RA's OFF: exactly, in capitals
  dos.SetEnv("PARDAVEL_LOG", "/var/log/door.log");
  // The same p is filled again, so UseShare has to be written back to false, not left true from
  // the call before.
  ASSERT_TRUE(ReadHostPictureFromDropFile(&p, &why)) << why;
  EXPECT_FALSE(p.UseShare);
  EXPECT_EQ(p.LogPath, "/var/log/door.log");

  dos.set_tail(dir.path() + "CHAIN.TXT");
  EXPECT_FALSE(ReadHostPictureFromDropFile(&p, &why));
  EXPECT_EQ(why, dir.path() + "CHAIN.TXT: No such file or directory");

  // A host's folder with a blank in its name comes as one argument.
  const std::string blank = dir.MakeDir("My BBS");
  ASSERT_TRUE(fixture::WriteDropFile(blank, desc, &err)) << err;
  // PARDAVEL_LOG would otherwise still override the log path, which is now expected in the new
  // folder.
  dos.UnsetEnv("PARDAVEL_LOG");
  dos.set_arguments({"-N:5", blank});
  ASSERT_TRUE(ReadHostPictureFromDropFile(&p, &why)) << why;
  EXPECT_EQ(p.Users.Path, blank);
  EXPECT_EQ(p.LogPath, blank + "PARDAVEL.LOG");
  // No CHAIN.TXT was written there. The log path is still worked out from the folder of the named
  // file, so a refusal has somewhere to be logged.
  dos.set_arguments({blank + "CHAIN.TXT"});
  EXPECT_EQ(DropRefusalLogPath(), blank + "PARDAVEL.LOG");
}

}  // namespace
