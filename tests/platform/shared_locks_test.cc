// The shared locks today's hosts expect of a reader, on a real file, with a real
// second process as the host: a read lock of records (Synchronet's kind) and a
// shared lock of the whole file (WWIV's kind). Readers share; a writer holds them
// off until it lets go, which the reader sees within its wait; the wait itself is
// stepped through the replaceable pause, so no test sleeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/dos_locks.h"
#include "platform/posix/posix_dos.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

// Another process holding a lock of the file until told to let go.
class Holder {
 public:
  enum Kind { kRecordWrite, kRecordRead, kFileExclusive, kFileShared };

  // The child takes the lock and answers one byte, "L" or "F". The parent blocks on that byte, so
  // held() is settled when the constructor returns. If a pipe or the fork fails, held() stays
  // false.
  Holder(const std::string& path, Kind kind, uint32_t start = 0, uint32_t length = 0) {
    int cmd[2], ack[2];
    if (pipe(cmd) != 0 || pipe(ack) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child must drop its copy of the command pipe's write end, or its read loop below would
      // never see end of file and the destructor's waitpid would hang.
      close(cmd[1]);
      close(ack[0]);
      // Opened after the fork so the child has an open file description of its own. Both flock and
      // OFD locks belong to the description, so a lock taken through an inherited one would not
      // conflict with the parent's.
      const int fd = open(path.c_str(), O_RDWR);
      const bool held = fd >= 0 && Take(fd, kind, start, length);
      (void)!write(ack[1], held ? "L" : "F", 1);
      char c;
      while (read(cmd[0], &c, 1) == 1) {
        if (c == 'R') Release(fd, kind, start, length);
        (void)!write(ack[1], "r", 1);
      }
      // Skips the exit handlers and stdio buffers copied from the test process, which exit() would
      // run and flush a second time.
      _exit(0);
    }
    close(cmd[0]);
    close(ack[1]);
    cmd_ = cmd[1];
    ack_ = ack[0];
    char c = 0;
    held_ = read(ack_, &c, 1) == 1 && c == 'L';
  }
  // Closing the command pipe ends the child's read loop, and its exit drops the lock. Waiting for
  // it means the lock is gone once a temporary Holder's statement ends.
  ~Holder() {
    if (pid_ <= 0) return;
    close(cmd_);
    close(ack_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  bool held() const { return held_; }
  /// Lets go, and returns once it has.
  void Release() {
    // Waits for the child's "r", so the unlock has already happened when this returns.
    char c = 0;
    if (write(cmd_, "R", 1) == 1) (void)!read(ack_, &c, 1);
  }

 private:
  static bool Take(int fd, Kind kind, uint32_t start, uint32_t length) {
    switch (kind) {
      case kRecordWrite:
      case kRecordRead: {
        // Zeroed because OFD calls require l_pid to be 0. A length of 0 reaches to the end of the
        // file.
        struct flock fl = {};
        fl.l_type = kind == kRecordWrite ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        return fcntl(fd, F_OFD_SETLK, &fl) == 0;
      }
      case kFileExclusive: return flock(fd, LOCK_EX | LOCK_NB) == 0;
      case kFileShared: return flock(fd, LOCK_SH | LOCK_NB) == 0;
    }
    return false;
  }
  static void Release(int fd, Kind kind, uint32_t start, uint32_t length) {
    if (kind == kFileExclusive || kind == kFileShared) {
      flock(fd, LOCK_UN);
      return;
    }
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fcntl(fd, F_OFD_SETLK, &fl);
  }

  pid_t pid_ = -1;
  int cmd_ = -1, ack_ = -1;
  bool held_ = false;
};

// The pause between tries: recorded, and after `release_after` of them the holder
// lets go.
std::vector<uint32_t> g_pauses;
Holder* g_holder = nullptr;
size_t g_release_after = 0;

void SteppedPause(uint32_t ms) {
  g_pauses.push_back(ms);
  // Equality, not >=, so the holder is told only once.
  if (g_holder != nullptr && g_pauses.size() == g_release_after) g_holder->Release();
}

class SharedLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok()) << scratch_.error();
    std::ofstream(path_) << std::string(3000, '.');
    ASSERT_EQ(dos_.Open(path_, kModeReadDenyNone, &fd_), kDosOk);
    g_pauses.clear();
    g_holder = nullptr;
    SetLockPause(SteppedPause);
  }
  void TearDown() override {
    SetLockPause(nullptr);
    g_holder = nullptr;
    if (fd_ >= 0) dos_.Close(fd_);
  }

  test_support::ScopedTempDir scratch_;
  // Initialised from scratch_, so it must stay declared after it.
  const std::string path_ = scratch_.Sub("user.tab");
  PosixDos dos_{0, nullptr};
  FileHandle fd_ = -1;
};

