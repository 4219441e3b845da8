// The fault-plan Dos double: countdowns that run out, names matched without regard
// to case, the file-call sweep (transient and persistent), the count of faults
// fired, and the record of region requests and shared locks; everything else
// reaches the inner Dos.
#include "platform/fake/faulty_dos.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/posix_dos.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

// Checks planned faults by laying a FaultyDos over a real PosixDos and a ten-byte scratch file. A
// test registers its plan first, then makes ordinary Dos calls and compares their answers, the
// fault count and the recorded requests with what the plan should yield. Calls that no plan covers
// run against the scratch directory, so both planned and real answers are seen through one object.
class FaultyDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok()) << scratch_.error();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(scratch_.Sub("DATA.BIN")) << "0123456789";
  }

  // Open, read 4 bytes, close; the DOS answer of the first failing step.
  uint16_t OpenAndRead(const std::string& name) {
    FileHandle h = -1;
    uint16_t r = dos_.Open(scratch_.Sub(name), kModeReadDenyNone, &h);
    // A refused open ends the round after one call, so no read plan is used up and no handle needs
    // closing.
    if (r != kDosOk) return r;
    char buf[4];
    uint32_t got = 0;
    r = dos_.Read(h, buf, sizeof buf, &got);
    // Runs after a failed read too; its own answer is dropped so that the read's is returned.
    dos_.Close(h);
    return r;
  }

  // Declaration order matters: dos_ keeps a pointer to posix_, which must be built before it and
  // destroyed after it.
  test_support::ScopedTempDir scratch_;
  PosixDos posix_{0, nullptr};
  FaultyDos dos_{&posix_};
};

TEST_F(FaultyDosTest, NamedFaultsRunOut) {
  // Rounds 1 and 2 stop at the open, so the read fault waits for round 3 and round 4 succeeds: 2 +
  // 1 = 3 fired. The plans give bare names although Open receives a full path.
  dos_.FailOpen("data.bin", kDosSharingViolation, 2);
  dos_.FailRead("Data.Bin", kDosReadFault, 1);
  std::vector<uint16_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(OpenAndRead("DATA.BIN"));
  EXPECT_EQ(got, (std::vector<uint16_t>{kDosSharingViolation, kDosSharingViolation, kDosReadFault,
                                        kDosOk}));
  EXPECT_EQ(dos_.faults_fired(), 3);
  EXPECT_EQ(OpenAndRead("OTHER.BIN"), kDosFileNotFound);  // no plan: the real answer
}

TEST_F(FaultyDosTest, AnOpenThePlanRefusedSaysSo) {
  dos_.FailOpen("data.bin", kDosAccessDenied, 1);
  FileHandle h = -1;
  EXPECT_EQ(dos_.Open(scratch_.Sub("DATA.BIN"), kModeReadDenyNone, &h), kDosAccessDenied);
  EXPECT_EQ(dos_.LastOpenFailure(), scratch_.Sub("DATA.BIN") + ": DOS error 5");
  EXPECT_EQ(dos_.Open(scratch_.Sub("NONE.BIN"), kModeReadDenyNone, &h), kDosFileNotFound);
  EXPECT_EQ(dos_.LastOpenFailure(), scratch_.Sub("NONE.BIN") + ": No such file or directory")
      << "the inner Dos's own answer";
}

