// Calls that must run for a minute of real time, the least a caller can have now
// that five minutes are kept in hand: a caller who reads a trickle is still held
// to that minute. Its own program, with a longer time-out than the other calls.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Texts = std::vector<std::string>;

// A caller who reads a trickle makes a little progress with every write, so the
// line never stalls for the minute that counts as a hang-up; the caller's time
// (the one minute -T:6 leaves) ends the long list all the same.
TEST(LongCall, ATrickleReaderStillHasOnlyTheCallersTime) {
  fixture::BbsDescription bbs = StandardBbs(Callers(20000));
  bbs.exit_info->pause = false;
  Session s(bbs);
  s.Start({"-T:6", "-N:6"}, LineKind::kSocketTelnet);
  DoorProcess& door = s.door();
  auto start = std::chrono::steady_clock::now();
  door.Type("\r");  // no search text
  door.Type("a");   // all users: some 1.6 MB, nine minutes at this pace
  door.set_trickle(64, std::chrono::milliseconds(20));  // some 3 KB a second
  ASSERT_TRUE(door.WaitForExit(std::chrono::milliseconds(90000)))
      << "still sending after 90 s; got " << door.received().size() << " bytes";
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(took, std::chrono::seconds(50)) << "the list had the caller's minute";
  EXPECT_LT(took, std::chrono::seconds(90));
  EXPECT_TRUE(door.exited_normally());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(s.LogTexts(),
            (Texts{"User entered Pardavel 2.0e on node 6.", "User left Pardavel 2.0e"}));
  EXPECT_NE(door.received().find("Caller 001"), std::string::npos) << "the list ran";
  EXPECT_EQ(door.received().find("Caller 20000"), std::string::npos) << "the list was cut off";
}

}  // namespace
}  // namespace e2e
