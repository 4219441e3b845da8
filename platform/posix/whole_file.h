// One file written whole, for what the door leaves behind at its end (snapshots).
#pragma once
#include <string>
#include <string_view>

/// Creates or truncates path and writes bytes; false with *err ("PATH: reason")
/// when any of it failed, a disk that takes nothing counting as full.
[[nodiscard]] bool WriteWholeFile(const std::string& path, std::string_view bytes,
                                  std::string* err);
