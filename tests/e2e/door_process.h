// The real door as a child process, and the caller's end of its line: a pseudo-
// terminal as its standard input and output, an inherited socket (speaking telnet
// or not), Debian's telnet client on a loopback connection, or (local mode) a
// pseudo-terminal as the sysop's terminal. Every wait has a deadline and ends as
// soon as what it waits for has come.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/caller_screen.h"

namespace e2e {

using std::chrono::milliseconds;

enum class LineKind {
  kPtyStdio,      // PARDAVEL_LINE=stdio, a raw pty as stdin/stdout
  kSocketTelnet,  // PARDAVEL_LINE=fd:N,telnet, one end of a socketpair
  kSocket,        // PARDAVEL_LINE=fd:N, one end of a socketpair, no telnet
  // /usr/bin/telnet in a pty (read as a UTF-8 VT terminal), connected to a
  // loopback listener of the test's; the accepted socket is the door's fd:N,telnet
  kTelnetClient,
  kLocalPty,  // local mode: PARDAVEL_LOCAL=<pty slave>, the mirror read here
  kLocalTty,  // local mode on the door's controlling terminal, a pty read here
  kNone,      // no line at all (PARDAVEL_LINE as the test sets it)
};

/// How the caller's end of a kSocketTelnet line answers the door's telnet.
struct TelnetPeer {
  enum class Answers { kNone, kRefuse, kAgree };
  Answers answers = Answers::kNone;
  std::string terminal_type;  // told when asked, with kAgree; empty: TTYPE refused
};

class DoorProcess {
 public:
  ~DoorProcess();

  /// Starts the door in dir with the arguments; env adds to (or, with an empty
  /// value, removes from) the door's environment. False with *err on failure.
  [[nodiscard]] bool Start(const std::string& dir, const std::vector<std::string>& args,
                           LineKind kind, const std::map<std::string, std::string>& env,
                           std::string* err);

  /// Before Start: the caller's terminal is a VT-family one of today, taking
  /// UTF-8 and not homing on ESC [2J (always so with kTelnetClient).
  void set_utf8_caller(bool on) { utf8_caller_ = on; }
  /// Before Start: how a kSocketTelnet caller answers negotiation.
  void set_telnet_peer(const TelnetPeer& peer) { peer_ = peer; }
  /// Before Start: with a caller's line, also give the door a sysop's terminal
  /// (PARDAVEL_LOCAL on a pty) whose mirror sysop_screen() reads.
  void set_sysop_mirror(bool on) { sysop_mirror_ = on; }
  /// Before Start: the size of the sysop's terminal (the local pty or the mirror's).
  void set_terminal_size(int rows, int cols) {
    term_rows_ = rows;
    term_cols_ = cols;
  }
  /// Before Start: the sysop's pty stays in its normal (cooked) mode, so that a
  /// test can see the door put that mode back.
  void set_sysop_cooked(bool on) { sysop_cooked_ = on; }
  /// Before Start: nobody ever reads the sysop's terminal (a stalled session), and
  /// it is full before the door starts.
  void set_sysop_stalled(bool on) { sysop_stalled_ = on; }
  /// Before Start, with set_sysop_mirror: the sysop's pty is the door's controlling
  /// terminal and PARDAVEL_LOCAL is left to choose it (a door in a tmux pane that
  /// serves a remote caller).
  void set_sysop_controlling(bool on) { sysop_controlling_ = on; }
  /// The sysop's terminal goes away, as a killed tmux window does: both ends of its
  /// pty are closed here (in local mode the caller's screen is that terminal).
  void CloseTerminal();
  /// Before Start: the door's descriptor child_fd is parent_fd of the test's, or
  /// closed (-1), as the host leaves it; after the line and the standard streams.
  void set_descriptor(int child_fd, int parent_fd) {
    descriptors_.push_back({child_fd, parent_fd});
  }
  /// Before Start: the door's standard error is a pipe that is full and that
  /// nobody reads (stderr.txt stays empty).
  void set_stderr_full_pipe(bool on) { stderr_full_pipe_ = on; }
  /// Before Start: the door's standard error is its line (the caller's pty).
  void set_stderr_is_line(bool on) { stderr_is_line_ = on; }
  /// Before Start: the door's address space is limited to this many bytes (0: none).
  void set_address_space_limit(size_t bytes) { address_space_limit_ = bytes; }
  /// Before Start: the files the door writes may grow to this many bytes at most
  /// (`ulimit -f`; 0: no limit).
  void set_file_size_limit(size_t bytes) { file_size_limit_ = bytes; }
  /// The sysop's terminal changes size, as a resized window does; the screen that
  /// reads it follows.
  void ResizeTerminal(int rows, int cols);
  /// Keys typed at the sysop's terminal (the mirror's pty; in local mode, Type).
  void TypeSysop(std::string_view keys);
  /// The slave side of the sysop's pty (-1 when there is none), for its mode.
  int sysop_terminal_fd() const;
  pid_t pid() const { return pid_; }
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
  /// Pumps until done() holds, or the time is up.
  [[nodiscard]] bool WaitUntil(const std::function<bool()>& done,
                               milliseconds timeout = milliseconds(10000));
  /// Pumps the line until the door has ended; false when it is still running.
  [[nodiscard]] bool WaitForExit(milliseconds timeout = milliseconds(15000));
  /// Waits for the door's end without reading its line (a caller who stopped
  /// reading); false when it is still running.
  [[nodiscard]] bool WaitForExitUnread(milliseconds timeout);
  /// The caller hangs up: the caller's end is closed.
  void HangUp();
  /// The host sends the door a signal.
  void Signal(int sig);

