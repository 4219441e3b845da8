/* The floor the door's whole-process figures are measured against: the least the
 * door's job needs, in plain C. For an ANSI caller on the descriptor that
 * PARDAVEL_LINE=fd:N names, with message area 0, it reads CONFIG.RA, EXITINFO.BBS
 * and USERS.BBS, appends the door's two log lines, and sends the very bytes the
 * door sends: the title screen, the echo of the search, the list (USERS.BBS read
 * and the lines written 64 KiB at a time) with its paging and closing prompts, and
 * the farewell. No emulator, no telnet, no status line; it blocks in read() for
 * every key. door_bench checks that both send the same bytes.
 * Built with FLOOR_SQLITE (floor_door_sql), a PARDAVEL_USERS that names ENiGMA's
 * user.sqlite3 or Talisman's users.sqlite3 is listed instead of USERS.BBS: the source's
 * own query run once through libsqlite3, each listed row written as the door writes
 * it (the last login in local time). */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#ifdef FLOOR_SQLITE
#include <sqlite3.h>

#include "bench/floor_users.h"
#include "bench/host_queries.h"
#endif

enum { kRecord = 158, kBlock = 414 * kRecord, kOut = 65536 };

#define NORMAL "\x1b[1;36;40m"
#define KEY "\x1b[31;40m"
#define INPUT "\x1b[37;40m"
#define NAME "\x1b[33;40m"
#define BAR "\x1b[0;1;37;44m\x1b[K"

static int g_line = -1;
static unsigned char g_out[kOut];
static size_t g_used;
static unsigned char g_config[3186], g_exitinfo[1493];

static void Flush(void) {
  size_t at = 0;
  while (at < g_used) {
    ssize_t n = write(g_line, g_out + at, g_used - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) exit(0); /* the caller is gone */
    at += (size_t)n;
  }
  g_used = 0;
}

static void Put(const char* s, size_t n) {
  while (n > 0) {
    size_t room = kOut - g_used, part = n < room ? n : room;
    memcpy(g_out + g_used, s, part);
    g_used += part;
    s += part;
    n -= part;
    if (g_used == kOut) Flush();
  }
}

static void PutStr(const char* s) { Put(s, strlen(s)); }
static void Blanks(int n) {
  static const char k[] = "                                        ";
  while (n > 0) {
    int part = n < 40 ? n : 40;
    Put(k, (size_t)part);
    n -= part;
  }
}

static int Key(void) {
  unsigned char c;
  Flush();
  for (;;) {
    ssize_t n = read(g_line, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    exit(0);
  }
}

static int ReadWhole(const char* path, unsigned char* buf, size_t size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  ssize_t n = read(fd, buf, size);
  close(fd);
  return n > 0;
}

/* A length-prefixed string field of field bytes at off. */
static size_t Field(const unsigned char* rec, size_t off, size_t field, char* out) {
  size_t len = rec[off];
  if (len > field - 1) len = field - 1;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = rec[off + 1 + i];
    out[i] = (char)(c < 32 || c == 127 ? ' ' : c);
  }
  out[len] = 0;
  return len;
}

