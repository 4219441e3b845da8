// PARDAVEL_SNAPSHOT: the local screen written as UTF-8 text when the door ends,
// for bug reports and for tests that look at what the sysop saw.
#pragma once
#include <string>

#include "platform/screen_buffer.h"

/// Writes screen.SnapshotText() to path, replacing the file. False when the file
/// cannot be written completely.
[[nodiscard]] bool WriteSnapshot(const ScreenBuffer& screen, const std::string& path);
