// Synchronet's user.tab (3.20 on) through its source: the table of users written by
// the fixture writer and, independently, packed here from Synchronet's userfields.h
// (field numbers 0 id, 1 alias, 2 name, 9 location, 16 misc in hex, 30 laston as a
// UTC stamp, 49 level, 50 flags1 as letters; TAB after each field, TABs to byte 999,
// then LF), read to the same lines; the last login in another zone; bases empty,
// cut, garbage, missing or a folder; a record the host holds locked and rewrites
// while the source waits; a host that never lets go; reading ahead and again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/host_bases.h"

namespace {

using host_test::ReadAll;
using host_test::SourceWorld;

constexpr int32_t kPlusOne = 3600;

// A user.tab line from field numbers and values, as Synchronet's format_userdat lays
// one out.
std::string TabLine(const std::map<int, std::string>& fields) {
  std::string line;
  for (int k = 0; k < 68; ++k) {
    auto it = fields.find(k);
    line += (it == fields.end() ? std::string() : it->second) + "\t";
  }
  line.resize(999, '\t');
  return line + "\n";
}

std::map<int, std::string> Fields(int number, std::string alias, std::string location,
                                  std::string laston, std::string misc, std::string level = "10",
                                  std::string flags = "") {
  return {{0, std::to_string(number)}, {1, std::move(alias)}, {2, "Real Name"},
          {9, std::move(location)},    {16, std::move(misc)}, {30, std::move(laston)},
          {49, std::move(level)},      {50, std::move(flags)}};
}

// The table (host_test::TableUsers) as Synchronet stores it: misc 16 is ANSI, COLOR
// and UPAUSE; 1 DELETED, 40 INACTIVE; stamps in UTC (the users' zone is +01:00).
std::string IndependentTable() {
  const std::vector<std::map<int, std::string>> users = {
      Fields(1, "Sysop", "Amersfoort", "20250721T090900Z", "16", "255", "AHJ"),
      Fields(2, "Jan de Vries", "Utrecht", "20251219T200500Z", "16"),
      Fields(3, "Pietje", "Amsterdam", "20251231T230100Z", "16", "20"),
      Fields(4, "Weg Geweest", "Nergens", "20250304T070000Z", "17"),
      Fields(5, "Nog Niet", "Wachtkamer", "20250304T070000Z", "56"),
      Fields(6, "Uit Gezet", "Buiten", "20250304T070000Z", "56"),
      Fields(7, "Op Slot", "Kluis", "20250304T070000Z", "56"),
      Fields(8, "Ver Borgen", "Schuilplaats", "20250304T070000Z", "56"),
      Fields(9, "Abcdefghijklmnopqrstuvwxy", "Zyxwvutsrqponmlkjihgfedcba9876", "20260228T225900Z",
             "16"),
      Fields(10,
             "K\x01"
             "ees \x82\x94n",
             "Z\x7Fw\x94lle\x1b[2J", "20260615T113000Z", "16"),
      Fields(11, "Nooit Geweest", "Thuis", "", "16"),
  };
  std::string file;
  for (const auto& u : users) file += TabLine(u);
  return file;
}

const std::vector<std::string> kTableLines = {
    "Sysop|Amersfoort|10:09 07-21-25|255|00000281|listed",
    "Jan de Vries|Utrecht|21:05 12-19-25|10|00000000|listed",
    "Pietje|Amsterdam|00:01 01-01-26|20|00000000|listed",
    "Weg Geweest|Nergens|08:00 03-04-25|10|00000000|-",
    "Nog Niet|Wachtkamer|08:00 03-04-25|10|00000000|-",
    "Uit Gezet|Buiten|08:00 03-04-25|10|00000000|-",
    "Op Slot|Kluis|08:00 03-04-25|10|00000000|-",
    "Ver Borgen|Schuilplaats|08:00 03-04-25|10|00000000|-",
    "Abcdefghijklmnopqrstuvwxy|Zyxwvutsrqponmlkjihgfedcb|23:59 02-28-26|10|00000000|listed",
    std::string("K\x01") + "ees \x82\x94n|Z\x7Fw\x94lle\x1b[2J|12:30 06-15-26|10|00000000|listed",
    "Nooit Geweest|Thuis| |10|00000000|listed",
};

class SynchronetUsersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world_.scratch().ok()); }

  std::string FixtureBase(const std::vector<fixture::UserDescription>& users) {
    fixture::HostDescription host{.kind = fixture::HostKind::kSynchronet,
                                  .utc_offset_seconds = kPlusOne};
    std::string err;
    EXPECT_TRUE(fixture::WriteHostBase(dir_, host, users, &err)) << err;
    return fixture::HostBasePath(dir_, fixture::HostKind::kSynchronet);
  }
  std::string Packed(const std::string& bytes) {
    std::string path = world_.scratch().MakeDir("packed/data/user") + "user.tab";
    std::string err;
    EXPECT_TRUE(fixture::WriteBytes(path, fixture::Bytes(bytes.begin(), bytes.end()), &err));
    return path;
  }
  host_test::ReadResult Read(const std::string& path, bool skip_first = false) {
    auto source = MakeSynchronetUsers(UserBase{"synchronet", path, skip_first});
    return ReadAll(*source);
  }

  SourceWorld world_{kPlusOne};
  std::string dir_ = world_.scratch().path() + "sbbs";
};

