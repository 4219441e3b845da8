// MESSAGES.RA records: the parse (length bytes beyond the field) and ReadArea on
// real files: which directory, which record, short files and failures all giving
// the all-zero record.
#include "kit/host/message_areas.h"

#include <gtest/gtest.h>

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

using fixture::AreaDescription;
using fixture::FieldText;

// The fixture bytes stay alive in b for the whole call, since the parser is handed only a pointer
// and no size.
AreaRecord Parse(const AreaDescription& desc) {
  fixture::Bytes b = fixture::AreaBytes(desc);
  return ParseAreaRecord(b.data());
}

// Looks at the raw bytes and the decoded fields separately. A reader that cleared one and forgot
// the other would leave a record that is half old, and this has to notice it.
bool AllZero(const AreaRecord& rec) {
  for (uint8_t b : rec.Raw) {
    if (b != 0) return false;
  }
  return rec.Name.empty() && rec.Level == 0 && rec.Attribute == 0 &&
         rec.Flags == std::array<uint8_t, 4>{};
}

TEST(AreaRecordParse, Fields) {
  struct Case {
    const char* name;
    // Attribute bits 0xEF are all but 0x10. The same value appears with and without show_handles,
    // so the two rows differ in just the bit under test, and a mask that covered any other bit
    // would fail the second.
    AreaDescription desc;
    std::string want_name;
    bool want_handles;
  } cases[] = {
      {"plain area", {.name = "Algemeen", .level = 20, .flags = {1, 2, 3, 4}}, "Algemeen", false},
      {"handle bit among other bits",
       {.name = "Schuilnamen", .show_handles = true, .other_attributes = 0xEF},
       "Schuilnamen",
       true},
      {"other bits alone are no handle bit", {.name = "X", .other_attributes = 0xEF}, "X", false},
      {"40-character name whole", {.name = std::string(40, 'n')}, std::string(40, 'n'), false},
      {"length byte 200 cut at 40",
       {.name = FieldText::WithLength(std::string(40, 'n'), 200), .level = 0xFFFF},
       std::string(40, 'n'),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaRecord rec = Parse(c.desc);
    EXPECT_EQ(rec.Name.view(), c.want_name);
    EXPECT_EQ((rec.Attribute & kAreaShowsHandles) != 0, c.want_handles);
    // 0xFFFF in the row with the overlong name also shows that cutting the name leaves the level
    // after it readable.
    EXPECT_EQ(rec.Level, c.desc.level);
    EXPECT_EQ(rec.Flags, c.desc.flags);
  }
}

class ReadAreaTest : public ::testing::Test {
 protected:
  ReadAreaTest() : machine_(Wiring()) { g_door.settings.HostDir = host_dir_; }
  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    return m;
  }
  // SIZE_MAX stands for the full length; another size goes through Resized. A failed ASSERT_TRUE
  // leaves only this helper, so the calling test runs on without the file.
  void WriteAreas(const std::string& dir, const std::vector<AreaDescription>& areas,
                  size_t size = SIZE_MAX) {
    fixture::Bytes b = fixture::AreasFileBytes(areas);
    if (size != SIZE_MAX) b = fixture::Resized(b, size);
    std::string err;
    ASSERT_TRUE(fixture::WriteBytes(dir + "MESSAGES.RA", b, &err)) << err;
  }

  // Members are built in the order declared: the directory first, then the services, and machine_
  // last, because Wiring() hands out the address of dos_. Moving machine_ up would pass on a
  // service not yet constructed. The directory strings are joined straight to file names, so they
  // must end in a separator.
  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  std::string cwd_ = scratch_.path();
  std::string host_dir_ = scratch_.MakeDir("ra");
  test_support::TestDos posix_;
  FaultyDos dos_{&posix_};
  test_support::ScopedMachine machine_;
};