static void Log(const char* text) {
  char name[128], line[160];
  Field(g_config, 1410, 128, name);
  int fd = open(name[0] ? name : "ERROR.LOG", O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return;
  time_t now = time(NULL);
  struct tm t;
  localtime_r(&now, &t);
  int n = snprintf(line, sizeof line, "> %02d:%02d:%02d  %s\r\n", t.tm_hour, t.tm_min, t.tm_sec,
                   text);
  (void)!write(fd, line, (size_t)n);
  close(fd);
}

static void Centred(const char* text) {
  Blanks((80 - (int)strlen(text)) / 2);
  PutStr(text);
}

static void PageHeader(void) {
  PutStr("\x1b[2J" BAR);
  Centred("-=( Userlist of all users on this BBS )=-");
  PutStr(NORMAL "\r\n\r\n" NORMAL
                "  User                                 Location                  Last login\r\n" KEY);
  static char sep[79];
  memset(sep, 0xc4, sizeof sep);
  Put(sep, sizeof sep);
  PutStr("\r\n");
}

static void RowOf(const char* name, size_t n, const char* location, size_t l, const char* first,
                  const char* second) {
  PutStr(KEY "+ " NAME);
  Put(name, n);
  Blanks(36 - (int)n + 1);
  PutStr(NORMAL);
  Put(location, l);
  Blanks(25 - (int)l + 1);
  PutStr(first);
  PutStr(" ");
  PutStr(second);
  PutStr("\r\n");
}

static void Row(const unsigned char* rec) {
  char name[40], location[30], first[8], second[12];
  size_t n = Field(rec, 0, 36, name), l = Field(rec, 36, 26, location);
  Field(rec, 104, 6, first);
  Field(rec, 110, 10, second);
  RowOf(name, n, location, l, first, second);
}

static int NameMatches(const char* text, size_t n, const char* search) {
  char name[40];
  if (n > 35) n = 35;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    name[i] = c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
  }
  name[n] = 0;
  return search[0] == 0 || strstr(name, search) != NULL;
}

static int Matches(const unsigned char* rec, const char* search) {
  return NameMatches((const char*)rec + 1, rec[0], search);
}

/* The paging prompt; 1 when the caller stops there. */
static int MorePrompt(void) {
  PutStr("\r\n" NORMAL "Press [" KEY "ENTER" NORMAL "] to continue, [" KEY "S" NORMAL "] to Stop.");
  for (;;) {
    int k = Key();
    if (k >= 32 && k != 127) {
      char c = (char)k;
      Put(&c, 1);
      if (k != 'S') PutStr("\b \b");
    }
    if (k == 's' || k == 'S') return 1;
    if (k == '\r') return 0;
  }
}

#ifdef FLOOR_SQLITE
/* Up to cap bytes of text, control bytes as blanks, as the door shows a field. */
static size_t Shown(const unsigned char* text, int bytes, size_t cap, char* out) {
  size_t n = text == NULL || bytes < 0 ? 0 : (size_t)bytes;
  if (n > cap) n = cap;
  for (size_t i = 0; i < n; ++i) out[i] = (char)(text[i] < 32 || text[i] == 127 ? ' ' : text[i]);
  return n;
}

/* The listed users of the database at path through its host's query, without paging
 * (the bench's caller wants none); 0 when it cannot be read. */
