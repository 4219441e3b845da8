// Finding and reading the drop file a host names on the door's command line: the
// file itself or the directory that holds it, its name in either letter case,
// through the machine's Dos service. Everything that is not a readable drop file
// (missing, unreadable, a directory without one, a FIFO or device, more than 64 KiB,
// empty, cut short, not text) is refused with one line that names the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/host/drops/drop_file.h"
#include "platform/dos.h"

/// A drop file is a few hundred bytes; anything past this is not one.
constexpr uint32_t kMaxDropFileBytes = 64 * 1024;

struct DropFound {
  std::string path;       // the file read, in full (the name's case as given)
  std::string directory;  // its directory, full, ending in the separator
  DropFile drop;
};

/// Reads the drop file at path, or in the directory path: DOOR32.SYS, DOOR.SYS,
/// CHAIN.TXT, then DORINFO1.DEF to DORINFO9.DEF and DORINFO0.DEF, the first there.
/// False with *why ("/sbbs/node1/DOOR32.SYS: line 9: ...") otherwise.
[[nodiscard]] bool ReadDropFile(Dos& dos, std::string_view path, DropFound* out, std::string* why);

/// The directory a drop-file parameter names: the path itself when it is a
/// directory, else the one that holds it; full, ending in the separator.
std::string DropDirectory(const Dos& dos, std::string_view path);
