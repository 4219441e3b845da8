// Mystic 1.10's users.dat through its source: the table written by the fixture
// writer and, independently, packed here from Mystic's records.pas RecUser (packed,
// 1536 bytes: PermIdx 0, Flags 4 (1 locked out, 4 deleted, $100 QWK network), Handle
// 8 and RealName 39 as String[30], City 117 as String[25], AF1 913 (set of 1..26),
// Security 921, LastOn 1048 as a DOS date and time), read to the same lines; the
// data version of mystic.dat (1.12 refused, naming it); broken bases; and reads
// that do not agree while the host, which takes no lock, rewrites a record.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/host_bases.h"

namespace {

using host_test::ReadAll;

struct Mystic {
  std::string handle, city;
  uint32_t flags = 0;
  uint32_t last_on = 0;  // DOS: date << 16 | time
  int16_t security = 10;
  uint32_t af1 = 0;
};

// Years count from 1980 and seconds stay 0: Dos(2025, 7, 21, 10, 9) gives 0x5AF5 for the date and
// 0x5120 for the time. Nothing is range-checked; a row below relies on month 0 passing through.
constexpr uint32_t Dos(int y, int mo, int d, int h, int mi) {
  return static_cast<uint32_t>((y - 1980) << 9 | mo << 5 | d) << 16 |
         static_cast<uint32_t>(h << 11 | mi << 5);
}

std::string MysticRecord(const Mystic& m, uint32_t number) {
  std::string r(1536, '\0');
  // Replaces as many zeros as the text has bytes, so the record keeps its 1536. It does not stop
  // at the field's end: a longer text runs on until a later write covers it.
  auto pascal = [&](size_t at, const std::string& text) {
    r[at] = static_cast<char>(text.size());
    r.replace(at + 1, text.size(), text);
  };
  auto le = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) r[at + i] = static_cast<char>(v >> (8 * i));
  };
  le(0, number, 4);
  le(4, m.flags, 4);
  pascal(8, m.handle);
  pascal(39, "Real Name");
  pascal(117, m.city);
  le(913, m.af1, 4);
  // -5 goes in as its two's complement, FB FF.
  le(921, static_cast<uint16_t>(m.security), 2);
  le(1048, m.last_on, 4);
  return r;
}

// The rows keep the order of host_test::TableUsers, since both bases are compared with kTableLines
// by position. The users marked inactive, disabled and locked there all carry flag 1 here; the
// hidden one carries 0x100.
std::string IndependentTable() {
  const uint32_t gone = Dos(2025, 3, 4, 8, 0);
  // Set members count from 1, so bit 0 of AF1 stays unused: 0x281 is stored as 0x502 and must read
  // back as 00000281. The literal after \x01 is split because the e's that follow are hex digits
  // and would join the escape.
  const std::vector<Mystic> users = {
      {"Sysop", "Amersfoort", 0, Dos(2025, 7, 21, 10, 9), 255, 0x281 << 1},
      {"Jan de Vries", "Utrecht", 0, Dos(2025, 12, 19, 21, 5)},
      {"Pietje", "Amsterdam", 0, Dos(2026, 1, 1, 0, 1), 20},
      {"Weg Geweest", "Nergens", 4, gone},
      {"Nog Niet", "Wachtkamer", 1, gone},
      {"Uit Gezet", "Buiten", 1, gone},
      {"Op Slot", "Kluis", 1, gone},
      {"Ver Borgen", "Schuilplaats", 0x100, gone},
      {"Abcdefghijklmnopqrstuvwxyz0123", "Zyxwvutsrqponmlkjihgfedcb", 0, Dos(2026, 2, 28, 23, 59)},
      {"K\x01"
       "ees \x82\x94n",
       "Z\x7Fw\x94lle\x1b[2J", 0, Dos(2026, 6, 15, 12, 30)},
      {"Nooit Geweest", "Thuis"},
  };
  std::string file;
  for (size_t i = 0; i < users.size(); ++i) file += MysticRecord(users[i], i + 1);
  return file;
}

// The form is StepLine's. With no login, time and date are empty and only the space between them
// is left. A user marked - is still read and still takes up a line.
const std::vector<std::string> kTableLines = {
    "Sysop|Amersfoort|10:09 07-21-25|255|00000281|listed",
    "Jan de Vries|Utrecht|21:05 12-19-25|10|00000000|listed",
    "Pietje|Amsterdam|00:01 01-01-26|20|00000000|listed",
    "Weg Geweest|Nergens|08:00 03-04-25|10|00000000|-",
    "Nog Niet|Wachtkamer|08:00 03-04-25|10|00000000|-",
    "Uit Gezet|Buiten|08:00 03-04-25|10|00000000|-",
    "Op Slot|Kluis|08:00 03-04-25|10|00000000|-",
    "Ver Borgen|Schuilplaats|08:00 03-04-25|10|00000000|-",
    "Abcdefghijklmnopqrstuvwxyz0123|Zyxwvutsrqponmlkjihgfedcb|23:59 02-28-26|10|00000000|listed",
    std::string("K\x01") + "ees \x82\x94n|Z\x7Fw\x94lle\x1b[2J|12:30 06-15-26|10|00000000|listed",
    "Nooit Geweest|Thuis| |10|00000000|listed",
};

