// The sysop's side, end to end on pseudo-terminals read by libvterm: the mirror
// follows a resize, a small terminal is named on standard error and nothing is
// drawn past its last row, Alt-J on a PARDAVEL_LOCAL terminal gives the shell a
// session of its own there (and one that cannot run says why), a terminal nobody
// reads never holds up the caller, and running out of memory ends the door like
// every other way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

fixture::BbsDescription LocalBbs(int users) {
  fixture::BbsDescription bbs = StandardBbs(Callers(users));
  bbs.exit_info->baud = 0;
  return bbs;
}

// Each row of `rows` cut to the first `cols` columns (UTF-8 aware), `count` rows.
std::vector<std::string> Clipped(const std::vector<std::string>& rows, size_t count, size_t cols) {
  std::vector<std::string> out;
  for (size_t r = 0; r < count && r < rows.size(); ++r) {
    const std::string& row = rows[r];
    size_t i = 0, seen = 0;
    while (i < row.size() && seen < cols) {
      auto c = static_cast<unsigned char>(row[i]);
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++seen;
    }
    std::string cut = row.substr(0, i);
    cut.erase(cut.find_last_not_of(' ') + 1);
    out.push_back(cut);
  }
  return out;
}

TEST(SysopTerminal, TheMirrorFollowsAResizeAndComesBackWhole) {
  struct Case {
    const char* name;
    LineKind terminal;
  };
  // The door's own terminal tells it of a resize (SIGWINCH); one named by
  // PARDAVEL_LOCAL tells the program that owns it, so the door asks for the size.
  const Case cases[] = {
      {"the door's controlling terminal", LineKind::kLocalTty},
      {"a terminal named by PARDAVEL_LOCAL", LineKind::kLocalPty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(LocalBbs(30));
    s.Start({"-T:30", "-Area:1"}, c.terminal);
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type("\r");
    ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
    door.Type("a");
    ASSERT_TRUE(door.WaitFor("to Stop.")) << door.screen().Text();
    ASSERT_TRUE(door.WaitUntil([&] { return door.screen().Row(24).rfind(" Online: ", 0) == 0; }));
    const std::vector<std::string> before = door.screen().Rows();

    door.ResizeTerminal(20, 60);
    const std::vector<std::string> want = Clipped(before, 20, 60);
    EXPECT_TRUE(door.WaitUntil([&] { return door.screen().Rows() == want; }))
        << door.screen().Text();

    // Rows 1-24 as they were (row 25's clock may have moved on meanwhile).
    door.ResizeTerminal(25, 80);
    const std::vector<std::string> page = Clipped(before, 24, 80);
    EXPECT_TRUE(door.WaitUntil([&] { return Clipped(door.screen().Rows(), 24, 80) == page; }))
        << door.screen().Text();
    EXPECT_EQ(door.screen().Row(24).rfind(" Online: ", 0), 0u) << door.screen().Row(24);

    // The door goes on as before: the next page, drawn whole at the new size.
    door.Type("\r");
    ASSERT_TRUE(door.WaitFor("Caller 030")) << door.screen().Text();
    s.ExpectNormalEnd();
  }
}

TEST(SysopTerminal, AShortTerminalIsNamedOnceAndNothingLandsOnItsLastRow) {
  Session s(LocalBbs(30));
  s.door().set_terminal_size(24, 80);
  s.Start({"-T:30", "-Area:1"}, LineKind::kLocalPty);
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  // F9 draws the status line at once (its help form); this terminal has no row for it.
  door.Type("\x1b[20~x");
  ASSERT_TRUE(door.WaitFor("Searchstring: x")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(23), "") << door.screen().Text();
  door.Type("\b\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  ASSERT_TRUE(door.WaitFor("to Stop.")) << door.screen().Text();
  door.Type("\x1b[20~");  // and back to the status form
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("Caller 030")) << door.screen().Text();
  for (const char* status : {" Online: ", "F9=Status", "F9=Help"}) {
    EXPECT_FALSE(door.screen().Contains(status)) << status << "\n" << door.screen().Text();
  }
  s.ExpectNormalEnd();
  EXPECT_EQ(FileText(s.dir() + "stderr.txt"),
            "pardavel: this terminal is 80x24, smaller than the 80x25 local screen: row 25 (the "
            "status line) is not shown\n");
}

// The child of the door that leads a session and has a terminal, once it waits
// there in the foreground for the sysop's first command.
pid_t ShellOf(DoorProcess& door) {
  pid_t shell = 0;
  (void)door.WaitUntil([&] {
    for (pid_t kid : ChildrenOf(door.pid())) {
      ProcStat st;
      if (ReadProcStat(kid, &st) && st.session == kid && st.tty != 0 && st.tpgid == kid)
        shell = kid;
    }
    return shell != 0;
  });
  return shell;
}

// The shell's job in the foreground of its terminal, once it runs.
pid_t ForegroundJobOf(DoorProcess& door, pid_t shell) {
  pid_t job = 0;
  (void)door.WaitUntil([&] {
    for (pid_t kid : ChildrenOf(shell)) {
      ProcStat st;
      if (ReadProcStat(kid, &st) && st.pgrp == kid && st.tpgid == kid && st.state != 'T') job = kid;
    }
    return job != 0;
  });
  return job;
}

bool Gone(pid_t pid) {
  ProcStat st;
  return !ReadProcStat(pid, &st) || st.state == 'Z';
}

TEST(SysopTerminal, AltJOnAnotherTerminalGivesTheShellASessionOfItsOwn) {
  Session s(StandardBbs(Callers(3)));
  DoorProcess& door = s.door();
  door.set_sysop_mirror(true);
  door.set_sysop_cooked(true);  // a sysop's terminal as a shell left it
  s.Start({"-T:30", "-Area:1"}, LineKind::kPtyStdio, {{"ComSpec", "/bin/sh"}});
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  ASSERT_TRUE(door.WaitForSysop("Searchstring:")) << door.sysop_screen().Text();
  door.TypeSysop("\x1bj");
  ASSERT_TRUE(door.WaitFor("Sysop is even naar DOS...")) << door.screen().Text();

  pid_t shell = ShellOf(door);
  ASSERT_NE(shell, 0);
  ProcStat st;
  ASSERT_TRUE(ReadProcStat(shell, &st));
  struct stat term {};
  ASSERT_EQ(fstat(door.sysop_terminal_fd(), &term), 0);
  EXPECT_EQ(st.tty, term.st_rdev) << "the sysop's terminal is the shell's controlling terminal";
  EXPECT_EQ(st.pgrp, shell);
  EXPECT_EQ(st.tpgid, shell) << "in the foreground";

  // Job control: a job gets the foreground; Ctrl-C ends it, and nothing else.
  door.TypeSysop("sleep 30\r");
  pid_t job = ForegroundJobOf(door, shell);
  ASSERT_NE(job, 0) << door.sysop_screen().Text();
  door.TypeSysop("\x03");
  EXPECT_TRUE(door.WaitUntil([&] { return Gone(job); })) << "Ctrl-C reaches the job";
  EXPECT_FALSE(Gone(shell));
  EXPECT_FALSE(Gone(door.pid()));

  // Ctrl-Z stops one, and the shell has the foreground back.
  door.TypeSysop("sleep 31\r");
  job = ForegroundJobOf(door, shell);
  ASSERT_NE(job, 0) << door.sysop_screen().Text();
  door.TypeSysop("\x1a");
  EXPECT_TRUE(door.WaitUntil([&] {
    ProcStat js;
    return ReadProcStat(job, &js) && js.state == 'T' && js.tpgid == shell;
  })) << "Ctrl-Z stops the job";
  door.TypeSysop("kill -9 %1\r");
  EXPECT_TRUE(door.WaitUntil([&] { return Gone(job); }));
  door.TypeSysop("\r");  // the shell reports the job's end at its next prompt
  EXPECT_TRUE(door.WaitForSysop("Killed")) << door.sysop_screen().Text();

  door.TypeSysop("exit\r");
  ASSERT_TRUE(door.WaitFor("En weer terug..."))
      << door.screen().Text() << door.sysop_screen().Text();
  EXPECT_TRUE(door.WaitForSysop("En weer terug...")) << door.sysop_screen().Text();
  termios mode{};
  ASSERT_EQ(tcgetattr(door.sysop_terminal_fd(), &mode), 0);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again for the door";
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  s.ExpectNormalEnd();
}

// A ComSpec that cannot run: the caller hears the two lines as ever; the sysop reads
// why on the mirror, and the log keeps it.
TEST(SysopTerminal, AltJWithAShellThatCannotRunSaysWhy) {
  const std::string failed = "Alt-J shell: /nonexistent/sh: No such file or directory";
  Session s(StandardBbs(Callers(3)));
  DoorProcess& door = s.door();
  door.set_sysop_mirror(true);
  s.Start({"-T:30", "-Area:1"}, LineKind::kPtyStdio, {{"ComSpec", "/nonexistent/sh"}});
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  ASSERT_TRUE(door.WaitForSysop("Searchstring:")) << door.sysop_screen().Text();
  door.TypeSysop("\x1bj");
  ASSERT_TRUE(door.WaitFor("En weer terug...")) << door.screen().Text();
  EXPECT_TRUE(door.screen().Contains("Sysop is even naar DOS...")) << door.screen().Text();
  EXPECT_FALSE(door.screen().Contains("Alt-J shell")) << "the reason is the sysop's";
  ASSERT_TRUE(door.WaitForSysop(failed)) << door.sysop_screen().Text();
  EXPECT_EQ(door.sysop_screen().Row(0), failed) << door.sysop_screen().Text();
  EXPECT_EQ(door.sysop_screen().Row(1), "En weer terug...") << door.sysop_screen().Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  s.ExpectNormalEnd();
  EXPECT_EQ(s.LogTexts(), (std::vector<std::string>{"User entered Pardavel 2.0e on node 1.", failed,
                                                    "User left Pardavel 2.0e"}));
}

TEST(SysopTerminal, ATerminalNobodyReadsNeverHoldsUpTheCaller) {
  constexpr int kUsers = 500, kPerPage = 17;
  Session s(StandardBbs(Callers(kUsers)));
  DoorProcess& door = s.door();
  door.set_sysop_mirror(true);
  door.set_sysop_stalled(true);
  s.Start({"-T:30", "-Area:1"});
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor("[a/T] :")) << door.screen().Text();
  door.Type("a");
  for (int last = kPerPage;; last += kPerPage) {
    char name[16];
    std::snprintf(name, sizeof name, "Caller %03d", std::min(last, kUsers));
    ASSERT_TRUE(door.WaitFor(name, milliseconds(5000))) << name << "\n" << door.screen().Text();
    if (last >= kUsers) break;
    ASSERT_TRUE(door.WaitFor("to Stop.", milliseconds(5000))) << door.screen().Text();
    door.Type("\r");
  }
  ASSERT_TRUE(door.WaitFor("] to continue.", milliseconds(5000))) << door.screen().Text();
  door.Signal(SIGTERM);  // once: the host ends the door
  ASSERT_TRUE(door.WaitForExit(milliseconds(5000)));
  EXPECT_TRUE(door.exited_normally());
  EXPECT_EQ(door.exit_code(), 0);
  std::vector<std::string> log = s.LogTexts();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "User left Pardavel 2.0e");
}

}  // namespace
}  // namespace e2e
