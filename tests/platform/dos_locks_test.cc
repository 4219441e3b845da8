// Region locks on a real file: conflicts between processes (and between two opens in
// one process, where the kernel has open-file-description locks), the DOS answers
// for refusals, bad subfunctions, zero-length regions and bad handles, and the
// retried and fallback paths through a replaced lock system call.
#include "platform/posix/dos_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/posix_dos.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

// Locks byte ranges through PosixDos on a scratch file and compares the AX value and carry flag
// that come back. The fixture holds one open handle, and a forked child opens the same file to
// show what another process would be told. Later tests swap the lock system call for functions
// that log each command and may fail it, which exposes retries and the fallback to process locks.
// The swapped call is global, so it has to be put back after use.
struct Answer {
  uint16_t ax;
  bool carry;
  bool operator==(const Answer&) const = default;
};

class DosLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok()) << scratch_.error();
    std::ofstream(path_) << std::string(300, '.');
    ASSERT_EQ(dos_.Open(path_, kModeReadWriteDenyNone, &fd_), kDosOk);
  }
  // A test that closes fd_ itself sets it to -1, so it is not closed twice.
  void TearDown() override {
    if (fd_ >= 0) dos_.Close(fd_);
    SetLockSyscall(nullptr);
  }

  Answer Lock(FileHandle h, uint8_t sub, uint32_t start, uint32_t length) {
    Answer a{0, false};
    a.ax = dos_.RegionLock(h, sub, start, length, &a.carry);
    return a;
  }

  // Another process opens the file and asks for a region; its answer comes back.
  Answer OtherProcessLocks(uint32_t start, uint32_t length, uint8_t mode = kModeReadWriteDenyNone) {
    // The child reports through a pipe because its memory is separate. A region it is granted goes
    // when it exits, so one call leaves nothing behind for the next.
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      // The child opens the file anew. The descriptor inherited over fork shares the parent's open
      // file, and a lock asked for through that would not conflict.
      PosixDos dos(0, nullptr);
      FileHandle h = -1;
      // Matches neither kGranted nor kRefused, so a failed open cannot pass for an answer.
      Answer a{0xFFFF, true};
      if (dos.Open(path_, mode, &h) == kDosOk) a.ax = dos.RegionLock(h, 0, start, length, &a.carry);
      (void)!write(pipefd[1], &a, sizeof a);
      // Leaves without running the parent's exit handlers or flushing its copied output buffers a
      // second time.
      _exit(0);
    }
    // With this end closed, a child that dies early gives the read below an end of file instead of
    // a hang.
    close(pipefd[1]);
    Answer a{0xFFFF, true};
    EXPECT_EQ(read(pipefd[0], &a, sizeof a), static_cast<ssize_t>(sizeof a));
    close(pipefd[0]);
    int status = 0;
    // The answer arrives before the child is gone; waiting makes sure its locks are released.
    waitpid(pid, &status, 0);
    return a;
  }

  test_support::ScopedTempDir scratch_;
  // Built from scratch_, so it must stay declared after it.
  const std::string path_ = scratch_.Sub("SHARED.LOG");
  PosixDos dos_{0, nullptr};
  FileHandle fd_ = -1;
};

constexpr Answer kGranted{kDosOk, false};
constexpr Answer kRefused{kDosLockViolation, true};

// The held region is bytes 100 to 168. A start of 90 with length 11 touches byte 100 and is
// refused; 31 with 69 ends at 99 and is granted. The last row ends at 0xFFFFFFFF, where start plus
// length no longer fits 32 bits.
TEST_F(DosLocksTest, OtherProcessSeesTheRegionHeld) {
  ASSERT_EQ(Lock(fd_, 0, 100, 69), kGranted);
  struct Case {
    const char* name;
    uint32_t start, length;
    Answer want;
  } cases[] = {
      {"same region", 100, 69, kRefused},
      {"overlapping its end", 168, 10, kRefused},
      {"overlapping its start", 90, 11, kRefused},
      {"inside it", 120, 1, kRefused},
      {"just after it", 169, 69, kGranted},
      {"just before it", 31, 69, kGranted},
      {"far beyond the end of the file", 0xFFFFFF00u, 0x100, kGranted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OtherProcessLocks(c.start, c.length), c.want);
  }
}

TEST_F(DosLocksTest, UnlockLetsTheOtherProcessIn) {
  ASSERT_EQ(Lock(fd_, 0, 0, 69), kGranted);
  // Shows the region really was held, so the grant at the end is due to the unlock.
  EXPECT_EQ(OtherProcessLocks(0, 69), kRefused);
  ASSERT_EQ(Lock(fd_, 1, 0, 69), kGranted);
  EXPECT_EQ(OtherProcessLocks(0, 69), kGranted);
}

TEST_F(DosLocksTest, ClosingReleasesTheRegion) {
  ASSERT_EQ(Lock(fd_, 0, 0, 69), kGranted);
  dos_.Close(fd_);
  fd_ = -1;
  EXPECT_EQ(OtherProcessLocks(0, 69), kGranted);
}

