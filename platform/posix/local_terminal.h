// The sysop's terminal: the mirror draws on it and the keyboard reads it in raw
// mode. The mode it had is saved once and put back on every way out: the
// destructor, exit(), and the immediate end of a second terminating signal
// (hangup_signal.h), which restores it with async-signal-safe calls only.
// After a stop (SIGCONT) raw mode is set again. Its descriptor never blocks, so a
// terminal that stops reading never holds up the door.
#pragma once
#include <memory>
#include <string>
#include <string_view>

class LocalTerminal {
 public:
  /// For PARDAVEL_LOCAL: "tty" (or empty) is the controlling terminal, "none" is
  /// no terminal, anything else a terminal device path. A terminal that is one of
  /// the caller's line descriptors (line_fds, -1 entries ignored) is never used.
  /// Null without *err when there is no terminal to use; null with *err when the
  /// named device cannot serve.
  static std::unique_ptr<LocalTerminal> Open(std::string_view choice, const int* line_fds,
                                             int n_line_fds, std::string* err);
  /// Takes over an open terminal descriptor (owned: closed at the end); it does
  /// not block from now on, and gets its flags back at the end.
  LocalTerminal(int fd, bool owned);
  ~LocalTerminal();
  LocalTerminal(const LocalTerminal&) = delete;
  LocalTerminal& operator=(const LocalTerminal&) = delete;

  int fd() const { return fd_; }
  /// Raw input (no echo, no line editing, no signals from keys); output as it was.
  [[nodiscard]] bool EnterRaw(std::string* err);
  /// The mode the terminal had before EnterRaw; raw again with EnterRaw.
  void Restore();
  bool raw() const { return raw_; }
  /// Makes the door's process group the terminal's foreground again, where a
  /// program run for the sysop (a job-control shell) left another one there.
  void ReclaimForeground();
  /// Blocking writes and reads for a program that shares the descriptor (the
  /// sysop's shell); false puts the door's non-blocking mode back.
  void SetBlocking(bool blocking);
  /// The door's own controlling terminal (not one named by PARDAVEL_LOCAL).
  bool controlling() const { return controlling_; }
  /// Rows and columns; 25 and 80 when the terminal tells none.
  void Size(int* rows, int* cols) const;

 private:
  int fd_;
  bool owned_;
  bool controlling_ = false;
  int saved_flags_ = -1;  // the descriptor's status flags before they were ours
  bool saved_ = false;
  bool raw_ = false;
};

/// The last terminal row that shows the door's picture (0: none): the signal path's
/// restore leaves the cursor on the line below it, as the orderly way out does.
void SetLeaveRow(int row);
