/* The floor of the user-source figures (floor_users.c): each host's base read in plain
 * C into the rows the bench writes from a source. */
#ifndef PARDAVEL_BENCH_FLOOR_USERS_H
#define PARDAVEL_BENCH_FLOOR_USERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kFloorSynchronet,
  kFloorSynchronetDat,
  kFloorWwiv,
  kFloorMystic,
  kFloorEnigma,
  kFloorTalisman,
};

/* A binary base (the first four kinds): the rows of its listed users into out. */
long FloorUsers(int kind, const char* path, char* out, long cap);
/* A database: sql run once (?1 before the first id, ?2 no limit), calls attached as
 * "calls" when given. */
long FloorSqlite(int kind, const char* path, const char* calls, const char* sql, char* out,
                 long cap);

/* An ENiGMA stamp, 2026-12-17T15:55:34.203+01:00, as Unix time (0 when too short). */
int64_t FloorEnigmaUnix(const char* s, int n);

#ifdef __cplusplus
}
#endif

#endif
