// WWIV's user.lst through its source: the table written by the fixture writer and,
// independently, packed here from WWIV's sdk/vardec.h userrec (1024-byte records,
// record 0 unused; name at 0 and realname at 31, NUL-terminated; city at 116, state
// at 147; laston at 174 as mm/dd/yy; inact at 576 (1 deleted, 2 inactive); sl at 584;
// ar at 706 and daten at 796, little-endian), read to the same lines; the city with
// its state; broken bases; the whole-file lock the host holds while it rewrites a
// user, and a host that never lets go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/host_bases.h"

namespace {

using host_test::ReadAll;

// One hour east of UTC, in seconds. The fixture writer and the reading side must both use it, or
// the table's clock times would differ between the two.
constexpr int32_t kPlusOne = 3600;

struct Wwiv {
  std::string name, city, state, laston;
  // The level defaults to 10, so rows that stop after laston still show 10 in their line.
  uint8_t inact = 0, sl = 10;
  uint16_t ar = 0;
  // At 0 the reader has no time to work from and shows the laston text instead.
  uint32_t daten = 0;
};

// Packs one record without help from the fixture writer. The string starts as 1024 NULs, so a text
// shorter than its field is terminated without further work, and put replaces as many bytes as it
// writes, which keeps the length at 1024.
std::string WwivRecord(const Wwiv& w) {
  std::string r(1024, '\0');
  auto put = [&](size_t at, const std::string& text) { r.replace(at, text.size(), text); };
  auto le = [&](size_t at, uint32_t v, int n) {
    // Lowest byte first: 0x281 with n = 2 stores 81 at offset 706 and 02 at 707.
    for (int i = 0; i < n; ++i) r[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, w.name);
  // The same in every record and expected in no line, so a reader that ran past the end of the
  // name would show it.
  put(31, "REAL NAME");
  put(116, w.city);
  put(147, w.state);
  put(174, w.laston);
  r[576] = static_cast<char>(w.inact);
  r[584] = static_cast<char>(w.sl);
  le(706, w.ar, 2);
  le(796, w.daten, 4);
  return r;
}

std::string IndependentTable() {
  // The order must match kTableLines, which is compared line by line. PIETJE's time is 23:01 UTC
  // on 31 December 2025, so the expected 00:01 01-01-26 is right only if the offset is added
  // before the date is taken. The literal "K\x01" is split from "EES" because E is a hex digit and
  // would join the escape.
  const std::vector<Wwiv> users = {
      {"SYSOP", "Amersfoort", "", "07/21/25", 0, 255, 0x281, 1753088940},
      {"JAN DE VRIES", "Utrecht", "", "12/19/25", 0, 10, 0, 1766174700},
      {"PIETJE", "Amsterdam", "", "01/01/26", 0, 20, 0, 1767222060},
      {"WEG GEWEEST", "Nergens", "", "03/04/25", 1, 10, 0, 1741071600},
      {"NOG NIET", "Wachtkamer", "", "03/04/25", 2, 10, 0, 1741071600},
      {"UIT GEZET", "Buiten", "", "03/04/25", 2, 10, 0, 1741071600},
      {"OP SLOT", "Kluis", "", "03/04/25", 2, 10, 0, 1741071600},
      {"VER BORGEN", "Schuilplaats", "", "03/04/25", 2, 10, 0, 1741071600},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "Zyxwvutsrqponmlkjihgfedcba9876", "", "02/28/26", 0, 10, 0,
       1772319540},
      {"K\x01"
       "EES \x82\x94N",
       "Z\x7Fw\x94lle\x1b[2J", "", "06/15/26", 0, 10, 0, 1781523000},
      {"NOOIT GEWEEST", "Thuis", "", "Never.", 0, 10, 0, 0},
  };
  // Record 0, which is no user. It puts the first user at offset 1024 and the second at 2048, the
  // offset the lock test rewrites.
  std::string file(1024, '\0');
  for (const Wwiv& w : users) file += WwivRecord(w);
  return file;
}

// Name, city, last call, level, flags and whether the user is listed. Any inact other than 0 in
// the table gives "-". The 30-character city comes out cut to 25, while control and high
// characters pass unchanged. Without a time the field is a blank followed by the laston text, as
// in " Never.".
const std::vector<std::string> kTableLines = {
    "SYSOP|Amersfoort|10:09 07-21-25|255|00000281|listed",
    "JAN DE VRIES|Utrecht|21:05 12-19-25|10|00000000|listed",
    "PIETJE|Amsterdam|00:01 01-01-26|20|00000000|listed",
    "WEG GEWEEST|Nergens|08:00 03-04-25|10|00000000|-",
    "NOG NIET|Wachtkamer|08:00 03-04-25|10|00000000|-",
    "UIT GEZET|Buiten|08:00 03-04-25|10|00000000|-",
    "OP SLOT|Kluis|08:00 03-04-25|10|00000000|-",
    "VER BORGEN|Schuilplaats|08:00 03-04-25|10|00000000|-",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123|Zyxwvutsrqponmlkjihgfedcb|23:59 02-28-26|10|00000000|listed",
    std::string("K\x01") + "EES \x82\x94N|Z\x7Fw\x94lle\x1b[2J|12:30 06-15-26|10|00000000|listed",
    "NOOIT GEWEEST|Thuis| Never.|10|00000000|listed",
};

class WwivUsersTest : public ::testing::Test {
 protected:
  // Every call writes to the same path, so a table has to be read before the next one is packed.
  std::string Packed(const std::string& bytes) {
    std::string path = world_.scratch().MakeDir("packed/data") + "user.lst";
    std::string err;
    // An EXPECT, since ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(fixture::WriteBytes(path, fixture::Bytes(bytes.begin(), bytes.end()), &err));
    return path;
  }
  host_test::ReadResult Read(const std::string& path) {
    auto source = MakeWwivUsers(UserBase{"wwiv", path, false});
    return ReadAll(*source);
  }

