// A hostile host folder, end to end: host files that are FIFOs, a log on a disk that
// is full, and an area name that carries escape sequences. Each run ends as a door
// should (exit code 0, bounded in time) and leaves nothing broken behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

fixture::UserDescription WithHandle(const std::string& name, const std::string& handle) {
  fixture::UserDescription u = Caller(name);
  u.handle = handle;
  return u;
}

// A FIFO in place of a host file would hold the door in open() for ever; each is
// refused at once, as a file that cannot be opened is.
TEST(HostileHost, HostFilesThatAreFifosAreRefusedAtOnce) {
  const std::string entered = "User entered Pardavel 2.0e on node 1.";
  struct Case {
    const char* name;
    const char* fifo;
    std::vector<std::string> args;
    const char* caller_text;
    bool search;  // the caller answers the search question first
    Texts log;
  } cases[] = {
      {"USERS.BBS",
       "USERS.BBS",
       {"-T:30"},
       "Couldn't open the userlist..",
       true,
       {entered, "Couldn't read users.bbs! Error: -5"}},
      {"MESSAGES.RA",
       "MESSAGES.RA",
       {"-T:30", "-Area:1"},
       "Error in SetUp, please warn SysOp.",
       false,
       {"Illegal Area nr: 1"}},
      {"USERSXI.BBS: names instead of handles",
       "USERSXI.BBS",
       {"-T:30", "-Area:1"},
       "+ Piet Pienter",
       true,
       {entered, "User left Pardavel 2.0e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsDescription bbs = StandardBbs({WithHandle("Piet Pienter", "Nachtuil")},
                                              {{.name = "Schuilnamen", .show_handles = true}});
    Session s(bbs);
    fs::remove(s.dir() + c.fifo);
    ASSERT_EQ(mkfifo((s.dir() + c.fifo).c_str(), 0644), 0);
    auto t0 = std::chrono::steady_clock::now();
    s.Start(c.args);
    DoorProcess& door = s.door();
    if (c.search) {
      ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
      door.Type("\ra");
    }
    ASSERT_TRUE(door.WaitFor(c.caller_text)) << door.screen().Text();
    if (std::string(c.fifo) == "USERSXI.BBS") {
      ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
      door.Type("\r");
    }
    ASSERT_TRUE(door.WaitForExit(std::chrono::milliseconds(10000)));
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(s.LogTexts(), c.log);
  }
}

// A small file system, nearly full, under the log: a line that does not fit is not
// left half written, so the next line, the door's or another node's, starts clean.
TEST(HostileHost, AFullDiskLeavesTheLogWhole) {
  fixture::BbsDescription bbs = StandardBbs(Callers(3));
  Session s(bbs);
  const std::string mount_dir = s.dir() + "logfs";
  fs::create_directory(mount_dir);
  if (mount("pardavel-test", mount_dir.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "); the unit tests cover the cut-back";
  }
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{mount_dir};
  const std::string log = mount_dir + "/PARDAVEL.LOG";
  // Filled to 20 bytes short of the one page the file system has.
  const std::string earlier = "> 09:00:00  earlier\r\n";
  std::string fill = earlier + std::string(4096 - 20 - earlier.size() - 2, 'x') + "\r\n";
  std::ofstream(log, std::ios::binary) << fill;
  ASSERT_EQ(fs::file_size(log), 4096u - 20);

  bbs.config->log_name = log;
  std::string err;
  ASSERT_TRUE(fixture::WriteBbs(s.dir(), bbs, &err)) << err;
  s.Start({"-T:30"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  door.Type("\r");
  s.ExpectNormalEnd();
  EXPECT_EQ(FileText(log), fill);  // neither line fitted; neither left a part
}

// Standard error a pipe that is full and that nobody reads: a note there is lost,
// never waited for. The refusal ends the door at once; the note on a small
// terminal comes before the first screen, which still comes.
TEST(HostileHost, AFullStandardErrorPipeHoldsNothingUp) {
  {
    SCOPED_TRACE("a refusal: no CONFIG.RA");
    fixture::BbsDescription bbs = StandardBbs(Callers(2));
    bbs.config.reset();
    Session s(bbs);
    s.door().set_stderr_full_pipe(true);
    s.Start({"-T:30"});
    ASSERT_TRUE(s.door().WaitForExit(std::chrono::milliseconds(5000))) << "waiting on the note";
    EXPECT_TRUE(s.door().exited_normally());
    EXPECT_EQ(s.door().exit_code(), 0);
  }
  {
    SCOPED_TRACE("a local call on a terminal of 24 rows");
    fixture::BbsDescription bbs = StandardBbs(Callers(2));
    bbs.exit_info->baud = 0;
    Session s(bbs);
    s.door().set_stderr_full_pipe(true);
    s.door().set_terminal_size(24, 80);
    s.Start({"-T:30", "-Area:1"}, LineKind::kLocalPty);
    ASSERT_TRUE(s.door().WaitFor("Searchstring:")) << s.door().screen().Text();
    s.door().Type("\r");
    ASSERT_TRUE(s.door().WaitFor("[a/T] :")) << s.door().screen().Text();
    s.door().Type("a");
    s.ExpectNormalEnd();
  }
}

// PARDAVEL_SNAPSHOT and PARDAVEL_SPEAKER=wav: naming a FIFO held the door before
// its first screen (the WAV) or at its end (the snapshot); a symbolic link there
// had the file it names overwritten. Each is refused with a note, the call runs.
TEST(HostileHost, TheSysopsFilesAreNeverAFifoOrALink) {
  struct Case {
    const char* name;
    const char* variable;
    const char* prefix;  // of the variable's value, before the path
    bool fifo;           // else a symbolic link to a file of the host's
    const char* note;
  };
  const Case cases[] = {
      {"a WAV recording into a FIFO", "PARDAVEL_SPEAKER", "wav:", true,
       "pardavel: speaker: cannot create "},
      {"a WAV recording through a link", "PARDAVEL_SPEAKER", "wav:", false,
       "pardavel: speaker: cannot create "},
      {"a snapshot into a FIFO", "PARDAVEL_SNAPSHOT", "", true, "pardavel: PARDAVEL_SNAPSHOT: "},
      {"a snapshot through a link", "PARDAVEL_SNAPSHOT", "", false,
       "pardavel: PARDAVEL_SNAPSHOT: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(StandardBbs(Callers(2)));
    const std::string path = s.dir() + "shared.out";
    const std::string victim = s.dir() + "CONFIG.RA";
    const std::string before = FileText(victim);
    if (c.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else {
      fs::create_symlink(victim, path);
    }
    s.Start({"-T:30"}, LineKind::kPtyStdio, {{c.variable, std::string(c.prefix) + path}});
    DoorProcess& door = s.door();
    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type("\r");
    s.ExpectNormalEnd();
    EXPECT_EQ(FileText(victim), before) << "the host's file was written through the link";
    const std::string err = FileText(s.dir() + "stderr.txt");
    EXPECT_NE(err.find(std::string(c.note) + path + ": "), std::string::npos) << err;
  }
}

// The line's descriptor closed at the start: the door's own first descriptor (its
// wake pipe) took that number and the door talked to itself for minutes. It is
// refused at once, as is a regular file given as the line (the title screen was
// written into it).
TEST(HostileHost, ALineDescriptorThatIsNoLineIsRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* line;
    int fd;     // the descriptor the host leaves closed, or gives a file
    bool file;  // a regular file, else closed
    const char* note;
  };
  const Case cases[] = {
      {"fd:3 closed", "fd:3", 3, false, "PARDAVEL_LINE=fd:3: descriptor 3 is not open"},
      {"stdio, standard input closed", "stdio", 0, false,
       "PARDAVEL_LINE=stdio: standard input (descriptor 0) is not open"},
      {"stdio, standard output closed", "stdio", 1, false,
       "PARDAVEL_LINE=stdio: standard output (descriptor 1) is not open"},
      {"fd:6 a regular file", "fd:6", 6, true,
       "PARDAVEL_LINE=fd:6: descriptor 6 is a regular file, not a caller's line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(StandardBbs(Callers(2)));
    const std::string file = s.dir() + "line.bin";
    int file_fd = -1;
    if (c.file) file_fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    s.door().set_descriptor(c.fd, file_fd);
    s.Start({"-T:30"}, LineKind::kNone, {{"PARDAVEL_LINE", c.line}});
    ASSERT_TRUE(s.door().WaitForExit(std::chrono::milliseconds(5000))) << "the door runs on";
    EXPECT_EQ(s.door().exit_code(), 0);
    EXPECT_EQ(FileText(s.dir() + "stderr.txt"), "pardavel: " + std::string(c.note) + "\n");
    if (c.file) {
      EXPECT_EQ(FileText(file), "") << "nothing written into the file";
      close(file_fd);
    }
  }
}

// A host that starts the door with standard input, output and error closed and
// the caller on another descriptor: 0-2 become /dev/null before the door opens
// anything, so none of its own files or pipes takes those numbers.
TEST(HostileHost, ClosedStandardStreamsAreFilledWithDevNull) {
  Session s(StandardBbs(Callers(2)));
  DoorProcess& door = s.door();
  for (int fd : {0, 1, 2}) door.set_descriptor(fd, -1);
  s.Start({"-T:30"}, LineKind::kSocket);
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  for (int fd : {0, 1, 2}) {
    SCOPED_TRACE(fd);
    std::error_code ec;
    EXPECT_EQ(
        fs::read_symlink("/proc/" + std::to_string(door.pid()) + "/fd/" + std::to_string(fd), ec),
        "/dev/null");
  }
  door.Type("\r");
  s.ExpectNormalEnd();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryComesBack = false;  // AddressSanitizer keeps it a while
#else
constexpr bool kFreedMemoryComesBack = true;
#endif

long ResidentKiB(pid_t pid) {
  for (const std::string& line : FileLines("/proc/" + std::to_string(pid) + "/status")) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A telnet caller on a unix socket who sends IAC DO 153 over and over and reads
// nothing grew the door by every refusal (a gigabyte in half a minute). The
// answers now wait one of a kind: when the caller reads at last it gets what the
// socket held and one more, not an answer for each request, and the door's memory
// stays where it was (looked at where the allocator gives memory back: not under
// AddressSanitizer, which keeps what is freed a while).
TEST(HostileHost, ACallerWhoRepeatsATelnetRequestAndNeverReadsCannotGrowTheDoor) {
  constexpr int kRequests = 64 * 100000;
  Session s(StandardBbs(Callers(2)));
  DoorProcess& door = s.door();
  s.Start({"-T:30"}, LineKind::kSocketTelnet);
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  const long before = ResidentKiB(door.pid());
  std::string requests;
  for (int i = 0; i < kRequests / 64; ++i) requests += "\xff\xfd\x99";
  for (int round = 0; round < 64; ++round) door.Type(requests);  // 19 MB, nothing read
  const long after = ResidentKiB(door.pid());
  if (kFreedMemoryComesBack) {
    EXPECT_LT(after - before, 4096) << before << " KiB before, " << after << " KiB after";
  }
  door.Type("\r\n");
  ASSERT_TRUE(door.WaitFor("Caller 002", std::chrono::milliseconds(30000))) << door.screen().Text();
  size_t answers = 0;
  for (size_t at = 0; (at = door.raw_received().find("\xff\xfc\x99", at)) != std::string::npos;
       at += 3)
    ++answers;
  EXPECT_LT(answers, kRequests / 10u) << "answers for " << kRequests << " requests";
  s.ExpectNormalEnd();
}

// An area name reaches the caller like a user's fields do: its control bytes as
// spaces, one for one, so no sequence in a host file can drive the caller's terminal.
TEST(HostileHost, AnAreaNameCannotDriveTheCallersTerminal) {
  Session s(StandardBbs(Callers(2), {{.name = "A\x1b]0;PWNED\x07\x1b[2J!"}}));
  s.Start({"-T:30", "-Area:1"});
  DoorProcess& door = s.door();
  ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
  EXPECT_TRUE(door.screen().Contains("-=( Area : A ]0;PWNED  [2J! )=-")) << door.screen().Text();
  door.Type("\rt");
  ASSERT_TRUE(door.WaitFor("-=( Userlist of the A ]0;PWNED  [2J! area )=-"))
      << door.screen().Text();
  s.ExpectNormalEnd();
  EXPECT_EQ(door.received().find("\x1b]"), std::string::npos);
  EXPECT_EQ(door.received().find('\a'), std::string::npos);
}

}  // namespace
}  // namespace e2e
