// The real door (or any program) as a child process, and the caller's end of its
// line: a pseudo-terminal as its standard input and output, one end of a socket
// pair (speaking telnet or not), Debian's telnet client on a loopback connection,
// or, in local mode, a pseudo-terminal as the sysop's terminal. One harness for the
// end-to-end tests, the load test and the benchmarks, so it holds no test framework.
// Every wait has a deadline and ends as soon as what it waits for has come.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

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
  // The door connects to a loopback listener of the test's, whose port stands for
  // "{srvPort}" in the arguments (ENiGMA's socket mode); its standard input and
  // output are a pseudo-terminal of the host's, read by console_output()
  kConnectBack,
};

/// How the caller's end of a telnet line answers the door's telnet.
struct TelnetPeer {
  enum class Answers { kNone, kRefuse, kAgree };
  Answers answers = Answers::kNone;
  std::string terminal_type;  // told when asked, with kAgree; empty: TTYPE refused
};

/// How the program is started.
struct DoorLaunch {
  std::string binary;
  std::string dir;  // its working directory; empty: the test's own
  std::vector<std::string> args;
  /// Set in the child over its base environment and the line's variables; an empty
  /// value removes the variable.
  std::map<std::string, std::string> env;
  LineKind line = LineKind::kSocket;
  /// The base environment: the test's own less the door's and the host's variables
  /// (PARDAVEL_*, RA, USESHARE, ComSpec); otherwise PATH and HOME alone.
  bool inherit_environment = false;
  /// Where the child's standard error goes; empty: /dev/null.
  std::string stderr_path;
};

/// How the child ended, and what it used.
struct DoorOutcome {
  int exit_code = -1;    // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if any
  long max_rss_kib = 0;  // peak resident set size
  double user_seconds = 0, system_seconds = 0;
  uint64_t bytes_received = 0;
};

class DoorProcess {
 public:
  DoorProcess() = default;
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  /// Starts the child (posix_spawn, in a session of its own); false with *err.
  [[nodiscard]] bool Start(const DoorLaunch& launch, std::string* err);

  // Before Start.
  /// The caller's terminal is a VT-family one of today, taking UTF-8 and not homing
  /// on ESC [2J (always so with kTelnetClient).
  void set_utf8_caller(bool on) { utf8_caller_ = on; }
  /// How a kSocketTelnet caller answers negotiation.
  void set_telnet_peer(const TelnetPeer& peer) { peer_ = peer; }
  /// With a caller's line, also give the door a sysop's terminal (PARDAVEL_LOCAL on
  /// a pty), read here.
  void set_sysop_mirror(bool on) { sysop_mirror_ = on; }
  /// The size of the sysop's terminal (the local pty or the mirror's).
  void set_terminal_size(int rows, int cols) {
    term_rows_ = rows;
    term_cols_ = cols;
  }
  /// The sysop's pty stays in its normal (cooked) mode, so that a test can see the
  /// door put that mode back.
  void set_sysop_cooked(bool on) { sysop_cooked_ = on; }
  /// Nobody ever reads the sysop's terminal (a stalled session), and it is full
  /// before the door starts.
  void set_sysop_stalled(bool on) { sysop_stalled_ = on; }
  /// With set_sysop_mirror: the sysop's pty is the door's controlling terminal and
  /// PARDAVEL_LOCAL is left to choose it (a door in a tmux pane that serves a remote
  /// caller).
  void set_sysop_controlling(bool on) { sysop_controlling_ = on; }
  /// The door's descriptor child_fd is parent_fd of the test's, or closed (-1), as
  /// the host leaves it; after the line and the standard streams.
  void set_descriptor(int child_fd, int parent_fd) {
    descriptors_.push_back({child_fd, parent_fd});
  }
  /// The door's standard error is a pipe that is full and that nobody reads.
  void set_stderr_full_pipe(bool on) { stderr_full_pipe_ = on; }
  /// The files the door writes may grow to this many bytes at most (`ulimit -f`;
  /// 0: no limit).
  void set_file_size_limit(size_t bytes) { file_size_limit_ = bytes; }
  /// The door's standard error is its line (the caller's pty).
  void set_stderr_is_line(bool on) { stderr_is_line_ = on; }
  /// The door's address space is limited to this many bytes (0: none).
  void set_address_space_limit(size_t bytes) { address_space_limit_ = bytes; }
  /// For kPtyStdio: the pseudo-terminal as a host makes it: its size, cooked (the
  /// terminal's own line discipline) instead of raw, and, with controlling, the
  /// door's controlling terminal (the door leads its session, as after forkpty),
  /// so that its closing sends the door SIGHUP.
  void set_host_pty(int rows, int cols, bool cooked, bool controlling) {
    host_rows_ = rows;
    host_cols_ = cols;
    host_cooked_ = cooked;
    host_controlling_ = controlling;
  }
  /// For a line that is no pty of the door's: the door's controlling terminal is a
  /// pseudo-terminal of its own (a host's console, say), read by console_output().
  void set_console(bool on) { console_ = on; }
  /// The door starts with SIGPIPE ignored, as from a host that ignores it.
  void set_sigpipe_ignored(bool on) { sigpipe_ignored_ = on; }
  /// kSocket and kSocketTelnet (and the host's socket below) are a TCP connection on
  /// the loopback interface, as a host's telnet socket or passthru socket is, instead
  /// of a socket pair.
  void set_loopback(bool on) { loopback_ = on; }
  /// Beside a kPtyStdio line, the host's own socket to the caller stays open in the
  /// door as its descriptor 5, which the drop file names (WWIV's STDIO mode,
  /// Talisman); what the door writes on it is kept for host_socket_output().
  void set_host_socket(bool on) { host_socket_ = on; }
  /// From now on everything received is kept, for received() and raw_received().
  void KeepAll() { keep_all_ = true; }
  /// At most this many bytes a read of the line (by default 1 MiB: whatever the
  /// line holds, as a terminal program drains it).
  void set_read_size(size_t bytes) { read_size_ = bytes; }

