// The main flow on a fake line with fixture host files: every way it ends, with its
// message, log lines and port release, and the values it derives from the command
// line and the host files (port, deadline, inactivity limits, prompts).
#include "door/main_flow.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/options.h"
#include "door/prompts.h"
#include "kit/console/hooks.h"
#include "kit/host/door_state.h"
#include "kit/host/users/user_base_choice.h"
#include "localterm/emulator.h"
#include "tests/door/door_harness.h"
#include "tools/fixture/host_bases.h"

namespace door_test {
namespace {

// Runs the door's whole main flow against fake devices and compares its result code, the bytes
// sent, the local screen, the log and the port releases with what each case expects. The fixture
// first describes a valid remote call in bbs_; a test then alters that description or a fake, and
// Run writes the files, sets the command line, types the keys and starts the flow. Changes to bbs_
// therefore count only when made before Run. The table tests call Fresh() ahead of each row,
// because rows remove files or devices that the next row needs again.
const char kFarewell[] = "Thanks for using the Vostrelline Pardavel 2.0e, See ya!";

// What a row of the failure table may change before the flow runs.
struct Prep {
  // References, so that what a row changes lands in the fixture's own objects, which Run uses
  // afterwards. Each row gets a new Prep, built after Fresh().
  fixture::BbsDescription& bbs;
  TestDos& dos;
  FakeSerial& serial;
  FakeKeyboard& keyboard;
};

class MainFlowTest : public DoorHarness {
 protected:
  // The baseline is a call that succeeds, so a failing row has to break just one thing. The two
  // areas matter to the tables: area 2 is the last record, which makes 3 the first number past the
  // end of MESSAGES.RA.
  void Prepare() override {
    g_door.settings.HostDir = dir();  // as the kit's start-up finds it from RA
    bbs_ = fixture::BbsDescription{};
    bbs_.config = fixture::ConfigDescription{};
    bbs_.config->user_dir = dir();
    bbs_.exit_info = fixture::ExitInfoDescription{};
    // A baud rate other than 0 makes the call a remote one that goes through the serial driver;
    // the local-call tests set it to 0.
    bbs_.exit_info->baud = 2400;
    bbs_.exit_info->ansi = false;
    bbs_.users = std::vector<fixture::UserDescription>{User("Ann"), User("Bob")};
    bbs_.areas =
        std::vector<fixture::AreaDescription>{{.name = "Open"}, {.name = "Sysops", .level = 100}};
  }

  // The default keys suit calls with and without an area. With one, Enter leaves the search empty,
  // 'a' picks All and the last Enter answers the closing prompt. Without one no question is asked,
  // so the 'a' meets the closing prompt, which ignores it and waits for the Enter. The keys are
  // queued before the flow starts, so no prompt has to wait.
  FlowEnd Run(const std::string& tail, std::string_view keys = "\ra\r") {
    WriteBbs(bbs_);
    dos_.set_tail(tail);
    serial_.PushInput(keys);
    // Cleared so that an empty text after the run means this run gave no reason.
    why_.clear();
    return RunMainFlow(&why_);
  }

  bool Sent(std::string_view text) const { return serial_.sent().find(text) != std::string::npos; }
  bool OnScreen(std::string_view text) const { return Screen().find(text) != std::string::npos; }

