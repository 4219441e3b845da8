// The access test of a user against an area's level and flags.
#include "door/area_record.h"

#include <gtest/gtest.h>

#include "kit/host/users/ra_users.h"
#include "tools/fixture/fixture_writer.h"

namespace {

using fixture::AreaDescription;

// The record is built as bytes and parsed back, so the access cases also depend on the level and
// flags being read from the right places.
AreaRecord Parse(const AreaDescription& desc) {
  fixture::Bytes b = fixture::AreaBytes(desc);
  return ParseAreaRecord(b.data());
}

TEST(AreaAccess, LevelAndFlags) {
  struct Case {
    const char* name;
    uint16_t area_level;
    std::array<uint8_t, 4> area_flags;
    uint16_t user_level;
    std::array<uint8_t, 4> user_flags;
    // Access needs a level at least the area's and every flag bit the area sets; extra user bits
    // do no harm. 81h asks for bits 7 and 0, so 01h fails and FFh passes. Levels compare as
    // unsigned: as a signed 16-bit number 32768 would be -32768, and a user at 32767 would wrongly
    // get in.
    bool want;
  } cases[] = {
      {"open area, level 0 user", 0, {}, 0, {}, true},
      {"equal level", 50, {}, 50, {}, true},
      {"one level lower", 50, {}, 49, {}, false},
      {"65535 passes any level, never negative", 65535, {}, 65535, {}, true},
      {"level 32768 needs more than 32767", 32768, {}, 32767, {}, false},
      {"81h needed, 01h held", 0, {0x81, 0, 0, 0}, 10, {0x01, 0, 0, 0}, false},
      {"81h needed, 81h held", 0, {0x81, 0, 0, 0}, 10, {0x81, 0, 0, 0}, true},
      {"81h needed, FFh held", 0, {0x81, 0, 0, 0}, 10, {0xFF, 0, 0, 0}, true},
      {"flags only in byte 3: bytes 0-2 do not matter",
       0,
       {0, 0, 0, 0x10},
       10,
       {0, 0, 0, 0x10},
       true},
      {"flags only in byte 3, missing", 0, {0, 0, 0, 0x10}, 10, {0xFF, 0xFF, 0xFF, 0xEF}, false},
      {"level met, flags not", 10, {0, 0x02, 0, 0}, 20, {0, 0x01, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaRecord area = Parse({.name = "A", .level = c.area_level, .flags = c.area_flags});
    fixture::Bytes ub =
        fixture::UserBytes({.name = "U", .flags = c.user_flags, .level = c.user_level});
    EXPECT_EQ(HasAreaAccess(area, ParseUserRecord(ub.data()).user), c.want);
  }
}

// All 65536 pairs of one flag byte are tried; the arguments are the user's byte first, then the
// area's.
TEST(AreaAccess, FlagsMetOverEveryBit) {
  for (int area = 0; area < 256; ++area) {
    for (int user = 0; user < 256; ++user) {
      // The expected answer is worked out bit by bit, independently of FlagsMet: one bit set in
      // area and clear in user is enough to refuse, and an area byte of 0 is met by every user
      // byte.
      bool want = true;
      for (int bit = 0; bit < 8; ++bit) {
        if ((area >> bit & 1) && !(user >> bit & 1)) want = false;
      }
      // ASSERT ends the test at the first wrong pair, so one broken rule does not print thousands
      // of failures.
      ASSERT_EQ(FlagsMet(static_cast<uint8_t>(user), static_cast<uint8_t>(area)), want)
          << "user " << user << " area " << area;
    }
  }
}
}  // namespace
