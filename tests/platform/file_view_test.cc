// Files viewed in place through the real DOS service: the bytes follow the file
// (writes and appends by others show), a file cut short under a view reads as zeros
// and is seen to end there, and a SIGBUS that is not a view's goes where it went.
#include "platform/posix/file_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/posix_dos.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

const auto kPage = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()) << scratch_.error(); }
  // A file of `pages` pages, page k filled with the letter 'a' + k; open for writing
  // beside the door's own handle, as another node would hold it.
  void Write(size_t pages) {
    other_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(other_, 0);
    for (size_t k = 0; k < pages; ++k) {
      const std::vector<char> page(kPage, static_cast<char>('a' + k));
      ASSERT_EQ(write(other_, page.data(), page.size()), static_cast<ssize_t>(page.size()));
    }
    ASSERT_EQ(dos_.Open(path_, kModeReadDenyNone, &h_), kDosOk);
  }
  void TearDown() override {
    if (h_ >= 0) (void)dos_.Close(h_);
    if (other_ >= 0) close(other_);
  }

  test_support::ScopedTempDir scratch_;
  std::string path_ = scratch_.path() + "view.dat";
  PosixDos dos_{0, nullptr};
  FileHandle h_ = -1;
  int other_ = -1;
};

TEST_F(FileViewTest, TheBytesAreTheFilesAsItIsNow) {
  Write(3);
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  struct Case {
    const char* name;
    uint32_t offset, n, want_got;
    char want_first;
  } cases[] = {
      {"from the start", 0, 100, 100, 'a'},
      {"across pages", kPage - 1, 2, 2, 'a'},
      {"cut where the file ends", 3 * kPage - 10, 100, 10, 'c'},
      {"at the end: nothing", 3 * kPage, 5, 0, 0},
      {"past the end: nothing", 9 * kPage, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dos_.View(h_, c.offset, c.n, &bytes, &got), kDosOk);
    EXPECT_EQ(got, c.want_got);
    if (got > 0) {
      EXPECT_EQ(bytes[0], c.want_first);
    }
  }
  ASSERT_EQ(dos_.View(h_, 0, 3 * kPage, &bytes, &got), kDosOk);
  ASSERT_EQ(pwrite(other_, "Z", 1, kPage + 7), 1);
  EXPECT_EQ(bytes[kPage + 7], 'Z') << "a write since shows through: nothing was copied";
  ASSERT_EQ(pwrite(other_, "dd", 2, 3 * kPage), 2);
  ASSERT_EQ(dos_.View(h_, 3 * kPage, 100, &bytes, &got), kDosOk);
  EXPECT_EQ(got, 2u) << "an append is seen at the next view";
  EXPECT_EQ(bytes[1], 'd');
  EXPECT_TRUE(dos_.ViewStillReaches(h_, 3 * kPage + 2));
  ASSERT_EQ(dos_.Close(h_), kDosOk);
  EXPECT_EQ(dos_.View(h_, 0, 1, &bytes, &got), kDosInvalidHandle);
  h_ = -1;
}

// Another node cuts the file inside what the door has viewed: the pages it no longer
// reaches read as zeros (no fault ends the door), the part of the page it still
// reaches reads as zeros past its end, and the door is told so after its read.
TEST_F(FileViewTest, AFileCutUnderTheViewReadsAsZerosAndIsSeenToEnd) {
  Write(4);
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  ASSERT_EQ(dos_.View(h_, 0, 4 * kPage, &bytes, &got), kDosOk);
  ASSERT_EQ(got, 4 * kPage);
  const uint32_t faults = ViewFaultCount();
  const uint32_t cut = kPage + 100;
  ASSERT_EQ(ftruncate(other_, cut), 0);
  EXPECT_EQ(bytes[kPage + 99], 'b') << "what the file still holds";
  EXPECT_EQ(bytes[kPage + 100], 0) << "the page the file ends in, past its end";
  EXPECT_EQ(bytes[2 * kPage + 5], 0) << "a page the file no longer reaches";
  EXPECT_EQ(bytes[3 * kPage], 0);
  EXPECT_GE(ViewFaultCount(), faults + 2) << "each page answered once";
  struct Case {
    const char* name;
    uint32_t end;
    bool reaches;
  } cases[] = {
      {"within what is left", 100, true},
      {"up to the cut", cut, true},
      {"one byte past the cut, in its page", cut + 1, false},
      {"in a page cut away", 3 * kPage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_.ViewStillReaches(h_, c.end), c.reaches);
  }
  // The file grows again: a new view holds its bytes, not the zeros put in.
  const std::vector<char> again(3 * kPage, 'n');
  ASSERT_EQ(pwrite(other_, again.data(), again.size(), kPage), static_cast<ssize_t>(again.size()));
  ASSERT_EQ(dos_.View(h_, 0, 4 * kPage, &bytes, &got), kDosOk);
  EXPECT_EQ(got, 4 * kPage);
  EXPECT_EQ(bytes[2 * kPage + 5], 'n');
  EXPECT_EQ(bytes[0], 'a');
}

