// RunSqlite3: fork, the SQL through a pipe to the program's standard input, wait.
#include "tests/support/sqlite_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace test_support {

bool RunSqlite3(const std::string& db, const std::string& sql, std::string* err) {
  int in[2];
  if (pipe(in) != 0) {
    *err = "no pipe";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    const int quiet = open("/dev/null", O_WRONLY);  // answers to PRAGMAs are no output
    if (quiet >= 0) dup2(quiet, 1);
    execlp("sqlite3", "sqlite3", "-bail", db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  if (pid < 0) {
    close(in[1]);
    *err = "cannot fork";
    return false;
  }
  // SIGPIPE would end the test if the program stops reading early.
  auto old = signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < sql.size()) {
    const ssize_t n = write(in[1], sql.data() + done, sql.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(in[1]);
  signal(SIGPIPE, old);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *err = "sqlite3 " + db + " failed (exit " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
  }
  return true;
}

}  // namespace test_support
