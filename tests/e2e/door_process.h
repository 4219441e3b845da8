// The real door as a child process, and the caller's end of its line: a pseudo-
// terminal as its standard input and output, an inherited socket speaking telnet,
// or (local mode) a pseudo-terminal as the sysop's terminal. Every wait has a
// deadline and ends as soon as what it waits for has come.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/caller_screen.h"

namespace e2e {

using std::chrono::milliseconds;

enum class LineKind {
  kPtyStdio,      // PARDAVEL_LINE=stdio, a raw pty as stdin/stdout
  kSocketTelnet,  // PARDAVEL_LINE=fd:N,telnet, one end of a socketpair
  kLocalPty,      // local mode: PARDAVEL_LOCAL=<pty slave>, the mirror read here
  kNone,          // no line at all (PARDAVEL_LINE as the test sets it)
};

class DoorProcess {
 public:
  ~DoorProcess();

  /// Starts the door in dir with the arguments; env adds to (or, with an empty
  /// value, removes from) the door's environment. False with *err on failure.
  [[nodiscard]] bool Start(const std::string& dir, const std::vector<std::string>& args,
                           LineKind kind, const std::map<std::string, std::string>& env,
                           std::string* err);

  /// Before Start: with a caller's line, also give the door a sysop's terminal
  /// (PARDAVEL_LOCAL on a pty) whose mirror sysop_screen() reads.
  void set_sysop_mirror(bool on) { sysop_mirror_ = on; }
  /// Pumps until the sysop's mirror shows text, or the time is up.
  [[nodiscard]] bool WaitForSysop(std::string_view text,
                                  milliseconds timeout = milliseconds(10000));
  const CallerScreen& sysop_screen() const { return *sysop_screen_; }

  /// A caller who reads slowly: from now on at most bytes at a time, one read every
  /// pause (0 bytes: as fast as the line gives).
  void set_trickle(size_t bytes, milliseconds pause) {
    trickle_bytes_ = bytes;
    trickle_pause_ = pause;
  }

  /// Keys as the caller (or, in local mode, the sysop) types them.
  void Type(std::string_view keys);
  /// Pumps the line until the screen shows text, or the time is up.
  [[nodiscard]] bool WaitFor(std::string_view text, milliseconds timeout = milliseconds(10000));
  /// Pumps the line until the door has ended; false when it is still running.
  [[nodiscard]] bool WaitForExit(milliseconds timeout = milliseconds(15000));
  /// The caller hangs up: the caller's end is closed.
  void HangUp();
  /// The host sends the door a signal.
  void Signal(int sig);

  bool exited_normally() const;  // ended by exit, not by a signal
  int exit_code() const;
  const CallerScreen& screen() const { return *screen_; }
  /// Everything received, telnet removed.
  const std::string& received() const { return received_; }

 private:
  void Pump(milliseconds slice);
  void TakeBytes(const char* data, size_t n);

  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  int caller_fd_ = -1;  // pty master or socket
  int keep_fd_ = -1;    // the local pty's slave, kept open while the door runs
  bool telnet_ = false;
  int telnet_state_ = 0;
  std::string received_;
  size_t trickle_bytes_ = 0;
  milliseconds trickle_pause_{0};
  std::unique_ptr<CallerScreen> screen_;
  bool sysop_mirror_ = false;
  int sysop_fd_ = -1;       // the sysop pty's master
  int sysop_keep_fd_ = -1;  // its slave, kept open while the door runs
  std::unique_ptr<CallerScreen> sysop_screen_;
};

/// The lines of a text file, cut at CR LF (or LF); empty when it is missing.
std::vector<std::string> FileLines(const std::string& path);
std::string FileText(const std::string& path);

}  // namespace e2e
