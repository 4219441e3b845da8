// The real DOS services on POSIX. A file handle is the POSIX descriptor itself.
// Files and paths live in dos_files.cc, region locks in dos_locks.cc, running the
// command interpreter in dos_exec.cc.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/file_view.h"
#include "platform/posix/mapped_copy.h"

class PosixDos : public Dos {
 public:
  /// Runs a program with the local terminal handed back; set by the machine factory.
  /// Answers as Exec does.
  using ExecFn =
      std::function<int(std::string_view program, std::string_view args, std::string* why)>;

  PosixDos(int argc, char** argv);

  uint16_t Open(std::string_view path, uint8_t mode, FileHandle* out) override;
  uint16_t OpenAppend(std::string_view path, uint8_t mode, FileHandle* out) override;
  uint16_t Create(std::string_view path, FileHandle* out) override;
  uint16_t Read(FileHandle h, void* buf, uint32_t n, uint32_t* got) override;
  uint16_t Write(FileHandle h, const void* buf, uint32_t n, uint32_t* put) override;
  uint16_t Seek(FileHandle h, uint32_t offset) override;
  uint16_t Position(FileHandle h, uint32_t* offset) override;
  uint16_t Size(FileHandle h, uint32_t* size) override;
  uint16_t Close(FileHandle h) override;
  /// Through a read-only mapping of the file, as large as the file was when last
  /// looked at; grown when a read reaches past it.
  uint16_t ReadRecordRanges(FileHandle h, uint32_t offset, uint32_t stride, uint32_t count,
                            const RecordRange* ranges, uint32_t range_count, uint8_t* into,
                            uint32_t* records) override;
  /// Through a read-only window mapped over the file (file_view.h), made afresh when
  /// the bytes lie outside it or a fault put zeros in it.
  uint16_t View(FileHandle h, uint32_t offset, uint32_t n, const uint8_t** bytes,
                uint32_t* got) override;
  /// A page past end is read: one the file no longer reaches faults, and then (or
  /// near the file's end as viewed) its size is looked at.
  bool ViewStillReaches(FileHandle h, uint32_t end) override;
  ViewFaults ViewFaultWatch() const override;
  uint16_t RegionLock(FileHandle h, uint8_t subfunction, uint32_t start, uint32_t length,
                      bool* carry) override;
  uint16_t ReadLockRegion(FileHandle h, uint32_t start, uint32_t length, uint32_t wait_ms) override;
  uint16_t UnlockRegion(FileHandle h, uint32_t start, uint32_t length) override;
  uint16_t ShareLockFile(FileHandle h, uint32_t wait_ms) override;
  uint16_t UnlockFile(FileHandle h) override;
  bool GetEnv(std::string_view name, std::string* value) const override;
  std::string FullPath(std::string_view path) const override;
  char PathSeparator() const override { return '/'; }
  bool FindFirst(std::string_view pattern, uint8_t attr_mask) const override;
  std::string CommandTail() const override { return command_tail_; }
  std::vector<std::string> CommandArguments() const override { return arguments_; }
  std::string LastOpenFailure() const override { return last_open_failure_; }
  int Exec(std::string_view program, std::string_view args, std::string* why) override;
  /// The path mapped as the log's opens map it.
  void SetLastResortLog(std::string_view path, bool locked) override;

  void set_exec(ExecFn fn) { exec_ = std::move(fn); }

  /// The host path a DOS or host path names: drive letters through
  /// PARDAVEL_DRIVE_<letter>, backslashes as slashes, absolute, "." and ".."
  /// resolved. No letter is upper-cased.
  std::string MapPath(std::string_view path) const;
  /// MapPath, then each missing component looked up without regard to case (an
  /// exact match wins). Returns the mapped path when nothing matches.
  std::string ResolveExisting(std::string_view path) const;

 private:
  /// ResolveExisting, and what the one look at the name found: *seen says whether
  /// *st holds it (the name as given is there and was looked at through any link).
  std::string ResolveLooking(std::string_view path, struct stat* st, bool* seen) const;
  /// Open, OpenAppend and Create: the name resolved without regard to case and
  /// opened, only a regular file kept.
  uint16_t OpenResolved(std::string_view path, int flags, FileHandle* out, std::string* failure);
  /// The look the open of h took, when nothing was done since: the first size asked
  /// after an open needs no call of its own. Once only; every other call on a file
  /// (a read, a write, a seek, a lock that may have waited, a close) forgets it.
  bool TakeFresh(FileHandle h, struct stat* st);

  std::string command_tail_;
  std::vector<std::string> arguments_;
  FileMappings mappings_;
  FileWindow window_;  // the last View that was read in place
  std::string last_open_failure_;
  FileHandle fresh_fd_ = -1;  // the file fresh_ was taken of, right after its open
  struct stat fresh_ {};
  ExecFn exec_;
};
