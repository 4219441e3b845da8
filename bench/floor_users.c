/* The floor of the user-source figures: each host's user base read in plain C, with
 * nothing but what the rows need. Binary bases are read in 64 KiB blocks of whole
 * records, without locks; the SQLite bases run the sources' own query once through
 * libsqlite3. Each writes, for every listed user, the row the bench writes from a
 * source: "name|location|HH:MM MM-DD-YY\n" (the last login in local time, empty
 * parts when there is none). Each returns the bytes written, or -1. */
#include "bench/floor_users.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Turns user bases into text rows in a buffer the caller supplies. For binary bases, FloorUsers
   picks a record size, a start offset and a row function, and Records feeds that function one
   record at a time. A row function returns 1 both for a row written and for a user passed over,
   and 0 when the output is full, which makes the whole call return -1. FloorSqlite fills the same
   kind of Out from a query instead. Both routes end in PutRow followed by PutWhen or PutUnix, in
   that order, since the second finishes the line the first began. */
enum { kBlock = 65536 };

/* p is the next free byte and end is one past the last, so p minus the buffer's start is the
   length written. No terminating NUL is added. */
typedef struct {
  char* p;
  char* end;
} Out;

static int Put(Out* o, const char* s, size_t n) {
  /* A piece that does not fit is left out whole, but earlier pieces of the same row stay in the
     buffer, so callers give up on the first 0. */
  if ((size_t)(o->end - o->p) < n) return 0;
  memcpy(o->p, s, n);
  o->p += n;
  return 1;
}

static void Two(char* at, int v) {
  at[0] = (char)('0' + v / 10 % 10);
  at[1] = (char)('0' + v % 10);
}

/* "|HH:MM MM-DD-YY\n" of local fields, or "| \n" for none. */
static int PutWhen(Out* o, const struct tm* t) {
  /* The 16 characters fill the array exactly, with no NUL, so it must go out by length and never
     as a string. The offsets below overwrite the digit pairs and leave the punctuation alone. */
  char when[16] = "|00:00 00-00-00\n";
  if (t == NULL) return Put(o, "| \n", 3);
  Two(when + 1, t->tm_hour);
  Two(when + 4, t->tm_min);
  Two(when + 7, t->tm_mon + 1);
  Two(when + 10, t->tm_mday);
  Two(when + 13, (t->tm_year + 1900) % 100);
  return Put(o, when, 16);
}

static int PutUnix(Out* o, int64_t t) {
  struct tm local;
  time_t tt = (time_t)t;
  if (t <= 0) return PutWhen(o, NULL);
  localtime_r(&tt, &local);
  return PutWhen(o, &local);
}

/* Writes no separator after the location, because PutWhen's text starts with it. The cuts to 35
   and 25 count bytes, not characters. */
static int PutRow(Out* o, const char* name, size_t name_len, const char* loc, size_t loc_len) {
  if (name_len > 35) name_len = 35;
  if (loc_len > 25) loc_len = 25;
  return Put(o, name, name_len) && Put(o, "|", 1) && Put(o, loc, loc_len);
}

static uint32_t Hex(const char* s, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    /* Stops at the first character that is not a hex digit, so padding ends the number and an
       empty field gives 0. */
    if (d < 0) break;
    v = v << 4 | (uint32_t)d;
  }
  return v;
}