  /// Called with what the door sent the caller (telnet taken out) as it is read,
  /// and with what the sysop's terminal was sent.
  void set_caller_sink(std::function<void(std::string_view)> sink) {
    caller_sink_ = std::move(sink);
  }
  void set_sysop_sink(std::function<void(std::string_view)> sink) { sysop_sink_ = std::move(sink); }

  /// A caller who reads slowly: from now on at most bytes at a time, one read every
  /// pause (0 bytes: as fast as the line gives).
  void set_trickle(size_t bytes, milliseconds pause) {
    trickle_bytes_ = bytes;
    trickle_pause_ = pause;
  }

  // What was asked for the terminals, and whether Start gave the door a sysop's
  // terminal beside its line.
  bool utf8_caller() const { return utf8_caller_; }
  bool sysop_mirror() const { return sysop_mirror_; }
  int terminal_rows() const { return term_rows_; }
  int terminal_cols() const { return term_cols_; }
  bool has_sysop_mirror() const { return sysop_fd_ >= 0; }

  /// Keys as the caller (or, in local mode, the sysop) types them.
  void Type(std::string_view keys) { (void)Send(keys); }
  /// The same; false when the line took not all of them.
  [[nodiscard]] bool Send(std::string_view keys);
  /// Keys typed at the sysop's terminal (the mirror's pty; in local mode, Type).
  void TypeSysop(std::string_view keys);
  /// The sysop's terminal changes size, as a resized window does.
  void ResizeTerminal(int rows, int cols);
  /// The slave side of the sysop's pty (-1 when there is none), for its mode.
  int sysop_terminal_fd() const;
  /// The local modes (termios c_lflag) of the sysop's pty as Start made it, before
  /// the door could change them; 0 when there is none.
  unsigned sysop_lflag_at_start() const { return sysop_lflag_at_start_; }
  pid_t pid() const { return pid_; }
  /// Everything written to the host's console (set_console; kConnectBack's
  /// pseudo-terminal) so far.
  std::string console_output();
  /// Everything written on the host's socket (set_host_socket) so far.
  std::string host_socket_output();
  /// The local modes (c_lflag) of the caller's pseudo-terminal now; 0 without one.
  unsigned long caller_terminal_lflag() const;

  /// Reads what the terminals have: the sysop's without waiting, then the line's,
  /// waiting at most slice for it.
  void Pump(milliseconds slice);
  /// Pumps until done() holds, or the time is up.
  [[nodiscard]] bool WaitUntil(const std::function<bool()>& done,
                               milliseconds timeout = milliseconds(10000));
  /// Pumps until text has arrived from the door since the last text found (it may
  /// be split across reads). False at the end of the line or after timeout.
  [[nodiscard]] bool Expect(std::string_view text, milliseconds timeout);
  /// Pumps until one of the texts has arrived; the index of the first to arrive,
  /// or -1 as Expect fails.
  [[nodiscard]] int ExpectOneOf(const std::vector<std::string_view>& texts, milliseconds timeout);
  /// Reads and throws away everything until the door closes the line.
  [[nodiscard]] bool DrainToEnd(milliseconds timeout);
  /// Pumps the line until the child has ended; false when it is still running.
  [[nodiscard]] bool WaitForExit(milliseconds timeout = milliseconds(15000));
  /// Waits for the child's end without reading its line (a caller who stopped
  /// reading); false when it is still running.
  [[nodiscard]] bool WaitForExitUnread(milliseconds timeout);
  /// The sysop's terminal goes away, as a killed tmux window does: both ends of its
  /// pty are closed here (in local mode the caller's screen is that terminal).
  void CloseTerminal();
  /// Waits for the end (killing the child after timeout) and reports.
  DoorOutcome Finish(milliseconds timeout);
  /// The caller hangs up: the caller's end is closed.
  void HangUp();
  /// The host sends the child a signal.
  void Signal(int sig);