TEST_F(ReadAreaTest, WhichRecordFromWhichDirectory) {
  std::vector<AreaDescription> three = {
      {.name = "One"}, {.name = "Two", .level = 5}, {.name = "Three"}};
  struct Case {
    const char* name;
    bool in_cwd, in_host;
    // 128 * 2 + 127 is 383 bytes: two whole records and a third that is one byte short.
    size_t cwd_size;
    uint8_t index;
    std::string want;  // empty: the all-zero record
  } cases[] = {
      {"index 0 is area 1", false, true, SIZE_MAX, 0, "One"},
      {"last record", false, true, SIZE_MAX, 2, "Three"},
      {"past the end", false, true, SIZE_MAX, 3, ""},
      {"far past the end", false, true, SIZE_MAX, 255, ""},
      {"current directory first", true, true, SIZE_MAX, 1, "cwd Two"},
      {"incomplete last record reads as zero", true, true, 128 * 2 + 127, 2, ""},
      {"records before an incomplete one are whole", true, true, 128 * 2 + 127, 1, "cwd Two"},
      {"missing in both places", false, false, SIZE_MAX, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both copies go before each row, or a file left by the row before would be found in a place
    // this row calls empty.
    std::filesystem::remove(cwd_ + "MESSAGES.RA");
    std::filesystem::remove(host_dir_ + "MESSAGES.RA");
    if (c.in_host) WriteAreas(host_dir_, three);
    if (c.in_cwd) {
      WriteAreas(cwd_, {{.name = "cwd One"}, {.name = "cwd Two"}, {.name = "cwd Three"}},
                 c.cwd_size);
    }
    AreaRecord rec;
    // Old contents in both the name and the raw bytes, so an all-zero result can only come from
    // ReadArea having cleared them.
    rec.Name = "stale";
    rec.Raw.fill(0x77);
    ReadArea(c.index, rec);
    // In the incomplete-record row the host directory still holds a whole "Three". Expecting zeros
    // there pins the rule that a file found in the current directory is final: a short record in
    // it does not send the search on.
    if (c.want.empty()) {
      EXPECT_TRUE(AllZero(rec));
    } else {
      EXPECT_EQ(rec.Name.view(), c.want);
    }
  }
}

TEST_F(ReadAreaTest, FailuresGiveTheZeroRecord) {
  WriteAreas(host_dir_, {{.name = "One", .level = 7}});
  struct Case {
    const char* name;
    void (*plan)(FaultyDos&);
  } cases[] = {
      {"open refused (sharing)",
       [](FaultyDos& d) { d.FailOpen("MESSAGES.RA", kDosSharingViolation); }},
      {"read fails", [](FaultyDos& d) { d.FailRead("messages.ra"); }},
      {"seek fails", [](FaultyDos& d) { d.FailFileCall(2, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_.ClearPlan();
    dos_.ClearRecord();
    c.plan(dos_);
    AreaRecord rec;
    rec.Name = "stale";
    ReadArea(0, rec);
    // Guards the test itself. If a plan matched no call, the record read would be "One", but a
    // wrongly placed file could also give zeros without any fault.
    EXPECT_GT(dos_.faults_fired(), 0);
    EXPECT_TRUE(AllZero(rec));
  }
  // The same file now reads in full, so the zeros above came from the faults and not from the
  // file.
  dos_.ClearPlan();
  AreaRecord rec;
  ReadArea(0, rec);
  EXPECT_EQ(rec.Name.view(), "One");
  EXPECT_EQ(rec.Level, 7);
}

TEST_F(ReadAreaTest, LeavesTheOpenModeAsItWas) {
  WriteAreas(host_dir_, {{.name = "One"}});
  // ReadArea has to open a file with some mode of its own choosing or this one; either way the
  // caller's setting must be in force again afterwards.
  SetFileMode(kModeReadDenyWrite);
  AreaRecord rec;
  ReadArea(0, rec);
  EXPECT_EQ(FileMode(), kModeReadDenyWrite);
}

}  // namespace
