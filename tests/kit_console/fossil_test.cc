// The FOSSIL gate at register level: set-up order and values, carrier, output
// drain, the online pause, release, and no driver call at all in local mode.
#include "kit/console/fossil.h"

#include <gtest/gtest.h>

#include "kit/console/idle_wait.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "tests/kit_console/console_machine.h"

namespace console_test {
namespace {

using Fossil = ConsoleTest;

TEST(LineParameters, RatesInAndBetweenTheTable) {
  struct Case {
    uint32_t baud;
    uint8_t al;
  } cases[] = {
      {300, 0x43},
      {600, 0x63},
      {1200, 0x83},
      {2400, 0xA3},
      {2499, 0xA3},
      {4800, 0xC3},
      {9600, 0xE3},
      {19200, 0x03},
      {38400, 0x23},
      // Between entries: the nearest lower rate; outside: the nearest end.
      {14400, 0xE3},
      {7200, 0xC3},
      {57600, 0x23},
      {115200, 0x23},
      {110, 0x43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    EXPECT_EQ(c.al, LineParameters(c.baud));
  }
}

TEST_F(Fossil, InitWithDriverSetsUpThePortInOrder) {
  FossilInit(3, 2400);
  EXPECT_FALSE(g_door.settings.LocalMode);
  EXPECT_TRUE(g_door.settings.FossilFound);
  EXPECT_EQ((std::vector<uint8_t>{0x04, 0x00, 0x06, 0x09, 0x0A}), serial_.functions());
  for (const Registers& r : serial_.calls()) EXPECT_EQ(3, r.dx);
  EXPECT_EQ(0xA3, serial_.calls()[1].al());
  EXPECT_EQ(1, serial_.calls()[2].al());
}

TEST_F(Fossil, InitWithoutDriverMakesNoFurtherCall) {
  serial_.set_present(false);
  FossilInit(1, 19200);
  EXPECT_FALSE(g_door.settings.FossilFound);
  EXPECT_EQ((std::vector<uint8_t>{0x04}), serial_.functions());
}

TEST_F(Fossil, LocalModeNeverCallsTheDriver) {
  FossilInit(0, 0);
  EXPECT_TRUE(g_door.settings.LocalMode);
  EXPECT_TRUE(g_door.settings.FossilFound);

  Registers regs;
  regs.set_ah(0x03);
  regs.bx = 0x1234;
  regs.dx = 7;
  FossilCall(regs);
  EXPECT_EQ(0x3001, regs.ax);
  EXPECT_EQ(0x1234, regs.bx);
  EXPECT_EQ(7, regs.dx);

  EXPECT_TRUE(CarrierPresent(0));
  SendString(0, "hi");
  EXPECT_FALSE(KeyWaiting(0));
  WaitOutputRoom(0);
  PauseOnline(0, 5);
  FossilDone(0);
  EXPECT_TRUE(serial_.calls().empty());
  EXPECT_EQ("hi", Row(1).substr(0, 2));
}

// A local call has no line: the sysop's console is the caller's, and its going
// away (the terminal closed, the host's signal) is the hang-up. The waits end on it
// as on a lost carrier, with what was typed so far.
TEST_F(Fossil, LocalCallEndsWhenTheConsoleGoes) {
  FossilInit(0, 0);
  ASSERT_TRUE(g_door.settings.LocalMode);
  EXPECT_TRUE(CarrierPresent(0));
  keyboard_.Push("ab");  // typed, then after a second of waiting the console goes
  keyboard_.set_before_test([this] {
    if (Elapsed() >= 1) keyboard_.set_gone(true);
  });
  ShortString<255> line;
  InputLine(0, line, 20);
  EXPECT_EQ(line.str(), "ab");
  EXPECT_FALSE(g_door.session.TimedOut) << "a hang-up, not a time-out";
  EXPECT_LT(Elapsed(), 5) << "not the inactivity limit";
  EXPECT_FALSE(CarrierPresent(0));
  EXPECT_EQ(AskKey(0, "YN", 'N'), 'N');
  EXPECT_TRUE(serial_.calls().empty());
  keyboard_.set_before_test(nullptr);
}

TEST_F(Fossil, CarrierFollowsStatusBitSeven) {
  for (bool carrier : {true, false}) {
    SCOPED_TRACE(carrier);
    serial_.ClearRecord();
    serial_.set_carrier(carrier);
    EXPECT_EQ(carrier, CarrierPresent(5));
    ASSERT_EQ(1u, serial_.calls().size());
    EXPECT_EQ(0x03, serial_.calls()[0].ah());
    EXPECT_EQ(5, serial_.calls()[0].dx);
  }
}

// Between polls the wait gives up the time slice, as every wait does: to the
// operating system until the line has room or the wait gives up (the fake's idle
// wait moves the clock 5 hundredths at most, never past that moment), or to
// DESQview (three interrupt 15h calls a pass, the clock moved by the polls).
TEST_F(Fossil, WaitOutputRoomStopsAtRoomOrAfterDrainTimeout) {
  struct Case {
    const char* name;
    bool room, desqview;
    int poll_hundredths;
    size_t want_polls;
    int want_idle_waits;
    size_t want_int15;
    int64_t want_hundredths;
  } cases[] = {
      {"room at once: one poll", true, false, 10, 1, 0, 0, 10},
      {"no room: idle waits until the mark", false, false, 0, 41, 40, 0, 200},
      {"no room under DESQview: time slices", false, true, 10, 20, 0, 57, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    multitasker_.set_desqview(c.desqview);
    DetectDesqview();
    serial_.set_step_hundredths(c.poll_hundredths);
    serial_.set_output_room(c.room);
    serial_.ClearRecord();
    const int64_t start = clock_.total_hundredths();
    WaitOutputRoom(2);
    EXPECT_EQ(clock_.total_hundredths() - start, c.want_hundredths);  // 20 tenths, not more
    EXPECT_EQ(serial_.calls().size(), c.want_polls);
    for (const Registers& r : serial_.calls()) EXPECT_EQ(r.ah(), 0x03);
    EXPECT_EQ(multitasker_.idle_waits(), c.want_idle_waits);
    EXPECT_EQ(multitasker_.int15_ax().size(), c.want_int15);
    for (const IdleWake& wake : multitasker_.wakes()) {
      EXPECT_TRUE(wake.output_room);
      EXPECT_FALSE(wake.input);
      EXPECT_LE(wake.within_ms, 2000u);
    }
  }
}

TEST_F(Fossil, PauseOnlineRunsItsTimeOrEndsOnCarrierLoss) {
  struct Case {
    const char* name;
    bool local;
    bool carrier;
    int32_t tenths;
    int min_idle_waits;
    int max_idle_waits;
  } cases[] = {
      {"carrier lost: one slice", false, false, 10, 1, 1},
      // 5 hundredths a slice; the mark counts whole tenths from a clock that may
      // stand mid-tenth.
      {"online: full time", false, true, 10, 19, 20},
      {"local: full time", true, false, 10, 19, 20},
      {"zero: still one slice", false, true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    FossilInit(0, c.local ? 0 : 9600);
    serial_.set_carrier(c.carrier);
    FakeMultitasker slices(&clock_);
    Machine m = TheMachine();
    m.multitasker = &slices;
    Machine saved = SetMachine(m);
    PauseOnline(0, c.tenths);
    SetMachine(saved);
    EXPECT_GE(slices.idle_waits(), c.min_idle_waits);
    EXPECT_LE(slices.idle_waits(), c.max_idle_waits);
  }
}

// Marks set shortly before midnight for a moment after it: the waits last their
// own time, neither ending at midnight nor running on for a day.
TEST_F(Fossil, WaitsRunAcrossMidnight) {
  struct Case {
    const char* name;
    bool drain;  // WaitOutputRoom with no room, else PauseOnline
    int32_t tenths;
    double seconds;
  } cases[] = {
      {"online pause", false, 300, 30.0},
      {"output drain", true, 20, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.Set(23, 59, 59, 0);
    FossilInit(0, 9600);
    serial_.set_output_room(false);
    serial_.set_step_hundredths(c.drain ? 10 : 0);
    int64_t start = clock_.total_hundredths();
    if (c.drain) {
      WaitOutputRoom(0);
    } else {
      PauseOnline(0, c.tenths);
    }
    EXPECT_NEAR(c.seconds, (clock_.total_hundredths() - start) / 100.0, 0.1);
  }
}

TEST_F(Fossil, DoneDrainsThenReleasesWithoutTouchingDtr) {
  FossilInit(4, 9600);
  serial_.ClearRecord();
  FossilDone(4);
  EXPECT_EQ((std::vector<uint8_t>{0x03, 0x05}), serial_.functions());
  for (const Registers& r : serial_.calls()) EXPECT_EQ(4, r.dx);
}

}  // namespace
}  // namespace console_test