TEST_F(SharedLocksTest, ReadLocksShareRecordsAndKeepWritersOff) {
  ASSERT_EQ(dos_.ReadLockRegion(fd_, 1000, 1000, 0), kDosOk);
  {
    Holder reader(path_, Holder::kRecordRead, 1000, 1000);
    EXPECT_TRUE(reader.held()) << "another reader shares the record";
  }
  // Bytes 1500 to 1509 fall inside the locked 1000 to 1999; the next check starts at 2000, the
  // first byte past it.
  EXPECT_FALSE(Holder(path_, Holder::kRecordWrite, 1500, 10).held());
  EXPECT_TRUE(Holder(path_, Holder::kRecordWrite, 2000, 1000).held()) << "the next record is free";
  ASSERT_EQ(dos_.UnlockRegion(fd_, 1000, 1000), kDosOk);
  EXPECT_TRUE(Holder(path_, Holder::kRecordWrite, 1500, 10).held());
}

TEST_F(SharedLocksTest, AReaderWaitsOutAWriterThatLetsGo) {
  struct Row {
    const char* name;
    Holder::Kind writer;
    bool whole_file;
  };
  const Row rows[] = {
      {"a record writer", Holder::kRecordWrite, false},
      {"a whole-file writer", Holder::kFileExclusive, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Holder writer(path_, row.writer, 0, 1000);
    ASSERT_TRUE(writer.held());
    auto lock = [&](uint32_t wait_ms) {
      return row.whole_file ? dos_.ShareLockFile(fd_, wait_ms)
                            : dos_.ReadLockRegion(fd_, 0, 1000, wait_ms);
    };
    g_pauses.clear();
    EXPECT_EQ(lock(0), kDosLockViolation) << "no wait: refused at once";
    EXPECT_TRUE(g_pauses.empty());
    g_holder = &writer;
    // The sixth pause frees the lock and the try after it succeeds. The pauses add up to 47 ms,
    // far below the 60000 allowed.
    g_release_after = 6;
    EXPECT_EQ(lock(60000), kDosOk);
    EXPECT_EQ(g_pauses, (std::vector<uint32_t>{1, 2, 4, 8, 16, 16})) << "pauses grow to 16 ms";
    // The writer dies at the end of this pass, so the pointer must not outlive it.
    g_holder = nullptr;
    if (row.whole_file) {
      EXPECT_EQ(dos_.UnlockFile(fd_), kDosOk);
    } else {
      EXPECT_EQ(dos_.UnlockRegion(fd_, 0, 1000), kDosOk);
    }
  }
}

TEST_F(SharedLocksTest, AWholeFileLockIsSharedWithReadersOnly) {
  {
    Holder reader(path_, Holder::kFileShared);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(dos_.ShareLockFile(fd_, 0), kDosOk) << "readers share";
  }
  // The shared lock taken above outlives that reader, so it alone refuses this writer.
  EXPECT_FALSE(Holder(path_, Holder::kFileExclusive).held()) << "a writer waits for the reader";
  ASSERT_EQ(dos_.UnlockFile(fd_), kDosOk);
  EXPECT_TRUE(Holder(path_, Holder::kFileExclusive).held());
}

TEST_F(SharedLocksTest, AnswersWithoutTheKernel) {
  // A descriptor number that is no longer open. The Holder below may reuse it for its pipes, but
  // closes them before the next statement.
  const int closed = dup(fd_);
  close(closed);
  // To fcntl a length of 0 means the rest of the file; the writer over all 3000 bytes proves that
  // nothing was locked.
  EXPECT_EQ(dos_.ReadLockRegion(fd_, 0, 0, 0), kDosOk) << "no bytes, no lock";
  EXPECT_TRUE(Holder(path_, Holder::kRecordWrite, 0, 3000).held());
  EXPECT_EQ(dos_.ReadLockRegion(closed, 0, 10, 0), kDosInvalidHandle);
  EXPECT_EQ(dos_.UnlockRegion(closed, 0, 10), kDosInvalidHandle);
  EXPECT_EQ(dos_.ShareLockFile(closed, 0), kDosInvalidHandle);
  EXPECT_EQ(dos_.UnlockFile(closed), kDosInvalidHandle);
}

}  // namespace
