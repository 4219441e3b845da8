// The RA user source: USERS.BBS and USERSXI.BBS records (every string field with a
// length byte beyond its field, the marks for deleted and hidden users), the handle
// reader on real files with its failures, and the source read through: records cut
// short, failed reads, a file that grows or shrinks between reads.
#include "kit/host/users/ra_users.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/fake/faulty_dos.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"
#include "tools/fixture/fixture_writer.h"

namespace {

using fixture::FieldText;
using fixture::UserDescription;

// Keeps the whole record, with the extra-record number and the deleted and hidden marks; Parse
// below gives just the part common to user sources.
RaUserRecord ParseRa(const UserDescription& desc) {
  fixture::Bytes b = fixture::UserBytes(desc);
  return ParseUserRecord(b.data());
}
UserRecord Parse(const UserDescription& desc) { return ParseRa(desc).user; }

// 200 is beyond each of the four string fields, which hold 35, 25, 5 and 9 characters. The level
// and flags are checked as well, since a string read past its field must not disturb them.
TEST(UserRecordParse, LengthBytesBeyondTheirFieldAreCut) {
  const uint8_t kTooLong = 200;
  UserDescription desc{.name = FieldText::WithLength(std::string(35, 'N'), kTooLong),
                       .location = FieldText::WithLength(std::string(25, 'L'), kTooLong),
                       .last_time = FieldText::WithLength("12:34", kTooLong),
                       .last_date = FieldText::WithLength("12-31-269", kTooLong),
                       .flags = {0xF1, 0xF2, 0xF3, 0xF4},
                       .level = 0x1234};
  UserRecord rec = Parse(desc);
  EXPECT_EQ(rec.Name.view(), std::string(35, 'N'));
  EXPECT_EQ(rec.Location.view(), std::string(25, 'L'));
  EXPECT_EQ(rec.LastLoginFirst.view(), "12:34");
  EXPECT_EQ(rec.LastLoginSecond.view(), "12-31-269");
  EXPECT_EQ(rec.Level, 0x1234);
  EXPECT_EQ(rec.Flags, (std::array<uint8_t, 4>{0xF1, 0xF2, 0xF3, 0xF4}));

  // The handle lives in a record of its own with its own parser, so the cut is checked again
  // there, with the largest length a byte can hold.
  fixture::Bytes xi = fixture::UserXiBytes(FieldText::WithLength(std::string(35, 'H'), 255));
  EXPECT_EQ(ParseUserXiHandle(xi.data()).view(), std::string(35, 'H'));
}

// The length byte rules, not the text behind it: "21:05" with length 2 must read as "21". Either
// part may be empty without affecting the other.
TEST(UserRecordParse, LastLoginPartsAsTheirLengthBytesSay) {
  struct Case {
    const char* name;
    FieldText first, second;
    std::string want_first, want_second;
  } cases[] = {
      {"both", "21:05", "12-19-26", "21:05", "12-19-26"},
      {"first empty", "", "12-19-26", "", "12-19-26"},
      {"second empty", "21:05", "", "21:05", ""},
      {"shorter length byte than text", FieldText::WithLength("21:05", 2), "12-19-26", "21",
       "12-19-26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord rec = Parse({.name = "U", .last_time = c.first, .last_date = c.second});
    EXPECT_EQ(rec.LastLoginFirst.view(), c.want_first);
    EXPECT_EQ(rec.LastLoginSecond.view(), c.want_second);
  }
}

TEST(UserRecordParse, DeletedHiddenAndXiRecord) {
  struct Case {
    const char* name;
    bool deleted, hidden;
    // 0x1234 shows up a swapped byte order, and 65535 a signed read or a number narrowed on the
    // way.
    uint16_t xi;
  } cases[] = {
      {"ordinary", false, false, 0},
      {"deleted", true, false, 7},
      {"hidden", false, true, 0x1234},
      {"both", true, true, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UserDescription desc{.name = "U",
                               .last_date = "12-19-26",
                               .xi_record = c.xi,
                               .deleted = c.deleted,
                               .hidden = c.hidden};
    RaUserRecord rec = ParseRa(desc);
    EXPECT_EQ(rec.deleted(), c.deleted);
    EXPECT_EQ(rec.hidden(), c.hidden);
    // This check works on raw bytes without parsing the record and joins both marks into one
    // answer. The temporary fixture bytes live until the end of the full expression, so the
    // pointer holds for the call.
    EXPECT_EQ(UserRecordHidden(fixture::UserBytes(desc).data()), c.deleted || c.hidden);
    EXPECT_EQ(rec.XiRecord, c.xi);
    EXPECT_EQ(rec.user.LastLoginSecond.view(), "12-19-26");  // the mark lives past the date
  }
}

class UserFilesTest : public ::testing::Test {
 protected:
  UserFilesTest() : machine_(Wiring()) {}
  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    return m;
  }
  // SIZE_MAX writes the file whole; another size makes it end early, if need be in the middle of a
  // record.
  void WriteXi(const std::string& dir, const std::vector<UserDescription>& users,
               size_t size = SIZE_MAX) {
    fixture::Bytes b = fixture::UsersXiFileBytes(users);
    if (size != SIZE_MAX) b = fixture::Resized(b, size);
    std::string err;
    ASSERT_TRUE(fixture::WriteBytes(dir + "USERSXI.BBS", b, &err)) << err;
  }

  // The order of declaration matters: machine_ takes the address of dos_, and dos_ that of posix_,
  // so each must come after what it points to.
  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  std::string cwd_ = scratch_.path();
  test_support::TestDos posix_;
  FaultyDos dos_{&posix_};
  test_support::ScopedMachine machine_;
};

TEST_F(UserFilesTest, ReadUserHandle) {
  std::string users_dir = scratch_.MakeDir("users");
  // The first three handles are looked up at records 0, 1 and 2; the fourth user names record 9,
  // which makes the file ten records long and leaves a gap before it.
  std::vector<UserDescription> users = {
      {.name = "A", .handle = "Zwerver"},
      {.name = "B"},
      {.name = "C", .handle = std::string(35, 'h')},
      {.name = "D", .xi_record = 9, .handle = "Far"},
  };
  struct Case {
    const char* name;
    bool write_xi;
    // 253 * 10 - 1 is 2529 bytes. Record 9 starts at 2277, so 252 of its 253 bytes are there, and
    // a partial handle must not be returned.
    size_t xi_size;
    // Record 65535 would start at byte 16580355, so the offset must be worked out in more than 16
    // bits; a wrapped product could land on a real record and return someone else's handle.
    uint16_t rec;
    std::string want;
  } cases[] = {
      {"handle found", true, SIZE_MAX, 0, "Zwerver"},
      {"no handle", true, SIZE_MAX, 1, ""},
      {"35 characters whole", true, SIZE_MAX, 2, std::string(35, 'h')},
      {"a record far into the file", true, SIZE_MAX, 9, "Far"},
      {"past the end of the file", true, SIZE_MAX, 10, ""},
      {"record number 65535", true, SIZE_MAX, 65535, ""},
      {"incomplete last record", true, 253 * 10 - 1, 9, ""},
      {"no USERSXI.BBS", false, SIZE_MAX, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(users_dir + "USERSXI.BBS");
    if (c.write_xi) WriteXi(users_dir, users, c.xi_size);
    // Set to something else first, so the check below shows that the lookup puts its own mode in
    // place, and does so even when the file is missing. Unlike ReadArea, it does not bring the
    // caller's mode back.
    SetFileMode(kModeReadDenyWrite);
    EXPECT_EQ(ReadUserHandle(users_dir, c.rec).view(), c.want);
    EXPECT_EQ(FileMode(), kModeReadDenyNone);
  }
}

TEST_F(UserFilesTest, HandleLooksInTheUserDirOnly) {
  std::string users_dir = scratch_.MakeDir("users");
  // Two tempting places are baited, the current directory and the one the RA variable names. The
  // first lookup must ignore both; the second shows that the given directory does work.
  posix_.SetEnv("RA", cwd_);
  WriteXi(cwd_, {{.name = "A", .handle = "In the current dir"}});
  EXPECT_EQ(ReadUserHandle(users_dir, 0).view(), "");
  WriteXi(users_dir, {{.name = "A", .handle = "Here"}});
  EXPECT_EQ(ReadUserHandle(users_dir, 0).view(), "Here");
}

TEST_F(UserFilesTest, FailuresAreEmptyAndLeaveNoTrace) {
  WriteXi(cwd_, {{.name = "A", .handle = "Zwerver"}});
  struct Case {
    const char* name;
    void (*plan)(FaultyDos&);
  } cases[] = {
      {"open refused", [](FaultyDos& d) { d.FailOpen("usersxi.bbs", kDosSharingViolation, 1); }},
      {"seek fails", [](FaultyDos& d) { d.FailFileCall(2, false); }},
      {"read fails", [](FaultyDos& d) { d.FailRead("USERSXI.BBS", kDosReadFault, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The plan and the count of faults both carry over between rows, and the check for exactly one
    // fault needs a fresh count.
    dos_.ClearPlan();
    dos_.ClearRecord();
    c.plan(dos_);
    EXPECT_EQ(ReadUserHandle(cwd_, 0).view(), "");
    // An empty handle could also mean a missing file or record, so the count proves that the
    // planned fault was what happened.
    EXPECT_EQ(dos_.faults_fired(), 1);
    // The next lookup is not touched by the failure before it.
    EXPECT_EQ(ReadUserHandle(cwd_, 0).view(), "Zwerver");
  }
}

// What a source gave, one word a step: a name, '-' for a user the host hides, '?'
// for one that could not be read; the list ends at the end.
std::string Walk(UserSource& source, size_t max_steps = 100000) {
  std::string steps;
  // The limit turns a source that stands still into a failed comparison, by way of the "(no end)"
  // mark, instead of a test that hangs. Listed() and Name() are asked only after a step that gave
  // a user.
  for (size_t i = 0; i < max_steps; ++i) {
    UserStep step = source.Next();
    if (step == UserStep::kEnd) return steps;
    if (!steps.empty()) steps += ' ';
    if (step == UserStep::kUnreadable) {
      steps += '?';
    } else if (!source.Listed()) {
      steps += '-';
    } else {
      steps += std::string(source.Name());
    }
  }
  return steps + " (no end)";
}

std::vector<UserDescription> Named(std::initializer_list<const char*> names) {
  std::vector<UserDescription> users;
  for (const char* n : names) users.push_back({.name = n});
  return users;
}

class RaSourceTest : public UserFilesTest {
 protected:
  // Replaces the whole USERS.BBS in the current directory, so a test may call it again to change
  // the file under an open source.
  void WriteUsers(const fixture::Bytes& bytes) {
    std::string err;
    ASSERT_TRUE(fixture::WriteBytes(cwd_ + "USERS.BBS", bytes, &err)) << err;
  }
  // A failed open is reported but does not stop the test: the source is returned either way, and
  // the walk that follows shows what it then gives.
  std::unique_ptr<UserSource> Opened(const UserBase& base = UserBase{}) {
    std::unique_ptr<UserSource> source = MakeRaUserSource(base);
    std::string why;
    EXPECT_EQ(source->Open(&why), kDosOk) << why;
    return source;
  }
};

TEST_F(RaSourceTest, FilesAsTheyAre) {
  const fixture::Bytes three = fixture::UsersFileBytes(Named({"Ann", "Bob", "Cy"}));
  // Bob is deleted and Cy hidden. Both still take a step and show as '-', so the source does not
  // silently drop them.
  std::vector<UserDescription> marked = Named({"Ann", "Bob", "Cy"});
  marked[1].deleted = true;
  marked[2].hidden = true;
  struct Case {
    const char* name;
    fixture::Bytes bytes;
    bool skip_first;
    // A record is 158 bytes. The file cut to 473 bytes lacks one byte of Cy, who becomes a single
    // '?', as does a file of just 100 bytes: a torn record is reported once and then the list
    // ends.
    std::string want;
  } cases[] = {
      {"empty file", {}, false, ""},
      {"three users", three, false, "Ann Bob Cy"},
      {"deleted and hidden are not listed", fixture::UsersFileBytes(marked), false, "Ann - -"},
      {"the last record cut short", fixture::Resized(three, 3 * 158 - 1), false, "Ann Bob ?"},
      {"only a piece of one record", fixture::Resized(three, 100), false, "?"},
      {"the host leaves its first user out", three, true, "Bob Cy"},
      {"first user left out of a one-record file", fixture::Resized(three, 158), true, ""},
      {"records across two blocks of a million bytes",
       fixture::UsersFileBytes(std::vector<UserDescription>(6625, UserDescription{.name = "V"})),
       false,
       [] {
         // 6625 records make 1046750 bytes, which is past a million, so one read of that size
         // cannot hold them and a record lies across the boundary.
         std::string s = "V";
         for (int i = 1; i < 6625; ++i) s += " V";
         return s;
       }()},
      {"records across two blocks",
       fixture::UsersFileBytes(std::vector<UserDescription>(415, UserDescription{.name = "U"})),
       true,
       [] {
         // 415 records make 65570 bytes, 34 past the 64 KiB mark, and the last record starts at
         // 65412 and straddles it. The first user is skipped, so 414 names are expected: one to
         // start with and 413 from the loop.
         std::string s = "U";
         for (int i = 1; i < 414; ++i) s += " U";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUsers(c.bytes);
    std::unique_ptr<UserSource> source =
        Opened({.Kind = "ra", .Path = "", .SkipFirstUser = c.skip_first});
    EXPECT_EQ(Walk(*source), c.want);
  }
}

TEST_F(RaSourceTest, WholeUserAndHandle) {
  std::vector<UserDescription> users = {{.name = "Jan",
                                         .location = "Utrecht",
                                         .last_time = "21:05",
                                         .last_date = "12-19-26",
                                         .flags = {1, 2, 3, 4},
                                         .level = 77,
                                         .handle = "Zwerver"},
                                        {.name = "Piet"}};
  WriteUsers(fixture::UsersFileBytes(users));
  // Both files are written from the same list, so the handle record belonging to each user is
  // where the source will look for it.
  WriteXi(cwd_, users);
  std::unique_ptr<UserSource> source = Opened();
  ASSERT_EQ(source->Next(), UserStep::kUser);
  UserRecord u;
  // Read and Alias both speak of the user the last Next stopped on, so they have to come before
  // the next step.
  source->Read(&u);
  EXPECT_EQ(u.Name.view(), "Jan");
  EXPECT_EQ(u.Location.view(), "Utrecht");
  EXPECT_EQ(u.LastLoginFirst.view(), "21:05");
  EXPECT_EQ(u.LastLoginSecond.view(), "12-19-26");
  EXPECT_EQ(u.Flags, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(u.Level, 77);
  EXPECT_EQ(source->Alias().view(), "Zwerver");
  ASSERT_EQ(source->Next(), UserStep::kUser);
  // Piet has no handle, so an answer of "Zwerver" here would mean the alias of the user before was
  // kept.
  EXPECT_EQ(source->Alias().view(), "");
  EXPECT_EQ(source->Next(), UserStep::kEnd);
}

// No file is written here. The caller gets the DOS code and a text naming the file, and stepping a
// source that never opened must simply give the end.
TEST_F(RaSourceTest, MissingFileIsRefusedWithItsCode) {
  std::unique_ptr<UserSource> source = MakeRaUserSource(UserBase{});
  std::string why;
  EXPECT_EQ(source->Open(&why), kDosFileNotFound);
  EXPECT_NE(why.find("Users.BBS"), std::string::npos) << why;
  EXPECT_EQ(source->Next(), UserStep::kEnd);
}

// A read that fails passes one record over and the list goes on; one that keeps
// failing ends where the file does, never holding the list on one spot.
TEST_F(RaSourceTest, FailedReadsPassOneRecordOver) {
  // With one failure the list is "? Bob Cy": only Ann is lost, although a read may cover many
  // records, because the source resumes one record further on and not one block.
  WriteUsers(fixture::UsersFileBytes(Named({"Ann", "Bob", "Cy"})));
  struct Case {
    const char* name;
    int times;
    std::string want;
  } cases[] = {
      {"one failed read", 1, "? Bob Cy"},
      {"two failed reads", 2, "? ? Cy"},
      {"every read fails", FaultyDos::kAlways, "? ? ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a plan from the row before would still be in force.
    dos_.ClearPlan();
    // The plan is set before the open, yet the first '?' stands in Ann's place, so opening the
    // source does not use up a failed read.
    dos_.FailRead("USERS.BBS", kDosReadFault, c.times);
    std::unique_ptr<UserSource> source = Opened();
    EXPECT_EQ(Walk(*source), c.want);
  }
}

// Another node changes the file while the list is on screen: after a wait the
// source reads on from the file as it is now, not from what it read before.
TEST_F(RaSourceTest, FileThatChangesBetweenReads) {
  // The names differ from the second user on, so each word of a walk tells whether it came from
  // the old file or the new one. Ann is the same in both, as she is given before the change.
  const std::vector<UserDescription> before = Named({"Ann", "Bob", "Cy", "Dirk"});
  const std::vector<UserDescription> rewritten = Named({"Ann", "Bea", "Cor", "Dana", "Eva"});
  struct Case {
    const char* name;
    fixture::Bytes after;
    bool waited;
    std::string want;
  } cases[] = {
      {"grows, after a wait", fixture::UsersFileBytes(rewritten), true, "Ann Bea Cor Dana Eva"},
      {"shrinks to one user, after a wait", fixture::UsersFileBytes(Named({"Ann"})), true, "Ann"},
      {"cut inside the second record, after a wait",
       fixture::Resized(fixture::UsersFileBytes(before), 158 + 20), true, "Ann ?"},
      {"rewritten, no wait: what was read stands", fixture::UsersFileBytes(rewritten), false,
       "Ann Bob Cy Dirk Eva"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUsers(fixture::UsersFileBytes(before));
    std::unique_ptr<UserSource> source = Opened();
    ASSERT_EQ(source->Next(), UserStep::kUser);
    std::string steps(source->Name());
    WriteUsers(c.after);
    // Drops what was read ahead but not the position: the walk goes on at the second record. Cut
    // to 178 bytes, the file then has 20 bytes of that record left, hence "Ann ?". Without the
    // wait, the four users already read stand and only Eva comes from the new file.
    if (c.waited) source->ForgetReadAhead();
    std::string rest = Walk(*source);
    // When the file shrank to one user nothing follows, and a space added regardless would spoil
    // the comparison with "Ann".
    if (!rest.empty()) steps += " " + rest;
    EXPECT_EQ(steps, c.want);
  }
}

// The source on the real DOS service, which views the file in place: another node
// cuts it short between two users the source gives, or rewrites it. A user read as
// the cut made it ('!': the source says after the read it is no longer there) is
// passed over and the list ends where the file does.
class RaViewedSourceTest : public RaSourceTest {
 protected:
  // The service is put in directly, without the FaultyDos wrapper the base class uses. That
  // wrapper is what makes the difference between the tests above, where users already read stand,
  // and these, where they may change.
  static Machine OnTheRealService(test_support::TestDos* dos) {
    Machine m;
    m.dos = dos;
    return m;
  }
  // As Walk, each listed user read whole and asked after.
  static std::string ReadWalk(UserSource& source, std::string steps) {
    // There is no step limit as in Walk; the loop leaves only when the source gives its end.
    for (;;) {
      UserStep step = source.Next();
      if (step == UserStep::kEnd) return steps;
      if (!steps.empty()) steps += ' ';
      if (step == UserStep::kUnreadable) {
        steps += '?';
        continue;
      }
      if (!source.Listed()) {
        steps += '-';
        continue;
      }
      UserRecord user;
      // The order counts: StillThere is asked after the copy, because a cut may come while the
      // user is being read. Asked before, it could vouch for bytes that were gone by the time they
      // were copied.
      source.Read(&user);
      steps += source.StillThere() ? std::string(user.Name.view()) : "!";
    }
  }
  // Built after the base class's machine_ and destroyed before it, so the two scopes nest. posix_
  // belongs to the base and already exists here.
  test_support::ScopedMachine real_{OnTheRealService(&posix_)};
};

TEST_F(RaViewedSourceTest, AFileCutOrRewrittenUnderTheView) {
  std::vector<UserDescription> users;
  // Sixty records make 9480 bytes, more than two pages of 4096, so a cut at the first page's end
  // leaves users on pages that are no longer backed by the file.
  for (int i = 0; i < 60; ++i) users.push_back({.name = "U" + std::to_string(i)});
  const fixture::Bytes whole = fixture::UsersFileBytes(users);
  // The end is exclusive: names(0, 3) gives "U0 U1 U2".
  auto names = [](int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += (s.empty() ? "U" : " U") + std::to_string(i);
    return s;
  };
  // The page size is asked for because it differs between systems. With 4096 bytes, 25 users fit
  // whole (3950 bytes) and the next one is torn, so U0 to U24 are expected and then one '!'.
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* name;
    fixture::Bytes after;
    bool waited;
    // A cut without a wait costs one '!', after which the list ends. In the rewritten row U0 was
    // already given, B and C are read from the file as it now is, and the fourth place lies past
    // the new end.
    std::string want;
  } cases[] = {
      {"cut to three users: the fourth reads as zeros", fixture::Resized(whole, 3 * 158), false,
       "U0 U1 U2 !"},
      {"cut to three users, after a wait", fixture::Resized(whole, 3 * 158), true, "U0 U1 U2"},
      {"cut at a page's end, inside a user; the next page faults", fixture::Resized(whole, page),
       false, names(0, static_cast<int>(page / 158)) + " !"},
      {"cut to nothing", {}, false, "U0 !"},
      {"grown, no wait: the block ends where the file did, the rest follows",
       fixture::UsersFileBytes([&] {
         std::vector<UserDescription> more = users;
         more.push_back({.name = "New"});
         return more;
       }()),
       false, names(0, 60) + " New"},
      {"rewritten, no wait: the users not yet given are as they are now",
       fixture::UsersFileBytes(Named({"A", "B", "C"})), false, "U0 B C !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the sixty users back, since the row before left the file cut or rewritten.
    WriteUsers(whole);
    std::unique_ptr<UserSource> source = Opened();
    ASSERT_EQ(source->Next(), UserStep::kUser);
    const std::string first(source->Name());
    // In place: the file is changed as another node would, the view left mapped.
    const int fd = open((cwd_ + "USERS.BBS").c_str(), O_WRONLY);
    // Opened without O_TRUNC and written in place, so it stays the same file the source has
    // mapped. Replacing it with a new file under the old name would leave the view on the old
    // contents and test nothing.
    ASSERT_GE(fd, 0);
    // The size is set first, then the contents. For the empty case the write asks for 0 bytes and
    // must return 0.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.after.size())), 0);
    ASSERT_EQ(pwrite(fd, c.after.data(), c.after.size(), 0), static_cast<ssize_t>(c.after.size()));
    close(fd);
    if (c.waited) source->ForgetReadAhead();
    EXPECT_EQ(ReadWalk(*source, first), c.want);
  }
}

// The users the search cannot match are passed over inside the source, never more
// than asked at once, and a wait between calls is heard.
TEST_F(RaViewedSourceTest, PassingOverUsersNotWorthLookingAt) {
  // With a minimum of 0, Di takes two steps because hidden Christine is passed on the way. With a
  // minimum of 5, Al, Bo, Christine and Di are passed and Evangeline is the fifth step; Fa and the
  // end make the last two.
  std::vector<UserDescription> users = Named({"Al", "Bo", "Christine", "Di", "Evangeline"});
  users[2].hidden = true;
  users.push_back({.name = "Fa"});
  WriteUsers(fixture::UsersFileBytes(users));
  struct Case {
    const char* name;
    size_t min_name;
    // The most steps one call may take. At 2, the first call passes Al and stops on Bo, though the
    // name is too short: a caller that gets a user back after the full number of steps must still
    // check it.
    uint32_t most;
    std::string want;  // each call: the name it stopped on (or '.' at the end) and its steps
  } cases[] = {
      {"every listed user is worth it", 0, 64, "Al/1 Bo/1 Di/2 Evangeline/1 Fa/1 ./1"},
      {"names of five bytes at least", 5, 64, "Evangeline/5 ./2"},
      {"never more steps than asked", 5, 2, "Bo/2 Di/2 Evangeline/1 ./2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<UserSource> source = Opened();
    std::string got;
    // Ten calls are more than the longest row needs, which is six, so a source that never ends
    // fails the comparison and does not hang.
    for (int call = 0; call < 10; ++call) {
      uint32_t steps = 0;
      const UserStep step = source->NextWorthLooking(c.min_name, c.most, &steps);
      if (!got.empty()) got += ' ';
      // At the end there is no current user, so the name is not asked for. The step that finds the
      // end is counted too, as the closing "./1" shows.
      got += (step == UserStep::kEnd ? std::string(".") : std::string(source->Name())) + "/" +
             std::to_string(steps);
      if (step == UserStep::kEnd) break;
    }
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
