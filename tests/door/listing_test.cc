// The listing dialogue against a fake line: title screen, search, the All/This
// choice with access marks, handles, column layout, paging and the stop key, the
// first-record rule, passed-over records and the missing user file.
#include "door/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "door/area_record.h"
#include "door/colors.h"
#include "door/options.h"
#include "door/prompts.h"
#include "kit/host/door_state.h"
#include "kit/host/host_files.h"
#include "kit/host/time_mark.h"
#include "platform/fake/faulty_dos.h"
#include "tests/door/door_harness.h"

namespace door_test {
namespace {

const std::string kSeparator(79, '-');

class ListingTest : public DoorHarness {
 protected:
  void Prepare() override {
    config_ = fixture::ConfigDescription{};
    config_.user_dir = dir();
    g_door.settings.GraphicsMode = 0;
    SetupColors();  // the plain set: no colour codes, '-' for the separator
    SetPrompts({.MorePromptText = "<more>", .ContinuePromptText = "<end>", .StopKey = 'S'});
    SetTimeMark(g_door.session.CallDeadline, 36000);
    AreaRecord global;
    global.Name = "the global area 0";
    SetChosenArea(global);
  }

  // Host files in place, the caller on line with keys typed ahead.
  void Connect(const std::vector<fixture::UserDescription>& users, std::string_view keys) {
    fixture::BbsDescription bbs;
    bbs.users = users;
    WriteBbs(bbs);
    LoadConfig();
    ConnectCaller();
    serial_.PushInput(keys);
  }
  // The same, and the list run through.
  void Run(const std::vector<fixture::UserDescription>& users, std::string_view keys) {
    Connect(users, keys);
    result_ = RunListing();
  }

  // What the host picture takes from CONFIG.RA for the list.
  void LoadConfig() {
    g_door.host.Users = {
        .Kind = "ra", .Path = config_.user_dir.text, .SkipFirstUser = config_.skip_first_user};
  }

  void UseArea(uint8_t nr, uint16_t level, uint8_t attribute = 0, std::string_view name = "Files") {
    dos_.set_tail("-Area:" + std::to_string(nr));
    ReadCommandLine();
    ReadAreaOption();
    AreaRecord area;
    area.Name = name;
    area.Level = level;
    area.Attribute = attribute;
    SetChosenArea(area);
  }

  // The list rows: the lines after each separator line, up to the empty line.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    bool in_list = false;
    for (const std::string& line : SentLines()) {
      if (line == kSeparator) {
        in_list = true;
      } else if (line.empty()) {
        in_list = false;
      } else if (in_list) {
        rows.push_back(line);
      }
    }
    return rows;
  }

  // Each row as its mark and the shown name, e.g. "+ Ann".
  std::vector<std::string> MarkedNames() const {
    std::vector<std::string> out;
    for (const std::string& row : Rows()) {
      std::string name = row.substr(2, 36);
      name.erase(name.find_last_not_of(' ') + 1);
      out.push_back(row.substr(0, 2) + name);
    }
    return out;
  }

  int Count(std::string_view text) const {
    int n = 0;
    const std::string& s = serial_.sent();
    for (size_t i = s.find(text); i != std::string::npos; i = s.find(text, i + 1)) ++n;
    return n;
  }

  fixture::ConfigDescription config_;
  ListingResult result_ = ListingResult::kDone;
};

using Names = std::vector<std::string>;

TEST_F(ListingTest, RowsFollowTheColumnLayout) {
  auto longest = User(std::string(35, 'N'));
  longest.location = std::string(25, 'L');
  longest.last_time = "23:59";
  longest.last_date = "12-31-26";
  auto bare = User("Bo");
  bare.location = "";
  bare.last_time = "";
  bare.last_date = "01-01-26";
  auto noisy = User("Eve\x1b[2J");
  noisy.location = "Ro\tme\x7f";
  noisy.last_time = "1\r:00";
  Run({longest, bare, noisy}, "\r");

  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[0],
            "+ " + std::string(35, 'N') + "  " + std::string(25, 'L') + " 23:59 12-31-26");
  EXPECT_EQ(Rows()[1], "+ Bo" + std::string(35, ' ') + std::string(25, ' ') + "  01-01-26");
  // Control bytes from the record show as spaces, one for one.
  EXPECT_EQ(Rows()[2], "+ Eve [2J" + std::string(30, ' ') + "Ro me " + std::string(20, ' ') +
                           "1 :00 01-02-26");
  EXPECT_EQ(Count("\x1b"), 0);
}

