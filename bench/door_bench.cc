// Whole-process figures of the real door binary, each against its floor from the
// same run: floor_door.c, a statically linked C program that does the door's job
// with nothing else (same host files read, same bytes sent; USERS.BBS mapped, names
// searched 16 bytes at a time after a length check, rows built from 16-byte stores
// and sent in 256 KiB writes; blocking reads for keys). Start-up to the whole first
// screen and its peak memory; a silent caller (wake-ups and CPU, with and without a
// sysop's screen); listing 200,000 users with a search that matches none and with
// every user shown, to a socket and to a pty; and 256 callers at once on the sample
// BBS, on every core and on two. For the user bases of today's hosts, the whole door
// listing the same 200,000 users from each base (PARDAVEL_USERS naming it) against
// its RA listing in the same run, and for the SQLite bases against floor_door_sql,
// which runs the source's query once through libsqlite3 and sends the very same
// bytes. Usage:
//   door_bench [startup] [idle [SECONDS]] [listing] [hosts [KIND...]] [load] [memory]
//   (default: all; hosts' KINDs are the fixture's host kinds, default every one)
//   door_bench session [WRAPPER...]: one whole session of the door on the sample BBS,
//   no figure; the door runs under WRAPPER (tools/startup-order.sh has valgrind watch
//   it, to lay out what a session touches)
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/scoped_temp_dir.h"
#include "tools/fixture/description.h"
#include "tools/fixture/fixture_writer.h"
#include "tools/fixture/host_bases.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::DoorLaunch;
using test_support::DoorOutcome;
using test_support::DoorProcess;

constexpr char kFirstScreenEnd[] = "Searchstring: \x1b[37;40m";
constexpr char kClosingPrompt[] = "] to continue.";

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One result line: the figure, its floor, the ratio where one is meant, the target.
bool Figure(const char* what, double value, const char* unit, double floor, const char* target,
            bool ok) {
  char ratio[32] = "";
  if (floor > 0) std::snprintf(ratio, sizeof ratio, "%7.2fx", value / floor);
  std::printf("FIGURE %-46s %10.3f %-8s floor %10.3f  %-8s  %-16s %s\n", what, value, unit, floor,
              ratio, target, ok ? "ok" : "MISSED");
  std::fflush(stdout);
  return ok;
}

struct Program {
  const char* name;
  std::string binary;
};

const Program kDoor{"door", PARDAVEL_DOOR_BINARY};
const Program kFloor{"floor", PARDAVEL_FLOOR_BINARY};
const Program kFloorSql{"floor_door_sql", PARDAVEL_FLOOR_SQL_BINARY};
// A program the door runs under (session only), its binary first.
std::vector<std::string> g_wrapper;

DoorLaunch Launch(const Program& p, const std::string& dir, std::string local = "none",
                  test_support::LineKind line = test_support::LineKind::kSocket) {
  DoorLaunch launch;
  launch.binary = p.binary;
  launch.dir = dir;
  launch.args = {"-T:60", "-Area:0", "-N:1"};
  if (!g_wrapper.empty()) {
    launch.args.insert(launch.args.begin(), p.binary);
    launch.args.insert(launch.args.begin(), g_wrapper.begin() + 1, g_wrapper.end());
    launch.binary = g_wrapper[0];
  }
  launch.env = {{"RA", dir}, {"PARDAVEL_LOCAL", std::move(local)}};
  launch.line = line;
  return launch;
}

// The bench's user number i, as every base holds it.
fixture::UserDescription BenchUser(int i) {
  fixture::UserDescription u;
  char name[40];
  std::snprintf(name, sizeof name, "Bench User %07d", i);
  u.name = name;
  u.location = "Somewhere, Some Country";
  u.last_time = "21:05";
  u.last_date = "12-19-26";
  return u;
}

// Files just written reach the disk before anything is timed: the system writing
// them back later (hundreds of MB for the hosts' bases) would fall on some rounds.
void SettleWrites() { sync(); }

