// Running a program for the sysop (the command interpreter behind Alt-J): started
// directly, no shell string, with the sysop's terminal as its standard streams,
// and waited for.
#pragma once
#include <string_view>

/// program: empty means $SHELL, else /bin/sh; a name without '/' is looked up in
/// PATH. args: split at blanks into arguments. terminal_fd: the child's stdin,
/// stdout and stderr (-1: /dev/null, so the caller's line never reaches it).
/// Returns the exit code (128 + signal when killed), or -1 when it did not start.
int RunProgram(std::string_view program, std::string_view args, int terminal_fd);
