// A scripted caller for the real door binary: starts it on one end of a socket pair
// (PARDAVEL_LINE=fd:N), waits for texts, types keys, drains what the door sends and
// collects its exit status and resource use. Shared by the load test and bench/.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DoorLaunch {
  std::string binary;
  std::string cwd;
  std::vector<std::string> args;
  /// Set in the child on top of a clean environment (PATH and HOME only).
  std::vector<std::pair<std::string, std::string>> env;
  bool telnet = false;  // PARDAVEL_LINE=fd:N,telnet
};

struct DoorOutcome {
  int exit_code = -1;    // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if any
  long max_rss_kib = 0;  // peak resident set size
  double user_seconds = 0, system_seconds = 0;
  uint64_t bytes_received = 0;
};

class DoorCaller {
 public:
  DoorCaller() = default;
  ~DoorCaller();
  DoorCaller(const DoorCaller&) = delete;
  DoorCaller& operator=(const DoorCaller&) = delete;

  /// Starts the door (posix_spawn); false (with *err) when that failed.
  [[nodiscard]] bool Start(const DoorLaunch& launch, std::string* err);
  /// Reads until text has arrived (it may be split across reads). False on end of
  /// line or after timeout_ms without it.
  [[nodiscard]] bool Expect(std::string_view text, int timeout_ms);
  /// Reads until one of the texts has arrived; its index, or -1 as Expect fails.
  [[nodiscard]] int ExpectOneOf(const std::vector<std::string_view>& texts, int timeout_ms);
  /// Sends bytes as typed by the caller.
  [[nodiscard]] bool Send(std::string_view keys);
  /// Reads and throws away everything until the door closes the line.
  [[nodiscard]] bool DrainToEnd(int timeout_ms);
  /// Waits for the door to exit (killing it after timeout_ms) and reports.
  DoorOutcome Finish(int timeout_ms);
  /// The door's CPU time so far (user + system), from /proc, to the nanosecond where
  /// the kernel keeps schedstat; -1 when unknown.
  double CpuSeconds() const;
  /// The door's peak resident set since it started its own program (VmHWM), in KiB;
  /// -1 when unknown. Unlike the rusage figure it holds nothing from before exec.
  long PeakRssKib() const;
  /// How often the door has been switched out so far (voluntary and not), from
  /// /proc: each wake-up from a sleep is one; -1 when unknown.
  long ContextSwitches() const;
  /// From now on everything received is kept, for all_received().
  void KeepAll() { keep_all_ = true; }
  const std::string& all_received() const { return all_; }

  pid_t pid() const { return pid_; }
  uint64_t bytes_received() const { return received_; }
  /// The last bytes received, for failure messages.
  std::string tail() const { return window_; }

 private:
  /// One read with a wait of at most timeout_ms; 0 at end of line, -1 on time-out.
  long ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int fd_ = -1;
  uint64_t received_ = 0;
  std::string window_;  // recent output, searched by Expect
  std::string buf_;     // one read's bytes
  bool keep_all_ = false;
  std::string all_;
  bool reaped_ = false;
  DoorOutcome outcome_;
};
