// Time marks against the fake clock: the exact tenth a mark passes, negative and
// zero offsets, marks across midnight and several days ahead, and the HH:MM:SS text.
#include "kit/host/time_mark.h"

#include <gtest/gtest.h>

#include "kit/host/door_state.h"
#include "platform/fake/fake_clock.h"
#include "platform/machine.h"

namespace {

// Runs the mark routines against a clock that the tests set and move by hand, so results can be
// checked to the hundredth of a second. A test sets the clock, takes a mark with SetTimeMark,
// moves the clock on and asks TimePassed, MsUntil or TimeLeftStr about the same mark. The
// fixture's clock is what those calls read, through the machine installed in SetUp, so the mark
// must be taken after the clock is set.
class TimeMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine m;
    m.clock = &clock_;
    // The machine replaced here is kept for TearDown; without that, later tests would hold a
    // pointer to a clock destroyed with this fixture.
    previous_ = SetMachine(m);
  }
  void TearDown() override { SetMachine(previous_); }

  FakeClock clock_;
  Machine previous_;
};

// 49 hundredths count as 4 tenths, not 5. The last hundredth of a day gives 863999, and the day
// number, 7 in the last case, adds nothing.
TEST_F(TimeMarkTest, NowIsHundredthsDividedByTenRoundedDown) {
  clock_.Set(1, 2, 3, 49);
  EXPECT_EQ(NowTenths(), 1 * 36000 + 2 * 600 + 3 * 10 + 4);
  clock_.Set(23, 59, 59, 99);
  EXPECT_EQ(NowTenths(), kTenthsPerDay - 1);
  clock_.Set(0, 0, 0, 0, 7);
  EXPECT_EQ(NowTenths(), 0);
}