  bool exited_normally() const;  // ended by exit, not by a signal
  int exit_code() const;
  int end_signal() const;  // the signal that ended it; 0 when none did
  /// With KeepAll: everything received, telnet removed; and as it came.
  const std::string& received() const { return received_; }
  const std::string& raw_received() const { return raw_received_; }
  /// Bytes received so far, telnet included.
  uint64_t bytes_received() const { return bytes_received_; }
  /// The last bytes received, for failure messages.
  std::string tail() const { return window_; }
  /// When the first byte from the door arrived.
  std::chrono::steady_clock::time_point first_bytes_at() const { return first_bytes_at_; }

  /// The child's CPU time so far (user + system), from /proc, to the nanosecond
  /// where the kernel keeps schedstat; -1 when unknown.
  double CpuSeconds() const;
  /// The child's peak resident set since it started its own program (VmHWM), in
  /// KiB; -1 when unknown. Unlike the rusage figure it holds nothing from before exec.
  long PeakRssKib() const;
  /// How often the child has been switched out so far (voluntary and not), from
  /// /proc: each wake-up from a sleep is one; -1 when unknown.
  long ContextSwitches() const;

 private:
  [[nodiscard]] bool OpenLine(const DoorLaunch& launch,
                              std::map<std::string, std::string>* line_env, int* child_in,
                              int* child_out, int* line_fd, int* other, std::string* err);
  [[nodiscard]] bool AcceptDoor(std::string* err);
  [[nodiscard]] bool StartTelnetClient(std::map<std::string, std::string>* line_env, int* line_fd,
                                       std::string* err);
  /// One read of the line, waiting at most timeout: the bytes read, 0 at the end of
  /// the line, -1 when nothing came in time.
  long ReadSome(milliseconds timeout);
  void TakeBytes(const char* data, size_t n);
  void AnswerNegotiation(uint8_t command, uint8_t option);
  void AnswerSubnegotiation();
  bool Reap(bool block);

  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  DoorOutcome outcome_;
  int caller_fd_ = -1;  // pty master or socket
  bool caller_is_socket_ = false;
  int keep_fd_ = -1;  // the local (or the host's) pty's slave, kept open while the door runs
  bool telnet_ = false;
  int telnet_state_ = 0;
  uint8_t telnet_command_ = 0;
  std::string telnet_sb_;
  std::string plain_;  // one read's bytes with telnet taken out
  TelnetPeer peer_;
  pid_t telnet_client_ = -1;  // kTelnetClient: the client's process
  bool utf8_caller_ = false;
  bool local_ = false;
  bool keep_all_ = false;
  std::string received_, raw_received_;
  std::string window_;  // what arrived since the last text Expect found
  std::string buf_;     // one read's bytes
  uint64_t bytes_received_ = 0;
  std::chrono::steady_clock::time_point first_bytes_at_{};
  size_t read_size_ = size_t{1} << 20;
  size_t trickle_bytes_ = 0;
  milliseconds trickle_pause_{0};
  std::function<void(std::string_view)> caller_sink_, sysop_sink_;
  bool sysop_mirror_ = false;
  bool sysop_cooked_ = false;
  bool sysop_stalled_ = false;
  bool stderr_is_line_ = false;
  int term_rows_ = 25, term_cols_ = 80;
  size_t address_space_limit_ = 0;
  std::string ctty_path_;   // kLocalTty: the pty the child makes its controlling terminal
  int sysop_fd_ = -1;       // the sysop pty's master
  int sysop_keep_fd_ = -1;  // its slave, kept open while the door runs
  unsigned sysop_lflag_at_start_ = 0;
  int host_rows_ = 24, host_cols_ = 80;
  bool host_cooked_ = false, host_controlling_ = false;
  bool sigpipe_ignored_ = false;
  bool sysop_controlling_ = false;
  bool stderr_full_pipe_ = false;
  int stderr_reader_ = -1;  // the full pipe's other end, kept open and never read
  std::vector<std::pair<int, int>> descriptors_;  // child's number, the test's (-1: closed)
  size_t file_size_limit_ = 0;
  bool loopback_ = false;
  bool host_socket_ = false;
  int host_socket_fd_ = -1;  // the host's end of the socket the drop file names
  int listener_fd_ = -1;     // kConnectBack: the listener, until the door connects
  int connect_port_ = 0;     // and its port
  std::string host_socket_output_;
  bool console_ = false;
  int console_fd_ = -1, console_keep_fd_ = -1;  // its master, and its slave kept open
  std::string console_output_;
};

/// The program run to its end in dir with its standard output kept (the test's
/// environment less the door's variables, as for DoorProcess, RA unset, and
/// env over it); the exit code, or -1.
int RunToEnd(const std::string& program, const std::string& dir,
             const std::vector<std::string>& args, std::string* out,
             const std::map<std::string, std::string>& env = {});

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

}  // namespace test_support