std::string Version(const std::string& text) { return std::string(1, char(text.size())) + text; }

class MysticUsersTest : public ::testing::Test {
 protected:
  // A Mystic folder: mystic.dat (its data version, when given) and data/users.dat.
  std::string Packed(const std::string& bytes, const std::string& version = "1.10 A11") {
    const std::string root = world_.scratch().MakeDir("packed");
    std::string err;
    // The temporary stream closes at the end of the statement, so the version is on disk before a
    // source looks for it. An empty version leaves any earlier mystic.dat in place.
    if (!version.empty()) std::ofstream(root + "mystic.dat") << Version(version);
    std::string path = world_.scratch().MakeDir("packed/data") + "users.dat";
    EXPECT_TRUE(fixture::WriteBytes(path, fixture::Bytes(bytes.begin(), bytes.end()), &err));
    return path;
  }
  host_test::ReadResult Read(const std::string& path) {
    auto source = MakeMysticUsers(UserBase{"mystic", path, false});
    return ReadAll(*source);
  }

  host_test::SourceWorld world_{0};  // Mystic's dates are local already: no zone applies
};

TEST_F(MysticUsersTest, BothWritersGiveTheSameUsers) {
  const std::string dir = world_.scratch().path() + "mystic";
  // The host's zone is an hour away from the world's, so a conversion by either the writer or the
  // source would move 10:09 and fail the comparison.
  fixture::HostDescription host{.kind = fixture::HostKind::kMystic, .utc_offset_seconds = 3600};
  std::string err;
  ASSERT_TRUE(fixture::WriteHostBase(dir, host, host_test::TableUsers(), &err)) << err;
  EXPECT_EQ(Read(fixture::HostBasePath(dir, host.kind)).lines, kTableLines);
  EXPECT_EQ(Read(Packed(IndependentTable())).lines, kTableLines);
}

// A base of several blocks: every user in order, none twice, across each block's end.
TEST_F(MysticUsersTest, ABaseOfManyBlocksIsReadInOrder) {
  std::string bytes;
  std::vector<std::string> lines;
  // 40 copies of 11 records make 440, or 675840 bytes. The record numbers start again at 1 in each
  // copy, so the expected order is that of position.
  for (int copy = 0; copy < 40; ++copy) {
    bytes += IndependentTable();
    lines.insert(lines.end(), kTableLines.begin(), kTableLines.end());
  }
  EXPECT_EQ(Read(Packed(bytes)).lines, lines);
}