TEST_F(SynchronetUsersTest, BothWritersGiveTheSameUsers) {
  EXPECT_EQ(Read(FixtureBase(host_test::TableUsers())).lines, kTableLines);
  EXPECT_EQ(Read(Packed(IndependentTable())).lines, kTableLines);
}

// A base of several blocks: every user in order, none twice, across each block's end.
TEST_F(SynchronetUsersTest, ABaseOfManyBlocksIsReadInOrder) {
  std::string bytes;
  std::vector<std::string> lines;
  for (int copy = 0; copy < 40; ++copy) {
    bytes += IndependentTable();
    lines.insert(lines.end(), kTableLines.begin(), kTableLines.end());
  }
  EXPECT_EQ(Read(Packed(bytes)).lines, lines);
}

TEST_F(SynchronetUsersTest, TheLastLoginIsShownInTheDoorsZone) {
  const std::string path = Packed(IndependentTable());
  struct Row {
    const char* name;
    int32_t zone;
    std::string pietje;
  };
  const Row rows[] = {
      {"UTC: the year before", 0, "Pietje|Amsterdam|23:01 12-31-25|20|00000000|listed"},
      {"+01:00, the host's own", kPlusOne, "Pietje|Amsterdam|00:01 01-01-26|20|00000000|listed"},
      {"-05:00", -5 * 3600, "Pietje|Amsterdam|18:01 12-31-25|20|00000000|listed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world_.zone().set_offset(row.zone);
    auto read = Read(path);
    ASSERT_GE(read.lines.size(), 3u);
    EXPECT_EQ(read.lines[2], row.pietje);
  }
}

TEST_F(SynchronetUsersTest, BasesThatAreNoneOrBroken) {
  const std::string one = TabLine(Fields(1, "Een", "Hier", "20260101T120000Z", "16"));
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"empty: no users yet", "", {}},
      {"cut in the middle of a record",
       one + one.substr(0, 500),
       {"Een|Hier|13:00 01-01-26|10|00000000|listed", "unreadable"}},
      {"a line without its LF is no record",
       one.substr(0, 999) + "x" + one,
       {"unreadable", "Een|Hier|13:00 01-01-26|10|00000000|listed"}},
      {"garbage", std::string(2500, 'x'), {"unreadable", "unreadable", "unreadable"}},
      {"a blank or control byte first: not listed",
       TabLine(Fields(1, " Blank", "", "", "16")) +
           TabLine(Fields(2,
                          "\x07"
                          "Bel",
                          "", "", "16")) +
           TabLine(Fields(3, "", "", "", "16")),
       {" Blank|| |10|00000000|-",
        "\x07"
        "Bel|| |10|00000000|-",
        "|| |10|00000000|-"}},
      {"a line whose fields end early: the rest empty",
       "1\tEarly\tReal Name" + std::string(999 - 17, ' ') + "\n",
       {"Early|| |0|00000000|listed"}},
      {"fields read on both sides of each 64 bytes' edge",
       TabLine(Fields(1, std::string(62, 'a'), std::string(61, 'b') + "c", "20260101T120000Z", "16",
                      "12", "AB")),
       {std::string(35, 'a') + "|" + std::string(25, 'b') + "|13:00 01-01-26|12|00000003|listed"}},
      {"a line that ends in the level: no flags",
       "1\tAl" + std::string(48, '\t') + "12" + std::string(999 - 54, ' ') + "\n",
       {"Al|| |12|00000000|listed"}},
      {"a login like the one before, none, the same again, another, one unreadable",
       TabLine(Fields(1, "A", "", "20260101T120000Z", "16")) +
           TabLine(Fields(2, "B", "", "20260101T120000Z", "16")) +
           TabLine(Fields(3, "C", "", "", "16")) +
           TabLine(Fields(4, "D", "", "20260101T120000Z", "16")) +
           TabLine(Fields(5, "E", "", "20260101T120100Z", "16")) +
           TabLine(Fields(6, "F", "", "2026010XT120100Z", "16")) +
           TabLine(Fields(7, "G", "", "20260101T120100Z", "16")),
       {"A||13:00 01-01-26|10|00000000|listed", "B||13:00 01-01-26|10|00000000|listed",
        "C|| |10|00000000|listed", "D||13:00 01-01-26|10|00000000|listed",
        "E||13:01 01-01-26|10|00000000|listed", "F|| |10|00000000|listed",
        "G||13:01 01-01-26|10|00000000|listed"}},
      {"fields found in the line's last bytes",
       "1\tAl\t" + std::string(985, 'x') + "\t\t\t\t\t\t\tZw\n",
       {"Al|Zw| |0|00000000|listed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = Read(Packed(row.bytes));
    EXPECT_EQ(read.open, kDosOk) << read.why;
    EXPECT_EQ(read.lines, row.lines);
  }
}

TEST_F(SynchronetUsersTest, AMissingBaseOrAFolderIsNotOpened) {
  auto missing = Read(world_.scratch().Sub("nowhere/user.tab"));
  EXPECT_EQ(missing.open, kDosPathNotFound);
  EXPECT_NE(missing.why.find("nowhere"), std::string::npos);
  auto folder = Read(world_.scratch().MakeDir("user.tab"));
  EXPECT_EQ(folder.open, kDosAccessDenied);
  EXPECT_NE(folder.why.find("user.tab"), std::string::npos);
}

TEST_F(SynchronetUsersTest, ARecordTheHostRewritesIsReadOnceItLetsGo) {
  const std::string path = Packed(IndependentTable());
  host_test::LockingHost host(path, host_test::LockingHost::kRecordLock, 1000, 1000);
  ASSERT_TRUE(host.holding());
  const std::string moved = TabLine(Fields(2, "Jan de Vries", "Zeist", "20260102T080000Z", "16"));
  host_test::PauseLetsHostGo let_go(&host, 1000, moved);
  auto read = Read(path);
  ASSERT_EQ(read.lines.size(), kTableLines.size());
  EXPECT_EQ(read.lines[1], "Jan de Vries|Zeist|09:00 01-02-26|10|00000000|listed");
  EXPECT_EQ(let_go.pauses(), 1);
  using Request = FaultyDos::SharedLockRequest;
  const auto& asked = world_.dos().shared_lock_requests();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, Request::kRegion);
  EXPECT_EQ(asked[0].start, 0u) << "one read lock over the block's records";
  EXPECT_EQ(asked[0].length, 11000u);
  EXPECT_EQ(asked[1].kind, Request::kRegionRelease);
}