// A single-line BBS, an ANSI caller at 38400 baud, and n users; no USERSXI.BBS.
bool WriteBbs(const std::string& dir, int n, bool pause, std::string* err) {
  fixture::BbsDescription bbs;
  fixture::ConfigDescription config;
  config.user_dir = dir;
  config.log_name = dir + "PARDAVEL.LOG";
  config.inactivity_seconds = 600;
  bbs.config = config;
  fixture::ExitInfoDescription exit_info;
  exit_info.baud = 38400;
  exit_info.name = "Bench Caller";
  exit_info.pause = pause;
  exit_info.ansi = true;
  bbs.exit_info = exit_info;
  if (!fixture::WriteBbs(dir, bbs, err)) return false;
  fixture::Bytes users;
  users.reserve(static_cast<size_t>(n) * fixture::kUserSize);
  for (int i = 0; i < n; ++i) {
    fixture::Bytes rec = fixture::UserBytes(BenchUser(i));
    users.insert(users.end(), rec.begin(), rec.end());
  }
  if (!fixture::WriteBytes(dir + "USERS.BBS", users, err)) return false;
  SettleWrites();
  return true;
}

// The sample BBS of the fixture writer, with its caller on a line instead of local.
bool WriteSample(const std::string& dir, std::string* err) {
  fixture::BbsDescription bbs;
  if (!fixture::ParseDescription(fixture::SampleDescription(), &bbs, err)) return false;
  bbs.config->user_dir = dir;
  bbs.config->log_name = dir + "PARDAVEL.LOG";
  bbs.exit_info->baud = 38400;
  return fixture::WriteBbs(dir, bbs, err);
}

// --- start-up ---

struct StartupRun {
  double seconds = -1;
  long peak_kib = -1;
  std::string screen;
};

StartupRun StartOnce(const Program& p, const std::string& dir) {
  StartupRun run;
  DoorProcess caller;
  caller.KeepAll();
  std::string err;
  auto t0 = Clock::now();
  if (!caller.Start(Launch(p, dir), &err) || !caller.Expect(kFirstScreenEnd, milliseconds(10000)))
    return run;
  run.seconds = SecondsSince(t0);
  run.peak_kib = caller.PeakRssKib();
  run.screen = caller.received();
  return run;  // the caller's end closes and the program is killed
}

bool StartupFigures() {
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteBbs(dir.path(), 10, true, &err)) {
    std::printf("startup: cannot write the BBS: %s\n", err.c_str());
    return false;
  }
  constexpr int kRounds = 200;
  std::vector<double> door, floor;
  long door_peak = 0, floor_peak = 0;
  std::string door_screen, floor_screen;
  for (int i = 0; i < kRounds; ++i) {  // in turns, so both see the same machine
    StartupRun d = StartOnce(kDoor, dir.path());
    StartupRun f = StartOnce(kFloor, dir.path());
    if (d.seconds < 0 || f.seconds < 0) {
      std::printf("startup: a run failed (door %.3f, floor %.3f)\n", d.seconds, f.seconds);
      return false;
    }
    door.push_back(d.seconds);
    floor.push_back(f.seconds);
    door_peak = std::max(door_peak, d.peak_kib);
    floor_peak = std::max(floor_peak, f.peak_kib);
    door_screen = d.screen;
    floor_screen = f.screen;
  }
  std::printf("startup: the first screen is %zu bytes; the floor sends %s\n", door_screen.size(),
              door_screen == floor_screen ? "the same bytes" : "OTHER BYTES");
  const double d = Median(door) * 1e3, f = Median(floor) * 1e3;
  bool ok = Figure("start-up to the first screen (median)", d, "ms", f, "<= 1.30x", d <= 1.3 * f);
  return Figure("peak RSS at the first screen", door_peak / 1024.0, "MiB", floor_peak / 1024.0,
                "<= 2 MiB", door_peak <= 2048) &&
         ok;
}

// --- a silent caller ---

