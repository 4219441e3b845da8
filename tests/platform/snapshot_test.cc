// The snapshot file: the screen's text, and a path that cannot be written.
#include "platform/posix/snapshot.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SnapshotTest, WritesTheScreenText) {
  char tmpl[] = "/tmp/snapshot_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ScreenBuffer screen;
  for (char c : std::string("Hello \xdb")) screen.WriteChar(static_cast<uint8_t>(c));
  std::string path = dir + "/screen.txt";
  ASSERT_TRUE(WriteSnapshot(screen, path));
  EXPECT_EQ(ReadAll(path), screen.SnapshotText());
  EXPECT_EQ(ReadAll(path).substr(0, 10), "Hello \xe2\x96\x88\n");
  for (char c : std::string("\r\nsecond")) screen.WriteChar(static_cast<uint8_t>(c));
  ASSERT_TRUE(WriteSnapshot(screen, path));  // replaced, not appended
  EXPECT_EQ(ReadAll(path), screen.SnapshotText());
  EXPECT_FALSE(WriteSnapshot(screen, dir + "/missing/screen.txt"));
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
