// A caller who stops reading in the middle of a long list: the door's output
// waits, and a minute in which the line takes nothing is a hang-up. The call ends
// then, logged, with exit code 0, not at the time limit (here half an hour) and a
// minute more. Its own program: it takes a minute of the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(StalledCaller, AMinuteInWhichTheLineTakesNothingEndsTheCall) {
  fixture::BbsDescription bbs = StandardBbs(Callers(20000));
  bbs.exit_info->pause = false;  // the list runs on without a prompt
  bbs.config->inactivity_seconds = 600;
  Session s(bbs);
  DoorProcess& door = s.door();
  s.Start({"-T:35", "-N:6"}, LineKind::kSocket);
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("Caller 0")) << door.screen().Text();
  const auto stopped = std::chrono::steady_clock::now();  // the caller reads no more
  ASSERT_TRUE(door.WaitForExitUnread(milliseconds(100000))) << "the node is held";
  const auto took = std::chrono::steady_clock::now() - stopped;
  EXPECT_GE(took, seconds(55)) << "the caller was given a minute";
  EXPECT_LT(took, seconds(90));
  EXPECT_TRUE(door.exited_normally());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(s.LogTexts(), (std::vector<std::string>{"User entered Pardavel 2.0e on node 6.",
                                                    "User left Pardavel 2.0e"}));
}

}  // namespace
}  // namespace e2e