// A pseudo-terminal as the sysop's screen, read and thrown away as a terminal would.
class SysopScreen {
 public:
  SysopScreen() {
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    reader_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        if (read(master_, buf, sizeof buf) <= 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~SysopScreen() {
    stop_ = true;
    if (slave_ >= 0) close(slave_);  // ends the reader's read
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

bool IdleFigures(int seconds) {
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteBbs(dir.path(), 10, true, &err)) {
    std::printf("idle: cannot write the BBS: %s\n", err.c_str());
    return false;
  }
  SysopScreen sysop;
  struct Watched {
    Watched(const char* w, DoorLaunch l) : what(w), launch(std::move(l)) {}
    const char* what;
    DoorLaunch launch;
    DoorProcess caller;
    long switches0 = -1, switches1 = -1;
    double cpu0 = -1, cpu1 = -1;
  };
  std::vector<std::unique_ptr<Watched>> runs;
  runs.push_back(std::make_unique<Watched>("without a local screen", Launch(kDoor, dir.path())));
  runs.push_back(
      std::make_unique<Watched>("with a local screen", Launch(kDoor, dir.path(), sysop.path())));
  runs.push_back(std::make_unique<Watched>("floor", Launch(kFloor, dir.path())));
  for (auto& r : runs) {
    if (!r->caller.Start(r->launch, &err) ||
        !r->caller.Expect(kFirstScreenEnd, milliseconds(10000))) {
      std::printf("idle: %s: no search prompt %s\n", r->what, err.c_str());
      return false;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first status line
  for (auto& r : runs) {
    r->switches0 = r->caller.ContextSwitches();
    r->cpu0 = r->caller.CpuSeconds();
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  for (auto& r : runs) {
    r->switches1 = r->caller.ContextSwitches();
    r->cpu1 = r->caller.CpuSeconds();
  }
  const Watched& floor = *runs[2];
  const double floor_wakes = static_cast<double>(floor.switches1 - floor.switches0) / seconds;
  const double floor_cpu = (floor.cpu1 - floor.cpu0) * 1e3;
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    const Watched& r = *runs[static_cast<size_t>(i)];
    if (r.switches0 < 0 || r.cpu0 < 0 || r.cpu1 < 0) {
      std::printf("idle: %s: measurement failed\n", r.what);
      return false;
    }
    const double wakes = static_cast<double>(r.switches1 - r.switches0) / seconds;
    const double cpu = (r.cpu1 - r.cpu0) * 1e3;
    const double most = i == 0 ? 0.2 : 1.0;
    std::string what = std::string("silent caller, wake-ups, ") + r.what;
    ok = Figure(what.c_str(), wakes, "per s", floor_wakes, i == 0 ? "<= 0.2 per s" : "<= 1 per s",
                wakes <= most) &&
         ok;
    what = "silent caller, CPU in " + std::to_string(seconds) + " s, " + r.what;
    ok = Figure(what.c_str(), cpu, "ms", floor_cpu, "< 5 ms", cpu < 5.0) && ok;
  }
  for (auto& r : runs) {
    (void)r->caller.Send("\r");
    (void)r->caller.Expect(kClosingPrompt, milliseconds(20000));
    (void)r->caller.Send("\r");
    (void)r->caller.DrainToEnd(milliseconds(20000));
  }
  return ok;
}

// --- listing ---

struct ListingRun {
  bool ok = false;
  double seconds = 0;  // from the search string sent to the closing prompt seen
  long peak_kib = -1;  // peak RSS at the closing prompt
  uint64_t bytes = 0;  // received from the search string on
  std::string err;
};

ListingRun RunListing(const Program& p, const std::string& dir, const std::string& search,
                      const std::string& users = "", std::string* received = nullptr,
                      test_support::LineKind line = test_support::LineKind::kSocket) {
  ListingRun run;
  DoorProcess caller;
  DoorLaunch launch = Launch(p, dir, "none", line);
  if (!users.empty()) launch.env["PARDAVEL_USERS"] = users;
  if (received != nullptr) caller.KeepAll();
  if (!caller.Start(launch, &run.err)) return run;
  if (!caller.Expect(kFirstScreenEnd, milliseconds(20000))) {
    run.err = "no search prompt; got: " + caller.tail();
    return run;
  }
  const uint64_t before = caller.bytes_received();
  auto t0 = Clock::now();
  if (!caller.Send(search + "\r") || !caller.Expect(kClosingPrompt, milliseconds(1800 * 1000))) {
    run.err = "no closing prompt; got: " + caller.tail();
    return run;
  }
  run.seconds = SecondsSince(t0);
  run.bytes = caller.bytes_received() - before;
  run.peak_kib = caller.PeakRssKib();
  if (received != nullptr) *received = caller.received();
  // A pty stays open while the host holds it: there the program's end is the sign.
  const bool sent = caller.Send("\r");
  const bool ended = line == test_support::LineKind::kPtyStdio
                         ? caller.WaitForExit(milliseconds(30000))
                         : caller.DrainToEnd(milliseconds(30000));
  if (!sent || !ended) run.err = p.name + std::string(" did not hang up");
  DoorOutcome outcome = caller.Finish(milliseconds(10000));
  if (outcome.exit_code != 0 && run.err.empty())
    run.err = "exit code " + std::to_string(outcome.exit_code);
  run.ok = run.err.empty();
  return run;
}

bool ListingFigures() {
  constexpr int kUsers = 200000;
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteBbs(dir.path(), kUsers, false, &err)) {
    std::printf("listing: cannot write the BBS: %s\n", err.c_str());
    return false;
  }
  struct Best {
    double none = 1e9, all = 1e9, pty = 1e9;
    uint64_t all_bytes = 0, pty_bytes = 0;
  } door, floor;
  for (int round = 0; round < 5; ++round) {  // best of five, the page cache warm
    for (auto [p, best] : {std::pair{&kDoor, &door}, std::pair{&kFloor, &floor}}) {
      ListingRun n = RunListing(*p, dir.path(), "NOBODY MATCHES THIS");
      ListingRun a = RunListing(*p, dir.path(), "");
      ListingRun t = RunListing(*p, dir.path(), "", "", nullptr, test_support::LineKind::kPtyStdio);
      for (const ListingRun* r : {&n, &a, &t}) {
        if (!r->ok) {
          std::printf("listing: %s failed: %s\n", p->name, r->err.c_str());
          return false;
        }
      }
      best->none = std::min(best->none, n.seconds);
      best->all = std::min(best->all, a.seconds);
      best->pty = std::min(best->pty, t.seconds);
      best->all_bytes = a.bytes;
      best->pty_bytes = t.bytes;
    }
  }
  std::printf(
      "listing all: %llu bytes to the caller from the door, %llu from the floor; on a "
      "pty %llu and %llu\n",
      static_cast<unsigned long long>(door.all_bytes),
      static_cast<unsigned long long>(floor.all_bytes),
      static_cast<unsigned long long>(door.pty_bytes),
      static_cast<unsigned long long>(floor.pty_bytes));
  const bool same = door.all_bytes == floor.all_bytes && door.pty_bytes == floor.pty_bytes;
  if (!same) std::printf("listing: the floor sends OTHER BYTES\n");
  const double us = 1e6 / kUsers;
  bool ok = Figure("listing 200k users, search matching none", door.none * us, "us/user",
                   floor.none * us, "<= 1.30x", door.none <= 1.3 * floor.none);
  ok = Figure("listing 200k users, all shown, to a socket", door.all * us, "us/user",
              floor.all * us, "<= 2.00x", door.all <= 2 * floor.all) &&
       ok;
  return Figure("listing 200k users, all shown, to a pty", door.pty * us, "us/user", floor.pty * us,
                "<= 1.50x", door.pty <= 1.5 * floor.pty) &&
         ok && same;
}

// --- the user bases of today's hosts ---

struct HostCase {
  const char* name;
  fixture::HostKind kind;
  bool sqlite;
  bool capitals;  // the host keeps names in capitals: its bytes are not RA's
};

const HostCase kHostCases[] = {
    {"synchronet user.tab", fixture::HostKind::kSynchronet, false, false},
    {"synchronet user.dat", fixture::HostKind::kSynchronetDat, false, false},
    {"enigma user.sqlite3", fixture::HostKind::kEnigma, true, false},
    {"wwiv user.lst", fixture::HostKind::kWwiv, false, true},
    {"mystic users.dat", fixture::HostKind::kMystic, false, false},
    {"talisman users.sqlite3", fixture::HostKind::kTalisman, true, false},
};

// The RA listing's bytes with its names in capitals, as WWIV keeps them.
std::string Capitals(std::string bytes, const std::string& name_prefix) {
  for (size_t at = bytes.find(name_prefix); at != std::string::npos;
       at = bytes.find(name_prefix, at + 1)) {
    for (size_t i = at; i < at + name_prefix.size(); ++i) {
      if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 32);
    }
  }
  return bytes;
}

// Each host's base holds the RA listing's users: the door lists them all, and the
// bytes the caller gets are RA's (WWIV's in capitals) and, for SQLite, the floor's.
bool CheckHostBytes(const std::string& dir, const std::vector<std::string>& bases) {
  std::string ra;
  if (!RunListing(kDoor, dir, "", "", &ra).ok) return false;
  bool same = true;
  for (size_t k = 0; k < bases.size(); ++k) {
    const HostCase& c = kHostCases[k];
    std::string door, floor;
    if (!RunListing(kDoor, dir, "", bases[k], &door).ok) return false;
    const std::string& want = c.capitals ? Capitals(ra, "Bench User ") : ra;
    const bool as_ra = door == want;
    bool as_floor = true;
    if (c.sqlite) as_floor = RunListing(kFloorSql, dir, "", bases[k], &floor).ok && floor == door;
    std::printf("hosts: %s: %zu bytes from the door, %s the RA listing's%s\n", c.name, door.size(),
                as_ra ? "the same as" : "OTHER THAN",
                !c.sqlite  ? ""
                : as_floor ? "; floor_door_sql sends the same"
                           : "; floor_door_sql OTHER BYTES");
    same = same && as_ra && as_floor;
  }
  return same;
}

// What the bytes alone cost: a base mapped 4 MiB at a time, as the door views it, and
// one byte touched in each 64-byte line of each record that its fields lie in (from
// each host's documented layout), nothing parsed or sent. Best of five, in ms.
struct TouchedLines {
  uint32_t record_size;
  uint32_t first_offset;
  std::vector<uint32_t> lines;
};

double TouchLinesMs(const std::string& path, const TouchedLines& t) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  const auto size = static_cast<size_t>(st.st_size);
  constexpr size_t kWindow = size_t{4} << 20;
  double best = 1e9;
  volatile uint8_t sink = 0;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    size_t record = t.first_offset;
    for (size_t start = 0; start < size; start += kWindow) {
      const size_t len = std::min(kWindow + t.record_size, size - start);
      void* at = mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
      if (at == MAP_FAILED) return -1;
      const auto* bytes = static_cast<const uint8_t*>(at);
      uint8_t sum = 0;
      for (; record + t.record_size <= std::min(start + len, size) && record < start + kWindow;
           record += t.record_size) {
        for (uint32_t line : t.lines)
          sum = static_cast<uint8_t>(sum + bytes[record - start + line]);
      }
      sink = static_cast<uint8_t>(sink + sum);
      munmap(at, len);
    }
    best = std::min(best, SecondsSince(t0) * 1e3);
  }
  close(fd);
  return best;
}

// only: the host kinds to measure (their fixture names); empty for every one.
bool HostListingFigures(const std::vector<std::string>& only) {
  constexpr int kUsers = 200000;
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteBbs(dir.path(), kUsers, false, &err)) {
    std::printf("hosts: cannot write the BBS: %s\n", err.c_str());
    return false;
  }
  std::vector<fixture::UserDescription> users;
  users.reserve(kUsers);
  for (int i = 0; i < kUsers; ++i) users.push_back(BenchUser(i));
  std::vector<std::string> bases;
  std::vector<size_t> measured;
  for (const HostCase& c : kHostCases) {
    const std::string_view kind = fixture::HostKindName(c.kind);
    if (only.empty() || std::find(only.begin(), only.end(), kind) != only.end()) {
      measured.push_back(bases.size());
    }
    const std::string home = dir.path() + std::string(fixture::HostKindName(c.kind));
    fixture::HostDescription host{.kind = c.kind};
    if (!fixture::WriteHostBase(home, host, users, &err)) {
      std::printf("hosts: cannot write %s: %s\n", c.name, err.c_str());
      return false;
    }
    bases.push_back(fixture::HostBasePath(home, c.kind));
  }
  SettleWrites();
  if (!CheckHostBytes(dir.path(), bases)) return false;
  constexpr size_t kCases = std::size(kHostCases);
  double ra = 1e9, door[kCases], floor[kCases];
  std::fill(door, door + kCases, 1e9);
  std::fill(floor, floor + kCases, 1e9);
  for (int round = 0; round < 5; ++round) {  // best of five, each in turn with its floors
    for (size_t k : measured) {
      ListingRun r = RunListing(kDoor, dir.path(), "");
      ListingRun d = RunListing(kDoor, dir.path(), "", bases[k]);
      ListingRun f = kHostCases[k].sqlite ? RunListing(kFloorSql, dir.path(), "", bases[k]) : r;
      if (!r.ok || !d.ok || !f.ok) {
        std::printf("hosts: %s failed: %s\n", kHostCases[k].name,
                    (!r.ok   ? r.err
                     : !d.ok ? d.err
                             : f.err)
                        .c_str());
        return false;
      }
      ra = std::min(ra, r.seconds);
      door[k] = std::min(door[k], d.seconds);
      floor[k] = std::min(floor[k], f.seconds);
    }
  }
  const double us = 1e6 / kUsers;
  // The lines each record's fields lie in: user.tab's first four and its LF; user.dat's
  // alias, location, last login, level and flags, misc and LF; WWIV's name, city,
  // state, inact and sl, ar and daten; Mystic's flags and handle, city, security and
  // last login. USERS.BBS's user is one line from its name.
  const TouchedLines touched[] = {
      {1000, 0, {0, 64, 128, 192, 999}},
      {834, 0, {0, 276, 354, 497, 538, 833}},
      {0, 0, {}},
      {1024, 1024, {0, 116, 147, 576, 706, 796}},
      {1536, 0, {4, 117, 913, 1048, 142}},
      {0, 0, {}},
  };
  static_assert(std::size(touched) == std::size(kHostCases));
  const double ra_touch =
      TouchLinesMs(std::string(dir.path()) + "USERS.BBS", TouchedLines{158, 0, {0}});
  bool ok = true;
  for (size_t k : measured) {
    if (!touched[k].lines.empty()) {
      std::printf(
          "hosts: %s: its fields' lines alone, touched through 4 MiB mappings: %.1f ms "
          "(USERS.BBS's one line a user: %.1f ms; the RA listing whole: %.1f ms)\n",
          kHostCases[k].name, TouchLinesMs(bases[k], touched[k]), ra_touch, ra * 1e3);
    }
    // A binary base against the RA listing of the same users; an SQLite base against
    // its query alone, which costs many times the RA listing by itself.
    const HostCase& c = kHostCases[k];
    const std::string what = std::string("listing 200k users, ") + c.name;
    if (!c.sqlite) {
      ok = Figure(what.c_str(), door[k] * us, "us/user", ra * us, "<= 2x RA", door[k] <= 2 * ra) &&
           ok;
      continue;
    }
    ok = Figure(what.c_str(), door[k] * us, "us/user", floor[k] * us, "<= 2x sql",
                door[k] <= 2 * floor[k]) &&
         ok;
    std::printf("hosts: %s: the door %.2fx the RA listing, floor_door_sql %.2fx\n", c.name,
                door[k] / ra, floor[k] / ra);
  }
  return ok;
}

