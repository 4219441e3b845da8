// Synchronet's user.dat (before 3.20) through its source: the table written by the
// fixture writer and, independently, packed here from Synchronet's sbbsdefs.h of
// that time (834-byte records padded with ETX; alias at 0 and name at 25, 25 bytes
// each; location at 276, 30 bytes; laston at 354, 8 hex digits of Unix time; level
// at 497, 2 digits; flags1 at 499 and misc at 538, 8 hex digits; CR LF at 832), read
// to the same lines; broken bases; a record the host holds locked and rewrites.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/host_bases.h"

namespace {

using host_test::ReadAll;

// Feeds one source two separately made user tables and a few damaged ones, and compares what it
// reads with fixed text lines. DatRecord turns a Dat into raw bytes, Packed puts bytes in a
// scratch file, and Read runs a new source over that file to its end. World and fixture writer
// share the one-hour offset, so expected times lie an hour past the stored stamps. The last test
// has a child process change a record in mid-read.
constexpr int32_t kPlusOne = 3600;

// Values are the text as stored, given in this order in braces; level and flags may be left out.
struct Dat {
  std::string alias, location, laston_hex, misc_hex, level = "10", flags_hex = "0";
};

std::string DatRecord(const Dat& d) {
  // Bytes no put covers stay ETX, which ends a shorter text. A 25-character alias leaves none and
  // touches the name at 25.
  std::string r(834, '\x03');
  // Swaps equal lengths, so the record stays 834 bytes, but checks no width: a longer text would
  // run into the next field.
  auto put = [&](size_t at, const std::string& text) { r.replace(at, text.size(), text); };
  put(0, d.alias);
  put(25, "Real Name");
  put(276, d.location);
  put(354, d.laston_hex);
  put(497, d.level);
  put(499, d.flags_hex);
  put(538, d.misc_hex);
  put(832, "\r\n");
  return r;
}

std::string IndependentTable() {
  // misc is hex: 17 is 16 plus the deleted bit 1, 56 is 16 plus the inactive bit 40, and both are
  // expected as "-". Pietje's 6955ab2c is 23:01 UTC on 31 December, thus 00:01 on 1 January here.
  const std::vector<Dat> users = {
      {"Sysop", "Amersfoort", "687e03ac", "16", "99", "281"},
      {"Jan de Vries", "Utrecht", "6945afec", "16"},
      {"Pietje", "Amsterdam", "6955ab2c", "16", "20"},
      {"Weg Geweest", "Nergens", "67c6a4f0", "17"},
      {"Nog Niet", "Wachtkamer", "67c6a4f0", "56"},
      {"Uit Gezet", "Buiten", "67c6a4f0", "56"},
      {"Op Slot", "Kluis", "67c6a4f0", "56"},
      {"Ver Borgen", "Schuilplaats", "67c6a4f0", "56"},
      {"Abcdefghijklmnopqrstuvwxy", "Zyxwvutsrqponmlkjihgfedcba9876", "69a37334", "16"},
      {"K\x01"
       "ees \x82\x94n",
       "Z\x7Fw\x94lle\x1b[2J", "6a2fe238", "16"},
      {"Nooit Geweest", "Thuis", "0", "16"},
  };
  std::string file;
  for (const Dat& d : users) file += DatRecord(d);
  return file;
}

// The 30-character location is expected cut to 25, and a laston of 0 as a blank time.
const std::vector<std::string> kTableLines = {
    "Sysop|Amersfoort|10:09 07-21-25|99|00000281|listed",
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

class SynchronetDatUsersTest : public ::testing::Test {
 protected:
  // Each call in a test writes the same path, so read one base before packing the next.
  std::string Packed(const std::string& bytes) {
    std::string path = world_.scratch().MakeDir("packed/data/user") + "user.dat";
    std::string err;
    EXPECT_TRUE(fixture::WriteBytes(path, fixture::Bytes(bytes.begin(), bytes.end()), &err));
    return path;
  }
  host_test::ReadResult Read(const std::string& path) {
    auto source = MakeSynchronetDatUsers(UserBase{"synchronet-dat", path, false});
    return ReadAll(*source);
  }

  host_test::SourceWorld world_{kPlusOne};
};

TEST_F(SynchronetDatUsersTest, BothWritersGiveTheSameUsers) {
  const std::string dir = world_.scratch().path() + "sbbs";
  fixture::HostDescription host{.kind = fixture::HostKind::kSynchronetDat,
                                .utc_offset_seconds = kPlusOne};
  std::string err;
  ASSERT_TRUE(fixture::WriteHostBase(dir, host, host_test::TableUsers(), &err)) << err;
  EXPECT_EQ(Read(fixture::HostBasePath(dir, host.kind)).lines, kTableLines);
  EXPECT_EQ(Read(Packed(IndependentTable())).lines, kTableLines);
}

TEST_F(SynchronetDatUsersTest, BasesThatAreNoneOrBroken) {
  const std::string one = DatRecord({"Een", "Hier", "695661c0", "16"});
  const std::string line = "Een|Hier|13:00 01-01-26|10|00000000|listed";
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Damage costs only its own record: the x replaces the LF without shifting what follows. The
  // 2000 bytes of garbage make two whole records and a tail of 332, hence three unreadable steps.
  const Row rows[] = {
      {"empty", "", {}},
      {"cut in the middle of a record", one + one.substr(0, 400), {line, "unreadable"}},
      {"a record without its LF", one.substr(0, 833) + "x" + one, {"unreadable", line}},
      {"garbage", std::string(2000, 'x'), {"unreadable", "unreadable", "unreadable"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = Read(Packed(row.bytes));
    EXPECT_EQ(read.open, kDosOk) << read.why;
    EXPECT_EQ(read.lines, row.lines);
  }
}

TEST_F(SynchronetDatUsersTest, ARecordTheHostRewritesIsReadOnceItLetsGo) {
  const std::string path = Packed(IndependentTable());
  // Bytes 834 to 1667 are the second record, Jan de Vries.
  host_test::LockingHost host(path, host_test::LockingHost::kRecordLock, 834, 834);
  ASSERT_TRUE(host.holding());
  // Declared after host, so it is destroyed first, while the host it points to still exists.
  host_test::PauseLetsHostGo let_go(&host, 834, DatRecord({"Jan de Vries", "Zeist", "0", "16"}));
  auto read = Read(path);
  ASSERT_EQ(read.lines.size(), kTableLines.size());
  EXPECT_EQ(read.lines[1], "Jan de Vries|Zeist| |10|00000000|listed");
  EXPECT_EQ(let_go.pauses(), 1);
}

}  // namespace