TEST_F(ListingTest, TitleScreenAndHeaderForTheGlobalArea) {
  Run({User("Ann")}, "\r\r");
  std::vector<std::string> lines = SentLines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "\f" + std::string(19, ' ') + "-=( Vostrelline Pardavel version 2.0e )=-");
  EXPECT_EQ(lines[1], std::string(23, ' ') + " -=( Area : the global area 0 )=-");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Type a searchstring or press [RETURN] for all users.");
  // No area: no question, so the header's clear follows the search line directly.
  EXPECT_EQ(lines[4], "Searchstring: \f" + std::string(19, ' ') +
                          "-=( Userlist of all users on this BBS )=-");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6],
            "  User                                 Location                  Last login");
  EXPECT_EQ(lines[7], kSeparator);
  EXPECT_EQ(lines[8],
            "+ Ann" + std::string(34, ' ') + "Town" + std::string(22, ' ') + "10:00 01-02-26");
  EXPECT_EQ(lines.back(), "<end>");
  EXPECT_EQ(result_, ListingResult::kDone);
}

TEST_F(ListingTest, SearchMatchesCapitalsOfTheStoredName) {
  struct Case {
    const char* name;
    const char* typed;
    Names listed;
  } cases[] = {
      {"empty lists everyone", "\r", {"+ Ann Smith", "+ ROB SMITHERS", "+ \xe9mile", "+ \xc9MILE"}},
      {"lower case finds capitals", "smi\r", {"+ Ann Smith", "+ ROB SMITHERS"}},
      {"capitals find lower case", "ANN\r", {"+ Ann Smith"}},
      {"accented letters are not folded", "\xe9\r", {"+ \xe9mile"}},
      {"edited search", "smx\bi\r", {"+ Ann Smith", "+ ROB SMITHERS"}},
      {"nothing matches", "zzz\r", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run({User("Ann Smith"), User("ROB SMITHERS"), User("\xe9mile"), User("\xc9MILE")},
        std::string(c.typed) + "\r");
    EXPECT_EQ(MarkedNames(), c.listed);
  }
}

TEST_F(ListingTest, AllOrThisChoiceMarksOrNarrows) {
  struct Case {
    const char* name;
    const char* keys;
    Names listed;
    const char* title;
  } cases[] = {
      {"a lists all, marked", "\ra\r", {"+ High", "  Low", "+ Equal"}, "of all users on this BBS"},
      {"A lists all", "\rA\r", {"+ High", "  Low", "+ Equal"}, "of all users on this BBS"},
      {"t lists those with access", "\rt\r", {"  High", "  Equal"}, "of the Files area"},
      {"Enter means This", "\r\r\r", {"  High", "  Equal"}, "of the Files area"},
      {"other keys are rubbed out",
       "\rxqa\r",
       {"+ High", "  Low", "+ Equal"},
       "of all users on this BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    UseArea(12, 50);
    Run({User("High", 65535), User("Low", 49), User("Equal", 50)}, c.keys);
    EXPECT_EQ(MarkedNames(), c.listed);
    EXPECT_EQ(Count(std::string("-=( Userlist ") + c.title + " )=-"), 1);
    EXPECT_EQ(Count("Show All users or only the users with access to This area? [a/T] :"), 1);
  }
}

// An area name is host-file text like a user's fields: its control bytes reach
// neither the caller nor the local screen, each shown as one space.
TEST_F(ListingTest, AreaNameShowsWithoutControlBytes) {
  UseArea(7, 0, 0, "A\x1b]0;PWNED\x07\x1b[2J\x7f");
  Run({User("Ann")}, "\rt\r");
  EXPECT_EQ(Count("\x1b"), 0);
  EXPECT_EQ(Count("\x07"), 0);
  EXPECT_EQ(Count("\x7f"), 0);
  EXPECT_EQ(Count(" -=( Area : A ]0;PWNED  [2J  )=-"), 1);
  EXPECT_EQ(Count("-=( Userlist of the A ]0;PWNED  [2J  area )=-"), 1);
  EXPECT_NE(Screen().find("Userlist of the A ]0;PWNED  [2J  area"), std::string::npos) << Screen();
}

// Where the list shows handles the search matches what is shown: a handle, or the
// name of a user without one; never the real name behind a handle.
TEST_F(ListingTest, HandleAreaShowsAndSearchesHandles) {
  auto ann = User("Ann");
  ann.handle = "Nightowl";
  auto bob = User("Bob");  // no handle
  auto cy = User("Cy");
  cy.xi_record = 500;  // past the end of USERSXI.BBS
  auto dee = User("Dee");
  dee.handle = std::string(35, 'H');
  UseArea(4, 0, kAreaShowsHandles);
  Run({ann, bob, cy, dee}, "\ra\r");
  EXPECT_EQ(MarkedNames(), (Names{"+ Nightowl", "+ Bob", "+ Cy", "+ " + std::string(35, 'H')}));

  struct Case {
    const char* search;
    Names want;
  } cases[] = {
      {"night", {"+ Nightowl"}},
      {"ann", {}},  // the name behind the handle
      {"bob", {"+ Bob"}},
      {"cy", {"+ Cy"}},  // a handle that cannot be read: the name is shown and searched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    Fresh();
    UseArea(4, 0, kAreaShowsHandles);
    Run({ann, bob, cy}, std::string(c.search) + "\ra\r");
    EXPECT_EQ(MarkedNames(), c.want);
  }
}

TEST_F(ListingTest, PassedOverRecordsLeaveNoLineAndDoNotCount) {
  struct Case {
    const char* name;
    bool skip_first;
    const char* search;
    std::optional<size_t> users_size;
    Names listed;
  } cases[] = {
      {"deleted and hidden are left out", false, "\r", {}, {"+ First", "+ Shown"}},
      {"first record rule", true, "\r", {}, {"+ Shown"}},
      {"first record rule whatever the search", true, "first\r", {}, {}},
      {"incomplete last record", false, "\r", 4 * 158 + 100, {"+ First", "+ Shown"}},
  };
  auto deleted = User("Deleted");
  deleted.deleted = true;
  auto hidden = User("Hidden");
  hidden.hidden = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    config_.skip_first_user = c.skip_first;
    g_door.settings.ScreenLines = 9;  // a prompt after every second counted line
    fixture::BbsDescription bbs;
    bbs.users = std::vector<fixture::UserDescription>{User("First"), deleted, hidden, User("Shown"),
                                                      User("Last")};
    bbs.users_size = c.users_size;
    WriteBbs(bbs);
    LoadConfig();
    ConnectCaller();
    serial_.PushInput(std::string(c.search) + "\r\r\r");
    EXPECT_EQ(RunListing(), ListingResult::kDone);
    Names listed = c.listed;
    if (!c.users_size && std::string(c.search) == "\r") listed.push_back("+ Last");
    EXPECT_EQ(MarkedNames(), listed);
    EXPECT_EQ(Count("<more>"), static_cast<int>(listed.size() / 2));
  }
}

TEST_F(ListingTest, PagingPromptsByScreenLength) {
  struct Case {
    const char* name;
    uint8_t screen_lines;
    bool pause;
    int users;
    const char* keys;  // after the search
    int prompts;
    int listed;
    bool closing;
  } cases[] = {
      {"24 lines give 17 a page", 24, true, 40, "\r\r\r", 2, 40, true},
      {"S stops at the prompt", 24, true, 40, "s", 1, 17, false},
      {"capital S stops", 24, true, 40, "\rS", 2, 34, false},
      {"Enter only at the closing prompt", 24, true, 5, "x\r", 0, 5, true},
      {"6 lines never prompt", 6, true, 30, "\r", 0, 30, true},
      {"no pause, no prompt", 24, false, 30, "\r", 0, 30, true},
      {"7 lines without pause prompt every record", 7, false, 3, "\r\r\r\r", 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    g_door.settings.ScreenLines = c.screen_lines;
    g_door.settings.PauseEachPage = c.pause;
    std::vector<fixture::UserDescription> users;
    for (int i = 0; i < c.users; ++i) users.push_back(User("User " + std::to_string(i)));
    Run(users, std::string("\r") + c.keys);
    EXPECT_EQ(Count("<more>"), c.prompts);
    EXPECT_EQ(static_cast<int>(Rows().size()), c.listed);
    EXPECT_EQ(Count("<end>"), c.closing ? 1 : 0);
    // Every page that goes on starts with a fresh header.
    EXPECT_EQ(Count("-=( Userlist "), 1 + c.prompts - (c.closing ? 0 : 1));
  }
}

// The caller reads a page while another node rewrites USERS.BBS; with the key typed
// ahead the prompt does not wait at all, and the next page still comes from the
// file as it is now, not from what was read ahead before the prompt.
TEST_F(ListingTest, ThePageAfterAPromptIsReadAfresh) {
  g_door.settings.ScreenLines = 10;  // 3 users a page
  std::vector<fixture::UserDescription> before, after;
  for (int i = 0; i < 6; ++i) before.push_back(User("Old " + std::to_string(i)));
  for (int i = 0; i < 5; ++i) after.push_back(User("New " + std::to_string(i)));
  bool rewritten = false;
  serial_.set_after_block([&](const std::string& sent) {
    if (rewritten || sent.find("<more>") == std::string::npos) return;
    rewritten = true;
    std::string err;
    ASSERT_TRUE(fixture::WriteUsers(dir() + "USERS.BBS", after, &err)) << err;
  });
  Run(before, "\r\r\r\r");
  serial_.set_after_block(nullptr);
  EXPECT_TRUE(rewritten);
  EXPECT_EQ(MarkedNames(), (Names{"+ Old 0", "+ Old 1", "+ Old 2", "+ New 3", "+ New 4"}));
}

TEST_F(ListingTest, ThisModeWithSevenLinesPromptsAfterUsersWithoutAccess) {
  g_door.settings.ScreenLines = 7;
  g_door.settings.PauseEachPage = false;
  UseArea(2, 100);
  Run({User("Low", 1), User("High", 200), User("Lower", 2)}, "\rt\r\r\r\r");
  EXPECT_EQ(MarkedNames(), Names{"  High"});
  EXPECT_EQ(Count("<more>"), 3);
}

TEST_F(ListingTest, TimedOutCallerGetsDefaults) {
  g_door.session.TimedOut = true;
  UseArea(3, 0);
  Run(NumberedUsers(20), "");
  EXPECT_EQ(Count("of the Files area"), 1);  // the choice defaulted to This
  EXPECT_EQ(Rows().size(), 17u);             // stopped at the first prompt
  EXPECT_EQ(Count("<more>"), 1);
  EXPECT_EQ(Count("<end>"), 0);
}

// The list looks at the caller before every block of users and before every
// prompt: a carrier that drops in the middle of a page ends it within a block, with
// no paging or closing prompt, whether the users are shown or the search passes
// over them; a paged list stops at the page's end at the latest.
TEST_F(ListingTest, CarrierLossEndsTheListWithinABlockOfUsers) {
  constexpr size_t kBlock = 64;  // users between two looks at the caller
  struct Case {
    const char* name;
    const char* keys;
    bool paging;
    const char* drop_when_sent;  // the carrier goes once this row is out; null: by calls
    size_t most_rows;
  } cases[] = {
      {"every user shown, paged", "\r", true, "U5 ", 17},
      // Rows leave a driver block (some hundreds) at a time while the line keeps up.
      {"every user shown, no paging", "\r", false, "U100 ", 1000},
      {"a search that matches nothing", "NOBODY\r", false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    g_door.settings.PauseEachPage = c.paging;
    Connect(NumberedUsers(2000), c.keys);
    // With nothing shown the carrier goes with the tenth driver call after the page
    // header: the list is some hundred users on by then.
    int calls_after_header = -1, calls_after_drop = -1;
    size_t rows_at_drop = 0;
    serial_.set_before_call([&] {
      const std::string& sent = serial_.sent();
      if (calls_after_header < 0 && sent.find(kSeparator) != std::string::npos)
        calls_after_header = 0;
      if (calls_after_header >= 0) ++calls_after_header;
      if (calls_after_drop >= 0) ++calls_after_drop;
      const bool due = c.drop_when_sent != nullptr
                           ? sent.find(c.drop_when_sent) != std::string::npos
                           : calls_after_header == 10;
      if (calls_after_drop < 0 && due) {
        serial_.set_carrier(false);
        calls_after_drop = 0;
        rows_at_drop = Rows().size();
      }
    });
    EXPECT_EQ(RunListing(), ListingResult::kDone);
    ASSERT_GE(calls_after_drop, 0);
    EXPECT_LE(calls_after_drop, 8) << "the list ran on after the carrier dropped";
    EXPECT_LE(Rows().size() - rows_at_drop, kBlock) << "rows after the drop";
    EXPECT_LE(Rows().size(), c.most_rows);
    EXPECT_EQ(Count("<more>"), 0);
    EXPECT_EQ(Count("<end>"), 0);
  }
}

// USERS.BBS is read many records at a time, yet the list still sees the file as
// other nodes change it: what was read before a paging prompt is read again after
// it, so users appended meanwhile are listed and a file cut short ends the list.
TEST_F(ListingTest, TheListSeesTheFileAsItIsAfterEachPrompt) {
  struct Case {
    const char* name;
    int appended;   // users added at the first prompt
    int truncated;  // the file cut to this many users there (0: not)
    size_t want_rows;
  } cases[] = {
      {"appended while the list runs", 5, 0, 35},
      {"cut short while the list runs", 0, 20, 20},
      {"cut inside a record", 0, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Connect(NumberedUsers(30), "\r");  // the search; the prompts wait for their keys
    for (double at : {10.0, 20.0, 30.0}) world_.RemoteAt(at, "\r");
    const std::string path = dir() + "USERS.BBS";
    bool done = false;
    serial_.set_before_call([&] {
      if (done || serial_.sent().find("<more>") == std::string::npos) return;
      done = true;
      if (c.appended > 0) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        for (int i = 0; i < c.appended; ++i) {
          fixture::Bytes rec = fixture::UserBytes(User("New" + std::to_string(i)));
          out.write(reinterpret_cast<const char*>(rec.data()),
                    static_cast<std::streamsize>(rec.size()));
        }
      }
      if (c.truncated > 0) {
        std::filesystem::resize_file(path,
                                     static_cast<uintmax_t>(c.truncated) * fixture::kUserSize);
      }
      if (c.appended == 0 && c.truncated == 0) {  // half a record: a node still writing
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(60, 'x');
      }
    });
    EXPECT_EQ(RunListing(), ListingResult::kDone);
    EXPECT_EQ(Rows().size(), c.want_rows);
    if (c.appended > 0) {
      EXPECT_EQ(MarkedNames().back(), "+ New4");
    }
    EXPECT_EQ(Count("<end>"), 1);
  }
}

// A caller who takes output slowly still has only the time the host gave: once the
// deadline passes while the door waits for the line, what is pending is dropped,
// the caller counts as timed out, and the list ends at its next record.
TEST_F(ListingTest, ALineTooSlowForTheCallersTimeEndsTheList) {
  g_door.settings.PauseEachPage = false;
  Connect(NumberedUsers(2000), "\r");
  SetTimeMark(g_door.session.CallDeadline, 600);  // a minute
  // A trickle: the line takes 800 bytes a second, a list of 2000 rows takes minutes.
  const int64_t start = clock_.total_hundredths();
  serial_.set_before_call([&] {
    const int64_t allowed = (clock_.total_hundredths() - start) * 8;
    const auto sent = static_cast<int64_t>(serial_.sent().size());
    serial_.set_block_room(static_cast<int>(std::max<int64_t>(0, allowed - sent)));
  });
  EXPECT_EQ(RunListing(), ListingResult::kDone);
  EXPECT_TRUE(g_door.session.OutputCutOff);
  EXPECT_TRUE(g_door.session.TimedOut);
  EXPECT_NEAR(world_.Elapsed(), 60.0, 0.5);
  int purges = 0;
  for (uint8_t f : serial_.functions()) purges += f == 0x09;
  EXPECT_GE(purges, 1);  // and again for what the rest of the row could not hand over
  EXPECT_LT(Rows().size(), 2000u);
  EXPECT_EQ(Count("<end>"), 0) << "no closing prompt after the time-out";
}

// Rows go to the driver in big blocks only while the line takes them without a
// wait: once it has made the door wait, each block of users' rows goes on its own,
// so no row waits long behind others that were read before it.
TEST_F(ListingTest, ASlowLineGetsTheRowsOfEachBlockOfUsersAsTheyAreMade) {
  g_door.settings.PauseEachPage = false;
  Connect(NumberedUsers(3000), "\r");
  const int64_t start = clock_.total_hundredths();
  size_t later_calls = 0;        // the calls once the first big block of rows is out
  serial_.set_before_call([&] {  // 40,000 bytes a second
    const int64_t allowed = 16384 + (clock_.total_hundredths() - start) * 400;
    const auto sent = static_cast<int64_t>(serial_.sent().size());
    serial_.set_block_room(static_cast<int>(std::max<int64_t>(0, allowed - sent)));
    if (later_calls == 0 && sent > 70000) later_calls = serial_.calls().size();
  });
  EXPECT_EQ(RunListing(), ListingResult::kDone);
  serial_.set_before_call(nullptr);
  EXPECT_EQ(Rows().size(), 3000u);
  ASSERT_GT(later_calls, 0u);
  const size_t row = Rows().back().size() + 2;
  size_t blocks = 0, most = 0;
  for (size_t i = later_calls; i < serial_.calls().size(); ++i) {
    const Registers& r = serial_.calls()[i];
    if (r.ah() != 0x19) continue;
    most = std::max<size_t>(most, r.cx);
    ++blocks;
  }
  EXPECT_GT(blocks, (3000u - 1000u) / 64) << "the rows went in many blocks";
  EXPECT_LE(most, 64 * row) << "at most a block of users' rows at a time once the line waited";
}

TEST_F(ListingTest, AnsiCallerGetsColouredRows) {
  g_door.settings.GraphicsMode = 1;
  ResetColors();
  UseArea(5, 10);
  Run({User("Ann", 10), User("Bob", 9)}, "\ra\r");
  const std::string& s = serial_.sent();
  EXPECT_NE(s.find("\x1b[31;40m+ \x1b[33;40mAnn" + std::string(34, ' ') + "\x1b[1;36;40mTown"),
            std::string::npos);
  EXPECT_NE(s.find("\x1b[31;40m  \x1b[33;40mBob"), std::string::npos);
  EXPECT_NE(s.find("\x1b[31;40m" + std::string(79, '\xc4') + "\r\n"), std::string::npos);
}

// A row's bytes in each graphics mode and for both choices: the mark only where all
// users are listed, the columns blank-filled (in AVATAR as repeat codes), a name or
// location that fills its column whole, and one with control bytes.
TEST_F(ListingTest, RowsInEveryGraphicsMode) {
  const std::string kAvatarRepeat = "\x19 ";
  auto fill = [&](uint8_t mode, int n) {
    return mode == 2 ? kAvatarRepeat + static_cast<char>(n)
                     : std::string(static_cast<size_t>(n), ' ');
  };
  struct Case {
    const char* name;
    uint8_t mode;
    const char* keys;
    std::string key, user, normal;  // the colours
  } cases[] = {
      {"plain, all", 0, "\ra\r", "", "", ""},
      {"ANSI, all", 1, "\ra\r", "\x1b[31;40m", "\x1b[33;40m", "\x1b[1;36;40m"},
      {"ANSI, those with access", 1, "\rt\r", "", "\x1b[33;40m", "\x1b[1;36;40m"},
      {"AVATAR, all", 2, "\ra\r", "\x16\x01\x0c", "\x16\x01\x0e", "\x16\x01\x0b"},
      {"AVATAR, those with access", 2, "\rt\r", "", "\x16\x01\x0e", "\x16\x01\x0b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    g_door.settings.GraphicsMode = c.mode;
    SetupColors();
    UseArea(5, 10);
    auto full = User(std::string(35, 'N'), 10);
    full.location = std::string(25, 'L');
    auto noisy = User(
        "Ev\x01"
        "e",
        10);
    noisy.location = "A\x1b[2J";
    noisy.last_date = "1\x7f-02-26";
    Run({full, User("Low", 9), noisy}, c.keys);
    const bool marks = std::string(c.keys) == "\ra\r";
    auto row = [&](bool access, const std::string& name, const std::string& place,
                   const std::string& date) {
      std::string r = c.key + (marks ? (access ? "+ " : "  ") : "  ") + c.user + name +
                      fill(c.mode, 36 - static_cast<int>(name.size())) + " " + c.normal + place;
      return r + fill(c.mode, 25 - static_cast<int>(place.size())) + " 10:00 " + date + "\r\n";
    };
    std::string want = row(true, std::string(35, 'N'), std::string(25, 'L'), "01-02-26");
    if (marks) want += row(false, "Low", "Town", "01-02-26");
    want += row(true, "Ev e", "A [2J", "1 -02-26");
    EXPECT_NE(serial_.sent().find(want), std::string::npos) << serial_.sent();
  }
}

TEST_F(ListingTest, MissingUserFileEndsWithTheErrorLines) {
  LoadConfig();  // no USERS.BBS in the user-file directory
  ConnectCaller();
  serial_.PushInput("\r");
  EXPECT_EQ(RunListing(), ListingResult::kUsersFileMissing);
  std::vector<std::string> lines = SentLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Couldn't open the userlist..");
  EXPECT_EQ(lines[lines.size() - 2], "Please warn the SysOp...");
  EXPECT_EQ(lines[lines.size() - 4], kSeparator);
  EXPECT_EQ(Log(), std::vector<std::string>{"Couldn't read users.bbs! Error: -2"});
  EXPECT_EQ(Releases(), 1);
  EXPECT_EQ(Count("<end>"), 0);
}

TEST_F(ListingTest, MissingUserFileEndsTheProgramWithCodeZero) {
  LoadConfig();
  ConnectCaller();
  serial_.PushInput("\r");
  EXPECT_EXIT(ListUsers(), ::testing::ExitedWithCode(0), "");
}

// Any file call of the listing may fail, once or from then on: the dialogue still
// ends (no endless loop on a read that does not move), with the users it could read
// in their order and the closing prompt, or with the error lines when the open
// itself failed.
TEST_F(ListingTest, FileFaultsEndTheListCleanly) {
  const Names all = {"+ Ann", "+ Bob", "+ Cy"};
  for (bool persistent : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "call " << n << (persistent ? " on" : " once"));
      Fresh();
      fixture::BbsDescription bbs;
      bbs.users = std::vector<fixture::UserDescription>{User("Ann"), User("Bob"), User("Cy")};
      WriteBbs(bbs);
      LoadConfig();
      FaultyDos faulty(&dos_);
      Machine m = TheMachine();
      m.dos = &faulty;
      SetMachine(m);
      faulty.FailFileCall(n, persistent);
      ConnectCaller();
      serial_.PushInput("\r\r");
      ListingResult result = RunListing();
      m.dos = &dos_;
      SetMachine(m);
      if (faulty.faults_fired() == 0) {
        EXPECT_EQ(MarkedNames(), all);
        break;
      }
      if (result == ListingResult::kUsersFileMissing) {
        EXPECT_EQ(Log(), std::vector<std::string>{"Couldn't read users.bbs! Error: -5"});
        continue;
      }
      Names shown = MarkedNames();
      size_t next = 0;
      for (const std::string& name : shown) {
        while (next < all.size() && all[next] != name) ++next;
        EXPECT_LT(next++, all.size()) << name << " out of order or unknown";
      }
      EXPECT_EQ(SentLines().back(), "<end>");
      ASSERT_LT(n, 100) << "the sweep does not end";
    }
  }
}

TEST_F(ListingTest, AFailedReadPassesOneRecordOver) {
  fixture::BbsDescription bbs;
  bbs.users = std::vector<fixture::UserDescription>{User("Ann"), User("Bob"), User("Cy")};
  WriteBbs(bbs);
  LoadConfig();
  FaultyDos faulty(&dos_);
  faulty.FailRead("users.bbs", kDosReadFault, 1);
  Machine m = TheMachine();
  m.dos = &faulty;
  SetMachine(m);
  ConnectCaller();
  serial_.PushInput("\r\r");
  EXPECT_EQ(RunListing(), ListingResult::kDone);
  m.dos = &dos_;
  SetMachine(m);
  EXPECT_EQ(faulty.faults_fired(), 1);
  EXPECT_EQ(MarkedNames(), (Names{"+ Bob", "+ Cy"}));
}

TEST(UpcaseStrInPlace, OnlyAsciiLettersChange) {
  ShortString<35> s = "abz AZ 09 \xe9\xc9 {}";
  UpcaseStrInPlace(s);
  EXPECT_EQ(s.view(), "ABZ AZ 09 \xe9\xc9 {}");
}

}  // namespace
}  // namespace door_test