TEST_F(SynchronetUsersTest, AHostThatNeverLetsGoHasItsRecordsPassedOver) {
  const std::string path = Packed(IndependentTable());
  world_.dos().RefuseSharedLocks(FaultyDos::kAlways);
  auto read = Read(path);
  EXPECT_EQ(read.lines, std::vector<std::string>(kTableLines.size(), "unreadable"));
  // The block waited (in the fake: was refused) once; each record was then tried
  // once, without a wait.
  EXPECT_EQ(world_.dos().shared_lock_requests().size(), 1 + kTableLines.size());
}

TEST_F(SynchronetUsersTest, ReadAheadIsReadAgainAfterAWait) {
  const std::string path = Packed(IndependentTable());
  const std::string moved = TabLine(Fields(2, "Jan de Vries", "Zeist", "", "16"));
  for (bool waited : {false, true}) {
    SCOPED_TRACE(waited ? "after a wait" : "no wait");
    const std::string table = IndependentTable();
    fixture::Bytes original(table.begin(), table.end());
    std::string err;
    ASSERT_TRUE(fixture::WriteBytes(path, original, &err));
    auto source = MakeSynchronetUsers(UserBase{"synchronet", path, false});
    std::string why;
    ASSERT_EQ(source->Open(&why), kDosOk);
    ASSERT_EQ(source->Next(), UserStep::kUser);
    fixture::Bytes changed = original;
    std::copy(moved.begin(), moved.end(), changed.begin() + 1000);
    changed.insert(changed.end(), moved.begin(), moved.end());  // and one user more
    ASSERT_TRUE(fixture::WriteBytes(path, changed, &err));
    if (waited) source->ForgetReadAhead();
    ASSERT_EQ(source->Next(), UserStep::kUser);
    EXPECT_EQ(host_test::StepLine(UserStep::kUser, *source).substr(0, 19),
              waited ? "Jan de Vries|Zeist|" : "Jan de Vries|Utrech");
    int more = 0;
    while (source->Next() != UserStep::kEnd) ++more;
    EXPECT_EQ(more, 10) << "the user added since is read too";
  }
}