  host_test::SourceWorld world_{kPlusOne};
};

// Agreement between the fixture writer and the reader alone would not show an offset that both
// have wrong, so the hand-packed table must give the same lines.
TEST_F(WwivUsersTest, BothWritersGiveTheSameUsers) {
  const std::string dir = world_.scratch().path() + "wwiv";
  fixture::HostDescription host{.kind = fixture::HostKind::kWwiv, .utc_offset_seconds = kPlusOne};
  std::string err;
  ASSERT_TRUE(fixture::WriteHostBase(dir, host, host_test::TableUsers(), &err)) << err;
  EXPECT_EQ(Read(fixture::HostBasePath(dir, host.kind)).lines, kTableLines);
  EXPECT_EQ(Read(Packed(IndependentTable())).lines, kTableLines);
}

TEST_F(WwivUsersTest, FieldsAndBrokenBases) {
  const std::string zero(1024, '\0');
  // 1767268800 is 12:00 UTC on 1 January 2026, shown as 13:00 with the hour's offset.
  const std::string one = WwivRecord({"EEN", "Hier", "", "01/01/26", 0, 10, 0, 1767268800});
  const std::string line = "EEN|Hier|13:00 01-01-26|10|00000000|listed";
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // In the row of five logins A, B and D share one time, C has none and E is 60 seconds later. A
  // result carried over from the record before would show up in C or E. The cut row keeps the
  // whole record in front of the break and then gives "unreadable".
  const Row rows[] = {
      {"empty: not even record 0", "", {}},
      {"record 0 alone", zero, {}},
      {"the city and its state",
       zero + WwivRecord({"EEN", "Provo", "UT", "01/01/26", 0, 10, 0, 1767268800}),
       {"EEN|Provo, UT|13:00 01-01-26|10|00000000|listed"}},
      {"no daten: the laston text",
       zero + WwivRecord({"EEN", "", "", "01/02/26"}),
       {"EEN|| 01-02-26|10|00000000|listed"}},
      {"a name that fills its field has no NUL: cut at 30",
       zero + WwivRecord({std::string(31, 'N'), "", "", ""}),
       {std::string(30, 'N') + "|| |10|00000000|listed"}},
      {"a login like the one before, the laston text between, the same again, another",
       zero + WwivRecord({"A", "", "", "", 0, 10, 0, 1767268800}) +
           WwivRecord({"B", "", "", "", 0, 10, 0, 1767268800}) +
           WwivRecord({"C", "", "", "01/02/26"}) +
           WwivRecord({"D", "", "", "", 0, 10, 0, 1767268800}) +
           WwivRecord({"E", "", "", "", 0, 10, 0, 1767268860}),
       {"A||13:00 01-01-26|10|00000000|listed", "B||13:00 01-01-26|10|00000000|listed",
        "C|| 01-02-26|10|00000000|listed", "D||13:00 01-01-26|10|00000000|listed",
        "E||13:01 01-01-26|10|00000000|listed"}},
      {"an empty name is no user", zero + WwivRecord({"", "", "", ""}), {"|| |10|00000000|-"}},
      {"cut in the middle of a record", zero + one + one.substr(0, 100), {line, "unreadable"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = Read(Packed(row.bytes));
    // Even an empty or cut file opens; the damage appears among the lines, not as a refusal to
    // open.
    EXPECT_EQ(read.open, kDosOk) << read.why;
    EXPECT_EQ(read.lines, row.lines);
  }
}

TEST_F(WwivUsersTest, AUserTheHostRewritesIsReadOnceItLetsGo) {
  const std::string path = Packed(IndependentTable());
  host_test::LockingHost host(path, host_test::LockingHost::kFileLock, 0, 0);
  ASSERT_TRUE(host.holding());
  // Offset 2048 is record 2, the second user. The new record has neither time nor laston text,
  // hence the lone blank in the expected line.
  host_test::PauseLetsHostGo let_go(&host, 2048, WwivRecord({"JAN DE VRIES", "Zeist", "", ""}));
  auto read = Read(path);
  // An ASSERT, because the next check indexes into the lines.
  ASSERT_EQ(read.lines.size(), kTableLines.size());
  EXPECT_EQ(read.lines[1], "JAN DE VRIES|Zeist| |10|00000000|listed");
  // One wait is enough: the reader pauses, the host writes and lets go, and the read then goes
  // through with the new record.
  EXPECT_EQ(let_go.pauses(), 1);
  using Request = FaultyDos::SharedLockRequest;
  const auto& asked = world_.dos().shared_lock_requests();
  ASSERT_EQ(asked.size(), 2u) << "one shared lock for the block, given back after it";
  EXPECT_EQ(asked[0].kind, Request::kFile);
  EXPECT_EQ(asked[1].kind, Request::kFileRelease);
}

TEST_F(WwivUsersTest, AHostThatNeverLetsGoIsReadWithoutItsLock) {
  // Must come before the read. With every shared lock refused, the reader still has to deliver the
  // whole table and not an error.
  world_.dos().RefuseSharedLocks(FaultyDos::kAlways);
  EXPECT_EQ(Read(Packed(IndependentTable())).lines, kTableLines);
}

}  // namespace
