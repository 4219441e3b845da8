// The host's log shared with others, end to end: another writer that holds its
// region lock for a second finishes its line before the door's comes, and a file
// size limit under the log (`ulimit -f`) cuts a line back whole instead of ending
// the door by SIGXFSZ in the middle of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// A multi-line host: the log is locked line by line; another program holds the
// lock on the log's end while it writes its own line in two parts, a second apart.
// The door asks again and again for two seconds and writes after it, never inside.
TEST(SharedLog, AWriterThatHoldsItsLockAWhileKeepsItsLineWhole) {
  fixture::BbsDescription bbs = StandardBbs(Callers(2));
  bbs.config->multi_line = true;
  Session s(bbs);
  const std::string log = s.dir() + "PARDAVEL.LOG";
  const std::string first = "> 15:12:18  host line, first half", second = ", second half\r\n";
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1000;  // the end and well past it
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  ASSERT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  s.Start({"-T:30"});
  DoorProcess& door = s.door();
  (void)door.WaitFor("never shown", milliseconds(1000));  // the door asks meanwhile
  ASSERT_EQ(write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  lock.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  close(fd);
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  EXPECT_FALSE(door.screen().Contains("LockError")) << door.screen().Text();
  door.Type("\r");
  s.ExpectNormalEnd();
  const std::vector<std::string> lines = FileLines(log);
  ASSERT_EQ(lines.size(), 3u) << FileText(log);
  EXPECT_EQ(lines[0], "> 15:12:18  host line, first half, second half");
  EXPECT_NE(lines[1].find("  User entered Pardavel 2.0e on node 1."), std::string::npos);
  EXPECT_NE(lines[2].find("  User left Pardavel 2.0e"), std::string::npos);
}

// The log 20 bytes short of the file size limit: neither of the door's lines fits.
// Each is cut back whole (the write was short, then EFBIG); the door ends as usual.
TEST(SharedLog, AFileSizeLimitCutsALineBackWhole) {
  constexpr size_t kLimit = 65536;
  Session s(StandardBbs(Callers(2)));
  const std::string log = s.dir() + "PARDAVEL.LOG";
  const std::string earlier = "> 09:00:00  earlier\r\n";
  const std::string fill = earlier + std::string(kLimit - 20 - earlier.size() - 2, 'x') + "\r\n";
  std::ofstream(log, std::ios::binary) << fill;
  DoorProcess& door = s.door();
  door.set_file_size_limit(kLimit);
  s.Start({"-T:30"});
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r");
  s.ExpectNormalEnd();
  EXPECT_EQ(FileText(log), fill) << "a part of a line was left";
}

}  // namespace
}  // namespace e2e
