// Every way the door refuses to run, end to end: the message where it belongs (the
// local screen before the port is up, the caller after), the log line, exit code 0,
// and for the sysop one line on standard error naming what the door looked for.
// SHARE is always present on Linux (record locks work), so a multi-line host runs;
// the refusal itself is covered with a lock service that refuses, in the unit tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <functional>
#include <regex>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Texts = std::vector<std::string>;

TEST(Refusals, EachEndsWithItsMessageAndCodeZero) {
  const std::string entered = "User entered Pardavel 2.0e on node 1.";
  struct Case {
    const char* name;
    std::function<void(fixture::BbsDescription&)> change;
    std::vector<std::string> args;
    LineKind line;
    std::map<std::string, std::string> env;
    const char* local_text;   // in the local screen's snapshot
    const char* caller_text;  // on the caller's screen
    bool search;              // the caller reaches the search question first
    Texts log;
    const char* note;  // standard error, {dir} standing for the scratch folder
  };
  const Case cases[] = {
      {"no parameter: usage",
       nullptr,
       {},
       LineKind::kNone,
       {},
       "    Pardavel.Exe -T:<TimeLeft> -Area:<AreaNr> [-P:<port>] [-N:<Node>]",
       nullptr,
       false,
       {},
       ""},
      {"no CONFIG.RA",
       [](fixture::BbsDescription& b) { b.config.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       "Couldn't read CONFIG.RA",
       nullptr,
       false,
       {},
       "pardavel: Couldn't read CONFIG.RA: {dir}CONFIG.RA: No such file or directory\n"},
      {"no EXITINFO.BBS",
       [](fixture::BbsDescription& b) { b.exit_info.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       "Couldn't read ExitInfo.BBS",
       nullptr,
       false,
       {},
       "pardavel: Couldn't read ExitInfo.BBS: {dir}EXITINFO.BBS: No such file or directory\n"},
      {"no FOSSIL where the serial device is absent",
       nullptr,
       {"-T:30"},
       LineKind::kNone,
       {{"PARDAVEL_LINE", "/nonexistent"}},
       "Cannot inititalize the FOSSIL.",
       nullptr,
       false,
       {"Can't initialize FOSSIL", "Line: /nonexistent: No such file or directory"},
       "pardavel: Cannot inititalize the FOSSIL: /nonexistent: No such file or directory\n"},
      {"a local call with PARDAVEL_LOCAL=none",
       [](fixture::BbsDescription& b) { b.exit_info->baud = 0; },
       {"-T:30"},
       LineKind::kNone,
       {},
       "No local screen for a local call (baud 0)",
       nullptr,
       false,
       {"No local screen for a local call (baud 0)"},
       "pardavel: No local screen for a local call (baud 0): PARDAVEL_LOCAL=none\n"},
      {"a local call with no terminal at all",
       [](fixture::BbsDescription& b) { b.exit_info->baud = 0; },
       {"-T:30"},
       LineKind::kNone,
       {{"PARDAVEL_LOCAL", "tty"}},
       "No local screen for a local call (baud 0)",
       nullptr,
       false,
       {"No local screen for a local call (baud 0)"},
       "pardavel: No local screen for a local call (baud 0): no terminal of the door's own "
       "(PARDAVEL_LOCAL=tty)\n"},
      {"two minutes left",
       nullptr,
       {"-T:2"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.",
       false,
       {},
       ""},
      {"three minutes: all of them kept in hand",
       nullptr,
       {"-T:3"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.",
       false,
       {},
       ""},
      {"five minutes: all of them kept in hand",
       nullptr,
       {"-T:5"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.",
       false,
       {},
       ""},
      {"area 201",
       nullptr,
       {"-T:30", "-Area:201"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Error in SetUp, please warn SysOp.",
       false,
       {"Illegal Area nr: 201"},
       "pardavel: Illegal Area nr: 201: the areas are 1 to 200\n"},
      {"nameless area",
       [](fixture::BbsDescription& b) { b.areas->push_back({.name = ""}); },
       {"-T:30", "-Area:2"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Error in SetUp, please warn SysOp.",
       false,
       {"Illegal Area nr: 2"},
       "pardavel: Illegal Area nr: 2: {dir}MESSAGES.RA gives area 2 no name\n"},
      {"no USERS.BBS",
       [](fixture::BbsDescription& b) { b.users.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Couldn't open the userlist..",
       true,
       {entered, "Couldn't read users.bbs! Error: -2"},
       "pardavel: Couldn't open the userlist: {dir}Users.BBS: No such file or directory\n"},
      {"CONFIG.RA in neither the working directory nor RA",
       [](fixture::BbsDescription& b) { b.config.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {{"RA", "/nonexistent"}},
       "Couldn't read CONFIG.RA",
       nullptr,
       false,
       {},
       "pardavel: Couldn't read CONFIG.RA: not in {dir}; /nonexistent/CONFIG.RA: No such file or "
       "directory\n"},
      {"RA elsewhere: EXITINFO.BBS is looked for there",
       nullptr,
       {"-T:30"},
       LineKind::kPtyStdio,
       {{"RA", "/nonexistent"}},
       "Couldn't read ExitInfo.BBS",
       nullptr,
       false,
       {},
       "pardavel: Couldn't read ExitInfo.BBS: /nonexistent/EXITINFO.BBS: No such file or "
       "directory\n"},
      {"EXITINFO.BBS empty",
       [](fixture::BbsDescription& b) { b.exit_info->file_size = 0; },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       "Couldn't read ExitInfo.BBS",
       nullptr,
       false,
       {},
       "pardavel: Couldn't read ExitInfo.BBS: EXITINFO.BBS in {dir} gave no byte\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs(Callers(3));
    if (c.change) c.change(bbs);
    Session s(bbs);
    s.Start(c.args, c.line, c.env);
    DoorProcess& door = s.door();
    if (c.search) {
      ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
      door.Type("\r");
    }
    if (c.caller_text) {
      EXPECT_TRUE(door.WaitFor(c.caller_text)) << door.screen().Text();
    }
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    std::string snapshot = s.Snapshot();
    if (c.local_text) {
      // The banner comes before any check; nothing clears it before the port is up.
      EXPECT_NE(snapshot.find("Pardavel 2.0e"), std::string::npos) << snapshot;
      EXPECT_NE(snapshot.find(c.local_text), std::string::npos) << snapshot;
      EXPECT_EQ(door.received(), "");  // nothing reached the caller
    }
    EXPECT_EQ(s.LogTexts(), c.log);
    EXPECT_EQ(door.received().find("Thanks for using"), std::string::npos);
    std::string note = c.note;
    if (size_t at = note.find("{dir}"); at != std::string::npos) note.replace(at, 5, s.dir());
    EXPECT_EQ(FileText(s.dir() + "stderr.txt"), note);
  }
}

TEST(Refusals, NoNoteWhereStandardErrorIsTheCallersLine) {
  fixture::BbsDescription bbs = StandardBbs(Callers(3));
  bbs.users.reset();
  Session s(bbs);
  s.door().set_stderr_is_line(true);
  s.Start({"-T:30"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r");
  EXPECT_TRUE(door.WaitFor("Couldn't open the userlist..")) << door.screen().Text();
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(door.received().find("pardavel:"), std::string::npos) << door.received();
}

TEST(Refusals, MultiLineHostRunsWhereRecordLocksWork) {
  fixture::BbsDescription bbs = StandardBbs(Callers(2));
  bbs.config->multi_line = true;  // EXITINFO.BBS from the node's directory, the log locked
  Session s(bbs);
  s.Start({"-T:30", "-N:2"});
  ASSERT_TRUE(s.door().WaitFor("Searchstring:")) << s.door().screen().Text();
  s.door().Type("\r");
  s.ExpectNormalEnd();
  EXPECT_EQ(s.LogTexts(),
            (Texts{"User entered Pardavel 2.0e on node 2.", "User left Pardavel 2.0e"}));
}

// Address-space limits from where the program cannot even be loaded up to where it
// runs whole: at every step it ends with 0 and hands the sysop's terminal back in
// the mode it had; where memory ran out it says so (in the log too, once it is
// known). The picture snapshot needs the most memory, at the very end, so some
// limit is sure to run out there.
TEST(Refusals, RunningOutOfMemoryEndsWithCodeZeroAndTheTerminalRestored) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#endif
  constexpr size_t kStart = 1 << 20, kStep = 64 << 10, kEnd = 64 << 20;
  fixture::BbsDescription bbs = StandardBbs(Callers(3));
  int out_of_memory = 0, logged = 0;
  bool ran_whole = false, loaded = false;
  for (size_t limit = kStart; limit <= kEnd && !ran_whole; limit += kStep) {
    SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
    Session s(bbs);
    DoorProcess& door = s.door();
    door.set_sysop_mirror(true);
    door.set_sysop_cooked(true);
    door.set_address_space_limit(limit);
    s.Start({"-T:30"}, LineKind::kPtyStdio, {{"PARDAVEL_SNAPSHOT", s.dir() + "screen.png"}});
    // As the door found it: read once the door runs, it may have changed it already.
    const unsigned before = door.sysop_lflag_at_start();
    ASSERT_NE(before, 0u);
    door.HangUp();  // the caller is gone at once: the door runs straight to its end
    ASSERT_TRUE(door.WaitForExit());
    std::string note = FileText(s.dir() + "stderr.txt");
    // Below what the program's own segments need, the kernel ends the exec itself
    // (SIGSEGV, before any of the program ran, nothing said): it could not be loaded,
    // as when the loader cannot map a library (127). Only below every limit at which
    // the program was loaded.
    if (!loaded && door.end_signal() == SIGSEGV && note.empty() && s.LogTexts().empty()) continue;
    ASSERT_TRUE(door.exited_normally()) << note;
    if (door.exit_code() == 127) continue;  // the loader could not map the program
    loaded = true;
    EXPECT_EQ(door.exit_code(), 0) << note;
    termios after{};
    ASSERT_EQ(tcgetattr(door.sysop_terminal_fd(), &after), 0);
    EXPECT_EQ(after.c_lflag, before) << "the terminal's mode is back";
    // The door's own allocations end it at once; zlib, reading the font or
    // compressing the picture, says it had too little, and the door ends as usual.
    static const std::regex kOutOfMemory(
        "pardavel: (out of memory|PARDAVEL_SNAPSHOT: .*"
        "(out of memory|insufficient memory|Cannot allocate memory))\n");
    if (std::regex_match(note, kOutOfMemory)) {
      ++out_of_memory;
      // Once the host files have named the log, the last resort's line is there.
      Texts log = s.LogTexts();
      if (note == "pardavel: out of memory\n" && !log.empty()) {
        EXPECT_EQ(log.back(), "Pardavel: out of memory");
        ++logged;
      }
    } else {
      EXPECT_EQ(note, "") << "a run that had enough says nothing";
      ran_whole = note.empty() && FileText(s.dir() + "screen.png").substr(1, 3) == "PNG";
    }
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(logged, 0);
  EXPECT_TRUE(ran_whole);
}

// A crash once the host files are read: the log keeps one line with the reason, as
// standard error does, and the code is 0. (Under AddressSanitizer a crash is its.)
TEST(Refusals, ACrashLeavesItsLineInTheLog) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps the crash signals";
#endif
  Session s(StandardBbs(Callers(3)));
  s.Start({"-T:30"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Signal(SIGSEGV);
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_TRUE(door.exited_normally());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(s.LogTexts(), (Texts{"User entered Pardavel 2.0e on node 1.",
                                 "Pardavel: ended after a crash (SIGSEGV)"}));
  EXPECT_EQ(FileText(s.dir() + "stderr.txt"), "pardavel: ended after a crash (SIGSEGV)\n");
}

// A line or sysop's terminal that cannot be had ends the door before anything else,
// with code 0; the reason goes to standard error and, as a line of its own, to the
// log CONFIG.RA names (where there is no CONFIG.RA, there is no log either).
TEST(Refusals, AMachineThatCannotBeHadEndsWithCodeZeroAndTheReasonLogged) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    bool config;
    const char* reason;
    Texts log;  // a text longer than a log line goes on under the same time stamp
  };
  const Case cases[] = {
      {"an unknown PARDAVEL_LINE",
       {{"PARDAVEL_LINE", "modem"}},
       {"-T:30"},
       true,
       "PARDAVEL_LINE: unknown line 'modem'",
       {"PARDAVEL_LINE: unknown line 'modem'"}},
      {"a PARDAVEL_LOCAL that cannot be opened",
       {{"PARDAVEL_LOCAL", "/nonexistent/tty"}},
       {"-T:30"},
       true,
       "PARDAVEL_LOCAL: /nonexistent/tty: No such file or directory",
       {"PARDAVEL_LOCAL: /nonexistent/tty: No such file or direc", "tory"}},
      {"a PARDAVEL_LOCAL that is no terminal",
       {{"PARDAVEL_LOCAL", "/dev/null"}},
       {"-T:30"},
       true,
       "PARDAVEL_LOCAL: /dev/null is not a terminal",
       {"PARDAVEL_LOCAL: /dev/null is not a terminal"}},
      {"no CONFIG.RA: no log to write to",
       {{"PARDAVEL_LINE", "modem"}},
       {"-T:30"},
       false,
       "PARDAVEL_LINE: unknown line 'modem'",
       {}},
      {"no parameters: no host file is read",
       {{"PARDAVEL_LINE", "modem"}},
       {},
       true,
       "PARDAVEL_LINE: unknown line 'modem'",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs(Callers(2));
    if (!c.config) bbs.config.reset();
    Session s(bbs);
    s.Start(c.args, LineKind::kNone, c.env);
    ASSERT_TRUE(s.door().WaitForExit());
    EXPECT_TRUE(s.door().exited_normally());
    EXPECT_EQ(s.door().exit_code(), 0);
    EXPECT_EQ(FileText(s.dir() + "stderr.txt"), "pardavel: " + std::string(c.reason) + "\n");
    EXPECT_EQ(s.LogTexts(), c.log);
  }
}

}  // namespace
}  // namespace e2e