TEST_F(SynchronetUsersTest, ABaseThatShrankEnds) {
  const std::string path = Packed(IndependentTable());
  auto source = MakeSynchronetUsers(UserBase{"synchronet", path, false});
  std::string why, err;
  ASSERT_EQ(source->Open(&why), kDosOk);
  ASSERT_EQ(source->Next(), UserStep::kUser);
  const std::string first = IndependentTable().substr(0, 1000);
  ASSERT_TRUE(fixture::WriteBytes(path, fixture::Bytes(first.begin(), first.end()), &err));
  source->ForgetReadAhead();
  EXPECT_EQ(source->Next(), UserStep::kEnd);
}

TEST_F(SynchronetUsersTest, TheFirstUserCanBeLeftOut) {
  auto read = Read(Packed(IndependentTable()), true);
  ASSERT_EQ(read.lines.size(), kTableLines.size() - 1);
  EXPECT_EQ(read.lines[0], kTableLines[1]);
}

// A line whose fields lie past the bytes a block reads of it is read again whole,
// under a read lock of its own; when that read fails, it alone is passed over.
TEST_F(SynchronetUsersTest, ALineWithFieldsFarOnIsReadAgainWhole) {
  const std::string one = TabLine(Fields(1, "Een", "Hier", "20260101T120000Z", "16"));
  const std::string far = "2\tAl\t" + std::string(985, 'x') + "\t\t\t\t\t\t\tZw\n";
  const std::string path = Packed(one + far + one);
  const std::string een = "Een|Hier|13:00 01-01-26|10|00000000|listed";
  const std::vector<std::string> lines = {een, "Al|Zw| |0|00000000|listed", een};
  using Request = FaultyDos::SharedLockRequest;
  const auto& asked = world_.dos().shared_lock_requests();
  // Viewed under the block's lock, the line is there whole: it is not read again.
  world_.dos().ClearRecord();
  EXPECT_EQ(Read(path).lines, lines);
  const FileHandle h = asked.empty() ? -1 : asked[0].handle;
  EXPECT_EQ(asked, (std::vector<Request>{{Request::kRegion, h, 0, 3000},
                                         {Request::kRegionRelease, h, 0, 3000}}));
  // Read as copies of the first bytes of each line, it is read again under its own lock.
  world_.dos().RefuseViews();
  world_.dos().ClearRecord();
  EXPECT_EQ(Read(path).lines, lines);
  const Request own{Request::kRegion, asked.empty() ? -1 : asked[0].handle, 1000, 1000};
  EXPECT_NE(std::find(asked.begin(), asked.end(), own), asked.end());
  // The file calls are the open, the block's, the line's own read and the last look
  // at the size: the line's read is the one before that look.
  const int calls = world_.dos().file_calls();
  world_.dos().FailFileCall(calls - 1, false, kDosReadFault);
  EXPECT_EQ(Read(path).lines, (std::vector<std::string>{een, "unreadable", een}));
  EXPECT_EQ(world_.dos().faults_fired(), 1);
}

