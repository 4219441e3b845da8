// Kit start-up and its exit step: images cleared, hooks and open mode set, DESQview
// detected, the host's directory found, the first tick armed one second ahead, and
// an exit step that hands on to the one registered before it, once.
#include "kit/console/kit_init.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/console/hooks.h"
#include "kit/console/input.h"
#include "kit/console/status_line.h"
#include "kit/host/door_state.h"
#include "kit/host/error_log.h"
#include "kit/host/utilities.h"
#include "platform/exit_chain.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_multitasker.h"
#include "platform/fake/fake_serial.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"

namespace {

int g_older_step_runs = 0;
void OlderStep() { ++g_older_step_runs; }

int g_ticks = 0;
void CountTick(TimeMark) { ++g_ticks; }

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
    return m;
  }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  std::string cwd_ = scratch_.path();
  test_support::TestDos dos_;
  FakeClock clock_;
  FakeMultitasker multitasker_{&clock_};
  FakeKeyboard keyboard_;
  FakeSerial serial_;
  test_support::ScopedMachine machine_;
};

TEST_F(KitInitTest, ClearsImagesSetsHooksModeAndDesqview) {
  for (bool desqview : {false, true}) {
    SCOPED_TRACE(desqview ? "under DESQview" : "no DESQview");
    g_door.images.ConfigRec.fill(0x5A);
    g_door.images.ExitInfoRec.fill(0xA5);
    g_hooks.LogProc = nullptr;
    g_hooks.TickProc = nullptr;
    g_hooks.SysopKeyProc = nullptr;
    g_door.settings.DesqviewPresent = !desqview;
    multitasker_.set_desqview(desqview);
    SetFileMode(kModeReadDenyWrite);
    KitInit();
    for (uint8_t b : g_door.images.ConfigRec) ASSERT_EQ(b, 0);
    for (uint8_t b : g_door.images.ExitInfoRec) ASSERT_EQ(b, 0);
    EXPECT_EQ(g_hooks.LogProc, &WriteErrorLog);
    EXPECT_EQ(g_hooks.TickProc, &ShowStatusLine);
    EXPECT_EQ(g_hooks.SysopKeyProc, &SysopKey);
    EXPECT_EQ(FileMode(), kModeReadDenyNone);
    EXPECT_EQ(g_door.settings.DesqviewPresent, desqview);
  }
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
      {"cut to 127 characters, then ended", long_ra.c_str(),
       long_ra.substr(0, 127)},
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