// --- many callers at once ---

struct Session {
  double cpu = -1;
  std::string bytes;
  std::string failure;
};

// The calling thread runs on these CPUs while the child is started: a child takes
// its starter's CPUs with it (posix_spawn), and the caller then goes back to all.
class StartOn {
 public:
  explicit StartOn(const cpu_set_t* cpus) : pinned_(cpus != nullptr) {
    if (!pinned_) return;
    pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_);
    pthread_setaffinity_np(pthread_self(), sizeof *cpus, cpus);
  }
  ~StartOn() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_);
  }
  StartOn(const StartOn&) = delete;
  StartOn& operator=(const StartOn&) = delete;

 private:
  bool pinned_;
  cpu_set_t saved_{};
};

// Enter at the search, Enter at every page and at the closing prompt, then the line
// is read until the program hangs up. With cpus, the program runs on those alone.
void CallOnce(const Program& p, const std::string& dir, const cpu_set_t* cpus, Session* s) {
  DoorProcess caller;
  caller.KeepAll();
  constexpr milliseconds kWaitMs(120000);
  bool started;
  {
    StartOn on(cpus);
    started = caller.Start(Launch(p, dir), &s->failure);
  }
  if (!started) return;
  if (!caller.Expect(kFirstScreenEnd, kWaitMs) || !caller.Send("\r")) {
    s->failure = "no search prompt";
  } else {
    for (;;) {
      int which = caller.ExpectOneOf({"] to Stop.", kClosingPrompt}, kWaitMs);
      if (which < 0 || !caller.Send("\r")) {
        s->failure = "no prompt; got: " + caller.tail();
        break;
      }
      if (which == 1) {
        if (!caller.DrainToEnd(kWaitMs)) s->failure = "no hang-up";
        break;
      }
    }
  }
  DoorOutcome outcome = caller.Finish(kWaitMs);
  if (outcome.exit_code != 0 && s->failure.empty())
    s->failure = "exit code " + std::to_string(outcome.exit_code);
  s->cpu = outcome.user_seconds + outcome.system_seconds;
  s->bytes = caller.received();
}