static int ListSql(const char* path, const char* search) {
  const char* slash = strrchr(path, '/');
  const int talisman = strcmp(slash ? slash + 1 : path, "users.sqlite3") == 0;
  sqlite3* db = NULL;
  sqlite3_stmt* st = NULL;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 0;
  if (talisman) {
    char attach[600];
    snprintf(attach, sizeof attach, "ATTACH DATABASE '%.*scall_log.sqlite3' AS calls",
             (int)(slash ? slash + 1 - path : 0), path);
    sqlite3_exec(db, attach, NULL, NULL, NULL);
  }
  if (sqlite3_prepare_v2(db, talisman ? PARDAVEL_TALISMAN_QUERY : PARDAVEL_ENIGMA_QUERY, -1, &st,
                         NULL) == SQLITE_OK) {
    sqlite3_bind_int64(st, 1, 0);
    sqlite3_bind_int64(st, 2, -1);
    while (sqlite3_step(st) == SQLITE_ROW) {
      char name[40], location[30], first[8] = "", second[12] = "";
      size_t n = Shown(sqlite3_column_text(st, 1), sqlite3_column_bytes(st, 1), 35, name);
      if (n == 0 || (!talisman && sqlite3_column_int64(st, 4) != 2)) continue;
      if (!NameMatches(name, n, search)) continue;
      size_t l = Shown(sqlite3_column_text(st, 2), sqlite3_column_bytes(st, 2), 25, location);
      time_t when = talisman ? (time_t)sqlite3_column_int64(st, 4)
                             : (time_t)FloorEnigmaUnix((const char*)sqlite3_column_text(st, 3),
                                                       sqlite3_column_bytes(st, 3));
      if (when > 0) {
        struct tm t;
        localtime_r(&when, &t);
        const int parts[5] = {t.tm_hour, t.tm_min, t.tm_mon + 1, t.tm_mday, (t.tm_year + 1900) % 100};
        char* at[5] = {first, first + 3, second, second + 3, second + 6};
        for (int i = 0; i < 5; ++i) {
          at[i][0] = (char)('0' + parts[i] / 10 % 10);
          at[i][1] = (char)('0' + parts[i] % 10);
        }
        memcpy(first + 2, ":", 1);
        first[5] = 0;
        second[2] = second[5] = '-';
        second[8] = 0;
      }
      RowOf(name, n, location, l, first, second);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return 0;
}
#endif

/* Returns 1 when the caller stopped at a paging prompt. */
static int List(const char* search) {
#ifdef FLOOR_SQLITE
  const char* users = getenv("PARDAVEL_USERS");
  if (users != NULL) return ListSql(users, search);
#endif
  char dir[130], path[160];
  size_t len = Field(g_config, 995, 128, dir);
  snprintf(path, sizeof path, "%s%sUSERS.BBS", dir, len && dir[len - 1] != '/' ? "/" : "");
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  const int pause = (g_exitinfo[360] & 0x04) != 0, page = g_exitinfo[389] - 7;
  int lines = 0, first = g_config[1490] != 0;
  static unsigned char block[kBlock];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) break;
    for (ssize_t at = 0; at + kRecord <= got; at += kRecord) {
      const unsigned char* rec = block + at;
      if (first) {
        first = 0;
        continue;
      }
      if ((rec[119] & 0x01) || (rec[151] & 0x08) || !Matches(rec, search)) continue;
      Row(rec);
      if (pause) ++lines;
      if (lines == page) {
        lines = 0;
        if (MorePrompt()) {
          close(fd);
          return 1;
        }
        PageHeader();
      }
    }
  }
  close(fd);
  return 0;
}

int main(void) {
  const char* line = getenv("PARDAVEL_LINE");
  const char* ra = getenv("RA");
  char path[300];
  if (line == NULL || strncmp(line, "fd:", 3) != 0) return 0;
  g_line = atoi(line + 3);
  if (!ReadWhole("CONFIG.RA", g_config, sizeof g_config)) {
    snprintf(path, sizeof path, "%s/CONFIG.RA", ra ? ra : ".");
    if (!ReadWhole(path, g_config, sizeof g_config)) return 0;
  }
  snprintf(path, sizeof path, "%s/EXITINFO.BBS", ra ? ra : ".");
  if (!ReadWhole(path, g_exitinfo, sizeof g_exitinfo)) return 0;
  Log("User entered Pardavel 2.0e on node 1.");

  PutStr("\x1b[2J" BAR);
  Centred("-=( Vostrelline Pardavel version 2.0e )=-");
  PutStr("\r\n" BAR);
  Centred(" -=( Area : the global area 0 )=-");
  PutStr(NORMAL "\r\n\r\n" NORMAL "Type a searchstring or press [" KEY "RETURN" NORMAL
                "] for all users.\r\nSearchstring: " INPUT);
  char search[36];
  size_t n = 0;
  for (int k = Key(); k != '\r'; k = Key()) {
    if (k == 8 && n > 0) {
      --n;
      PutStr("\b \b");
    } else if (k >= 32 && k != 127 && n < 35) {
      char c = (char)k;
      Put(&c, 1);
      search[n++] = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
  search[n] = 0;

  PageHeader();
  if (!List(search)) {
    PutStr("\r\n" NORMAL "Press [" KEY "ENTER" NORMAL "] to continue.");
    while (Key() != '\r') {
    }
  }
  PutStr("\x1b[2J" INPUT "Thanks for using the Vostrelline Pardavel 2.0e, See ya!\r\n");
  Log("User left Pardavel 2.0e");
  Flush();
  poll(NULL, 0, 1000); /* the door's pause before it lets go of the line */
  return 0;
}