  fixture::BbsDescription bbs_;
  std::string why_;  // what the flow tells the sysop when it refuses
};

TEST_F(MainFlowTest, EveryWayOutHasItsMessageLogAndRelease) {
  struct Case {
    const char* name;
    // Null where the baseline call is used as it is and only the command line differs.
    std::function<void(Prep&)> prepare;
    const char* tail;
    FlowEnd end;
    const char* local_text;  // on the local screen only
    const char* sent_text;   // to the caller
    std::vector<std::string> log;
    // 0 for the refusals made before the port is up, and also for the caller turned away for lack
    // of time, who is still sent a message. A bad area or a missing user file ends with the port
    // in use, so those rows expect 1.
    int releases;
    const char* why;  // for the sysop; {dir} stands for the scratch folder
  };
  // The node number comes from -N:3 in the rows' command lines. Rows refused for their area do not
  // expect this line, since that check comes before the entry is logged; a missing user file is
  // noticed only after it.
  const std::string entered = "User entered Pardavel 2.0e on node 3.";
  const Case cases[] = {
      {"no CONFIG.RA",
       [](Prep& p) { p.bbs.config.reset(); },
       "-T:45 -N:3",
       FlowEnd::kNoConfig,
       "Couldn't read CONFIG.RA",
       nullptr,
       {},
       0,
       "Couldn't read CONFIG.RA: {dir}CONFIG.RA: No such file or directory"},
      {"no EXITINFO.BBS",
       [](Prep& p) { p.bbs.exit_info.reset(); },
       "-T:45 -N:3",
       FlowEnd::kNoExitInfo,
       "Couldn't read ExitInfo.BBS",
       nullptr,
       {},
       0,
       "Couldn't read ExitInfo.BBS: {dir}EXITINFO.BBS: No such file or directory"},
      {"multi-line without SHARE",
       [](Prep& p) {
         // Both settings are needed for the refusal: a multi-line configuration and a DOS where
         // region locks do not work.
         p.bbs.config->multi_line = true;
         p.dos.set_share(false);
       },
       "-T:45 -N:3",
       FlowEnd::kNoShare,
       "MultiLine setup needs SHARE.EXE.",
       nullptr,
       {},
       0,
       "MultiLine setup needs SHARE.EXE: region locks do not work here (USESHARE=OFF runs "
       "without them)"},
      {"no FOSSIL driver",
       [](Prep& p) { p.serial.set_present(false); },
       "-T:45 -N:3",
       FlowEnd::kNoFossil,
       "Cannot inititalize the FOSSIL.",
       nullptr,
       {"Can't initialize FOSSIL"},
       0,
       "Cannot inititalize the FOSSIL."},
      {"a local call without a local screen",
       [](Prep& p) {
         // Baud 0 makes the call local, and the detached keyboard takes the local screen away. The
         // next row detaches the keyboard too but keeps 2400 baud, and that call has to run to its
         // end.
         p.bbs.exit_info->baud = 0;
         p.keyboard.set_attached(false);
       },
       "-T:45 -N:3",
       FlowEnd::kNoLocalScreen,
       "No local screen for a local call (baud 0)",
       nullptr,
       {"No local screen for a local call (baud 0)"},
       0,
       "No local screen for a local call (baud 0)"},
      {"a remote call needs no local screen",
       [](Prep& p) { p.keyboard.set_attached(false); },
       "-T:45 -Area:1 -N:3",
       FlowEnd::kFarewell,
       nullptr,
       kFarewell,
       {entered, "User left Pardavel 2.0e"},
       1,
       ""},
      {"two minutes left",
       nullptr,
       "-T:2 -N:3",
       FlowEnd::kTooLittleTime,
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.\r\n",
       {},
       0,
       ""},
      {"three minutes: all of them kept in hand",
       nullptr,
       "-T:3 -N:3",
       FlowEnd::kTooLittleTime,
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.\r\n",
       {},
       0,
       ""},
      {"five minutes: all of them kept in hand",
       nullptr,
       "-T:5 -N:3",
       FlowEnd::kTooLittleTime,
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.\r\n",
       {},
       0,
       ""},
      {"area above 200",
       nullptr,
       "-T:45 -Area:201 -N:3",
       FlowEnd::kBadArea,
       nullptr,
       "Error in SetUp, please warn SysOp.\r\n",
       {"Illegal Area nr: 201"},
       1,
       "Illegal Area nr: 201: the areas are 1 to 200"},
      {"area past the end of MESSAGES.RA",
       nullptr,
       "-T:45 -Area:3 -N:3",
       FlowEnd::kBadArea,
       nullptr,
       "Error in SetUp, please warn SysOp.\r\n",
       {"Illegal Area nr: 3"},
       1,
       "Illegal Area nr: 3: {dir}MESSAGES.RA has no record 3"},
      {"nameless area",
       [](Prep& p) { p.bbs.areas->at(1).name = ""; },
       "-T:45 -Area:2 -N:3",
       FlowEnd::kBadArea,
       nullptr,
       "Error in SetUp, please warn SysOp.\r\n",
       {"Illegal Area nr: 2"},
       1,
       "Illegal Area nr: 2: {dir}MESSAGES.RA gives area 2 no name"},
      {"no USERS.BBS",
       [](Prep& p) { p.bbs.users.reset(); },
       "-T:45 -N:3",
       FlowEnd::kNoUserFile,
       nullptr,
       "Couldn't open the userlist..",
       {entered, "Couldn't read users.bbs! Error: -2"},
       1,
       "Couldn't open the userlist: {dir}Users.BBS: No such file or directory"},
      {"multi-line with USESHARE=OFF runs",
       [](Prep& p) {
         // The same two settings as in the refused multi-line row above, so the environment
         // variable alone accounts for the different ending.
         p.bbs.config->multi_line = true;
         p.dos.set_share(false);
         p.dos.SetEnv("USESHARE", "OFF");
       },
       "-T:45 -N:3",
       FlowEnd::kFarewell,
       nullptr,
       kFarewell,
       {entered, "User left Pardavel 2.0e"},
       1,
       ""},
      {"the whole call",
       nullptr,
       "-T:45 -Area:1 -P:2 -N:3",
       FlowEnd::kFarewell,
       nullptr,
       kFarewell,
       {entered, "User left Pardavel 2.0e"},
       1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.prepare) {
      // Built after Fresh(), and used before Run writes bbs_ to disk; a change made later would
      // not reach the host files.
      Prep prep{bbs_, dos_, serial_, keyboard_};
      c.prepare(prep);
    }
    EXPECT_EQ(Run(c.tail), c.end);
    if (c.local_text) {
      EXPECT_TRUE(OnScreen(c.local_text)) << Screen();
      EXPECT_EQ(serial_.sent(), "");  // the caller hears nothing before the port is up
    }
    if (c.sent_text) {
      EXPECT_TRUE(Sent(c.sent_text)) << serial_.sent();
    }
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(Releases(), c.releases);
    // Checked for every row in both directions: a refusal must not say goodbye, and a completed
    // call must.
    EXPECT_EQ(Sent(kFarewell), c.end == FlowEnd::kFarewell);
    std::string why = c.why;
    // Replaces one placeholder, 5 being the length of "{dir}". That is enough while no expected
    // text holds it twice.
    if (size_t at = why.find("{dir}"); at != std::string::npos) why.replace(at, 5, dir());
    EXPECT_EQ(why_, why);
  }
}

// Under a host the users are the host's (PARDAVEL_USERS, else its own base, else the
// RA files beside the drop file) and -Area: is MESSAGES.RA's where there is one: a
// host without one lists everyone and says so in the log. A base that cannot be
// opened is refused as a missing USERS.BBS is, and the log says which and why.
TEST_F(MainFlowTest, UnderAHostTheUsersAndAreasAreTheHosts) {
  struct Case {
    const char* name;
    std::function<void(Prep&)> prepare;
    const char* tail;  // {dir}: the scratch folder
    FlowEnd end;
    // Parts of the caller's output, colour codes included: the first row has a colour sequence
    // between the mark and the name, so the plain text "+ Ann" would not match there.
    std::vector<std::string> sent, not_sent;
    // {dir}: the scratch folder; {folders}: where a Synchronet's base is looked for
    // from a drop file there (user_base_choice_test.cc checks that list).
    std::vector<std::string> log;
  };
  const std::string entered = "User entered Pardavel 2.0e on node 3.";
  const std::string left = "User left Pardavel 2.0e";
  const std::string question = "Show All users or only the users with access to This area?";
  const std::string looked_for =
      "(looked for Synchronet data/user/user.tab, Synchronet data/user/user.dat, ENiGMA "
      "db/user.sqlite3, WWIV data/user.lst, Mystic 1.10 data/users.dat, Talisman "
      "data/users.sqlite3, RemoteAccess USERS.BBS)";
  // Takes MESSAGES.RA away, which is what separates a host without areas of its own from one whose
  // area numbers are checked against the file.
  auto no_areas = [](Prep& p) { p.bbs.areas.reset(); };
  const Case cases[] = {
      {"a host without MESSAGES.RA lists everyone for an area",
       no_areas,
       "-T:45 -Area:3 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kFarewell,
       {"Area : the global area 0", "Userlist of all users on this BBS", "+ \x1b[33;40mAnn"},
       {question},
       {"Area 3: no MESSAGES.RA, all users listed as in area 0", entered, left}},
      {"-Area:0 there lists everyone without a word",
       no_areas,
       "-T:45 -Area:0 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kFarewell,
       {"Area : the global area 0"},
       {question},
       {entered, left}},
      {"where MESSAGES.RA is, its areas as on RemoteAccess",
       nullptr,
       "-T:45 -Area:1 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kFarewell,
       {"Area : Open", question},
       {},
       {entered, left}},
      {"and its refusal of an area it lacks",
       nullptr,
       "-T:45 -Area:3 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kBadArea,
       {"Error in SetUp, please warn SysOp."},
       {},
       {"Illegal Area nr: 3"}},
      {"an area above 200 is wrong on any host",
       no_areas,
       "-T:45 -Area:201 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kBadArea,
       {"Error in SetUp, please warn SysOp."},
       {},
       {"Illegal Area nr: 201"}},
      {"PARDAVEL_USERS naming no user base",
       [](Prep& p) { p.dos.SetEnv("PARDAVEL_USERS", p.dos.FullPath("junk.dat")); },
       "-T:45 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kNoUserFile,
       {"Couldn't open the userlist.."},
       {},
       {entered, "Couldn't read users.bbs! Error: -2",
        "Couldn't open the userlist: {cwd}junk.dat: no such file or folder " + looked_for +
            " (named by PARDAVEL_USERS)"}},
      {"no base at all under a host",
       [](Prep& p) { p.bbs.users.reset(); },
       "-T:45 -N:3 {dir}DOOR32.SYS",
       FlowEnd::kNoUserFile,
       {"Couldn't open the userlist.."},
       {},
       {entered, "Couldn't read users.bbs! Error: -2",
        "Couldn't open the userlist: {dir}Users.BBS: No such file or directory (RemoteAccess "
        "USERS.BBS beside the drop file; no host's user base in {folders} (PARDAVEL_USERS names "
        "one))"}},
      {"PARDAVEL_USERS on a RemoteAccess call names a host's base",
       [this](Prep& p) {
         // The RemoteAccess files with Ann and Bob are still written to the same scratch folder.
         // Seeing COR and no Ann therefore shows that the variable wins over them. An ASSERT that
         // fails here leaves only this lambda, and the row goes on to run.
         fixture::HostDescription wwiv{.kind = fixture::HostKind::kWwiv, .utc_offset_seconds = 0};
         std::string err;
         ASSERT_TRUE(fixture::WriteHostBase(dir() + "wwiv", wwiv, {User("Cor")}, &err)) << err;
         p.dos.SetEnv("PARDAVEL_USERS", dir() + "wwiv");
       },
       "-T:45 -N:3",
       FlowEnd::kFarewell,
       {"+ COR"},
       {"Ann"},
       {entered, left}},
  };
  // Puts the run's real paths into a row's command line or log text. The folder list comes from
  // HostBaseFolders itself, joined with ", " as the log shows it, so this table need not change
  // when that list does.
  auto fill = [&](std::string text) {
    UserBaseHints hints;
    hints.bbs_id = "Synchronet BBS for Linux  Version 3.22a";
    hints.drop_dir = dir();
    std::string folders;
    for (const std::string& f : HostBaseFolders(hints))
      folders += (folders.empty() ? "" : ", ") + f;
    // Takes the current directory from the full path of a one-letter file name by cutting that
    // letter off: "/tmp/w/x" would give "/tmp/w/", with the separator kept.
    const std::string cwd = dos_.FullPath("x").substr(0, dos_.FullPath("x").size() - 1);
    for (auto [key, value] : {std::pair<std::string, std::string>{"{dir}", dir()},
                              {"{folders}", folders},
                              {"{cwd}", cwd}}) {
      // Replaces every occurrence, searching from the start of the text each time. A value must
      // not contain its own key, or the loop would not end.
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  };
  fixture::DropDescription drop;
  drop.node = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Set after Fresh(), because Prepare replaces the whole of bbs_, and before the row's own
    // changes, which may build on it.
    bbs_.drops = {drop};
    if (c.prepare) {
      Prep prep{bbs_, dos_, serial_, keyboard_};
      c.prepare(prep);
    }
    // The first Enter leaves the search empty. The second answers the closing prompt or, where the
    // area question is asked, chooses This.
    EXPECT_EQ(Run(fill(c.tail), "\r\r"), c.end);
    for (const std::string& text : c.sent)
      EXPECT_TRUE(Sent(text)) << text << "\n" << serial_.sent();
    for (const std::string& text : c.not_sent) EXPECT_FALSE(Sent(text)) << text;
    std::vector<std::string> log;
    for (const std::string& line : c.log) log.push_back(fill(line));
    // A text longer than a log line holds goes on in the lines after it.
    std::vector<std::string> merged;
    // A line of 200 characters or more counts as unfinished, and the next one is joined to it. The
    // joined line stays that long, so everything after it is appended as well: a text of this
    // length can be checked only as the last entry of a row's log.
    for (const std::string& line : Log()) {
      EXPECT_LE(line.size(), 255u);
      if (!merged.empty() && merged.back().size() >= 200) {
        merged.back() += line;
      } else {
        merged.push_back(line);
      }
    }
    EXPECT_EQ(merged, log);
  }
}

// Limits and timeouts are in tenths of a second, so 600 is a minute. Five minutes of the given
// time are kept in hand: -T:45 leaves 40 * 600 = 24000. The port is one less than the number
// given, with -P: going before CONFIG.RA's port, so -P:2 gives 1 and -P:0 wraps to 65535. The
// first timeout is ten times the inactivity seconds in 16 bits, and the later one a third of that:
// 7000 gives 70000 - 65536 = 4464, then 1488.
TEST_F(MainFlowTest, OptionsAndHostValuesSetTheDoorState) {
  struct Case {
    const char* name;
    const char* tail;
    uint8_t config_port;
    uint16_t inactivity;
    uint16_t port;
    int32_t time_limit;
    int32_t first_timeout, later_timeout;
  } cases[] = {
      {"the Overview's call", "-T:45 -Area:1 -P:2 -N:3", 1, 180, 1, 40 * 600, 1800, 600},
      {"no time option: 115 minutes", "-Area:1", 3, 180, 2, 115 * 600, 1800, 600},
      {"port 0 wraps", "-T:60 -P:0", 1, 60, 65535, 55 * 600, 600, 200},
      {"tenfold limit wraps in 16 bits", "-T:60", 1, 7000, 0, 55 * 600, 4464, 1488},
      {"six minutes: one for the list", "-T:6", 1, 180, 0, 1 * 600, 1800, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    bbs_.config->port = c.config_port;
    bbs_.config->inactivity_seconds = c.inactivity;
    // Noon in tenths of a second, 432000, where the fake clock stands when the flow sets its
    // deadline. With -T:45 the deadline is thus 432000 + 24000 = 456000.
    const int32_t start = 12 * 36000;
    EXPECT_EQ(Run(c.tail), FlowEnd::kFarewell);
    EXPECT_EQ(Options().Port, c.port);
    // The first driver call has to carry the port in DX already, so the value must be worked out
    // before the driver is first used.
    EXPECT_EQ(serial_.calls().front().dx, c.port);
    EXPECT_EQ(TimeLimit(), c.time_limit);
    EXPECT_EQ(g_door.session.CallDeadline.Tenths, start + c.time_limit);
    EXPECT_EQ(g_door.settings.FirstTimeout, c.first_timeout);
    EXPECT_EQ(g_door.settings.LaterTimeout, c.later_timeout);
  }
}

// CONFIG.RA's AVATAR colour lock reaches the door's emulator once the host files
// are read; the kit itself never touches the emulator for it.
TEST_F(MainFlowTest, ConfigsAvatarLockReachesTheLocalEmulator) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    Fresh();
    // The emulator starts in the opposite state, so the check cannot pass on a setting that was
    // already there.
    emulator_.SetAvatarColorsLocked(!locked);
    bbs_.config->avatar_colors_locked = locked;
    EXPECT_EQ(Run("-T:45"), FlowEnd::kFarewell);
    EXPECT_EQ(emulator_.AvatarColorsLocked(), locked);
  }
}

// Six minutes leave one for the list; the caller types only after it is up.
TEST_F(MainFlowTest, PassedDeadlineTakesEveryDefault) {
  // With Ann and Bob this makes 32 users, more than fit on a page, so the list must come to a
  // paging prompt.
  for (const fixture::UserDescription& u : NumberedUsers(30)) bbs_.users->push_back(u);
  // The keys arrive one second after the 60 seconds that -T:6 leaves, and Run gets an empty string
  // so that nothing is typed ahead.
  world_.RemoteAt(61, "smith\ra\r\r\r");
  EXPECT_EQ(Run("-T:6 -Area:1", ""), FlowEnd::kFarewell);
  EXPECT_TRUE(Sent("of the Open area"));               // This, by default
  EXPECT_FALSE(Sent("smith"));                         // nothing was read
  // The full stop after "continue" tells the closing prompt from the paging prompt, which has a
  // comma there.
  EXPECT_FALSE(Sent("Press [ENTER] to continue.\r"));  // no closing prompt
  EXPECT_TRUE(Sent("Press [ENTER] to continue, [S] to Stop."));
  EXPECT_TRUE(Sent(kFarewell));
}

TEST_F(MainFlowTest, PromptsFollowTheCallersColours) {
  bbs_.exit_info->ansi = true;
  EXPECT_EQ(Run("-T:45 -N:0"), FlowEnd::kFarewell);
  // n colours the prompt's text and k the keys named in it; each key is followed by n again so
  // that the rest of the prompt returns to the text colour.
  const std::string n = "\x1b[1;36;40m", k = "\x1b[31;40m";
  EXPECT_EQ(Prompts().MorePromptText.view(),
            n + "Press [" + k + "ENTER" + n + "] to continue, [" + k + "S" + n + "] to Stop.");
  EXPECT_EQ(Prompts().ContinuePromptText.view(),
            n + "Press [" + k + "ENTER" + n + "] to continue.");
  EXPECT_EQ(Prompts().StopKey, 'S');
  // Node 0 on the command line is logged as node 1.
  EXPECT_EQ(Log().front(), "User entered Pardavel 2.0e on node 1.");
  EXPECT_TRUE(Sent("\x1b[2J\x1b[37;40m" + std::string(kFarewell) + "\r\n"));
}

TEST_F(MainFlowTest, LocalCallMakesNoDriverCall) {
  bbs_.exit_info->baud = 0;
  serial_.set_present(false);  // no driver at all: local mode must not care
  WriteBbs(bbs_);
  dos_.set_tail("-T:45 -Area:1");
  // Run is not used here because it types its keys on the serial line; a local caller's keys come
  // from the keyboard.
  keyboard_.Push("\ra\r");
  EXPECT_EQ(RunMainFlow(), FlowEnd::kFarewell);
  EXPECT_TRUE(serial_.calls().empty());
  EXPECT_TRUE(OnScreen("Thanks for using the Vostrelline Pardavel 2.0e, See ya!")) << Screen();
}

// A machine that came up refused: the reason goes to the log CONFIG.RA names, and
// nowhere without CONFIG.RA.
TEST_F(MainFlowTest, AMachineRefusalIsLoggedWhereConfigRaSays) {
  for (bool config : {true, false}) {
    SCOPED_TRACE(config ? "CONFIG.RA read" : "no CONFIG.RA");
    Fresh();
    if (!config) bbs_.config.reset();
    WriteBbs(bbs_);
    // Called without the main flow having run, so it has to read CONFIG.RA on its own to learn the
    // log's name. Without that file the name stays ERROR.LOG and nothing is logged.
    LogMachineRefusal("PARDAVEL_LINE: unknown line 'modem'");
    EXPECT_EQ(Log(), config ? std::vector<std::string>{"PARDAVEL_LINE: unknown line 'modem'"}
                            : std::vector<std::string>{});
    EXPECT_EQ(g_door.settings.ErrorLogName, config ? "PARDAVEL.LOG" : "ERROR.LOG");
  }
}

// The sysop's window closed during a local call: the list stops and the door says
// goodbye and logs the exit, as after a remote caller's hang-up.
TEST_F(MainFlowTest, LocalCallWhoseConsoleGoesEndsAsAHangup) {
  bbs_.exit_info->baud = 0;
  // More users than a page holds, U0 to U59, so the list has to stop at a prompt, and U59 on the
  // screen would mean that it had run on to the end.
  bbs_.users = NumberedUsers(60);
  WriteBbs(bbs_);
  dos_.set_tail("-T:45 -Area:1");
  keyboard_.Push("\ra");  // the list starts, and its first page waits for a key
  // The console goes away only once the typed keys have been used up, which puts the loss at the
  // page's prompt and not in the search or the area question.
  keyboard_.set_before_test([this] {
    if (keyboard_.pending() == 0) keyboard_.set_gone(true);
  });
  EXPECT_EQ(RunMainFlow(), FlowEnd::kFarewell);
  keyboard_.set_before_test(nullptr);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back(), "User left Pardavel 2.0e");
  // Losing the console must not be taken for running out of time, though both end the list early.
  EXPECT_FALSE(g_door.session.TimedOut);
  EXPECT_FALSE(OnScreen("U59")) << "the list stopped: " << Screen();
}

// CountTick receives only a time, so the test hands it the serial line and reads its findings
// through these globals.
TickHook g_previous_tick = nullptr;
size_t g_sent_at_first_tick = 0;
int g_ticks = 0;
const FakeSerial* g_tick_serial = nullptr;

void CountTick(TimeMark) {
  // Only the first tick records the byte count; the later ones just add to the number of ticks.
  if (g_ticks++ == 0) g_sent_at_first_tick = g_tick_serial->sent().size();
}

TEST_F(MainFlowTest, StatusLineIsDrawnBeforeTheListing) {
  g_ticks = 0;
  g_tick_serial = &serial_;
  // Kept to be put back at the end, as CountTick replaces the hook and does not pass the tick on.
  g_previous_tick = g_hooks.TickProc;
  SetTickProc(CountTick);
  EXPECT_EQ(Run("-T:45"), FlowEnd::kFarewell);
  // Needed beside the next check: the byte count starts at 0, so without a single tick that check
  // would pass and prove nothing.
  EXPECT_GE(g_ticks, 1);
  EXPECT_EQ(g_sent_at_first_tick, 0u);
  SetTickProc(g_previous_tick);
}

}  // namespace
}  // namespace door_test