// n sessions at once; *cpu is their CPU time per session.
bool ManyAtOnce(const Program& p, const std::string& dir, int n, const cpu_set_t* cpus, double* cpu,
                std::string* bytes) {
  std::vector<Session> sessions(static_cast<size_t>(n));
  std::vector<std::thread> callers;
  for (auto& s : sessions) callers.emplace_back(CallOnce, std::cref(p), std::cref(dir), cpus, &s);
  for (auto& t : callers) t.join();
  *cpu = 0;
  for (const Session& s : sessions) {
    if (!s.failure.empty()) {
      std::printf("load: a %s session failed: %s\n", p.name, s.failure.c_str());
      return false;
    }
    *cpu += s.cpu;
  }
  *cpu /= n;
  *bytes = sessions[0].bytes;
  return true;
}

// The first two CPUs this process may use.
bool TwoCpus(cpu_set_t* two) {
  cpu_set_t all;
  CPU_ZERO(two);
  if (sched_getaffinity(0, sizeof all, &all) != 0) return false;
  int found = 0;
  for (int c = 0; c < CPU_SETSIZE && found < 2; ++c) {
    if (!CPU_ISSET(c, &all)) continue;
    CPU_SET(c, two);
    ++found;
  }
  return found == 2;
}

bool LoadFigure() {
  constexpr int kCallers = 256;
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteSample(dir.path(), &err)) {
    std::printf("load: cannot write the sample BBS: %s\n", err.c_str());
    return false;
  }
  cpu_set_t two;
  const bool have_two = TwoCpus(&two);
  bool ok = true;
  for (const cpu_set_t* cpus : std::initializer_list<const cpu_set_t*>{nullptr, &two}) {
    if (cpus != nullptr && !have_two) {
      std::printf("load: fewer than two CPUs to run on\n");
      return false;
    }
    // Batches of the door and of the floor in turns, door first and floor first
    // alike (ABBA), so that a change in the machine's load falls on both; the
    // medians of the rounds, since a round the machine slowed for says nothing.
    constexpr int kRounds = 8;
    std::vector<double> door_cpus, floor_cpus;
    std::string door_bytes, floor_bytes;
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const bool door = (k == 0) == (round % 4 == 0 || round % 4 == 3);
        double cpu = 0;
        if (!ManyAtOnce(door ? kDoor : kFloor, dir.path(), kCallers, cpus, &cpu,
                        door ? &door_bytes : &floor_bytes)) {
          return false;
        }
        (door ? door_cpus : floor_cpus).push_back(cpu);
      }
    }
    const bool same = door_bytes == floor_bytes;
    std::printf("load: a session sends %zu bytes; the floor sends %s\n", door_bytes.size(),
                same ? "the same bytes" : "OTHER BYTES");
    std::printf("load: CPU per session, door / floor, round by round (ms):");
    for (int round = 0; round < kRounds; ++round) {
      std::printf(" %.2f/%.2f", door_cpus[round] * 1e3, floor_cpus[round] * 1e3);
    }
    std::printf("\n");
    const double door_cpu = Median(door_cpus), floor_cpu = Median(floor_cpus);
    const char* what = cpus == nullptr ? "256 callers at once, every core, CPU per session"
                                       : "256 callers at once on 2 cores, CPU per session";
    ok = Figure(what, door_cpu * 1e3, "ms", floor_cpu * 1e3, "<= 1.30x",
                door_cpu <= 1.3 * floor_cpu) &&
         same && ok;
  }
  return ok;
}

