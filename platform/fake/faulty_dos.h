// A Dos decorator with a fault plan, for lock-retry tests and fault sweeps: it hands
// every call to another Dos (a PosixDos on a temp dir, say) unless the plan says the
// call fails. It records every region request and shared lock, and counts the
// faults that fired.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

class FaultyDos : public Dos {
 public:
  static constexpr int kAlways = -1;

  struct LockRequest {
    FileHandle handle;
    uint8_t subfunction;
    uint32_t start;
    uint32_t length;
    bool operator==(const LockRequest&) const = default;
  };

  /// A shared lock asked for or given back (ReadLockRegion and friends).
  struct SharedLockRequest {
    enum Kind : uint8_t { kRegion, kRegionRelease, kFile, kFileRelease };
    Kind kind;
    FileHandle handle;
    uint32_t start = 0, length = 0;  // 0 for the whole-file kinds
    bool operator==(const SharedLockRequest&) const = default;
  };

  explicit FaultyDos(Dos* inner) : inner_(inner) {}

  // The plan.
  /// The next `times` region requests of subfunction (0 lock, 1 unlock; kAlways for
  /// every one) answer carry set and ax without reaching the inner Dos.
  void RefuseLocks(uint8_t subfunction, int times, uint16_t ax = kDosLockViolation);
  /// The next `times` shared locks (ReadLockRegion, ShareLockFile; kAlways for every
  /// one) answer error at once, as after a wait that a writer outlasted.
  void RefuseSharedLocks(int times, uint16_t error = kDosLockViolation);
  /// Opens (Open, OpenAppend, Create) of a file whose last path component is name
  /// (any case) fail with error, `times` times.
  void FailOpen(std::string_view name, uint16_t error = kDosAccessDenied, int times = kAlways);
  /// Reads of a file opened under that name fail with error, `times` times.
  void FailRead(std::string_view name, uint16_t error = kDosReadFault, int times = kAlways);
  /// Fault sweep: file call number n (1-based, counting Open, OpenAppend, Create,
  /// Read, Write, Seek, Position and Size) fails with error; when persistent, every
  /// file call from n on fails.
  void FailFileCall(int n, bool persistent, uint16_t error = kDosAccessDenied);
  /// Every View answers kDosAccessDenied with no bytes, as where no file can be viewed.
  void RefuseViews() { refuse_views_ = true; }
  void ClearPlan();

  // The record.
  int faults_fired() const { return faults_fired_; }
  int file_calls() const { return file_calls_; }
  const std::vector<LockRequest>& lock_requests() const { return lock_requests_; }
  const std::vector<SharedLockRequest>& shared_lock_requests() const {
    return shared_lock_requests_;
  }
  void ClearRecord();

  uint16_t Open(std::string_view path, uint8_t mode, FileHandle* out) override;
  uint16_t OpenAppend(std::string_view path, uint8_t mode, FileHandle* out) override;
  uint16_t Create(std::string_view path, FileHandle* out) override;
  uint16_t Read(FileHandle h, void* buf, uint32_t n, uint32_t* got) override;
  uint16_t Write(FileHandle h, const void* buf, uint32_t n, uint32_t* put) override;
  uint16_t Seek(FileHandle h, uint32_t offset) override;
  uint16_t Position(FileHandle h, uint32_t* offset) override;
  uint16_t Size(FileHandle h, uint32_t* size) override;
  /// Whole records read as Seek and Read (so the plan's faults reach it), then each
  /// record's bytes outside the ranges overwritten, as the real service may leave
  /// them: a reader that looks past its ranges reads no file bytes there.
  uint16_t ReadRecordRanges(FileHandle h, uint32_t offset, uint32_t stride, uint32_t count,
                            const RecordRange* ranges, uint32_t range_count, uint8_t* into,
                            uint32_t* records) override;
  /// A copy read through Seek and Read (the plan's faults reach it), or refused.
  uint16_t View(FileHandle h, uint32_t offset, uint32_t n, const uint8_t** bytes,
                uint32_t* got) override;
  uint16_t Close(FileHandle h) override;
  uint16_t RegionLock(FileHandle h, uint8_t subfunction, uint32_t start, uint32_t length,
                      bool* carry) override;
  uint16_t ReadLockRegion(FileHandle h, uint32_t start, uint32_t length, uint32_t wait_ms) override;
  uint16_t UnlockRegion(FileHandle h, uint32_t start, uint32_t length) override;
  uint16_t ShareLockFile(FileHandle h, uint32_t wait_ms) override;
  uint16_t UnlockFile(FileHandle h) override;
  bool GetEnv(std::string_view name, std::string* value) const override;
  std::string FullPath(std::string_view path) const override;
  char PathSeparator() const override;
  bool FindFirst(std::string_view pattern, uint8_t attr_mask) const override;
  std::string CommandTail() const override;
  std::vector<std::string> CommandArguments() const override;
  /// The inner Dos's, or the fault plan's own for an open it refused.
  std::string LastOpenFailure() const override;
  int Exec(std::string_view program, std::string_view args, std::string* why) override;
  void SetLastResortLog(std::string_view path, bool locked) override;

 private:
  struct Countdown {
    int remaining = 0;  // kAlways: never runs out
    uint16_t code = 0;
  };

  bool Fire(Countdown* c, uint16_t* code);
  /// Counts a file call; true (with *code) when the sweep says it fails.
  bool SweepFails(uint16_t* code);
  bool OpenFails(std::string_view path, uint16_t* code);
  void Remember(FileHandle h, std::string_view path);
  /// An open that the fault plan may refuse; a handle it gives is remembered.
  template <typename OpenFn>
  uint16_t GuardedOpen(std::string_view path, FileHandle* out, OpenFn open);

  Dos* inner_;
  bool refuse_views_ = false;
  Countdown lock_faults_[2];
  Countdown shared_lock_faults_;
  std::map<std::string, Countdown> open_faults_;  // keyed by upper-cased name
  std::map<std::string, Countdown> read_faults_;
  int sweep_at_ = 0;  // 0: no sweep
  bool sweep_persistent_ = false;
  uint16_t sweep_error_ = 0;
  std::map<FileHandle, std::string> names_;  // open handles by upper-cased name
  std::string refused_open_;                 // the last failed Open, when the plan refused it

  int faults_fired_ = 0;
  int file_calls_ = 0;
  std::vector<LockRequest> lock_requests_;
  std::vector<SharedLockRequest> shared_lock_requests_;
};