TEST_F(TimeMarkTest, PassesAtTheVeryTenthItNames) {
  struct Case {
    const char* name;
    int h, m, s, hs;
    int32_t offset;
  } cases[] = {
      {"mid-day", 12, 0, 0, 0, 50},
      {"hundredths below the tenth", 12, 0, 0, 7, 3},
      {"late evening, 10 tenths across midnight", 23, 59, 59, 50, 10},
      {"last tenth of the day", 23, 59, 59, 90, 1},
      {"ends exactly at midnight", 23, 59, 58, 0, 20},
      {"tick of ten seconds across midnight", 23, 59, 55, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.Set(c.h, c.m, c.s, c.hs, 3);
    TimeMark mark;
    SetTimeMark(mark, c.offset);
    // The mark counts from the tenth already begun. At 12:00:00.07 with offset 3 the target is
    // 12:00:00.30, 23 hundredths away: after 22 the mark must still hold, and one more passes it.
    int64_t target = clock_.total_hundredths() - clock_.total_hundredths() % 10 + c.offset * 10;
    clock_.AdvanceHundredths(target - clock_.total_hundredths() - 1);
    EXPECT_FALSE(TimePassed(mark)) << "one hundredth before";
    clock_.AdvanceHundredths(1);
    EXPECT_TRUE(TimePassed(mark)) << "at the tenth";
    clock_.AdvanceHundredths(36000);
    EXPECT_TRUE(TimePassed(mark)) << "an hour later";
  }
}

TEST_F(TimeMarkTest, MarkAcrossMidnightIsNotPassedBeforeIt) {
  clock_.Set(23, 59, 59, 50, 0);
  TimeMark mark;
  SetTimeMark(mark, 10);
  // 23:59:59.50 is tenth 863995, so ten more give 864005: Tenths runs on past the day's end
  // instead of starting again at 5.
  EXPECT_EQ(mark.Tenths, kTenthsPerDay + 5);
  EXPECT_TRUE(mark.PastMidnight);
  clock_.Set(23, 59, 59, 99, 0);
  EXPECT_FALSE(TimePassed(mark));
  clock_.Set(0, 0, 0, 0, 1);  // just after midnight the time of day is small again
  EXPECT_FALSE(TimePassed(mark));
  clock_.Set(0, 0, 0, 49, 1);
  EXPECT_FALSE(TimePassed(mark));
  clock_.Set(0, 0, 0, 50, 1);
  EXPECT_TRUE(TimePassed(mark));
}

// The clock stands at 50 tenths of day 2, so -600 gives -550, and -2000000 reaches back before day
// 0. Neither may be taken for a time still to come.
TEST_F(TimeMarkTest, ZeroAndNegativeOffsetsHavePassedAtOnce) {
  for (int32_t offset : {0, -1, -600, -2000000}) {
    SCOPED_TRACE(offset);
    clock_.Set(0, 0, 5, 0, 2);  // just after midnight: the mark is negative
    TimeMark mark;
    SetTimeMark(mark, offset);
    EXPECT_FALSE(mark.PastMidnight);
    EXPECT_TRUE(TimePassed(mark));
  }
}

TEST_F(TimeMarkTest, MarksDaysAheadWaitForTheirDay) {
  clock_.Set(10, 0, 0, 0, 0);
  TimeMark mark;
  SetTimeMark(mark, 2 * kTenthsPerDay + 600);  // two days and a minute
  // Right time of day, wrong day: a comparison of the time alone would let the mark pass here, 24
  // hours too soon.
  clock_.Set(10, 1, 0, 0, 1);
  EXPECT_FALSE(TimePassed(mark));
  EXPECT_EQ(TimeLeftStr(mark), "24:00:00");
  clock_.Set(10, 0, 59, 99, 2);
  EXPECT_FALSE(TimePassed(mark));
  clock_.Set(10, 1, 0, 0, 2);
  EXPECT_TRUE(TimePassed(mark));
}

// At 23:00 the day has used 828000 tenths, so adding this offset overflows 32 bits; a sum that
// wrapped to a negative number would read as passed at once.
TEST_F(TimeMarkTest, HugeOffsetDoesNotWrapIntoThePast) {
  clock_.Set(23, 0, 0, 0, 0);
  TimeMark mark;
  SetTimeMark(mark, 2147483647);
  EXPECT_FALSE(TimePassed(mark));
}

// How long a wait for a mark may sleep: until the first hundredth of the tenth it
// names, so that TimePassed says true when it wakes, across midnight too.
TEST_F(TimeMarkTest, MsUntilEndsWhereTheMarkPasses) {
  struct Case {
    const char* name;
    int h, m, s, hs;
    int32_t offset;
    uint32_t want_ms;
  } cases[] = {
      {"on a tenth", 12, 0, 0, 0, 50, 5000},
      {"mid-tenth: the tenth already begun counts as now", 12, 0, 0, 7, 3, 230},
      {"across midnight", 23, 59, 59, 50, 10, 1000},
      {"a passed mark", 12, 0, 0, 0, -1, 0},
      {"now", 12, 0, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.Set(c.h, c.m, c.s, c.hs, 3);
    TimeMark mark;
    SetTimeMark(mark, c.offset);
    EXPECT_EQ(MsUntil(mark), c.want_ms);
    clock_.AdvanceMs(c.want_ms);
    EXPECT_TRUE(TimePassed(mark));
    // Stepping back proves the wait was no longer than needed. Where no wait was due, the mark
    // also holds as passed a hundredth earlier, so the check is left out.
    if (c.want_ms > 0) {
      clock_.AdvanceHundredths(-1);
      EXPECT_FALSE(TimePassed(mark)) << "a hundredth sooner it has not passed";
    }
  }
}

TEST_F(TimeMarkTest, TimeLeftStr) {
  struct Case {
    const char* name;
    int32_t offset;
    int64_t advance_hundredths;
    const char* want;
  } cases[] = {
      {"59.9 seconds", 599, 0, "00:00:59"},
      {"an hour, two minutes, three seconds", 37230, 0, "01:02:03"},
      {"nothing left", 0, 0, "00:00:00"},
      {"a tenth left", 1, 0, "00:00:00"},
      {"passed a while ago", 100, 5000, "00:00:00"},
      {"99 hours", 99 * 36000 + 59 * 600 + 590, 0, "99:59:59"},
      // From 100 hours on, hours and minutes alone: no digit is cut off.
      {"100 hours: hours and minutes", 100 * 36000 + 1 * 600 + 20, 0, "  100:01"},
      {"-T:-1 less the five minutes in hand", (65535 - 5) * 600, 0, " 1092:10"},
      {"as far ahead as 32 bits of tenths reach", INT32_MAX, 0, "59644:19"},
      {"negative offset", -50, 0, "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start hour shows in the INT32_MAX case. That many tenths are 59652 hours and 19 minutes,
    // but the mark stops at INT32_MAX tenths counted from midnight, and the eight hours already
    // gone leave 59644:19.
    clock_.Set(8, 0, 0, 0, 0);
    TimeMark mark;
    SetTimeMark(mark, c.offset);
    clock_.AdvanceHundredths(c.advance_hundredths);
    EXPECT_EQ(TimeLeftStr(mark), c.want);
  }
}

TEST_F(TimeMarkTest, TimeLeftStrHoldsDaysAheadAtItsLongestText) {
  clock_.Set(8, 0, 0, 0, 10);
  TimeMark mark;
  SetTimeMark(mark, 0);
  // The day is moved directly because a 32-bit offset in tenths reaches less than 60,000 hours.
  mark.Day += 5000;  // 120,000 hours ahead: more than eight places can show
  EXPECT_EQ(TimeLeftStr(mark), "99999:59");
}

TEST_F(TimeMarkTest, TimeLeftStrAcrossMidnightShowsWhatRemains) {
  clock_.Set(23, 50, 0, 0, 4);
  TimeMark deadline;
  SetTimeMark(deadline, 40 * 600);  // 40 minutes: ends at 00:30
  clock_.Set(23, 59, 59, 0, 4);
  // One second of the old day plus the thirty minutes after midnight.
  EXPECT_EQ(TimeLeftStr(deadline), "00:30:01");
  clock_.Set(0, 10, 0, 0, 5);
  EXPECT_EQ(TimeLeftStr(deadline), "00:20:00");
  clock_.Set(0, 30, 0, 0, 5);
  EXPECT_EQ(TimeLeftStr(deadline), "00:00:00");
  EXPECT_TRUE(TimePassed(deadline));
}

}  // namespace
