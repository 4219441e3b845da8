// MS-DOS services the door uses: files opened with an open-mode byte, region locks
// (function 5Ch, and the shared locks today's hosts expect of a reader), the
// environment, full paths, directory search, the command line and running the
// command interpreter. Paths are DOS paths (C:\RA\CONFIG.RA) or
// host paths; the real service maps them onto the host file system.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using FileHandle = int;

/// DOS error codes as the door sees them.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosInvalidData = 13,
  kDosReadFault = 30,
  kDosWriteFault = 29,
};

/// Open modes: access in bits 0-2 (0 read, 1 write, 2 read-write), sharing in bits 4-6.
constexpr uint8_t kModeReadDenyWrite = 32;
constexpr uint8_t kModeReadDenyNone = 64;
constexpr uint8_t kModeReadWriteDenyNone = 66;

/// Bytes [start, start+length) of a record.
struct RecordRange {
  uint32_t start;
  uint32_t length;
};

/// Directory-search attribute bits.
constexpr uint8_t kAttrAll = 63;

class Dos {
 public:
  virtual ~Dos() = default;

  // Files. Each returns a DOS error code, kDosOk on success.
  [[nodiscard]] virtual uint16_t Open(std::string_view path, uint8_t mode, FileHandle* out) = 0;
  /// Like Open, but every write lands at the true end of the file, whatever the
  /// position: two processes appending never overwrite each other. With write
  /// access a missing file is created (never truncated).
  [[nodiscard]] virtual uint16_t OpenAppend(std::string_view path, uint8_t mode,
                                            FileHandle* out) = 0;
  /// Creates (or truncates) the file, open for reading and writing.
  [[nodiscard]] virtual uint16_t Create(std::string_view path, FileHandle* out) = 0;
  /// *got < n is a short read (end of file), not an error; the buffer past *got is
  /// left as it was.
  [[nodiscard]] virtual uint16_t Read(FileHandle h, void* buf, uint32_t n, uint32_t* got) = 0;
  /// n == 0 writes nothing and sets the file's size to the current position, as DOS
  /// does for a write of no bytes (function 40h, CX 0).
  [[nodiscard]] virtual uint16_t Write(FileHandle h, const void* buf, uint32_t n,
                                       uint32_t* put) = 0;
  [[nodiscard]] virtual uint16_t Seek(FileHandle h, uint32_t offset) = 0;
  [[nodiscard]] virtual uint16_t Position(FileHandle h, uint32_t* offset) = 0;
  [[nodiscard]] virtual uint16_t Size(FileHandle h, uint32_t* size) = 0;
  virtual uint16_t Close(FileHandle h) = 0;
  /// The ranges of count records of stride bytes from offset on, each copied to the
  /// same place in its record's stride of into (the records' other bytes may be
  /// copied too, or left as they were). *records: how many records lay wholly within
  /// the file; fewer than count is the file's end, as a short Read is. A file that
  /// shrinks under the call ends the count; it never faults the door. The real
  /// service reads through a mapping of the file, this one reads whole records.
  [[nodiscard]] virtual uint16_t ReadRecordRanges(FileHandle h, uint32_t offset, uint32_t stride,
                                                  uint32_t count, const RecordRange* ranges,
                                                  uint32_t range_count, uint8_t* into,
                                                  uint32_t* records) {
    (void)ranges;
    (void)range_count;
    *records = 0;
    const uint16_t sought = Seek(h, offset);
    if (sought != kDosOk) return sought;
    uint32_t got = 0;
    const uint16_t read = Read(h, into, stride * count, &got);
    if (read == kDosOk) *records = got / stride;
    return read;
  }

