// Running a program for the sysop (the command interpreter behind Alt-J): started
// directly, no shell string, with the sysop's terminal as its standard streams,
// and waited for.
#pragma once
#include <string>
#include <string_view>

/// How the program gets the terminal.
enum class TerminalSession {
  /// In the door's own session: the door's controlling terminal, where a
  /// job-control shell takes the foreground itself.
  kShared,
  /// The controlling terminal of a session of the program's own, in the
  /// foreground: its job control works and the terminal's keys signal its jobs
  /// alone. A terminal that is already another session's (a terminal window's own
  /// program holds it) cannot be given away; the program then runs on a
  /// pseudo-terminal of its own, relayed to and from that terminal, which stays raw
  /// while it runs so that its keys reach the program's jobs and nothing else.
  kOwn,
};

/// program: empty means $SHELL, else /bin/sh; a name without '/' is looked up in
/// PATH. args: split at blanks into arguments. terminal_fd: the child's stdin,
/// stdout and stderr (-1: /dev/null, so the caller's line never reaches it).
/// Returns the exit code (128 + signal when killed), or -1 when it did not start;
/// then *why (if given) names the program and the system's reason.
int RunProgram(std::string_view program, std::string_view args, int terminal_fd,
               TerminalSession session = TerminalSession::kShared, std::string* why = nullptr);
