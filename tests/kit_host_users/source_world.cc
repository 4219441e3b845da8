// The shared test machine, the line format, the table of users, and the locking
// host in a child process (pipes tell it when to write and let go).
#include "tests/kit_host_users/source_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/posix/dos_locks.h"
#include "platform/posix/sqlite_databases.h"

namespace host_test {

// faulty_databases_ is given the pointer held by sqlite_, so sqlite_ has to be initialised first,
// which the order of declaration decides. The machine holds addresses of members, so a source must
// not be used after its world is gone.
SourceWorld::SourceWorld(int32_t utc_offset_seconds)
    : sqlite_(MakeSqliteDatabases()), faulty_databases_(sqlite_.get()), zone_(utc_offset_seconds) {
  Machine m;
  m.dos = &faulty_dos_;
  m.databases = &faulty_databases_;
  m.time_zone = &zone_;
  previous_ = SetMachine(m);
}

SourceWorld::~SourceWorld() { SetMachine(previous_); }

namespace {

// A text of the user in place, its whole room of N bytes read (a room that is not all
// there is a fault the sanitizers see).
template <size_t N>
std::string InPlaceText(const char* at, uint8_t size) {
  char room[N];
  std::memcpy(room, at, N);
  EXPECT_LE(size, N);
  return std::string(room, std::min<size_t>(size, N));
}

// Where the source holds its users in place, the user there is the one Read gives.
void ExpectInPlaceAsRead(UserSource& source, const UserRecord& r) {
  UserInPlace p;
  if (!source.ReadInPlace(&p)) return;
  EXPECT_EQ(InPlaceText<35>(p.Name, p.NameSize), r.Name.str());
  EXPECT_EQ(InPlaceText<25>(p.Location, p.LocationSize), r.Location.str());
  EXPECT_EQ(InPlaceText<5>(p.LastLoginFirst, p.LastLoginFirstSize), r.LastLoginFirst.str());
  EXPECT_EQ(InPlaceText<9>(p.LastLoginSecond, p.LastLoginSecondSize), r.LastLoginSecond.str());
  EXPECT_EQ(p.Flags, r.Flags);
  EXPECT_EQ(p.Level, r.Level);
}

}  // namespace

// An unreadable step has no user, so it returns before Read. Flags are printed from byte 3 down to
// byte 0: {0x81, 0x02, 0, 0} becomes 00000281. The alias is added only when it differs from the
// name, so other lines end in listed or -.
std::string StepLine(UserStep step, UserSource& source) {
  if (step == UserStep::kUnreadable) return "unreadable";
  UserRecord r;
  source.Read(&r);
  ExpectInPlaceAsRead(source, r);
  char flags[9];
  std::snprintf(flags, sizeof flags, "%02X%02X%02X%02X", r.Flags[3], r.Flags[2], r.Flags[1],
                r.Flags[0]);
  std::string line = std::string(source.Name()) + "|" + r.Location.str() + "|" +
                     r.LastLoginFirst.str() + " " + r.LastLoginSecond.str() + "|" +
                     std::to_string(r.Level) + "|" + flags + "|" +
                     (source.Listed() ? "listed" : "-");
  if (source.Alias().view() != source.Name()) line += "|alias " + source.Alias().str();
  return line;
}

// A failed Open returns its code and reason with no lines. max_steps stops a source that never
// reaches kEnd; unreadable steps count towards it.
ReadResult ReadAll(UserSource& source, size_t max_steps) {
  ReadResult result;
  result.open = source.Open(&result.why);
  if (result.open != 0) return result;
  for (size_t i = 0; i < max_steps; ++i) {
    const UserStep step = source.Next();
    if (step == UserStep::kEnd) break;
    result.lines.push_back(StepLine(step, source));
  }
  return result;
}

// Expected lines go by position, so a new user or another order changes them too. Two users have a
// handle unlike their real name: a host that lists handles shows Sysop, not Erik Hofstede. From
// Weg Geweest on, five users each carry a single reason to be kept out.
std::vector<fixture::UserDescription> TableUsers() {
  using fixture::UserDescription;
  std::vector<UserDescription> users;
  auto add = [&](UserDescription u) { users.push_back(std::move(u)); };
  add({.name = "Erik Hofstede",
       .location = "Amersfoort",
       .last_time = "10:09",
       .last_date = "07-21-25",
       .flags = {0x81, 0x02, 0, 0},
       .level = 255,
       .handle = "Sysop"});
  add({.name = "Jan de Vries",
       .location = "Utrecht",
       .last_time = "21:05",
       .last_date = "12-19-25",
       .level = 10});
  add({.name = "Pieter Bakker",
       .location = "Amsterdam",
       .last_time = "00:01",
       .last_date = "01-01-26",
       .level = 20,
       .handle = "Pietje"});
  add({.name = "Weg Geweest",
       .location = "Nergens",
       .last_time = "08:00",
       .last_date = "03-04-25",
       .deleted = true});
  add({.name = "Nog Niet",
       .location = "Wachtkamer",
       .last_time = "08:00",
       .last_date = "03-04-25",
       .inactive = true});
  add({.name = "Uit Gezet",
       .location = "Buiten",
       .last_time = "08:00",
       .last_date = "03-04-25",
       .disabled = true});
  add({.name = "Op Slot",
       .location = "Kluis",
       .last_time = "08:00",
       .last_date = "03-04-25",
       .locked = true});
  add({.name = "Ver Borgen",
       .location = "Schuilplaats",
       .last_time = "08:00",
       .last_date = "03-04-25",
       .hidden = true});
  // Name and location are 40 characters each, longer than some hosts' fields: Mystic keeps 30 and
  // 25.
  add({.name = "Abcdefghijklmnopqrstuvwxyz0123456789ABCD",
       .location = "Zyxwvutsrqponmlkjihgfedcba9876543210ZYXW",
       .last_time = "23:59",
       .last_date = "02-28-26"});
  add({.name = "K\x01"
               "ees \x82\x94n",
       .location = "Z\x7Fw\x94lle\x1b[2J",
       .last_time = "12:30",
       .last_date = "06-15-26"});
  add({.name = "Nooit Geweest", .location = "Thuis"});
  return users;
}

LockingHost::LockingHost(const std::string& path, Kind kind, uint32_t start, uint32_t length) {
  int cmd[2], ack[2];
  if (pipe(cmd) != 0 || pipe(ack) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Without this the child would hold a write end of its own command pipe, its read would never
    // see the end, and the destructor's wait would never return.
    close(cmd[1]);
    close(ack[0]);
    const int fd = open(path.c_str(), O_RDWR);
    bool held = false;
    struct flock fl = {};
    if (fd >= 0 && kind == kRecordLock) {
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = start;
      fl.l_len = length;
      held = fcntl(fd, F_OFD_SETLK, &fl) == 0;
    } else if (fd >= 0) {
      held = flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    (void)!write(ack[1], held ? "H" : "F", 1);
    uint32_t at = 0, n = 0;
    // Waits here with the lock held. If the parent closes the pipe instead of sending, nothing is
    // written and the lock goes when the process ends.
    if (read(cmd[0], &at, sizeof at) == sizeof at && read(cmd[0], &n, sizeof n) == sizeof n) {
      std::string bytes(n, '\0');
      size_t got = 0;
      while (got < n) {
        const ssize_t r = read(cmd[0], bytes.data() + got, n - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      (void)!pwrite(fd, bytes.data(), got, at);
      // The lock is let go after the write and before the R, so a parent that has read R finds the
      // new bytes and no lock.
      if (kind == kRecordLock) {
        fl.l_type = F_UNLCK;
        fcntl(fd, F_OFD_SETLK, &fl);
      } else {
        flock(fd, LOCK_UN);
      }
      (void)!write(ack[1], "R", 1);
    }
    // _exit skips the exit handlers and buffered output copied from the parent by fork, which
    // would otherwise run or print twice.
    _exit(0);
  }
  close(cmd[0]);
  close(ack[1]);
  cmd_ = cmd[1];
  ack_ = ack[0];
  char c = 0;
  // Blocks until the child reports, so the constructor returns with the lock taken or known to
  // have failed. A child that dies first gives end of file, and holding_ is false.
  holding_ = read(ack_, &c, 1) == 1 && c == 'H';
}

LockingHost::~LockingHost() {
  if (pid_ <= 0) return;
  // Closing the command pipe first is what ends a child still waiting for a rewrite; waitpid
  // before it would hang.
  close(cmd_);
  close(ack_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

// Offset, length and bytes go in the order the child reads them. The child serves one request and
// exits, so call this once.
void LockingHost::RewriteAndRelease(uint32_t at, const std::string& bytes) {
  const auto n = static_cast<uint32_t>(bytes.size());
  (void)!write(cmd_, &at, sizeof at);
  (void)!write(cmd_, &n, sizeof n);
  (void)!write(cmd_, bytes.data(), bytes.size());
  char c = 0;
  (void)!read(ack_, &c, 1);
  holding_ = false;
}

namespace {
// The pause hook is a plain function and cannot carry state, so its state lives here and only one
// PauseLetsHostGo can be active at a time.
LockingHost* g_host = nullptr;
uint32_t g_at = 0;
std::string g_bytes;
int g_pauses = 0;

void LetHostGo(uint32_t) {
  // Only the first pause releases the host; later ones are just counted.
  if (g_pauses++ == 0 && g_host != nullptr) g_host->RewriteAndRelease(g_at, g_bytes);
}
}  // namespace

PauseLetsHostGo::PauseLetsHostGo(LockingHost* host, uint32_t at, std::string bytes) {
  g_host = host;
  g_at = at;
  g_bytes = std::move(bytes);
  g_pauses = 0;
  SetLockPause(LetHostGo);
}

PauseLetsHostGo::~PauseLetsHostGo() {
  SetLockPause(nullptr);
  g_host = nullptr;
}

int PauseLetsHostGo::pauses() const { return g_pauses; }

}  // namespace host_test
