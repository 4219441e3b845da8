// PARDAVEL_SNAPSHOT: the local screen kept when the door ends, for bug reports and
// for tests that look at what the sysop saw: a picture for a name ending in .png,
// UTF-8 text for any other.
#pragma once
#include <string>

#include "platform/screen_buffer.h"

/// True when the path names a picture (it ends in ".png", in any letter case).
bool IsPictureName(const std::string& path);
/// Writes the screen to path, replacing the file: a PNG picture (screen_picture.h)
/// or screen.SnapshotText(). False with *err when the file cannot be written
/// completely.
[[nodiscard]] bool WriteSnapshot(const ScreenBuffer& screen, const std::string& path,
                                 std::string* err);
