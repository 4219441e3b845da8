// The caller's walk through the door end to end: title screen, search, the
// All/This choice with marks, handles, the first-record rule, paging with the stop
// key and the closing prompt, the farewell and the log.
#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Rows = std::vector<std::string>;

// Forty callers at 17 a page make pages of 17, 17 and 6 rows. Rows are counted only once the
// page's prompt or its last name has arrived, so a half-drawn page is not measured.
TEST(Walk, TheOverviewsCallPageByPage) {
  std::vector<fixture::AreaDescription> areas;
  for (int i = 1; i <= 12; ++i) areas.push_back({.name = "Area " + std::to_string(i)});
  // Areas are numbered from 1, so index 11 is the one -Area:12 picks. Its level of 20 is what
  // splits the callers below into marked and unmarked.
  areas[11] = {.name = "Programmeren", .level = 20};
  std::vector<fixture::UserDescription> users = Callers(40);
  // Index 0 is Caller 001, so the even indexes are the odd-numbered names. Their 30 reaches the
  // area's 20 and earns the "+"; Caller 002 keeps the level it came with and is expected without
  // one.
  for (int i = 0; i < 40; i += 2) users[i].level = 30;  // odd callers may enter
  Session s(StandardBbs(users, areas));
  s.Start({"-T:45", "-Area:12", "-P:2", "-N:3"});
  DoorProcess& door = s.door();

  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  EXPECT_TRUE(door.screen().Contains("-=( Vostrelline Pardavel version 2.0e )=-"));
  EXPECT_TRUE(door.screen().Contains("-=( Area : Programmeren )=-"));
  EXPECT_TRUE(door.screen().Contains("Type a searchstring or press [RETURN] for all users."));
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("to This area? [a/T] :")) << door.screen().Text();
  door.Type("a");

  ASSERT_TRUE(door.WaitFor("Press [ENTER] to continue, [S] to Stop.")) << door.screen().Text();
  EXPECT_TRUE(door.screen().Contains("-=( Userlist of all users on this BBS )=-"));
  EXPECT_EQ(door.screen().Row(2),
            "  User                                 Location                  Last login");
  // Screen rows count from 0. Seventeen users from row 4 on fill rows 4 to 20, which leaves row 22
  // free for the prompt.
  EXPECT_EQ(door.screen().Row(4),
            "+ Caller 001                           Utrecht                   21:05 12-19-26");
  Rows page = s.ListedRows();
  ASSERT_EQ(page.size(), 17u) << door.screen().Text();
  EXPECT_EQ(page[1], "  Caller 002");
  EXPECT_EQ(page[16], "+ Caller 017");

  door.Type("\r");
  // The prompt reads the same on both pages, so the name is awaited first: 034 is 2 x 17, the last
  // row of page two, and cannot come from page one.
  ASSERT_TRUE(door.WaitFor("Caller 034")) << door.screen().Text();
  ASSERT_TRUE(door.WaitFor("[S] to Stop."));
  EXPECT_EQ(s.ListedRows().front(), "  Caller 018");
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("Caller 040"));
  EXPECT_EQ(s.ListedRows().size(), 6u);
  s.ExpectNormalEnd();
  EXPECT_EQ(s.LogTexts(),
            (Rows{"User entered Pardavel 2.0e on node 3.", "User left Pardavel 2.0e"}));
}

