// Whole-process figures of the real door binary, each beside its target: listing
// cost per user record next to a plain read loop over the same file, CPU used while
// a caller sits silent at the search prompt, and peak memory listing 100k and 1M
// users. Usage: door_bench [listing] [idle [SECONDS]] [memory]  (default: all).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_caller.h"
#include "tests/support/scoped_temp_dir.h"
#include "tools/fixture/fixture_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CONFIG.RA and EXITINFO.BBS of a single-line BBS with an ANSI caller at 38400 baud
// who wants no pauses, and a USERS.BBS of n users (no USERSXI.BBS: area 0 shows
// names).
bool WriteBbs(const std::string& dir, int n, std::string* err) {
  fixture::BbsSpec bbs;
  fixture::ConfigSpec config;
  config.user_dir = dir + "/";
  config.log_name = dir + "/PARDAVEL.LOG";
  config.inactivity_seconds = 600;
  bbs.config = config;
  fixture::ExitInfoSpec exit_info;
  exit_info.baud = 38400;
  exit_info.name = "Bench Caller";
  exit_info.pause = false;
  exit_info.ansi = true;
  bbs.exit_info = exit_info;
  if (!fixture::WriteBbs(dir, bbs, err)) return false;
  fixture::Bytes users;
  users.reserve(static_cast<size_t>(n) * fixture::kUserSize);
  for (int i = 0; i < n; ++i) {
    fixture::UserSpec u;
    char name[40];
    std::snprintf(name, sizeof name, "Bench User %07d", i);
    u.name = name;
    u.location = "Somewhere, Some Country";
    u.last_time = "21:05";
    u.last_date = "12-19-26";
    fixture::Bytes rec = fixture::UserBytes(u);
    users.insert(users.end(), rec.begin(), rec.end());
  }
  return fixture::WriteBytes(dir + "/USERS.BBS", users, err);
}

DoorLaunch Launch(const std::string& dir) {
  DoorLaunch launch;
  launch.binary = PARDAVEL_DOOR_BINARY;
  launch.cwd = dir;
  launch.args = {"-T:60", "-Area:0", "-N:1"};
  launch.env = {{"RA", dir}, {"PARDAVEL_LOCAL", "none"}};
  return launch;
}

struct ListingRun {
  bool ok = false;
  double seconds = 0;  // from the search string sent to the closing prompt seen
  long peak_kib = -1;  // the door's peak RSS at the closing prompt
  uint64_t bytes = 0;  // what the caller received in all
  std::string err;
};

ListingRun RunListing(const std::string& dir, const std::string& search) {
  ListingRun run;
  DoorCaller caller;
  if (!caller.Start(Launch(dir), &run.err)) return run;
  if (!caller.Expect("Searchstring: ", 20000)) {
    run.err = "no search prompt; got: " + caller.tail();
    return run;
  }
  auto t0 = Clock::now();
  if (!caller.Send(search + "\r") || !caller.Expect("] to continue.", 1800 * 1000)) {
    run.err = "no closing prompt; got: " + caller.tail();
    return run;
  }
  run.seconds = SecondsSince(t0);
  run.peak_kib = caller.PeakRssKib();
  if (!caller.Send("\r") || !caller.DrainToEnd(30000)) run.err = "door did not hang up";
  DoorOutcome outcome = caller.Finish(10000);
  run.bytes = outcome.bytes_received;
  if (outcome.exit_code != 0 && run.err.empty())
    run.err = "exit code " + std::to_string(outcome.exit_code);
  run.ok = run.err.empty();
  return run;
}

// The floor: the same file read one 158-byte record per read, nothing else.
double ReadLoopSeconds(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  char rec[fixture::kUserSize];
  auto t0 = Clock::now();
  long records = 0;
  while (read(fd, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec)) ++records;
  double s = SecondsSince(t0);
  close(fd);
  return records > 0 ? s : -1;
}

bool Report(const char* what, double value, double target, bool below, const char* unit) {
  bool ok = below ? value < target : value >= target;
  std::printf("%-44s %10.3f %-12s (target %s %.3f) %s\n", what, value, unit,
              below ? "<" : ">=", target, ok ? "ok" : "MISSED");
  return ok;
}

