// A record file read through the machine's real view of it, on the real DOS service:
// a file another process cuts short while a block of it is being parsed under the
// host's lock lists only the users still wholly there, never the zeros a page past
// the file's new end reads as, nor a record cut in two; with no lock, a user rewritten
// between the block's two reads is read again.
#include "kit/host/users/record_file_users.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fixed_time_zone.h"
#include "platform/machine.h"
#include "tests/kit_host_users/source_world.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"

namespace {

constexpr uint32_t kRecord = 1000;

// Records of a name (NUL-terminated, at the record's start); a record of zeros is
// no user. `during` runs once, as parse number `at` (from 1) begins.
class NamedRecords : public RecordFileUsers {
 public:
  NamedRecords(const UserBase& base, HostLock lock, std::function<void()> during, int at = 1)
      : RecordFileUsers(base, RecordLayout{kRecord, 0, lock}),
        during_(std::move(during)),
        at_(at) {}
  int parses() const { return parses_; }

 protected:
  Parsed Parse(const uint8_t* record, bool, RecordUser* user) const override {
    if (++parses_ == at_ && during_) std::exchange(during_, nullptr)();
    const char* name = reinterpret_cast<const char*>(record);
    if (name[0] == 0) return Parsed::kNoUser;
    user->SetName(std::string_view(name, strnlen(name, 35)));
    user->SetLocation({});
    user->ClearLastLogin();
    user->listed = true;
    return Parsed::kUser;
  }

 private:
  mutable std::function<void()> during_;
  int at_;
  mutable int parses_ = 0;
};

std::string Records(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) {
    std::string record(kRecord, 'x');
    char name[16];
    std::snprintf(name, sizeof name, "User %02d", i);
    std::memcpy(record.data(), name, std::strlen(name) + 1);
    file += record;
  }
  return file;
}

std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "User %02d", i);
    names.push_back(name);
  }
  return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// Another process's write of bytes at offset, in place.
void WriteAt(const std::string& path, long offset, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, offset, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

class RecordFileUsersTest : public ::testing::Test {
 protected:
  RecordFileUsersTest() {
    Machine m;
    m.dos = &dos_;
    m.time_zone = &zone_;
    previous_ = SetMachine(m);
  }
  ~RecordFileUsersTest() override { SetMachine(previous_); }

  test_support::ScopedTempDir scratch_;
  test_support::TestDos dos_;
  FixedTimeZone zone_;
  Machine previous_;
};

TEST_F(RecordFileUsersTest, ABaseCutWhileItsBlockIsParsedListsOnlyWholeRecords) {
  struct Row {
    const char* name;
    int records;
    long cut_to;  // -1: not cut
    HostLock lock;
    int listed;  // users listed; after them one piece of a record when cut
  };
  const Row rows[] = {
      {"not cut", 40, -1, HostLock::kRecordRead, 40},
      {"cut pages before the block's end", 40, 5500, HostLock::kRecordRead, 5},
      {"cut inside the block's last page", 6, 5500, HostLock::kRecordRead, 5},
      {"cut at a record's end", 40, 5000, HostLock::kRecordRead, 5},
      {"whole-file lock, cut", 40, 5500, HostLock::kWholeFile, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratch_.Sub("users.dat");
    WriteFile(path, Records(row.records));
    NamedRecords source(UserBase{.Kind = "test", .Path = path}, row.lock, [&] {
      if (row.cut_to >= 0) {
        ASSERT_EQ(truncate(path.c_str(), row.cut_to), 0);
      }
    });
    std::vector<std::string> want;
    for (const std::string& name : Names(row.listed))
      want.push_back(name + "|| |0|00000000|listed");
    if (row.cut_to >= 0 && row.cut_to % kRecord != 0) want.push_back("unreadable");
    EXPECT_EQ(host_test::ReadAll(source).lines, want);
  }
}

TEST_F(RecordFileUsersTest, WithNoLockAUserRewrittenBetweenTheTwoReadsIsReadAgain) {
  constexpr int kRecords = 10;
  struct Row {
    const char* name;
    int rewrite_at;  // the parse during which user 3 is renamed
    int parses;      // two reads of the view (the second stops at a user that differs),
                     // then one of copies when they differ
  };
  const Row rows[] = {
      {"before both reads reach it", 2, 2 * kRecords},
      {"between the two reads", kRecords + 1, kRecords + 4 + kRecords},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratch_.Sub("users.dat");
    WriteFile(path, Records(kRecords));
    NamedRecords source(
        UserBase{.Kind = "test", .Path = path}, HostLock::kNone,
        [&] { WriteAt(path, 3 * kRecord, std::string("Renamed") + '\0'); }, row.rewrite_at);
    std::vector<std::string> want;
    for (const std::string& name : Names(kRecords)) {
      want.push_back((name == "User 03" ? "Renamed" : name) + "|| |0|00000000|listed");
    }
    EXPECT_EQ(host_test::ReadAll(source).lines, want);
    EXPECT_EQ(source.parses(), row.parses);
  }
}

}  // namespace
