// DESQview support against the fake multitasker: the installation check, the three
// interrupt 15h calls of a time slice, and the idle wait when DESQview is absent.
#include "kit/console/multitasker.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/host/door_state.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/machine.h"

namespace {

// Runs the DESQview code with a FakeMultitasker wired into the machine, so a test can choose
// whether DESQview answers and then read back which interrupts and idle waits were asked for.
// DetectDesqview stores its answer in the global g_door.settings, so the tests detect before they
// give time away. The machine and the door state are both global; the fixture puts the first back
// and resets the second after a test.
class MultitaskerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorState();
    Machine m;
    m.multitasker = &mt_;
    previous_ = SetMachine(m);
  }
  void TearDown() override {
    SetMachine(previous_);
    ResetDoorState();
  }

  FakeMultitasker mt_;
  Machine previous_;
};

TEST_F(MultitaskerTest, DetectionFollowsTheSetDateAnswer) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    mt_.set_desqview(present);
    // Starts from the opposite value, so a DetectDesqview that stored nothing would fail in both
    // rounds.
    g_door.settings.DesqviewPresent = !present;
    DetectDesqview();
    EXPECT_EQ(g_door.settings.DesqviewPresent, present);
  }
  EXPECT_EQ(mt_.set_date_calls(), 2);
}

TEST_F(MultitaskerTest, TimeSliceUnderDesqviewIsThreeInterrupts) {
  mt_.set_desqview(true);
  DetectDesqview();
  GiveTimeSlice();
  GiveTimeSlice();
  EXPECT_EQ(mt_.int15_ax(),
            (std::vector<uint16_t>{0x101A, 0x1000, 0x1025, 0x101A, 0x1000, 0x1025}));
  EXPECT_EQ(mt_.idle_waits(), 0);
}

TEST_F(MultitaskerTest, WithoutDesqviewTheTimeGoesToTheSystem) {
  DetectDesqview();
  ASSERT_FALSE(g_door.settings.DesqviewPresent);
  GiveTimeSlice();
  GiveTimeSlice();
  EXPECT_TRUE(mt_.int15_ax().empty());
  EXPECT_EQ(mt_.idle_waits(), 2);
}

TEST_F(MultitaskerTest, DesqviewCallWrapsAnyFunctionInTheStackSwitch) {
  DesqviewCall(0x1234);
  EXPECT_EQ(mt_.int15_ax(), (std::vector<uint16_t>{0x101A, 0x1234, 0x1025}));
}

TEST(MultitaskerUnwiredTest, NothingWiredIsNotDesqviewAndDoesNotCrash) {
  Machine previous = SetMachine(Machine{});
  ResetDoorState();
  // Set to true first, so the false below must come from detection and not from the reset.
  g_door.settings.DesqviewPresent = true;
  DetectDesqview();
  EXPECT_FALSE(g_door.settings.DesqviewPresent);
  GiveTimeSlice();
  SetMachine(previous);
}

}  // namespace