bool ListingFigures() {
  constexpr int kUsers = 100000;
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteBbs(dir.path(), kUsers, &err)) {
    std::printf("listing: cannot write the BBS: %s\n", err.c_str());
    return false;
  }
  double floor = 1e9, none = 1e9, all = 1e9;
  for (int round = 0; round < 3; ++round) {  // best of three, page cache warm
    floor = std::min(floor, ReadLoopSeconds(dir.path() + "USERS.BBS"));
    ListingRun n = RunListing(dir.path(), "NOBODY MATCHES THIS");
    ListingRun a = RunListing(dir.path(), "");
    if (!n.ok || !a.ok) {
      std::printf("listing: run failed: %s\n", (n.ok ? a.err : n.err).c_str());
      return false;
    }
    none = std::min(none, n.seconds);
    all = std::min(all, a.seconds);
    if (round == 0)
      std::printf("listing all: %llu bytes to the caller\n",
                  static_cast<unsigned long long>(a.bytes));
  }
  const double us = 1e6 / kUsers;
  std::printf("listing floor (one read per record)          %10.3f us/record\n", floor * us);
  std::printf("listing, search matching none                %10.3f us/record\n", none * us);
  std::printf("listing, search matching all (socket)        %10.3f us/record\n", all * us);
  bool ok = Report("RATIO listing none / floor", none / floor, 1.5, true, "x");
  return Report("RATIO listing all / floor", all / floor, 5.0, true, "x") && ok;
}

bool IdleFigure(int seconds) {
  test_support::ScopedTempDir dir;
  std::string err;
  if (!dir.ok() || !WriteBbs(dir.path(), 10, &err)) {
    std::printf("idle: cannot write the BBS: %s\n", err.c_str());
    return false;
  }
  DoorCaller caller;
  if (!caller.Start(Launch(dir.path()), &err) || !caller.Expect("Searchstring: ", 20000)) {
    std::printf("idle: no search prompt %s\n", err.c_str());
    return false;
  }
  double cpu0 = caller.CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu1 = caller.CpuSeconds();
  (void)caller.Send("\r");
  (void)caller.Expect("] to continue.", 20000);
  (void)caller.Send("\r");
  (void)caller.DrainToEnd(20000);
  DoorOutcome outcome = caller.Finish(10000);
  if (cpu0 < 0 || cpu1 < 0 || outcome.exit_code != 0) {
    std::printf("idle: measurement failed (exit %d)\n", outcome.exit_code);
    return false;
  }
  std::string what = "idle CPU, silent caller for " + std::to_string(seconds) + " s";
  return Report(what.c_str(), cpu1 - cpu0, 0.1, true, "s");
}

bool MemoryFigures() {
  long peak[2] = {-1, -1};
  const int sizes[2] = {100000, 1000000};
  for (int i = 0; i < 2; ++i) {
    test_support::ScopedTempDir dir;
    std::string err;
    if (!dir.ok() || !WriteBbs(dir.path(), sizes[i], &err)) {
      std::printf("memory: cannot write the BBS: %s\n", err.c_str());
      return false;
    }
    ListingRun run = RunListing(dir.path(), "");
    if (!run.ok || run.peak_kib < 0) {
      std::printf("memory: run failed: %s\n", run.err.c_str());
      return false;
    }
    peak[i] = run.peak_kib;
    std::printf("memory: %d users listed in %.2f s, peak RSS %ld KiB\n", sizes[i], run.seconds,
                run.peak_kib);
  }
  bool ok = Report("peak RSS listing 1,000,000 users", peak[1] / 1024.0, 8.0, true, "MiB");
  return Report("RATIO peak RSS 1M users / 100k users", static_cast<double>(peak[1]) / peak[0],
                1.10, true, "x") &&
         ok;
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
  bool ok = true;
  if (wants("listing")) ok = ListingFigures() && ok;
  if (wants("idle")) ok = IdleFigure(idle_seconds) && ok;
  if (wants("memory")) ok = MemoryFigures() && ok;
  return ok ? 0 : 1;
}