// One caller's whole session, as in the load figure, for a profiler to watch.
bool OneSession() {
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteSample(dir.path(), &err)) {
    std::printf("session: cannot write the sample BBS: %s\n", err.c_str());
    return false;
  }
  Session s;
  CallOnce(kDoor, dir.path(), nullptr, &s);
  if (!s.failure.empty()) std::printf("session: %s\n", s.failure.c_str());
  return s.failure.empty();
}

// --- memory ---

bool MemoryFigures() {
  long peak[2] = {-1, -1};
  const int sizes[2] = {100000, 1000000};
  for (int i = 0; i < 2; ++i) {
    test_support::ScopedTempDir dir;
    std::string err;
    if (!dir.ok() || !WriteBbs(dir.path(), sizes[i], false, &err)) {
      std::printf("memory: cannot write the BBS: %s\n", err.c_str());
      return false;
    }
    ListingRun run = RunListing(kDoor, dir.path(), "");
    if (!run.ok || run.peak_kib < 0) {
      std::printf("memory: run failed: %s\n", run.err.c_str());
      return false;
    }
    peak[i] = run.peak_kib;
  }
  return Figure("peak RSS listing 1,000,000 users (floor: 100,000)", peak[1] / 1024.0, "MiB",
                peak[0] / 1024.0, "<= 1.10x", peak[1] <= 1.1 * peak[0]);
}