TEST_F(MysticUsersTest, OnlyTheDataVersionOf110IsRead) {
  struct Row {
    const char* name;
    std::string version;
    uint16_t open;
    const char* why;
  };
  const Row rows[] = {
      {"1.10", "1.10 A11", kDosOk, ""},
      {"no mystic.dat: read as 1.10", "", kDosOk, ""},
      {"1.12 is refused with its version", "1.12 A46", kDosInvalidData,
       "Mystic data version \"1.12 A46\""},
      {"an unprintable version is shown printable", "1.1\x02\xff", kDosInvalidData,
       "Mystic data version \"1.1??\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world_.scratch().MakeDir("packed");
    // The rows share one folder, so the second row, which writes no version, would otherwise find
    // the first row's mystic.dat.
    std::remove((world_.scratch().path() + "packed/mystic.dat").c_str());
    auto read = Read(Packed(IndependentTable(), row.version));
    EXPECT_EQ(read.open, row.open);
    EXPECT_NE(read.why.find(row.why), std::string::npos) << read.why;
    if (row.open == kDosOk) {
      EXPECT_EQ(read.lines, kTableLines);
    } else {
      EXPECT_NE(read.why.find("packed/mystic.dat"), std::string::npos) << read.why;
    }
  }
}

TEST_F(MysticUsersTest, FieldsAndBrokenBases) {
  const std::string one = MysticRecord({"Een", "Hier", 0, Dos(2026, 1, 1, 13, 0)}, 1);
  const std::string line = "Een|Hier|13:00 01-01-26|10|00000000|listed";
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The 40 H's run past the 30-character handle, but the real name written at 39 covers the
  // overflow; length 255 must then give the 30 H's at 9 to 38. In the last row, 900 of a second
  // record's 1536 bytes give one unreadable step after the whole user, and the base still opens.
  const Row rows[] = {
      {"empty", "", {}},
      {"no such date (month 0) shows none",
       MysticRecord({"Een", "", 0, Dos(2026, 0, 1, 1, 1)}, 1),
       {"Een|| |10|00000000|listed"}},
      {"a length byte past its field is cut at it",
       MysticRecord({std::string(40, 'H'), "", 0, 0}, 1).replace(8, 1, "\xff"),
       {std::string(30, 'H') + "|| |10|00000000|listed"}},
      {"a negative security is level 0",
       MysticRecord({"Een", "", 0, 0, -5}, 1),
       {"Een|| |0|00000000|listed"}},
      {"an empty handle is no user", MysticRecord({"", "", 0, 0}, 1), {"|| |10|00000000|-"}},
      {"cut in the middle of a record", one + one.substr(0, 900), {line, "unreadable"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = Read(Packed(row.bytes));
    EXPECT_EQ(read.open, kDosOk) << read.why;
    EXPECT_EQ(read.lines, row.lines);
  }
}

// The host rewrites a user between the source's reads of users.dat (reads of a whole
// record or more, or of the records' fields): after the first (once), or after every
// one (a record that never holds still).
class RewritingDos : public test_support::TestDos {
 public:
  RewritingDos(std::string path, uint32_t at, std::vector<std::string> versions, bool every)
      : path_(std::move(path)), at_(at), versions_(std::move(versions)), every_(every) {}
  uint16_t Read(FileHandle h, void* buf, uint32_t n, uint32_t* got) override {
    // The bytes are taken before the rewrite, so the caller holds the old record and only its next
    // read can see the change.
    const uint16_t r = PosixDos::Read(h, buf, n, got);
    if (n >= 1536) Rewrite();  // not mystic.dat's version
    return r;
  }
  uint16_t ReadRecordRanges(FileHandle h, uint32_t offset, uint32_t stride, uint32_t count,
                            const RecordRange* ranges, uint32_t range_count, uint8_t* into,
                            uint32_t* records) override {
    const uint16_t r =
        PosixDos::ReadRecordRanges(h, offset, stride, count, ranges, range_count, into, records);
    Rewrite();
    return r;
  }
  // Read as copies, as where the file cannot be viewed: the reads to agree are these.
  uint16_t View(FileHandle, uint32_t, uint32_t, const uint8_t** bytes, uint32_t* got) override {
    *bytes = nullptr;
    *got = 0;
    return kDosAccessDenied;
  }
  int reads() const { return reads_; }

 private:
  void Rewrite() {
    // reads_ goes up whether or not anything is written, so with every_ off only the first read
    // triggers a write, and with it on the versions take turns: Zeist, Baarn, Zeist.
    if (every_ || reads_ == 0) {
      // Opening for in and out keeps the rest of the file, where out alone would empty it. The
      // stream closes with this block, so the next read finds the new bytes.
      std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(at_);
      f << versions_[reads_ % versions_.size()];
    }
    ++reads_;
  }

  std::string path_;
  uint32_t at_;
  std::vector<std::string> versions_;
  bool every_;
  int reads_ = 0;
};

TEST_F(MysticUsersTest, ARecordIsShownOnlyWhenTwoReadsAgree) {
  const std::string path = Packed(IndependentTable());
  const std::string zeist = MysticRecord({"Jan de Vries", "Zeist"}, 2);
  const std::string baarn = MysticRecord({"Jan de Vries", "Baarn"}, 2);
  struct Row {
    const char* name;
    std::vector<std::string> versions;
    bool every;
    std::string shown;
    int reads;
  };
  // In the first row, read 1 comes before the write and the next two both find Zeist, which makes
  // 3. In the second, each of the 5 reads finds a record unlike the one before (Utrecht, Zeist,
  // Baarn, Zeist, Baarn), so no two in a row agree.
  const Row rows[] = {
      {"rewritten once: the reads after it agree",
       {zeist},
       false,
       "Jan de Vries|Zeist| |10|00000000|listed",
       3},
      {"rewritten at every read: passed over", {zeist, baarn}, true, "unreadable", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string err;
    const std::string table = IndependentTable();
    // The run before left its rewrite in the file, so each row starts from a fresh table.
    ASSERT_TRUE(fixture::WriteBytes(path, fixture::Bytes(table.begin(), table.end()), &err));
    RewritingDos dos(path, 1536, row.versions, row.every);
    Machine m = TheMachine();
    m.dos = &dos;
    // Only the DOS service is swapped. The old machine goes back right after the read, before an
    // assertion that can leave the test, because dos lives only for this turn of the loop.
    Machine before = SetMachine(m);
    auto read = Read(path);
    SetMachine(before);
    ASSERT_EQ(read.lines.size(), kTableLines.size());
    EXPECT_EQ(read.lines[1], row.shown);
    EXPECT_EQ(read.lines[2], kTableLines[2]) << "the records that held still are shown";
    EXPECT_EQ(dos.reads(), row.reads);
  }
}

}  // namespace
