// What the tests of the host user sources share: the machine they read on (real
// files through the DOS double with a fault plan, real SQLite with one, a fixed local
// zone), a source's whole read as text lines, the users the tables write, and a
// host process (a child) that holds a lock and rewrites a record while a source
// waits for it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/users/user_source.h"
#include "platform/fake/faulty_databases.h"
#include "platform/fake/faulty_dos.h"
#include "platform/fake/fixed_time_zone.h"
#include "platform/machine.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tools/fixture/fixture_writer.h"

namespace host_test {

/// The sources' machine for one test: wired on construction, put back at the end.
class SourceWorld {
 public:
  explicit SourceWorld(int32_t utc_offset_seconds = 0);
  ~SourceWorld();
  SourceWorld(const SourceWorld&) = delete;
  SourceWorld& operator=(const SourceWorld&) = delete;

  FaultyDos& dos() { return faulty_dos_; }
  FaultyDatabases& databases() { return faulty_databases_; }
  FixedTimeZone& zone() { return zone_; }
  const test_support::ScopedTempDir& scratch() const { return scratch_; }

 private:
  test_support::ScopedTempDir scratch_;
  test_support::TestDos posix_dos_;
  FaultyDos faulty_dos_{&posix_dos_};
  std::unique_ptr<Databases> sqlite_;
  FaultyDatabases faulty_databases_;
  FixedTimeZone zone_;
  Machine previous_;
};

/// A user as one line: "name|location|first second|level|flags|listed" (flags as
/// eight hex digits, flag byte 3 first), or "unreadable" for a user passed over.
/// Where the source holds its users in place, that user is expected to be Read's.
std::string StepLine(UserStep step, UserSource& source);

struct ReadResult {
  uint16_t open = 0;  // Open's answer
  std::string why;    // what Open said when it failed
  std::vector<std::string> lines;
};
/// Opens the source and reads it to its end (at most max_steps), a line a step.
ReadResult ReadAll(UserSource& source, size_t max_steps = 1000000);

/// The table every host is read with: a plain user, one with a handle, one for each
/// state a host may keep (deleted, inactive, disabled, locked, hidden), names and
/// locations of 40 characters, control bytes and PC characters above 127, a user
/// who never logged in, a sysop with a high level and flags.
std::vector<fixture::UserDescription> TableUsers();

/// A host at work in another process: it takes its lock (a write lock of bytes
/// [start, start+length) of the file, or an exclusive whole-file lock), and when
/// told to, writes the bytes at `at` and lets go.
class LockingHost {
 public:
  enum Kind { kRecordLock, kFileLock };
  LockingHost(const std::string& path, Kind kind, uint32_t start, uint32_t length);
  ~LockingHost();
  bool holding() const { return holding_; }
  /// Writes bytes at offset at, then releases the lock; returns once it has.
  void RewriteAndRelease(uint32_t at, const std::string& bytes);

 private:
  pid_t pid_ = -1;
  int cmd_ = -1, ack_ = -1;
  bool holding_ = false;
};

/// Installs a lock pause that, at its first call, lets host rewrite and release;
/// removed again on destruction.
class PauseLetsHostGo {
 public:
  PauseLetsHostGo(LockingHost* host, uint32_t at, std::string bytes);
  ~PauseLetsHostGo();
  int pauses() const;
};

}  // namespace host_test