  /// Up to n bytes of the file from offset, as it reaches now: *got fewer than n at
  /// its end (0 at or past it), *bytes valid until the next View or Close. The real
  /// service maps the file and reads nothing: later writes by others show through,
  /// and a page the file no longer reaches reads as zeros (ViewStillReaches tells).
  /// This one reads them into a buffer of its own (one for all files), a copy that
  /// stays as it was read.
  [[nodiscard]] virtual uint16_t View(FileHandle h, uint32_t offset, uint32_t n,
                                      const uint8_t** bytes, uint32_t* got) {
    *bytes = nullptr;
    *got = 0;
    const uint16_t sought = Seek(h, offset);
    if (sought != kDosOk) return sought;
    if (view_copy_.size() < n) view_copy_.resize(n);
    const uint16_t read = Read(h, view_copy_.data(), n, got);
    *bytes = view_copy_.data();
    return read;
  }
  /// After a View of h: false when the file no longer reaches end (a file offset the
  /// view reached), so that the bytes viewed before it may be zeros, not the file's.
  /// To be asked after the bytes were read. A copy always holds what was read.
  [[nodiscard]] virtual bool ViewStillReaches(FileHandle h, uint32_t end) {
    (void)h;
    (void)end;
    return true;
  }
  /// How a reader asks ViewStillReaches of bytes it has viewed without a call: where
  /// the service counts the pages its views found the file no longer reaches, and
  /// the size of a page. After a View that returned them, a read of the first byte
  /// of the page after end, within the bytes viewed, that leaves the count as it was
  /// at the View answers true. No count (copies): ask ViewStillReaches.
  struct ViewFaults {
    const volatile std::sig_atomic_t* count = nullptr;
    uint32_t page = 0;  // a power of two
  };
  virtual ViewFaults ViewFaultWatch() const { return {}; }

  /// Function 5Ch: subfunction 0 locks, 1 unlocks [start, start+length). Returns AX;
  /// *carry is set when DOS refused, AX then holding the error code (33 for a region
  /// another process holds, 1 where nothing serves region locks).
  virtual uint16_t RegionLock(FileHandle h, uint8_t subfunction, uint32_t start, uint32_t length,
                              bool* carry) = 0;

  // Shared locks, as a host's own readers take them: other readers may hold the same
  // bytes at once, a writer may not. Each waits up to wait_ms while a writer holds
  // them, then answers kDosLockViolation; kDosInvalidHandle for a closed handle.
  /// A read lock of [start, start+length) (a record lock); a length of 0 locks
  /// nothing and answers kDosOk.
  [[nodiscard]] virtual uint16_t ReadLockRegion(FileHandle h, uint32_t start, uint32_t length,
                                                uint32_t wait_ms) = 0;
  /// Releases a read lock of those bytes.
  virtual uint16_t UnlockRegion(FileHandle h, uint32_t start, uint32_t length) = 0;
  /// A shared lock of the whole file (the kind some hosts take on every open of a
  /// file, apart from record locks).
  [[nodiscard]] virtual uint16_t ShareLockFile(FileHandle h, uint32_t wait_ms) = 0;
  /// Releases the whole-file lock.
  virtual uint16_t UnlockFile(FileHandle h) = 0;

  /// False when the variable is not set.
  virtual bool GetEnv(std::string_view name, std::string* value) const = 0;
  /// The full form of a directory or file path on this system: absolute, "." and ".."
  /// resolved. Works on the text alone; the path need not exist.
  virtual std::string FullPath(std::string_view path) const = 0;
  /// The system's path separator ('\\' on DOS, '/' here).
  virtual char PathSeparator() const = 0;
  /// True when a directory search for the name (wildcards * and ? allowed) with the
  /// attribute mask finds at least one entry.
  virtual bool FindFirst(std::string_view pattern, uint8_t attr_mask) const = 0;
  /// The program's command line after its name, as one text.
  virtual std::string CommandTail() const = 0;
  /// The same as the system handed it over, argument by argument: an argument may
  /// hold blanks (a host's path with a blank in it), which the tail cannot tell.
  virtual std::vector<std::string> CommandArguments() const = 0;
  /// For the sysop: the host path and the system's reason for the last Open that
  /// failed ("/srv/bbs/CONFIG.RA: No such file or directory"); empty before any.
  virtual std::string LastOpenFailure() const = 0;
  /// Runs the command interpreter (program, with an empty command line or args) and
  /// waits for it, handing the local terminal back while it runs. Returns its exit
  /// code, or -1 when it could not be started; *why (if given) then says for the
  /// sysop what was tried and what failed.
  virtual int Exec(std::string_view program, std::string_view args, std::string* why) = 0;
  /// The log a last-resort exit (out of memory, a crash) appends its one line to,
  /// region-locked when locked, as the log's own lines are; from now until another
  /// call names another.
  virtual void SetLastResortLog(std::string_view path, bool locked) = 0;

 private:
  std::vector<uint8_t> view_copy_;  // the bytes of the last View that read them
};