// fcntl gives an exclusive lock only on a descriptor open for writing, so a read-only handle is a
// case of its own. The child opens for reading and writing and must still be refused.
TEST_F(DosLocksTest, ReadOnlyHandleLocksAndKeepsWritersOut) {
  FileHandle ro = -1;
  ASSERT_EQ(dos_.Open(path_, kModeReadDenyNone, &ro), kDosOk);
  EXPECT_EQ(Lock(ro, 0, 10, 20), kGranted);
  EXPECT_EQ(OtherProcessLocks(10, 20), kRefused);
  EXPECT_EQ(Lock(ro, 1, 10, 20), kGranted);
  dos_.Close(ro);
}

#ifdef F_OFD_SETLK
// Plain process locks never conflict within one process, and closing any descriptor of the file
// drops them all. Open-file-description locks belong to one open, which both checks rely on.
TEST_F(DosLocksTest, TwoOpensInOneProcessConflictLikeDos) {
  FileHandle second = -1;
  ASSERT_EQ(dos_.Open(path_, kModeReadWriteDenyNone, &second), kDosOk);
  ASSERT_EQ(Lock(fd_, 0, 0, 69), kGranted);
  EXPECT_EQ(Lock(second, 0, 30, 69), kRefused);
  dos_.Close(second);  // closing another open drops nothing of ours
  EXPECT_EQ(OtherProcessLocks(0, 69), kRefused);
}
#endif

TEST_F(DosLocksTest, AnswersWithoutTheKernel) {
  // Yields a descriptor number that was valid a moment ago and is now closed.
  int closed = dup(fd_);
  close(closed);
  struct Case {
    const char* name;
    FileHandle h;
    uint8_t sub;
    // To fcntl a length of 0 means through to the end of the file, so it cannot be passed on as it
    // is. The handle is still checked: a closed one gives an error even at length 0.
    uint32_t length;
    Answer want;
  } cases[] = {
      {"subfunction 2 is an invalid function", fd_, 2, 69, {kDosInvalidFunction, true}},
      {"subfunction 255 too", fd_, 255, 69, {kDosInvalidFunction, true}},
      {"zero-length lock covers nothing", fd_, 0, 0, kGranted},
      {"the SHARE probe never answers 1", 0, 1, 0, kGranted},
      {"zero length on a closed handle", closed, 1, 0, {kDosInvalidHandle, true}},
      {"lock on a closed handle", closed, 0, 69, {kDosInvalidHandle, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lock(c.h, c.sub, 0, c.length), c.want);
  }
  // A zero-length lock must not have locked "to the end of the file".
  EXPECT_EQ(OtherProcessLocks(0, 69), kGranted);
}

// Replaced system calls: a script of errno answers, then the real fcntl.
std::vector<int> g_cmds;
std::vector<int> g_script;  // errno per call; 0 passes the call on

// Logs the command before consulting the script, so failed attempts count too. Each call uses up
// one entry, and an empty script leaves the real fcntl in charge.
int ScriptedFcntl(int fd, int cmd, struct flock* fl) {
  g_cmds.push_back(cmd);
  if (!g_script.empty()) {
    int err = g_script.front();
    g_script.erase(g_script.begin());
    if (err != 0) {
      errno = err;
      return -1;
    }
  }
  return fcntl(fd, cmd, fl);
}

#ifdef F_OFD_SETLK
// Imitates a kernel that does not know the open-file-description command and answers EINVAL.
int NoOfdFcntl(int fd, int cmd, struct flock* fl) {
  g_cmds.push_back(cmd);
  if (cmd == F_OFD_SETLK) {
    errno = EINVAL;
    return -1;
  }
  return fcntl(fd, cmd, fl);
}

TEST_F(DosLocksTest, WithoutOfdLocksProcessLocksServe) {
  g_cmds.clear();
  SetLockSyscall(NoOfdFcntl);
  EXPECT_EQ(Lock(fd_, 0, 0, 69), kGranted);
  EXPECT_EQ(Lock(fd_, 1, 0, 69), kGranted);
  // Learnt once: the second request goes straight to the process lock.
  EXPECT_EQ(g_cmds, (std::vector<int>{F_OFD_SETLK, F_SETLK, F_SETLK}));
  ASSERT_EQ(Lock(fd_, 0, 0, 69), kGranted);
  EXPECT_EQ(OtherProcessLocks(0, 69), kRefused);
}
#endif

TEST_F(DosLocksTest, ErrnoAnswers) {
  struct Case {
    const char* name;
    std::vector<int> script;
    Answer want;
    // EINTR twice and then the real call make 3. The other errors stop after 1, so they bring
    // neither a retry nor the fallback.
    size_t want_calls;
  } cases[] = {
      {"EINTR is retried", {EINTR, EINTR}, kGranted, 3},
      {"EAGAIN is a lock violation", {EAGAIN}, kRefused, 1},
      {"EACCES is a lock violation", {EACCES}, kRefused, 1},
      {"no lock table room", {ENOLCK}, {36, true}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLockSyscall(ScriptedFcntl);
    g_cmds.clear();
    g_script = c.script;
    EXPECT_EQ(Lock(fd_, 0, 0, 69), c.want);
    EXPECT_EQ(g_cmds.size(), c.want_calls);
    // The real call returns before the unlock, which clears the region the EINTR row was granted.
    SetLockSyscall(nullptr);
    (void)Lock(fd_, 1, 0, 69);
  }
}

}  // namespace
