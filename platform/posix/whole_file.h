// Files the door writes for the sysop (snapshots, pictures, the WAV recording):
// regular files only, never reached through a symbolic link, and written whole.
#pragma once
#include <string>
#include <string_view>

/// Opens path for writing as a regular file: created, or emptied when it is one.
/// A symbolic link is not followed, and a FIFO, device or socket is refused
/// without waiting for it. -1 with *err ("PATH: reason") when refused or failed.
[[nodiscard]] int OpenRegularForWriting(const std::string& path, std::string* err);
/// Opens path with OpenRegularForWriting and writes bytes; false with *err
/// ("PATH: reason") when any of it failed, a disk that takes nothing counting as full.
[[nodiscard]] bool WriteWholeFile(const std::string& path, std::string_view bytes,
                                  std::string* err);
