// Kit start-up and its exit step: images cleared, the default hooks (the log, the
// status line, the sysop keys) and the open mode set, DESQview detected, the host's
// directory found, the first tick armed one second ahead, and an exit step that
// hands on to the one registered before it, once. Null given to a hook setter
// brings that default back.
#include "kit/console/kit_init.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/console/hooks.h"
#include "kit/console/input.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/exit_chain.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/fake/fake_serial.h"
#include "platform/screen_buffer.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"

namespace {

int g_older_step_runs = 0;
void OlderStep() { ++g_older_step_runs; }

int g_ticks = 0;
void CountTick(TimeMark) { ++g_ticks; }

// Stand-ins that do nothing, so a default that was not put back shows as a failure.
void IgnoreLog(std::string_view) {}
void IgnoreTick(TimeMark) {}
void IgnoreSysopKey(uint16_t, uint8_t) {}

constexpr uint8_t kF9 = 0x43;

class KitInitTest : public ::testing::Test {
 protected:
  KitInitTest() : machine_(Wiring()) {
    ResetExitChain();
    g_older_step_runs = 0;
    g_ticks = 0;
    clock_.Set(10, 0, 0, 0);
  }
  ~KitInitTest() override { ResetExitChain(); }

  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    m.clock = &clock_;
    m.multitasker = &multitasker_;
    m.keyboard = &keyboard_;
    m.serial = &serial_;
    m.screen = &screen_;
    return m;
  }

  // Row y of the local screen, trailing blanks cut.
  std::string Row(int y) const {
    std::string row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(screen_.cell(x, y).ch);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  // The hooks in place act as the defaults: LogProc appends a line to the log
  // (ERROR.LOG here), TickProc draws the status line, F9 to SysopKeyProc switches
  // row 25 to the help text.
  void ExpectDefaultHooks() {
    const std::string log_before = test_support::ReadFileText(scratch_.Sub("ERROR.LOG"));
    g_hooks.LogProc("x");
    EXPECT_EQ(test_support::ReadFileText(scratch_.Sub("ERROR.LOG")),
              log_before + "> 10:00:00  x\r\n");

    g_door.session.StatusHelpShown = false;
    g_hooks.TickProc(g_door.session.CallDeadline);
    EXPECT_EQ(Row(25).substr(0, 9), " Online: ");

    g_hooks.SysopKeyProc(0, kF9);
    EXPECT_TRUE(g_door.session.StatusHelpShown);
    EXPECT_EQ(Row(25), g_door.settings.StatusHelpText.view());
  }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  std::string cwd_ = scratch_.path();
  test_support::TestDos dos_;
  FakeClock clock_;
  FakeMultitasker multitasker_{&clock_};
  FakeKeyboard keyboard_;
  FakeSerial serial_;
  ScreenBuffer screen_;
  test_support::ScopedMachine machine_;
};

TEST_F(KitInitTest, ClearsImagesSetsHooksModeAndDesqview) {
  for (bool desqview : {false, true}) {
    SCOPED_TRACE(desqview ? "under DESQview" : "no DESQview");
    g_door.images.ConfigRec.fill(0x5A);
    g_door.images.ExitInfoRec.fill(0xA5);
    g_hooks.LogProc = IgnoreLog;
    g_hooks.TickProc = IgnoreTick;
    g_hooks.SysopKeyProc = IgnoreSysopKey;
    g_door.settings.DesqviewPresent = !desqview;
    multitasker_.set_desqview(desqview);
    SetFileMode(kModeReadDenyWrite);
    KitInit();
    for (uint8_t b : g_door.images.ConfigRec) ASSERT_EQ(b, 0);
    for (uint8_t b : g_door.images.ExitInfoRec) ASSERT_EQ(b, 0);
    EXPECT_EQ(FileMode(), kModeReadDenyNone);
    EXPECT_EQ(g_door.settings.DesqviewPresent, desqview);
    ExpectDefaultHooks();
  }
}

TEST_F(KitInitTest, NullToAHookSetterBringsItsDefaultBack) {
  KitInit();
  SetLogProc(IgnoreLog);
  SetTickProc(IgnoreTick);
  SetSysopKeyProc(IgnoreSysopKey);
  SetLogProc(nullptr);
  SetTickProc(nullptr);
  SetSysopKeyProc(nullptr);
  ExpectDefaultHooks();
}

TEST_F(KitInitTest, HostDirFromRa) {
  std::string ra = scratch_.MakeDir("bbs");
  std::string bare = scratch_.Sub("bbs");
  std::string long_ra = "/" + std::string(200, 'd');
  struct Case {
    const char* name;
    const char* ra;  // null: unset
    std::string want;
  } cases[] = {
      {"unset: the current directory", nullptr, cwd_},
      {"empty: the current directory", "", cwd_},
      {"already ends in a separator", ra.c_str(), ra},
      {"no separator at the end", bare.c_str(), ra},
      {"relative to the current directory", "bbs/../bbs", ra},
      {"the root keeps its single separator", "/", "/"},
      {"cut to 127 characters, then ended", long_ra.c_str(), long_ra.substr(0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ra) {
      dos_.SetEnv("RA", c.ra);
    } else {
      dos_.UnsetEnv("RA");
    }
    KitInit();
    EXPECT_EQ(g_door.settings.HostDir.view(), c.want);
  }
}

TEST_F(KitInitTest, FirstTickFallsDueOneSecondAfterStart) {
  KitInit();
  g_hooks.TickProc = CountTick;
  for (int i = 0; i < 100; ++i) (void)KeyWaiting(0);
  clock_.AdvanceTenths(9);
  (void)KeyWaiting(0);
  EXPECT_EQ(g_ticks, 0);
  clock_.AdvanceTenths(1);
  (void)KeyWaiting(0);
  EXPECT_EQ(g_ticks, 1);
}

TEST_F(KitInitTest, TickMarkIsNowPlusFirstTickDelay) {
  KitInit();
  EXPECT_EQ(g_door.session.TickMark.Tenths, 10 * 36000 + 10);
  EXPECT_FALSE(g_door.session.TickMark.PastMidnight);
}

TEST_F(KitInitTest, ExitStepHandsOnToTheOlderStepOnce) {
  struct Case {
    const char* name;
    bool older_registered;
    int inits;
    int want_runs;
  } cases[] = {
      {"hands on to the older step", true, 1, 1},
      {"a second start-up does not loop or repeat", true, 2, 1},
      {"nothing older: nothing runs", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetExitChain();
    g_older_step_runs = 0;
    if (c.older_registered) SwapExitStep(OlderStep);
    for (int i = 0; i < c.inits; ++i) KitInit();
    ExitStep newest = SwapExitStep(nullptr);
    EXPECT_EQ(newest, &KitExit);
    newest();
    EXPECT_EQ(g_older_step_runs, c.want_runs);
  }
}

}  // namespace
