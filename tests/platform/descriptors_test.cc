// The two descriptor helpers on real descriptors: WriteWhole on pipes that take
// everything, that are full (giving up, or waiting while a reader drains them),
// that fail; SameFile on pipes, sockets and terminals opened twice.
#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

namespace {

// A pipe whose write end is non-blocking and already full.
void FullPipe(int p[2]) {
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  // The flag goes on before the filling, or the write that finds no room would block for good. The
  // read end stays blocking, so a reader can wait for data.
  fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, '.');
  // Writes of 4096 bytes go into a Linux pipe whole or not at all, so the loop ends with EAGAIN
  // when no such chunk fits.
  while (write(p[1], chunk.data(), chunk.size()) > 0) {
  }
}

// Everything fd gives until its writer closes it.
std::string ReadToEnd(int fd) {
  // read returns 0 once every write end is closed, so the caller must close its own before joining
  // a thread that runs this.
  std::string all;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  return all;
}

TEST(WriteWhole, WritesAllOrSaysWhyNot) {
  // Running numbers make a lost or swapped piece visible, and 300000 bytes are more than the usual
  // 64 KiB pipe holds, so one write cannot take them.
  const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < 300000; ++i) t += std::to_string(i) + ' ';
    return t;
  }();
  struct Case {
    const char* name;
    bool full_first;  // the pipe is full and non-blocking before the write
    bool reader;      // a reader drains the pipe meanwhile
    WhenFull when_full;
    size_t want_written;
    int want_error;
  } cases[] = {
      {"a pipe that is read takes it all, in many writes", false, true, WhenFull::kGiveUp,
       text.size(), 0},
      {"a full pipe nobody reads: given up", true, false, WhenFull::kGiveUp, 0, EAGAIN},
      {"a full pipe that is read: waited for", true, true, WhenFull::kWait, text.size(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    if (c.full_first) {
      FullPipe(p);
    } else {
      ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    }
    std::string got;
    std::thread reader;
    // The reader must run before the write starts, since a blocking pipe with nobody draining it
    // would hang the test.
    if (c.reader) reader = std::thread([&] { got = ReadToEnd(p[0]); });
    // Starts at a value no row expects, so the 0 of a success has to come from WriteWhole.
    int error = -1;
    EXPECT_EQ(WriteWhole(p[1], text.data(), text.size(), c.when_full, &error), c.want_written);
    EXPECT_EQ(error, c.want_error);
    // Closing the write end lets ReadToEnd finish; joining first would deadlock. got belongs to
    // the thread until the join.
    close(p[1]);
    if (reader.joinable()) reader.join();
    close(p[0]);
    if (c.reader) {
      ASSERT_GE(got.size(), text.size());
      // In the row that starts with a full pipe the filler dots arrive first, so only the tail is
      // compared. The size check above keeps the subtraction from wrapping.
      EXPECT_EQ(got.substr(got.size() - text.size()), text) << "bytes lost or out of order";
    }
  }
}

TEST(WriteWhole, FailuresOfTheDescriptor) {
  struct Case {
    const char* name;
    // A function rather than a number, so each descriptor is opened when its own row runs.
    std::function<int()> open;
    int want_error;
  } cases[] = {
      {"a full disk", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
      {"a closed descriptor", [] { return 999; }, EBADF},
      {"a socket whose other end is gone",
       [] {
         int s[2];
         if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) != 0) return -1;
         close(s[1]);
         return s[0];
       },
       EPIPE},
  };
  // Without this, writing to the socket whose peer is closed would kill the process before EPIPE
  // could be returned.
  signal(SIGPIPE, SIG_IGN);  // the door ignores it too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = c.open();
    ASSERT_NE(fd, -1);
    int error = 0;
    // Even with kWait these calls must return at once: waiting is for a full descriptor, not for
    // other errors.
    EXPECT_EQ(WriteWhole(fd, "abc", 3, WhenFull::kWait, &error), 0u);
    EXPECT_EQ(error, c.want_error);
    if (fd != 999) close(fd);
  }
}

TEST(SameFile, KnowsDescriptorsOfOneThing) {
  int p[2], q[2], s[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(pipe(q), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // O_NOCTTY keeps this open from making the terminal the controlling one of the test process.
  int slave_again = open(ttyname(slave), O_RDWR | O_NOCTTY);
  struct Case {
    const char* name;
    int a, b;
    bool same;
  };
  // A dup shares its open file, but the terminal opened twice has two separate opens of one device
  // and must still match. The two ends of a socket pair are different sockets.
  const Case cases[] = {
      {"a pipe's end and its copy", p[1], dup(p[1]), true},
      {"two pipes", p[1], q[1], false},
      {"a socket and its copy", s[0], dup(s[0]), true},
      {"a socket pair's two ends", s[0], s[1], false},
      {"a terminal opened twice", slave, slave_again, true},
      {"a terminal and its master", slave, master, false},
      {"a closed descriptor", p[0], 999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SameFile(c.a, c.b), c.same);
  }
  for (int fd : {p[0], p[1], q[0], q[1], s[0], s[1], master, slave, slave_again}) close(fd);
}

}  // namespace
