// The shared field readers of the host sources: the ISO-8601 stamps hosts write
// (basic and extended, each zone form, fractions) and the ones that are no stamp;
// the last-login parts across years; text from a database, UTF-8 or not.
#include "kit/host/users/host_fields.h"

#include <gtest/gtest.h>

#include "tests/kit_host_users/source_world.h"

namespace {

// Feeds the shared field readers small tables of input and compares the parsed values, with no
// database involved. ParseIsoStamp must take the whole text or refuse it, so the refused rows
// differ from a good stamp in one spot: a day that does not exist, a zone with one hour digit, or
// a byte such as ':' or '/', the direct neighbours of the digits in ASCII. The second test covers
// last-login parts, text conversion and the lenient number readers.
TEST(HostFields, IsoStampsAsHostsWriteThem) {
  struct Row {
    const char* text;
    bool ok;
    CivilTime fields;
    bool has_zone;
    int32_t offset;
  };
  const Row rows[] = {
      {"20260917T020304Z", true, {2026, 9, 17, 2, 3, 4}, true, 0},
      {"20260917T020304", true, {2026, 9, 17, 2, 3, 4}, false, 0},
      {"20260917T020304+0130", true, {2026, 9, 17, 2, 3, 4}, true, 5400},
      {"2026-12-17T15:55:34.203+00:00", true, {2026, 12, 17, 15, 55, 34}, true, 0},
      {"2026-12-17T15:55:34-05:00", true, {2026, 12, 17, 15, 55, 34}, true, -18000},
      {"2026-12-17T15:55:34+05", true, {2026, 12, 17, 15, 55, 34}, true, 18000},
      {"2026-12-17 15:55:34", true, {2026, 12, 17, 15, 55, 34}, false, 0},
      {"", false, {}, false, 0},
      {"2026-02-30T00:00:00Z", false, {}, false, 0},
      {"2026-12-17T15:55", false, {}, false, 0},
      {"2026-12-17T15:55:34.+01:00", false, {}, false, 0},
      {"2026-12-17T15:55:34+1:00", false, {}, false, 0},
      {"2026-12-17T15:55:34Zulu", false, {}, false, 0},
      {"20260917X020304Z", false, {}, false, 0},
      {"20260230T000000Z", false, {}, false, 0},
      {"20260917T02030xZ", false, {}, false, 0},
      {"2026091 T020304Z", false, {}, false, 0},
      {"19991231T235959Z", true, {1999, 12, 31, 23, 59, 59}, true, 0},
      {"20380119T031487Z", false, {}, false, 0},
      {"20380119T031408Z", true, {2038, 1, 19, 3, 14, 8}, true, 0},
      // Bytes beside the digits, in each part of the basic form.
      {"2026091:T020304Z", false, {}, false, 0},
      {"2026/917T020304Z", false, {}, false, 0},
      {"20260917T0?0304Z", false, {}, false, 0},
      {"20260917T02030\x80Z", false, {}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    IsoStamp stamp;
    ASSERT_EQ(ParseIsoStamp(row.text, &stamp), row.ok);
    // For a refused text nothing is checked about what the stamp holds, so callers should not rely
    // on it.
    if (!row.ok) continue;
    EXPECT_EQ(stamp.fields, row.fields);
    EXPECT_EQ(stamp.has_zone, row.has_zone);
    EXPECT_EQ(stamp.offset_seconds, row.offset);
  }
}

TEST(HostFields, LastLoginPartsAndText) {
  // Offset 0 makes local time equal to UTC, so the expected texts follow directly from the
  // seconds.
  host_test::SourceWorld world(0);
  struct Row {
    int64_t unix_seconds;
    const char* first;
    const char* second;
  };
  // Zero and negative seconds mean no login and leave both parts empty. 946684799 is the last
  // second of 1999. The year has two digits, so 2000 and 2100 give the same text.
  const Row rows[] = {
      {0, "", ""},
      {-5, "", ""},
      {946684799, "23:59", "12-31-99"},
      {946684800, "00:00", "01-01-00"},
      {4102444800, "00:00", "01-01-00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.unix_seconds);
    UserRecord user;
    SetLastLoginUnix(row.unix_seconds, &user);
    EXPECT_EQ(user.LastLoginFirst.view(), row.first);
    EXPECT_EQ(user.LastLoginSecond.view(), row.second);
  }
  EXPECT_EQ(PcTextFromUtf8("J\xC3\xA9r\xC3\xB4me"), "J\x82r\x93me");
  EXPECT_EQ(PcTextFromUtf8("\xE2\x82\xAC 5"), " 5") << "no euro sign among the PC's characters";
  EXPECT_EQ(PcTextFromUtf8("J\xE9r\xF4me"), "J\xE9r\xF4me") << "not UTF-8: PC characters already";
  EXPECT_EQ(LeadingHex("1fZ"), 0x1Fu);
  // Nine digits exceed 32 bits; the result stays at all ones.
  EXPECT_EQ(LeadingHex("fffffffff"), 0xFFFFFFFFu);
  // LeadingHex8 gets a pointer without a length, so each text here is exactly eight bytes long. It
  // must agree with LeadingHex wherever the first byte that is no hex digit falls, including at
  // the very start.
  for (const char* eight :
       {"6b26f17c", "6B26F17C", "1f\x03\x03\x03\x03\x03\x03", "\x03\x03\x03\x03\x03\x03\x03\x03",
        "0000000a", "abc\r\n123", "fffffff\xff", "12345678", "g1234567"}) {
    SCOPED_TRACE(eight);
    EXPECT_EQ(LeadingHex8(reinterpret_cast<const uint8_t*>(eight)),
              LeadingHex(std::string_view(eight, 8)));
  }
  EXPECT_EQ(LeadingLevel("12abc"), 12);
  // Held at the 16-bit maximum; cutting off the high bits would give 34463.
  EXPECT_EQ(LeadingLevel("99999"), 65535);
  // Case is ignored, A being bit 0 and Z bit 25, so 'z' and 'Z' set the same bit, and '-' sets
  // none.
  EXPECT_EQ(LetterFlags("AzZ-"), (1u << 0) | (1u << 25));
}

}  // namespace
