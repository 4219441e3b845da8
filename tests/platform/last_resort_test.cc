// The last resort, in children: out of memory, an uncaught exception and a crash
// each restore the terminal first, then put one line in the host's log (once one
// is named) and say what happened, and end with 0.
#include "platform/posix/last_resort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "platform/posix/hangup_signal.h"
#include "platform/posix/last_resort_log.h"
#include "platform/posix/sysop_notes.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer keeps allocation failures and crashes
#else
constexpr bool kSanitized = false;
#endif

int g_stderr_fd = -1;

struct Outcome {
  int code = -1;  // -1: ended by a signal
  std::string said;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// log: the host path the last resort is told of (empty: none yet).
Outcome RunFailing(const std::function<void()>& fail, const std::string& log = "",
                   bool locked = false) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t child = fork();
  if (child == 0) {
    close(p[0]);
    dup2(p[1], 2);
    g_stderr_fd = p[1];
    ResetNotes();
    SetNoteProgram("door");
    SetTerminateRestore([] { (void)!write(g_stderr_fd, "[restored]", 10); });
    SetLastResortLog(log, locked);
    InstallLastResort();
    fail();
    _exit(9);  // not reached
  }
  close(p[1]);
  Outcome out;
  char buf[256];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.said.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) out.code = WEXITSTATUS(status);
  return out;
}

TEST(LastResort, EveryUncaughtFailureRestoresSaysWhyAndEndsWithZero) {
  struct Case {
    const char* name;
    bool sanitizer_keeps;
    std::function<void()> fail;
    const char* said;
    const char* logged;  // the machine's clock is the do-nothing one, at midnight
  };
  const Case cases[] = {
      {"out of memory", true,
       [] {
         void* p = ::operator new(std::numeric_limits<size_t>::max() / 2);
         ::operator delete(p);
       },
       "[restored]door: out of memory\n", "> 00:00:00  Pardavel: out of memory\r\n"},
      {"an uncaught failure", false, [] { std::terminate(); },
       "[restored]door: ended after an internal failure\n",
       "> 00:00:00  Pardavel: ended after an internal failure\r\n"},
      {"a crash", true, [] { raise(SIGSEGV); }, "[restored]door: ended after a crash (SIGSEGV)\n",
       "> 00:00:00  Pardavel: ended after a crash (SIGSEGV)\r\n"},
      {"an abort", true, [] { std::abort(); }, "[restored]door: ended after an abort (SIGABRT)\n",
       "> 00:00:00  Pardavel: ended after an abort (SIGABRT)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (kSanitized && c.sanitizer_keeps) continue;
    test_support::ScopedTempDir dir;
    const std::string log = dir.Sub("ERROR.LOG");
    EXPECT_EQ(RunFailing(c.fail).said, c.said) << "no log named yet: only the note";
    Outcome out = RunFailing(c.fail, log);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.said, c.said);
    EXPECT_EQ(FileText(log), c.logged);
  }
}

// The log's own rules hold for the last line too: appended after what is there,
// cut to one log line, under the region lock when lines are locked, and written
// all the same when another process keeps that region; no log file, no line.
TEST(LastResort, ItsLogLineKeepsTheLogsRules) {
  struct Case {
    const char* name;
    const char* before;  // the log's content before; null: no such file
    bool locked;
    bool held;  // another process holds the region the line goes to
    std::string note;
    std::string after;
  };
  const std::string long_note(80, 'x');
  const Case cases[] = {
      {"appended, never over", "> 12:00:00  User entered\r\n", false, false, "out of memory",
       "> 12:00:00  User entered\r\n> 00:00:00  Pardavel: out of memory\r\n"},
      {"made where missing", nullptr, false, false, "out of memory",
       "> 00:00:00  Pardavel: out of memory\r\n"},
      {"cut to one line", "", false, false, long_note,
       "> 00:00:00  Pardavel: " + std::string(45, 'x') + "\r\n"},
      {"locked", "", true, false, "out of memory", "> 00:00:00  Pardavel: out of memory\r\n"},
      {"a lock held elsewhere", "", true, true, "out of memory",
       "> 00:00:00  Pardavel: out of memory\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir dir;
    const std::string log = dir.Sub("PARDAVEL.LOG");
    if (c.before != nullptr) std::ofstream(log, std::ios::binary) << c.before;
    int holder = -1;
    if (c.held) {
      holder = open(log.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(std::string(c.before).size());
      fl.l_len = 69;
      ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);
    }
    const std::string& note = c.note;
    Outcome out = RunFailing(
        [&note] {
          WriteLastResortLog(note.c_str());
          _exit(0);
        },
        log, c.locked);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(FileText(log), c.after);
    if (holder >= 0) close(holder);
  }
}

TEST(LastResort, NoLogAtAPathThatIsNoFile) {
  test_support::ScopedTempDir dir;
  Outcome out = RunFailing(
      [] {
        WriteLastResortLog("out of memory");
        _exit(0);
      },
      dir.MakeDir("a folder"));
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(FileText(dir.Sub("a folder")), "");
}

}  // namespace