static int64_t DaysFromCivil(int64_t y, int m, int d) {
  /* Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969,
     era 4, yoe 369 and doy 306; the sum before the final subtraction is 719468, giving day 0. */
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

static int Num(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

/* Reads whole records of size from fd in blocks, calling row for each. */
static long Records(const char* path, size_t size, size_t first, char* out, long cap,
                    int (*row)(Out*, const unsigned char*)) {
  static unsigned char block[kBlock];
  Out o = {out, out + cap};
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  /* The largest multiple of size that fits the block, so no record straddles two reads: 1000-byte
     records give 65000 and 1536-byte ones 64512. */
  const size_t per = kBlock / size * size;
  off_t at = (off_t)first;
  for (;;) {
    ssize_t got = pread(fd, block, per, at);
    if (got <= 0) break;
    size_t whole = (size_t)got / size * size;
    for (size_t k = 0; k < whole; k += size) {
      if (!row(&o, block + k)) {
        close(fd);
        return -1;
      }
    }
    /* Less than a full block of records is taken as the end of the file; an incomplete record at
       the tail is dropped. */
    if (whole < per) break;
    at += (off_t)whole;
  }
  close(fd);
  return (long)(o.p - out);
}

/* Synchronet user.tab: fields 1, 9, 16, 30 of a TAB-separated line. */
static int TabRow(Out* o, const unsigned char* rec) {
  const char* f[31];
  size_t len[31];
  const char* p = (const char*)rec;
  /* The search stops short of the record's last byte. Once the tabs run out, p stays at end, so
     the remaining fields come out empty rather than running into the next record. */
  const char* end = p + 999;
  for (int k = 0; k < 31; ++k) {
    const char* tab = memchr(p, '\t', (size_t)(end - p));
    if (tab == NULL) tab = end;
    f[k] = p;
    len[k] = (size_t)(tab - p);
    p = tab < end ? tab + 1 : end;
  }
  uint32_t misc = Hex(f[16], len[16]);
  if (len[1] == 0 || (unsigned char)f[1][0] <= ' ' || (misc & 0x41) != 0) return 1;
  if (!PutRow(o, f[1], len[1], f[9], len[9])) return 0;
  if (len[30] < 16) return PutWhen(o, NULL);
  const char* s = f[30];
  /* Digits sit at 0, 4, 6, 9, 11 and 13, with the character at 8 skipped: 20240305T143000 reads as
     2024, 03, 05, 14, 30, 00. The time is taken as UTC, and PutUnix makes it local. */
  int64_t t = DaysFromCivil(Num(s, 4), Num(s + 4, 2), Num(s + 6, 2)) * 86400 +
              Num(s + 9, 2) * 3600 + Num(s + 11, 2) * 60 + Num(s + 13, 2);
  return PutUnix(o, t);
}

/* Length of a fixed field that ends early at byte 3, a CR or an LF, or else fills all n bytes. */
static size_t EtxField(const unsigned char* rec, size_t at, size_t n) {
  size_t k = 0;
  while (k < n && rec[at + k] != 3 && rec[at + k] != '\r' && rec[at + k] != '\n') ++k;
  return k;
}

/* Synchronet user.dat: alias 0, location 276, laston 354 (hex), misc 538 (hex). */
static int DatRow(Out* o, const unsigned char* rec) {
  const char* r = (const char*)rec;
  size_t alias = EtxField(rec, 0, 25);
  uint32_t misc = Hex(r + 538, EtxField(rec, 538, 8));
  if (alias == 0 || rec[0] <= ' ' || (misc & 0x41) != 0) return 1;
  if (!PutRow(o, r, alias, r + 276, EtxField(rec, 276, 30))) return 0;
  return PutUnix(o, Hex(r + 354, EtxField(rec, 354, 8)));
}

static size_t NulField(const unsigned char* rec, size_t at, size_t n) {
  size_t k = 0;
  while (k < n && rec[at + k] != 0) ++k;
  return k;
}

static uint32_t Le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* WWIV user.lst: name 0, city 116, inact 576, daten 796 (the bench's users have no state). */
static int WwivRow(Out* o, const unsigned char* rec) {
  size_t name = NulField(rec, 0, 30);
  if (name == 0 || (rec[576] & 3) != 0) return 1;
  if (!PutRow(o, (const char*)rec, name, (const char*)rec + 116, NulField(rec, 116, 30))) return 0;
  return PutUnix(o, Le32(rec + 796));
}

/* Mystic users.dat: flags 4, handle 8, city 117, LastOn 1048 (a DOS date, local). */
static int MysticRow(Out* o, const unsigned char* rec) {
  /* The first byte holds the length and the text starts one byte later. The clamp keeps a bad
     length from reaching past the field. */
  size_t handle = rec[8] < 30 ? rec[8] : 30;
  size_t city = rec[117] < 25 ? rec[117] : 25;
  if (handle == 0 || (Le32(rec + 4) & 0x105) != 0) return 1;
  if (!PutRow(o, (const char*)rec + 9, handle, (const char*)rec + 118, city)) return 0;
  uint32_t packed = Le32(rec + 1048);
  if (packed == 0) return PutWhen(o, NULL);
  struct tm t;
  memset(&t, 0, sizeof t);
  /* The packed year counts from 1980 and tm_year from 1900, hence 80; the packed month starts at 1
     and tm_mon at 0. For 0x586573C0 the fields are 44, 3, 5, 14 and 30, which prints as 14:30
     03-05-24. The value is already local, so it goes straight to PutWhen without localtime_r. */
  t.tm_year = (int)(packed >> 25) + 80;
  t.tm_mon = (int)(packed >> 21 & 15) - 1;
  t.tm_mday = (int)(packed >> 16 & 31);
  t.tm_hour = (int)(packed >> 11 & 31);
  t.tm_min = (int)(packed >> 5 & 63);
  return PutWhen(o, &t);
}

long FloorUsers(int kind, const char* path, char* out, long cap) {
  switch (kind) {
    case kFloorSynchronet: return Records(path, 1000, 0, out, cap, TabRow);
    case kFloorSynchronetDat: return Records(path, 834, 0, out, cap, DatRow);
    /* Reading starts at 1024, so the first record is passed over. */
    case kFloorWwiv: return Records(path, 1024, 1024, out, cap, WwivRow);
    case kFloorMystic: return Records(path, 1536, 0, out, cap, MysticRow);
    default: return -1;
  }
}

int64_t FloorEnigmaUnix(const char* s, int n) {
  /* Also covers a NULL column, whose byte count is 0, before s is touched. PutUnix shows the 0 as
     no login. */
  if (n < 29) return 0;
  int64_t t = DaysFromCivil(Num(s, 4), Num(s + 5, 2), Num(s + 8, 2)) * 86400 +
              Num(s + 11, 2) * 3600 + Num(s + 14, 2) * 60 + Num(s + 17, 2);
  int off = Num(s + 24, 2) * 3600 + Num(s + 27, 2) * 60;
  /* The offset is taken away to reach UTC: 2024-03-05T14:30:00.000+01:00 becomes 13:30 UTC. The
     milliseconds are ignored. */
  return s[23] == '-' ? t + off : t - off;
}

long FloorSqlite(int kind, const char* path, const char* calls, const char* sql, char* out,
                 long cap) {
  sqlite3* db = NULL;
  sqlite3_stmt* st = NULL;
  Out o = {out, out + cap};
  /* Stays -1 until the loop has finished, so every jump to done before that reports failure. */
  long result = -1;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) goto done;
  if (calls != NULL) {
    char attach[4200];
    /* With the 27 characters of SQL around it and the NUL, a path of 4000 bytes still fits in
       attach. */
    if (strlen(calls) > 4000) goto done;
    strcpy(attach, "ATTACH DATABASE '");
    strcat(attach, calls);
    strcat(attach, "' AS calls");
    if (sqlite3_exec(db, attach, NULL, NULL, NULL) != SQLITE_OK) goto done;
  }
  if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) goto done;
  sqlite3_bind_int64(st, 1, INT64_MIN);
  sqlite3_bind_int64(st, 2, -1);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const char* name = (const char*)sqlite3_column_text(st, 1);
    /* The length is asked for after the text, so that it counts the bytes of the UTF-8 form just
       returned. The pointers hold only until the next step, so the row is copied out within this
       pass. */
    int name_len = sqlite3_column_bytes(st, 1);
    const char* loc = (const char*)sqlite3_column_text(st, 2);
    int loc_len = sqlite3_column_bytes(st, 2);
    if (name_len == 0) continue;
    if (kind == kFloorEnigma && sqlite3_column_int64(st, 4) != 2) continue;
    /* A NULL location has length 0 but still needs a real pointer for memcpy. */
    if (!PutRow(&o, name, (size_t)name_len, loc ? loc : "", (size_t)loc_len)) goto done;
    int64_t when = 0;
    if (kind == kFloorEnigma) {
      when = FloorEnigmaUnix((const char*)sqlite3_column_text(st, 3), sqlite3_column_bytes(st, 3));
    } else {
      when = sqlite3_column_int64(st, 4);
    }
    if (!PutUnix(&o, when)) goto done;
  }
  result = (long)(o.p - out);
done:
  /* Reached from every exit: finalizing a NULL statement does nothing, and a handle from a failed
     open still has to be closed. The statement goes first, because sqlite3_close refuses a
     connection that still has one. */
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}