TEST_F(FaultyDosTest, FileCallSweep) {
  struct Case {
    const char* name;
    int n;
    bool persistent;
    std::vector<uint16_t> want;  // three open-and-read rounds: calls 1-2, 3-4, 5-6
  } cases[] = {
      {"call 1 fails once", 1, false, {kDosAccessDenied, kDosOk, kDosOk}},
      {"call 2 (the read) fails once", 2, false, {kDosAccessDenied, kDosOk, kDosOk}},
      {"from call 3 on", 3, true, {kDosOk, kDosAccessDenied, kDosAccessDenied}},
      {"past the last call nothing fires", 9, false, {kDosOk, kDosOk, kDosOk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one dos_, so the fault count and call numbering must restart here, and the
    // persistent plan of the third case must not reach the fourth.
    dos_.ClearRecord();
    dos_.FailFileCall(c.n, c.persistent);
    std::vector<uint16_t> got;
    // With n = 3 persistent, calls 1 and 2 pass, then rounds 2 and 3 each stop at their open.
    // Closes must not be numbered: three rounds would then make nine calls and n = 9 would fire.
    for (int i = 0; i < 3; ++i) got.push_back(OpenAndRead("DATA.BIN"));
    EXPECT_EQ(got, c.want);
    // At most six calls are made: a fault numbered beyond them never fires.
    EXPECT_EQ(dos_.faults_fired() > 0, c.n <= 6);
  }
}

TEST_F(FaultyDosTest, LockRefusalsAndRecord) {
  FileHandle h = -1;
  ASSERT_EQ(dos_.Open(scratch_.Sub("DATA.BIN"), kModeReadWriteDenyNone, &h), kDosOk);
  // Each plan belongs to one sub value, so the third ask with sub 0 gets through, while sub 1 is
  // refused every time.
  dos_.RefuseLocks(0, 2, kDosLockViolation);
  dos_.RefuseLocks(1, FaultyDos::kAlways, 36);
  struct Ask {
    uint8_t sub;
    uint16_t want_ax;
    bool want_carry;
  } asks[] = {{0, 33, true}, {0, 33, true}, {0, 0, false},
              {1, 36, true}, {1, 36, true}, {2, 1, true}};
  for (const Ask& a : asks) {
    // Fresh for each ask, so a carry set by an earlier refusal cannot pass for this one's answer.
    bool carry = false;
    EXPECT_EQ(dos_.RegionLock(h, a.sub, 5, 10, &carry), a.want_ax);
    EXPECT_EQ(carry, a.want_carry);
  }
  ASSERT_EQ(dos_.lock_requests().size(), 6u);
  EXPECT_EQ(dos_.lock_requests()[2], (FaultyDos::LockRequest{h, 0, 5, 10}));
  // Two refusals for sub 0 and two for sub 1; the error for sub 2 has no plan behind it and is not
  // counted, though its request is recorded.
  EXPECT_EQ(dos_.faults_fired(), 4);
  dos_.Close(h);
}

TEST_F(FaultyDosTest, SharedLockRefusalsAndRecord) {
  FileHandle h = -1;
  ASSERT_EQ(dos_.Open(scratch_.Sub("DATA.BIN"), kModeReadDenyNone, &h), kDosOk);
  // Region and whole-file requests draw on the same countdown: one of each uses up the two
  // refusals.
  dos_.RefuseSharedLocks(2);
  using Request = FaultyDos::SharedLockRequest;
  EXPECT_EQ(dos_.ReadLockRegion(h, 2, 4, 1000), kDosLockViolation);
  EXPECT_EQ(dos_.ShareLockFile(h, 1000), kDosLockViolation);
  EXPECT_EQ(dos_.ReadLockRegion(h, 2, 4, 1000), kDosOk) << "the plan ran out";
  EXPECT_EQ(dos_.UnlockRegion(h, 2, 4), kDosOk);
  EXPECT_EQ(dos_.ShareLockFile(h, 0), kDosOk);
  EXPECT_EQ(dos_.UnlockFile(h), kDosOk);
  // Refused and granted requests are both recorded, in call order, and releases have kinds of
  // their own. The wait times passed in are not part of a record.
  EXPECT_EQ(dos_.shared_lock_requests(), (std::vector<Request>{{Request::kRegion, h, 2, 4},
                                                               {Request::kFile, h},
                                                               {Request::kRegion, h, 2, 4},
                                                               {Request::kRegionRelease, h, 2, 4},
                                                               {Request::kFile, h},
                                                               {Request::kFileRelease, h}}));
  EXPECT_EQ(dos_.faults_fired(), 2);
  dos_.Close(h);
}

}  // namespace