// A cut inside the page that holds the end asked about gives no fault of itself
// there: the page after it is looked at.
TEST_F(FileViewTest, ACutInsideTheEndsPageIsSeenThroughThePageAfterIt) {
  Write(3);
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  ASSERT_EQ(dos_.View(h_, 0, 3 * kPage, &bytes, &got), kDosOk);
  EXPECT_TRUE(dos_.ViewStillReaches(h_, kPage + 10));
  ASSERT_EQ(ftruncate(other_, kPage + 5), 0);
  EXPECT_EQ(bytes[kPage + 9], 0);
  EXPECT_FALSE(dos_.ViewStillReaches(h_, kPage + 10));
  EXPECT_TRUE(dos_.ViewStillReaches(h_, kPage + 5));
}

// A SIGBUS of someone else's, with the views' handler in place above the one that
// was there: a fault in a mapping of the process's own, and one sent.
sigjmp_buf g_back;
void* volatile g_seen_at = nullptr;
volatile int g_seen_code = 0;

void NoteAndJumpBack(int, siginfo_t* info, void*) {
  g_seen_at = info->si_addr;
  g_seen_code = info->si_code;
  siglongjmp(g_back, 1);
}

// In a child of the test (a death test), so that the handlers it installs stay there.
int ForeignBusErrorsReachTheHandlerBefore(const std::string& dir) {
  struct sigaction mine {};
  mine.sa_sigaction = NoteAndJumpBack;
  mine.sa_flags = SA_SIGINFO;
  sigemptyset(&mine.sa_mask);
  if (sigaction(SIGBUS, &mine, nullptr) != 0) return 10;
  PosixDos dos(0, nullptr);
  const std::string viewed = dir + "viewed.dat", own = dir + "own.dat";
  const int vfd = open(viewed.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int ofd = open(own.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (vfd < 0 || ofd < 0 || ftruncate(vfd, 2 * kPage) != 0 || ftruncate(ofd, 2 * kPage) != 0) {
    return 11;
  }
  FileHandle h = -1;
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  if (dos.Open(viewed, kModeReadDenyNone, &h) != kDosOk ||
      dos.View(h, 0, 2 * kPage, &bytes, &got) != kDosOk) {
    return 12;
  }
  void* map = mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, ofd, 0);
  if (map == MAP_FAILED || ftruncate(ofd, 0) != 0) return 13;
  const auto* own_bytes = static_cast<const volatile uint8_t*>(map);
  if (sigsetjmp(g_back, 1) == 0) {
    (void)own_bytes[kPage];
    return 1;  // the fault was swallowed
  }
  if (g_seen_at != const_cast<const uint8_t*>(own_bytes) + kPage) return 2;
  if (sigsetjmp(g_back, 1) == 0) {
    raise(SIGBUS);
    return 3;
  }
  if (g_seen_code != SI_TKILL) return 4;
  // The view's own fault is still answered, and never reaches the handler before.
  g_seen_at = nullptr;
  if (sigsetjmp(g_back, 1) == 0) {
    if (ftruncate(vfd, 0) != 0) return 14;
    if (static_cast<const volatile uint8_t*>(bytes)[kPage] != 0) return 5;
  }
  if (g_seen_at != nullptr) return 6;
  return 0;
}

TEST_F(FileViewTest, ASigbusNotOfAViewGoesToTheHandlerThatWasThere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(ForeignBusErrorsReachTheHandlerBefore(scratch_.path())),
              ::testing::ExitedWithCode(0), "");
}

// With no handler before it, a SIGBUS of someone else's ends the process as SIGBUS.
TEST_F(FileViewTest, ASigbusNotOfAViewStillEndsAProcessWithNoHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = scratch_.path();
  EXPECT_EXIT(
      {
        signal(SIGBUS, SIG_DFL);
        PosixDos dos(0, nullptr);
        const std::string viewed = dir + "viewed.dat";
        const int vfd = open(viewed.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        FileHandle h = -1;
        const uint8_t* bytes = nullptr;
        uint32_t got = 0;
        if (vfd < 0 || ftruncate(vfd, kPage) != 0 ||
            dos.Open(viewed, kModeReadDenyNone, &h) != kDosOk ||
            dos.View(h, 0, kPage, &bytes, &got) != kDosOk) {
          _exit(10);
        }
        raise(SIGBUS);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
