// Copies out of a read-only mapping of a file that another process may shrink:
// a page past the file's new end raises SIGBUS, which the copy catches and answers
// as a failed copy instead of ending the door. The mappings are held per descriptor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/dos.h"

/// Copies n bytes from a mapping; false when a page of it lay past the file's end.
/// The bytes copied before that are in dst.
[[nodiscard]] bool CopyFromMapping(uint8_t* dst, const uint8_t* src, size_t n);

/// The same for ranges of count records of stride bytes: range k of record r is
/// copied from src + r*stride + start to dst + r*stride + start.
[[nodiscard]] bool CopyRangesFromMapping(uint8_t* dst, const uint8_t* src, size_t stride,
                                         size_t count, const RecordRange* ranges,
                                         size_t range_count);

/// Read-only mappings of open files, one per descriptor, each from the file's start.
/// A copy of the table holds none of the original's.
class FileMappings {
 public:
  FileMappings() = default;
  ~FileMappings();
  FileMappings(const FileMappings&) {}
  FileMappings& operator=(const FileMappings& other);
  FileMappings(FileMappings&& other) noexcept;
  FileMappings& operator=(FileMappings&& other) noexcept;

  /// The mapping of fd covering [0, end), made afresh when the one held is shorter
  /// or of another file (dev, ino: the file fd is open on now; a closed descriptor's
  /// number comes back for other files); nullptr when the file cannot be mapped.
  const uint8_t* MappedTo(int fd, size_t end, uint64_t dev, uint64_t ino);
  void Unmap(int fd);

 private:
  struct Mapping {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint64_t dev = 0, ino = 0;
  };
  void UnmapAll();
  std::map<int, Mapping> held_;
};
