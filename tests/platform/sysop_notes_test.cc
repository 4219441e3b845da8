// Notes for the sysop on standard error: the line they make, none when standard
// error is the caller's line, none that waits on a terminal that stopped reading,
// and the async-signal-safe form. Each case runs in a child, since the notes' target
// is the process's own.
#include "platform/posix/sysop_notes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

// Runs body in a child whose standard error is a pipe; returns what it wrote there,
// and the child's exit code in *code (-1 when it did not exit).
std::string StderrOf(const std::function<void()>& body, int* code) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    ResetNotes();
    SetNoteProgram("door");
    body();
    _exit(0);
  }
  close(p[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(SysopNotes, ALineOnStandardErrorUnlessThatIsTheCallersLine) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string want;
  };
  const Case cases[] = {
      {"a note", [] { WriteNote("Couldn't read CONFIG.RA: /srv/CONFIG.RA: gone"); },
       "door: Couldn't read CONFIG.RA: /srv/CONFIG.RA: gone\n"},
      {"another file is not the line",
       [] {
         int other[2];
         (void)!pipe(other);
         NoteCallersLine(other[1]);
         WriteNote("shown");
       },
       "door: shown\n"},
      {"standard error is the line",
       [] {
         NoteCallersLine(dup(2));
         WriteNote("never shown");
         WriteNoteFromSignal("nor this");
       },
       ""},
      {"from a signal handler",
       [] {
         signal(SIGUSR1, [](int) { WriteNoteFromSignal("out of memory"); });
         raise(SIGUSR1);
       },
       "door: out of memory\n"},
      {"control characters in a name cannot drive the terminal",
       [] {
         WriteNote("/srv/\x1b[2J\abbs/CONFIG.RA: gone");
         WriteNoteFromSignal("a\rb");
       },
       "door: /srv/?[2J?bbs/CONFIG.RA: gone\ndoor: a?b\n"},
      {"a long text is cut to a line", [] { WriteNoteFromSignal(std::string(400, 'x').c_str()); },
       "door: " + std::string(249, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    EXPECT_EQ(StderrOf(c.body, &code), c.want);
    EXPECT_EQ(code, 0);
  }
}

TEST(SysopNotes, AStalledTerminalAsStandardErrorHoldsNothingUp) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t child = fork();
  if (child == 0) {
    alarm(5);        // a note that waited would end the child by signal
    dup2(slave, 2);  // standard error: the sysop's terminal, a blocking descriptor
    int term = open(ttyname(slave), O_RDWR | O_NOCTTY | O_NONBLOCK);  // the door's own
    std::string filler(4096, '.');
    while (write(term, filler.data(), filler.size()) > 0) {
    }
    NoteSysopTerminal(term);
    WriteNote("the terminal takes nothing");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the note waited for the terminal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(master);
  close(slave);
}

// A host that gives the door a pipe as standard error and never reads it: the
// note is dropped whole, the pipe keeps its blocking mode, and a note that fits
// goes out whole.
TEST(SysopNotes, AFullPipeNobodyReadsLosesTheNoteAndHoldsNothingUp) {
  struct Case {
    const char* name;
    bool full;
    bool socket;
  };
  const Case cases[] = {
      {"a full pipe", true, false},
      {"a pipe with room", false, false},
      {"a full socket", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    if (c.socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    } else {
      ASSERT_EQ(pipe(ends), 0);
    }
    size_t filled = 0;
    if (c.full) {
      fcntl(ends[1], F_SETFL, O_NONBLOCK);
      const std::string filler(4096, '.');
      for (ssize_t n; (n = write(ends[1], filler.data(), filler.size())) > 0;)
        filled += static_cast<size_t>(n);
      fcntl(ends[1], F_SETFL, 0);  // blocking, as a host hands it over
    }
    pid_t child = fork();
    if (child == 0) {
      alarm(5);  // a note that waited would end the child by signal
      dup2(ends[1], 2);
      ResetNotes();
      SetNoteProgram("door");
      WriteNote("the refusal");
      WriteNoteFromSignal("out of memory");
      _exit((fcntl(2, F_GETFL) & O_NONBLOCK) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the note waited for the pipe";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the pipe's mode was not put back";
    close(ends[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    close(ends[0]);
    EXPECT_EQ(got.substr(filled), c.full ? "" : "door: the refusal\ndoor: out of memory\n");
  }
}

}  // namespace
