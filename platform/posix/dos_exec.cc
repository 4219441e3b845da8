// PosixDos::Exec: the machine factory's exec function when one is set (it hands
// the terminal back and redraws afterwards), else the program run directly; and
// the log the last resort writes to, should the door end at once.
#include "platform/posix/last_resort_log.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/run_program.h"

int PosixDos::Exec(std::string_view program, std::string_view args, std::string* why) {
  if (exec_) return exec_(program, args, why);
  return RunProgram(program, args, -1, TerminalSession::kShared, why);
}

void PosixDos::SetLastResortLog(std::string_view path, bool locked) {
  ::SetLastResortLog(ResolveExisting(path), locked);
}