  bool exited_normally() const;  // ended by exit, not by a signal
  int exit_code() const;
  const CallerScreen& screen() const { return *screen_; }
  /// Everything received, telnet removed.
  const std::string& received() const { return received_; }
  /// Everything received as it came, telnet included.
  const std::string& raw_received() const { return raw_received_; }
  /// When the first byte from the door arrived.
  std::chrono::steady_clock::time_point first_bytes_at() const { return first_bytes_at_; }

 private:
  [[nodiscard]] bool StartTelnetClient(std::map<std::string, std::string>* extra, int* line_fd,
                                       std::string* err);
  void Pump(milliseconds slice);
  void TakeBytes(const char* data, size_t n);
  void AnswerNegotiation(uint8_t command, uint8_t option);
  void AnswerSubnegotiation();

  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  int caller_fd_ = -1;  // pty master or socket
  int keep_fd_ = -1;    // the local pty's slave, kept open while the door runs
  bool telnet_ = false;
  int telnet_state_ = 0;
  uint8_t telnet_command_ = 0;
  std::string telnet_sb_;
  TelnetPeer peer_;
  pid_t telnet_client_ = -1;  // kTelnetClient: the client's process
  bool utf8_caller_ = false;
  std::string received_;
  std::string raw_received_;
  std::chrono::steady_clock::time_point first_bytes_at_{};
  size_t trickle_bytes_ = 0;
  milliseconds trickle_pause_{0};
  std::unique_ptr<CallerScreen> screen_;
  bool sysop_mirror_ = false;
  bool sysop_cooked_ = false;
  bool sysop_stalled_ = false;
  bool sysop_controlling_ = false;
  bool stderr_is_line_ = false;
  bool stderr_full_pipe_ = false;
  int stderr_reader_ = -1;  // the full pipe's other end, kept open and never read
  std::vector<std::pair<int, int>> descriptors_;  // child's number, the test's (-1: closed)
  int term_rows_ = 25, term_cols_ = 80;
  size_t address_space_limit_ = 0;
  size_t file_size_limit_ = 0;
  std::string ctty_path_;   // kLocalTty: the pty the child makes its controlling terminal
  int sysop_fd_ = -1;       // the sysop pty's master
  int sysop_keep_fd_ = -1;  // its slave, kept open while the door runs
  std::unique_ptr<CallerScreen> sysop_screen_;
};

/// The program run to its end in dir with its standard output kept (the door's
/// environment cleared as for DoorProcess, RA unset); the exit code, or -1.
int RunToEnd(const std::string& program, const std::string& dir,
             const std::vector<std::string>& args, std::string* out);

/// What /proc says of a process: its group, session, controlling terminal (the
/// device number, 0 for none), that terminal's foreground group and its state.
struct ProcStat {
  char state = '?';
  pid_t ppid = 0, pgrp = 0, session = 0, tpgid = 0;
  unsigned long tty = 0;
};
/// False when the process is gone.
bool ReadProcStat(pid_t pid, ProcStat* st);
/// The children of a process, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid);

/// The lines of a text file, cut at CR LF (or LF); empty when it is missing.
std::vector<std::string> FileLines(const std::string& path);
std::string FileText(const std::string& path);

}  // namespace e2e
