// The user sources of today's hosts, each against its floor from the same run:
// reading 200,000 users of a base through its source (as the listing will, one Next
// and Read a user) and writing the row of each listed user, against floor_users.c,
// which reads the same file in plain C (for SQLite: runs the same query once through
// libsqlite3) and writes the same rows. The rows are compared before the figures
// count. Each figure is the best of several runs, source and floor in turns; one
// FIGURE line each, like door_bench's.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/floor_users.h"
#include "bench/host_queries.h"
#include "kit/host/users/host_user_sources.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/posix_time_zone.h"
#include "platform/posix/sqlite_databases.h"
#include "tests/support/scoped_temp_dir.h"
#include "tools/fixture/host_bases.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUsers = 200000;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 2.0;

// The text of the sources' queries (kit/host/users/enigma_users.cc and
// talisman_users.cc, the call log attached), which the floor runs once.
constexpr char kEnigmaQuery[] = PARDAVEL_ENIGMA_QUERY;
constexpr char kTalismanQuery[] = PARDAVEL_TALISMAN_QUERY;

struct Case {
  const char* name;
  fixture::HostKind kind;
  int floor_kind;
};

const Case kCases[] = {
    {"synchronet user.tab", fixture::HostKind::kSynchronet, kFloorSynchronet},
    {"synchronet user.dat", fixture::HostKind::kSynchronetDat, kFloorSynchronetDat},
    {"enigma user.sqlite3", fixture::HostKind::kEnigma, kFloorEnigma},
    {"wwiv user.lst", fixture::HostKind::kWwiv, kFloorWwiv},
    {"mystic users.dat", fixture::HostKind::kMystic, kFloorMystic},
    {"talisman users.sqlite3", fixture::HostKind::kTalisman, kFloorTalisman},
};

std::vector<fixture::UserDescription> BenchUsers() {
  std::vector<fixture::UserDescription> users(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    fixture::UserDescription& u = users[static_cast<size_t>(i)];
    char name[40], time[8], date[12];
    std::snprintf(name, sizeof name, "Bench User %07d", i);
    std::snprintf(time, sizeof time, "%02d:%02d", i % 24, i % 60);
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", i % 12 + 1, i % 28 + 1, 20 + i % 7);
    u.name = name;
    u.location = "Somewhere, Some Country";
    u.last_time = time;
    u.last_date = date;
    u.deleted = i % 100 == 7;
    u.inactive = i % 100 == 8;
  }
  return users;
}

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The source's rows: every listed user, as the floor writes them.
bool SourceRows(const Case& c, const UserBase& base, std::string* rows) {
  auto source = HostUserSources()[static_cast<size_t>(c.kind)].make(base);
  std::string why;
  if (source->Open(&why) != 0) {
    std::printf("%s: %s\n", c.name, why.c_str());
    return false;
  }
  rows->clear();
  UserRecord r;
  UserStep step;
  while ((step = source->Next()) != UserStep::kEnd) {
    if (step != UserStep::kUser || !source->Listed()) continue;
    source->Read(&r);
    rows->append(r.Name.view());
    rows->push_back('|');
    rows->append(r.Location.view());
    rows->push_back('|');
    rows->append(r.LastLoginFirst.view());
    rows->push_back(' ');
    rows->append(r.LastLoginSecond.view());
    rows->push_back('\n');
  }
  return true;
}

bool FloorRows(const Case& c, const std::string& path, std::string* rows) {
  rows->resize(64u << 20);
  long n = -1;
  if (c.kind == fixture::HostKind::kEnigma) {
    n = FloorSqlite(c.floor_kind, path.c_str(), nullptr, kEnigmaQuery, rows->data(),
                    static_cast<long>(rows->size()));
  } else if (c.kind == fixture::HostKind::kTalisman) {
    const std::string calls = path.substr(0, path.rfind('/') + 1) + "call_log.sqlite3";
    n = FloorSqlite(c.floor_kind, path.c_str(), calls.c_str(), kTalismanQuery, rows->data(),
                    static_cast<long>(rows->size()));
  } else {
    n = FloorUsers(c.floor_kind, path.c_str(), rows->data(), static_cast<long>(rows->size()));
  }
  if (n < 0) return false;
  rows->resize(static_cast<size_t>(n));
  return true;
}

bool Figure(const Case& c, const std::string& dir,
            const std::vector<fixture::UserDescription>& users) {
  fixture::HostDescription host{.kind = c.kind, .utc_offset_seconds = 0};
  std::string err;
  if (!fixture::WriteHostBase(dir, host, users, &err)) {
    std::printf("%s: %s\n", c.name, err.c_str());
    return false;
  }
  const std::string path = fixture::HostBasePath(dir, c.kind);
  const UserBase base{std::string(fixture::HostKindName(c.kind)), path, false};
  double best_source = 1e9, best_floor = 1e9;
  std::string source_rows, floor_rows;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    if (!SourceRows(c, base, &source_rows)) return false;
    best_source = std::min(best_source, Seconds(t0));
    t0 = Clock::now();
    if (!FloorRows(c, path, &floor_rows)) {
      std::printf("%s: the floor could not read %s\n", c.name, path.c_str());
      return false;
    }
    best_floor = std::min(best_floor, Seconds(t0));
    if (round == 0 && source_rows != floor_rows) {
      std::printf("%s: the source's rows (%zu bytes) are not the floor's (%zu bytes)\n", c.name,
                  source_rows.size(), floor_rows.size());
      return false;
    }
  }
  const double ratio = best_source / best_floor;
  const bool ok = ratio <= kTargetRatio;
  char what[64];
  std::snprintf(what, sizeof what, "users: %s (%d)", c.name, kUsers);
  std::printf("FIGURE %-46s %10.3f %-8s floor %10.3f  %7.2fx  %-16s %s\n", what, best_source * 1000,
              "ms", best_floor * 1000, ratio, "<= 2.00x floor", ok ? "ok" : "MISSED");
  std::fflush(stdout);
  return ok;
}

}  // namespace

// Usage: users_bench [KIND...] (fixture kinds: synchronet, wwiv, ...; default all).
int main(int argc, char** argv) {
  const std::vector<std::string> only(argv + 1, argv + argc);
  setenv("TZ", "UTC0", 1);  // both sides show the same local time
  tzset();
  test_support::ScopedTempDir scratch;
  if (!scratch.ok()) return 1;
  PosixDos dos(0, nullptr);
  auto zone = MakePosixTimeZone();
  auto databases = MakeSqliteDatabases();
  Machine m;
  m.dos = &dos;
  m.time_zone = zone.get();
  m.databases = databases.get();
  SetMachine(m);
  const std::vector<fixture::UserDescription> users = BenchUsers();
  bool ok = true;
  for (const Case& c : kCases) {
    const std::string kind(fixture::HostKindName(c.kind));
    if (!only.empty() && std::find(only.begin(), only.end(), kind) == only.end()) continue;
    ok = Figure(c, scratch.path() + fixture::HostKindName(c.kind).data(), users) && ok;
  }
  return ok ? 0 : 1;
}
