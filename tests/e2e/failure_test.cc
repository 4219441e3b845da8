// Every way the door refuses to run, end to end: the message where it belongs (the
// local screen before the port is up, the caller after), the log line, exit code 0.
// SHARE is always present on Linux (record locks work), so a multi-line host runs;
// the refusal itself is covered with a lock service that refuses, in the unit tests.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Texts = std::vector<std::string>;

TEST(Refusals, EachEndsWithItsMessageAndCodeZero) {
  const std::string entered = "User entered Pardavel 2.0e on node 1.";
  struct Case {
    const char* name;
    std::function<void(fixture::BbsSpec&)> change;
    std::vector<std::string> args;
    LineKind line;
    std::map<std::string, std::string> env;
    const char* local_text;   // in the local screen's snapshot
    const char* caller_text;  // on the caller's screen
    bool search;              // the caller reaches the search question first
    Texts log;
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
       {}},
      {"no CONFIG.RA",
       [](fixture::BbsSpec& b) { b.config.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       "Couldn't read CONFIG.RA",
       nullptr,
       false,
       {}},
      {"no EXITINFO.BBS",
       [](fixture::BbsSpec& b) { b.exit_info.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       "Couldn't read ExitInfo.BBS",
       nullptr,
       false,
       {}},
      {"no FOSSIL where the serial device is absent",
       nullptr,
       {"-T:30"},
       LineKind::kNone,
       {{"PARDAVEL_LINE", "/nonexistent"}},
       "Cannot inititalize the FOSSIL.",
       nullptr,
       false,
       {"Can't initialize FOSSIL"}},
      {"two minutes left",
       nullptr,
       {"-T:2"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Sorry, you don't have enough time left for Pardavel.",
       false,
       {}},
      {"area 201",
       nullptr,
       {"-T:30", "-Area:201"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Error in SetUp, please warn SysOp.",
       false,
       {"Illegal Area nr: 201"}},
      {"nameless area",
       [](fixture::BbsSpec& b) { b.areas->push_back({.name = ""}); },
       {"-T:30", "-Area:2"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Error in SetUp, please warn SysOp.",
       false,
       {"Illegal Area nr: 2"}},
      {"no USERS.BBS",
       [](fixture::BbsSpec& b) { b.users.reset(); },
       {"-T:30"},
       LineKind::kPtyStdio,
       {},
       nullptr,
       "Couldn't open the userlist..",
       true,
       {entered, "Couldn't read users.bbs! Error: -2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsSpec bbs = StandardBbs(Callers(3));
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
  }
}

TEST(Refusals, MultiLineHostRunsWhereRecordLocksWork) {
  fixture::BbsSpec bbs = StandardBbs(Callers(2));
  bbs.config->multi_line = true;  // EXITINFO.BBS from the node's directory, the log locked
  Session s(bbs);
  s.Start({"-T:30", "-N:2"});
  ASSERT_TRUE(s.door().WaitFor("Searchstring:")) << s.door().screen().Text();
  s.door().Type("\r");
  s.ExpectNormalEnd();
  EXPECT_EQ(s.LogTexts(),
            (Texts{"User entered Pardavel 2.0e on node 2.", "User left Pardavel 2.0e"}));
}

TEST(Refusals, AMachineThatCannotBeHadEndsWithCodeZero) {
  Session s(StandardBbs(Callers(2)));
  s.Start({"-T:30"}, LineKind::kNone, {{"PARDAVEL_LOCAL", "/nonexistent/tty"}});
  ASSERT_TRUE(s.door().WaitForExit());
  EXPECT_TRUE(s.door().exited_normally());
  EXPECT_EQ(s.door().exit_code(), 0);
  EXPECT_NE(FileText(s.dir() + "stderr.txt").find("pardavel: "), std::string::npos);
  EXPECT_TRUE(s.LogTexts().empty());
}

}  // namespace
}  // namespace e2e