// One user base serves all the cases, each in a session of its own. The deleted and the hidden
// user appear in no expected list, not even where the search is empty and all users are asked for.
TEST(Walk, WhoIsListed) {
  auto with_handle = [](const std::string& name, const std::string& handle) {
    fixture::UserDescription u = Caller(name);
    u.handle = handle;
    return u;
  };
  fixture::UserDescription deleted = Caller("Dirk Deleted");
  deleted.deleted = true;
  fixture::UserDescription hidden = Caller("Hanna Hidden");
  hidden.hidden = true;
  // The levels lie on both sides of area 2's 50: 200 and 60 pass, 10 does not, and Karel Bos with
  // exactly 50 shows that an equal level is enough.
  const std::vector<fixture::UserDescription> users = {Caller("Sysop Sam", 200),
                                                       Caller("John Smith", 10),
                                                       Caller("ANNA SMITHSON", 60),
                                                       with_handle("Piet Pienter", "Nachtuil"),
                                                       deleted,
                                                       hidden,
                                                       Caller("Karel Bos", 50)};
  const std::vector<fixture::AreaDescription> areas = {
      {.name = "Algemeen"},
      {.name = "Kelder", .level = 50},
      {.name = "Schuilnamen", .show_handles = true}};
  struct Case {
    const char* name;
    const char* area;
    const char* search;
    const char* choice;  // null: no question (area 0)
    bool skip_first;
    // Two characters of mark, then the name or handle, in the order of the user file. An empty
    // list is a valid result: the door still reaches its closing prompt.
    Rows rows;
  } cases[] = {
      {"lower-case search finds capitals",
       "-Area:0",
       "smit",
       nullptr,
       false,
       {"+ John Smith", "+ ANNA SMITHSON"}},
      {"capital search finds lower case",
       "-Area:0",
       "SMIT",
       nullptr,
       false,
       {"+ John Smith", "+ ANNA SMITHSON"}},
      {"All marks the users with access",
       "-Area:2",
       "",
       "a",
       false,
       {"+ Sysop Sam", "  John Smith", "+ ANNA SMITHSON", "  Piet Pienter", "+ Karel Bos"}},
      {"This lists only those, unmarked",
       "-Area:2",
       "",
       "t",
       false,
       {"  Sysop Sam", "  ANNA SMITHSON", "  Karel Bos"}},
      {"handles where the area shows them, searched as shown",
       "-Area:3",
       "nacht",
       "a",
       false,
       {"+ Nachtuil"}},
      {"the name behind a handle is never found", "-Area:3", "pie", "a", false, {}},
      {"first record left out",
       "-Area:0",
       "",
       nullptr,
       true,
       {"+ John Smith", "+ ANNA SMITHSON", "+ Piet Pienter", "+ Karel Bos"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs(users, areas);
    bbs.config->skip_first_user = c.skip_first;
    Session s(bbs);
    s.Start({"-T:30", c.area});
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type(std::string(c.search) + "\r");
    if (c.choice) {
      ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
      door.Type(c.choice);
    }
    // The full stop matters: the prompt between pages has "] to continue," with a comma, so this
    // text matches the closing prompt alone.
    ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
    EXPECT_EQ(s.ListedRows(), c.rows) << door.screen().Text();
    s.ExpectNormalEnd();
  }
}

TEST(Walk, SeventeenUsersAPageAndTheStopKey) {
  Session s(StandardBbs(Callers(30)));
  s.Start({"-T:30"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:"));
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("[S] to Stop.")) << door.screen().Text();
  EXPECT_EQ(s.ListedRows().size(), 17u);
  EXPECT_EQ(door.screen().Row(22), "Press [ENTER] to continue, [S] to Stop.");
  door.Type("x");  // not an answer: rubbed out, the wait goes on
  door.Type("s");
  // Stopping skips the closing prompt, hence the false; the next check confirms that the prompt
  // was not sent.
  s.ExpectNormalEnd(false);
  EXPECT_EQ(door.received().find("] to continue."), std::string::npos);
  // Caller 018 would open page two. The search is in the bytes received, since a name already
  // wiped from the screen would be missed there.
  EXPECT_EQ(door.received().find("Caller 018"), std::string::npos);
}

// Another node rewrites USERS.BBS while the caller reads a page: the next page
// comes from the file as it is then, not from what was read ahead before the
// prompt (the first block held all forty users).
TEST(Walk, ThePageAfterAPromptIsReadAfresh) {
  Session s(StandardBbs(Callers(40)));
  s.Start({"-T:30"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:"));
  door.Type("\r");
  // The door must be standing at its prompt before the file changes, or page one itself could show
  // the new users.
  ASSERT_TRUE(door.WaitFor("[S] to Stop.")) << door.screen().Text();
  std::vector<fixture::UserDescription> fewer = Callers(20);
  fewer[18].name = "Rewritten 019";
  std::string err;
  ASSERT_TRUE(fixture::WriteUsers(s.dir() + "USERS.BBS", fewer, &err)) << err;
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
  // Seventeen users were shown, so the list resumes at the 18th and ends at the new file's 20th.
  // Records kept from the first read would give "Caller 019" and run on to Caller 034.
  EXPECT_EQ(s.ListedRows(),
            (std::vector<std::string>{"+ Caller 018", "+ Rewritten 019", "+ Caller 020"}));
  s.ExpectNormalEnd();
}

}  // namespace
}  // namespace e2e
