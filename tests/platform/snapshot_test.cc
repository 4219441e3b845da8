// The snapshot file: the screen's text, and a path that cannot be written.
#include "platform/posix/snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_temp_dir.h"

namespace {

using test_support::ReadFileText;

TEST(SnapshotTest, WritesTheScreenText) {
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  ScreenBuffer screen;
  for (char c : std::string("Hello \xdb")) screen.WriteChar(static_cast<uint8_t>(c));
  std::string path = dir.Sub("screen.txt");
  ASSERT_TRUE(WriteSnapshot(screen, path));
  EXPECT_EQ(ReadFileText(path), screen.SnapshotText());
  EXPECT_EQ(ReadFileText(path).substr(0, 10), "Hello \xe2\x96\x88\n");
  for (char c : std::string("\r\nsecond")) screen.WriteChar(static_cast<uint8_t>(c));
  ASSERT_TRUE(WriteSnapshot(screen, path));  // replaced, not appended
  EXPECT_EQ(ReadFileText(path), screen.SnapshotText());
  EXPECT_FALSE(WriteSnapshot(screen, dir.Sub("missing/screen.txt")));
}

}  // namespace