// The host kinds named after "hosts" on the command line.
std::vector<std::string> HostKindsAsked(const std::vector<std::string>& args) {
  std::vector<std::string> kinds;
  auto it = std::find(args.begin(), args.end(), "hosts");
  if (it == args.end()) return kinds;
  fixture::HostKind kind;
  for (++it; it != args.end() && fixture::ParseHostKind(*it, &kind); ++it) kinds.push_back(*it);
  return kinds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto wants = [&](const char* what) {
    return args.empty() || std::find(args.begin(), args.end(), what) != args.end();
  };
  int idle_seconds = 30;
  auto it = std::find(args.begin(), args.end(), "idle");
  if (it != args.end() && it + 1 != args.end() && std::atoi((it + 1)->c_str()) > 0)
    idle_seconds = std::atoi((it + 1)->c_str());
  if (!args.empty() && args[0] == "session") {
    g_wrapper.assign(args.begin() + 1, args.end());
    return OneSession() ? 0 : 1;
  }
  bool ok = true;
  if (wants("startup")) ok = StartupFigures() && ok;
  if (wants("idle")) ok = IdleFigures(idle_seconds) && ok;
  if (wants("listing")) ok = ListingFigures() && ok;
  if (wants("hosts")) ok = HostListingFigures(HostKindsAsked(args)) && ok;
  if (wants("load")) ok = LoadFigure() && ok;
  if (wants("memory")) ok = MemoryFigures() && ok;
  return ok ? 0 : 1;
}