// Lines of fields of every length, TABs on either side of each 64-byte step, lines
// whose TABs end early or lie past the first 512 bytes, 8-bit and control bytes:
// the AVX-512 search reads each as the portable one does, viewed and as copies.
TEST_F(SynchronetUsersTest, TheWideTabSearchReadsEveryLineAsThePortableOne) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::string file;
  for (int u = 0; u < 400; ++u) {
    std::string line = std::to_string(u + 1) + "\t";
    const uint32_t tabs = 1 + next(90);
    const uint32_t longest = u % 7 == 0 ? 70 : 8 + u % 32;
    for (uint32_t t = 1; t < tabs && line.size() < 999; ++t) {
      if (t == 16) line += "40";  // some users are inactive
      if (t == 30 && u % 3 != 0) line += "20260102T030405Z";
      for (uint32_t k = next(longest); k > 0; --k) {
        const auto c = static_cast<char>(1 + next(255));
        line += c == '\t' || c == '\n' ? 'x' : c;
      }
      line += '\t';
    }
    line.resize(999, u % 5 == 0 ? 'y' : '\t');
    file += line + "\n";
  }
  const std::string path = Packed(file);
  std::vector<std::vector<std::string>> reads;
  for (bool wide : {false, true}) {
    for (bool views : {true, false}) {
      SCOPED_TRACE(std::string(wide ? "wide" : "portable") + (views ? ", viewed" : ", copies"));
      const bool was = SetWideTabSearch(wide);
      if (!views) world_.dos().RefuseViews();
      reads.push_back(Read(path).lines);
      world_.dos().ClearPlan();
      SetWideTabSearch(was);
      EXPECT_EQ(reads.back().size(), 400u);
      EXPECT_EQ(reads.back(), reads.front());
    }
  }
}

TEST_F(SynchronetUsersTest, EveryFailingFileCallEndsTheReadCleanly) {
  const std::string path = Packed(IndependentTable());
  for (bool persistent : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::to_string(n) + (persistent ? " on" : " once"));
      world_.dos().ClearRecord();
      world_.dos().FailFileCall(n, persistent);
      auto read = Read(path);
      const bool fired = world_.dos().faults_fired() > 0;
      world_.dos().ClearPlan();
      EXPECT_LE(read.lines.size(), kTableLines.size() + 1);
      for (const std::string& line : read.lines) {
        EXPECT_TRUE(line == "unreadable" ||
                    std::find(kTableLines.begin(), kTableLines.end(), line) != kTableLines.end())
            << line;
      }
      if (!fired) break;
    }
  }
}

}  // namespace
