// Copies out of a mapping whose file was cut under it: the pages past the new end
// answer a failed copy (SIGBUS caught), those before it copy, and the handler that
// was there before is there again after.
#include "platform/posix/mapped_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/scoped_temp_dir.h"

namespace {

void NoteBusError(int) {}

TEST(MappedCopy, APagePastTheFilesEndIsAFailedCopyNotACrash) {
  test_support::ScopedTempDir scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string path = scratch.path() + "cut.dat";
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<char> bytes(3 * page, 'x');
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  void* map = mmap(nullptr, 3 * page, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  const auto* at = static_cast<const uint8_t*>(map);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(page / 2)), 0);  // another process cuts it

  struct sigaction mine {
  }, before{}, after{};
  mine.sa_handler = NoteBusError;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGBUS, &mine, &before), 0);
  uint8_t into[16] = {};
  EXPECT_TRUE(CopyFromMapping(into, at, sizeof into));
  EXPECT_EQ(into[0], 'x');
  EXPECT_FALSE(CopyFromMapping(into, at + page, sizeof into)) << "past the end";
  EXPECT_FALSE(CopyFromMapping(into, at + 2 * page, sizeof into)) << "again, unblocked";
  const RecordRange ranges[] = {{0, 4}};
  EXPECT_TRUE(CopyRangesFromMapping(into, at, 8, 2, ranges, 1));
  EXPECT_FALSE(CopyRangesFromMapping(into, at, page, 3, ranges, 1)) << "the second record";
  ASSERT_EQ(sigaction(SIGBUS, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, NoteBusError) << "the handler that was there is back";
  munmap(map, 3 * page);
  close(fd);
}

}  // namespace
