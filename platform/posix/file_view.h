// Files read in place through a window mapped over them, while another process may
// cut them short: a page the file no longer reaches raises SIGBUS, which the handler
// here answers by putting a page of zeros in its place and counting it, so the
// reader goes on and looks at the file's size again.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

/// Installs the SIGBUS handler unless it is the one in place; a SIGBUS outside the
/// mappings registered here goes on to the handler that was there before.
void GuardViewFaults();
/// Makes [bytes, bytes+length) a mapping whose faults are answered; false when the
/// table of them is full (the mapping is then not to be read in place).
[[nodiscard]] bool RegisterViewMapping(const uint8_t* bytes, size_t length);
void UnregisterViewMapping(const uint8_t* bytes);
/// The pages answered with zeros so far, in any mapping.
uint32_t ViewFaultCount();
/// Where that count is kept (written only by the handler), and the page size the
/// handler answers in.
const volatile sig_atomic_t* ViewFaultCounter();
uint32_t ViewPageSize();

/// One read-only window over a part of one file at a time, registered with the
/// handler, so that the pages resident stay few however large the file is.
class FileWindow {
 public:
  FileWindow() = default;
  ~FileWindow() { Drop(); }
  /// A copy holds no window of the original's.
  FileWindow(const FileWindow&) {}
  FileWindow& operator=(const FileWindow& other) {
    if (this != &other) Drop();
    return *this;
  }

  /// The bytes at offset of fd (a file of size bytes, dev and ino as fstat gave
  /// them), mapped so far as [offset, offset+n) lies within the file; the window
  /// held serves when it covers them and no fault put zeros in it. nullptr when
  /// the file cannot be mapped.
  const uint8_t* Map(int fd, uint64_t size, uint64_t dev, uint64_t ino, uint64_t offset,
                     uint64_t n);
  /// The descriptor of the window held, -1 when none.
  int fd() const { return fd_; }
  /// True when the file still reaches end (within the last Map's bytes): a page past
  /// it is read, and only where that cannot tell, the size is looked at.
  bool Reaches(uint64_t end) const;
  void Drop();

 private:
  int fd_ = -1;
  uint8_t* bytes_ = nullptr;  // the file's byte at start_
  uint64_t start_ = 0, length_ = 0;
  uint64_t size_ = 0;  // the file's size at the last Map
  uint64_t dev_ = 0, ino_ = 0;
  uint32_t faults_ = 0;  // ViewFaultCount() when mapped
};
