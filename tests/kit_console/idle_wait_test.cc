// DESQview support against the fake multitasker: the installation check, the three
// interrupt 15h calls of a time slice, and the idle wait when DESQview is absent,
// told how long it may last and what ends it.
#include "kit/console/idle_wait.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/machine.h"

namespace {

class MultitaskerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorState();
    Machine m;
    m.multitasker = &mt_;
    m.clock = &clock_;
    clock_.Set(12, 0, 0, 0);
    previous_ = SetMachine(m);
  }
  void TearDown() override {
    SetMachine(previous_);
    ResetDoorState();
  }

  FakeClock clock_;
  FakeMultitasker mt_{&clock_};
  Machine previous_;
};

TEST_F(MultitaskerTest, DetectionFollowsTheSetDateAnswer) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    mt_.set_desqview(present);
    g_door.settings.DesqviewPresent = !present;
    DetectDesqview();
    EXPECT_EQ(g_door.settings.DesqviewPresent, present);
  }
  EXPECT_EQ(mt_.set_date_calls(), 2);
}

TEST_F(MultitaskerTest, TimeSliceUnderDesqviewIsThreeInterrupts) {
  mt_.set_desqview(true);
  DetectDesqview();
  GiveTimeSlice(WakeOn::kInput, {});
  GiveTimeSlice(WakeOn::kMarksOnly, {});
  EXPECT_EQ(mt_.int15_ax(),
            (std::vector<uint16_t>{0x101A, 0x1000, 0x1025, 0x101A, 0x1000, 0x1025}));
  EXPECT_EQ(mt_.idle_waits(), 0);
}

TEST_F(MultitaskerTest, WithoutDesqviewTheTimeGoesToTheSystem) {
  DetectDesqview();
  ASSERT_FALSE(g_door.settings.DesqviewPresent);
  GiveTimeSlice(WakeOn::kInput, {});
  GiveTimeSlice(WakeOn::kMarksOnly, {});
  EXPECT_TRUE(mt_.int15_ax().empty());
  EXPECT_EQ(mt_.idle_waits(), 2);
}

// The pass lasts until the first mark still to come; one that has passed ends it
// at once, and the screen's mark is handed on apart from the others.
TEST_F(MultitaskerTest, TheIdleWaitIsToldTheSoonestMomentAndWhatEndsIt) {
  clock_.Set(12, 0, 0, 37);  // in the middle of a tenth
  TimeMark in_two, in_ten, passed, tick;
  SetTimeMark(in_two, 20);
  SetTimeMark(in_ten, 100);
  SetTimeMark(passed, -5);
  SetTimeMark(tick, 50);
  struct Case {
    const char* name;
    WakeOn on;
    std::vector<TimeMark> marks;
    const TimeMark* screen;
    uint32_t within_ms, screen_ms;
    bool input, room;
  } cases[] = {
      {"no mark: no limit",
       WakeOn::kMarksOnly,
       {},
       nullptr,
       IdleWake::kNever,
       IdleWake::kNever,
       false,
       false},
      // The mark passes at 12:00:02.30; now is 12:00:00.37.
      {"the sooner of two",
       WakeOn::kInput,
       {in_ten, in_two},
       nullptr,
       1930,
       IdleWake::kNever,
       true,
       false},
      {"a passed mark: at once",
       WakeOn::kInput,
       {in_ten, passed},
       nullptr,
       0,
       IdleWake::kNever,
       true,
       false},
      {"the screen's mark apart", WakeOn::kInput, {in_ten}, &tick, 9930, 4930, true, false},
      {"room for output",
       WakeOn::kOutputRoom,
       {in_two},
       nullptr,
       1930,
       IdleWake::kNever,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mt_ = FakeMultitasker(&clock_);
    mt_.set_idle_step(0);
    switch (c.marks.size()) {
      case 0: GiveTimeSlice(c.on, {}, c.screen); break;
      case 1: GiveTimeSlice(c.on, {c.marks[0]}, c.screen); break;
      default: GiveTimeSlice(c.on, {c.marks[0], c.marks[1]}, c.screen); break;
    }
    ASSERT_EQ(mt_.wakes().size(), 1u);
    const IdleWake& w = mt_.wakes()[0];
    EXPECT_EQ(w.within_ms, c.within_ms);
    EXPECT_EQ(w.screen_within_ms, c.screen_ms);
    EXPECT_EQ(w.input, c.input);
    EXPECT_EQ(w.output_room, c.room);
  }
}

TEST_F(MultitaskerTest, DesqviewCallWrapsAnyFunctionInTheStackSwitch) {
  DesqviewCall(0x1234);
  EXPECT_EQ(mt_.int15_ax(), (std::vector<uint16_t>{0x101A, 0x1234, 0x1025}));
}

TEST(MultitaskerUnwiredTest, NothingWiredIsNotDesqviewAndDoesNotCrash) {
  Machine previous = SetMachine(Machine{});
  ResetDoorState();
  g_door.settings.DesqviewPresent = true;
  DetectDesqview();
  EXPECT_FALSE(g_door.settings.DesqviewPresent);
  GiveTimeSlice(WakeOn::kMarksOnly, {});
  SetMachine(previous);
}

}  // namespace
