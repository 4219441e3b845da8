/* The floor the door's whole-process figures are measured against: the least the
 * door's job needs, in plain C, linked statically so that nothing is loaded at
 * start-up. For an ANSI caller on the descriptor that PARDAVEL_LINE=fd:N names (or
 * stdio), with message area 0, it reads CONFIG.RA, EXITINFO.BBS and USERS.BBS,
 * appends the door's two log lines, and sends the very bytes the door sends: the
 * title screen, the echo of the search, the list with its paging and closing
 * prompts, and the farewell. USERS.BBS is mapped; a name is tested on its length
 * first, then upper-cased and searched 16 bytes at a time; a row is built from
 * 16-byte stores and the rows leave in writes of 256 KiB. No emulator, no telnet,
 * no status line; it blocks in read() for every key. door_bench checks that both
 * send the same bytes.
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
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef FLOOR_SQLITE
#include <sqlite3.h>

#include "bench/floor_users.h"
#include "bench/host_queries.h"
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { kRecord = 158, kOut = 256 * 1024, kRowMost = 160 };

#define NORMAL "\x1b[1;36;40m"
#define KEY "\x1b[31;40m"
#define INPUT "\x1b[37;40m"
#define NAME "\x1b[33;40m"
#define BAR "\x1b[0;1;37;44m\x1b[K"

static int g_in = -1, g_out_fd = -1;
static unsigned char g_out[kOut + 64];
static size_t g_used;
static unsigned char g_config[3186], g_exitinfo[1493];

static void Flush(void) {
  size_t at = 0;
  while (at < g_used) {
    ssize_t n = write(g_out_fd, g_out + at, g_used - at);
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
    ssize_t n = read(g_in, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    exit(0);
  }
}

static int ReadWhole(const char* path, unsigned char* buf, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, buf, size);
  close(fd);
  return n > 0;
}

/* A length-prefixed string field of field bytes at off, control bytes blanked. */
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
  int fd = open(name[0] ? name : "ERROR.LOG", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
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

/* blocks 16-byte stores at out of the field's text at src (len bytes; the rest of
 * each block blank), every control byte blank. src may be read 16*blocks bytes on. */
static void StoreField(unsigned char* out, const unsigned char* src, size_t len, int blocks) {
#if defined(__SSE2__)
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i blank = _mm_set1_epi8(' '), sign = _mm_set1_epi8((char)0x80);
  const __m128i below_space = _mm_set1_epi8((char)(0x80 + 32)), del = _mm_set1_epi8(127);
  for (int k = 0; k < blocks; ++k) {
    __m128i v = _mm_loadu_si128((const __m128i*)(src + 16 * k));
    const size_t done = 16 * (size_t)k;
    __m128i n = _mm_set1_epi8((char)(len > done ? len - done : 0));
    __m128i in = _mm_cmplt_epi8(index, n);
    __m128i ctrl = _mm_or_si128(_mm_cmplt_epi8(_mm_xor_si128(v, sign), below_space),
                                _mm_cmpeq_epi8(v, del));
    __m128i keep = _mm_andnot_si128(ctrl, in);
    v = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, blank));
    _mm_storeu_si128((__m128i*)(out + 16 * k), v);
  }
#else
  for (int i = 0; i < 16 * blocks; ++i) {
    unsigned char c = (size_t)i < len ? src[i] : ' ';
    out[i] = c < 32 || c == 127 ? ' ' : c;
  }
#endif
}

static size_t Len(const unsigned char* rec, size_t off, size_t field) {
  size_t len = rec[off];
  return len > field - 1 ? field - 1 : len;
}

/* A listed user's row: the mark, the name in 36 places and a blank, the location in
 * 25 and a blank, the last login's two parts with a blank between. */
static void Row(const unsigned char* rec) {
  static const char kHead[] = KEY "+ " NAME;
  static const char kNormal[] = NORMAL;
  if (g_used > kOut - kRowMost) Flush();
  unsigned char* o = g_out + g_used;
  memcpy(o, kHead, sizeof kHead - 1); /* 18 bytes */
  StoreField(o + 18, rec + 1, Len(rec, 0, 36), 3);
  memcpy(o + 55, kNormal, sizeof kNormal - 1); /* 10 bytes */
  StoreField(o + 65, rec + 37, Len(rec, 36, 26), 2);
  size_t at = 91, first = Len(rec, 104, 6), second = Len(rec, 110, 10);
  StoreField(o + at, rec + 105, first, 1);
  at += first;
  o[at++] = ' ';
  StoreField(o + at, rec + 111, second, 1);
  at += second;
  o[at++] = '\r';
  o[at++] = '\n';
  g_used += at;
}

/* The search (upper case, m > 0 bytes) in the record's name, upper-cased. */
static int Matches(const unsigned char* rec, const char* search, size_t m) {
  size_t n = Len(rec, 0, 36);
  if (n < m) return 0;
  unsigned char name[48];
#if defined(__SSE2__)
  const __m128i a1 = _mm_set1_epi8('a' - 1), z1 = _mm_set1_epi8('z' + 1), bit = _mm_set1_epi8(32);
  const __m128i first = _mm_set1_epi8(search[0]);
  uint64_t hits = 0;
  for (int k = 0; k < 3; ++k) {
    __m128i v = _mm_loadu_si128((const __m128i*)(rec + 1 + 16 * k));
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, a1), _mm_cmplt_epi8(v, z1));
    v = _mm_sub_epi8(v, _mm_and_si128(lower, bit));
    _mm_storeu_si128((__m128i*)(name + 16 * k), v);
    hits |= (uint64_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)) << (16 * k);
  }
  hits &= ((uint64_t)1 << (n - m + 1)) - 1; /* starts that leave room for the whole search */
  while (hits != 0) {
    unsigned at = (unsigned)__builtin_ctzll(hits);
    if (memcmp(name + at, search, m) == 0) return 1;
    hits &= hits - 1;
  }
  return 0;
#else
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = rec[1 + i];
    name[i] = c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c;
  }
  for (size_t at = 0; at + m <= n; ++at)
    if (memcmp(name + at, search, m) == 0) return 1;
  return 0;
#endif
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
static int List(const char* search, size_t m) {
#ifdef FLOOR_SQLITE
  const char* users = getenv("PARDAVEL_USERS");
  if (users != NULL) return ListSql(users, search);
#endif
  char dir[130], path[160];
  size_t len = Field(g_config, 995, 128, dir);
  snprintf(path, sizeof path, "%s%sUSERS.BBS", dir, len && dir[len - 1] != '/' ? "/" : "");
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < kRecord) {
    close(fd);
    return 0;
  }
  const size_t size = (size_t)st.st_size;
  /* Every 16-byte load stays inside its record. */
  const unsigned char* map = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return 0;
  const int pause = (g_exitinfo[360] & 0x04) != 0, page = g_exitinfo[389] - 7;
  int lines = 0, stopped = 0;
  size_t at = g_config[1490] != 0 ? kRecord : 0;
  for (; at + kRecord <= size; at += kRecord) {
    const unsigned char* rec = map + at;
    if ((rec[119] & 0x01) || (rec[151] & 0x08)) continue;
    if (m > 0 && !Matches(rec, search, m)) continue;
    Row(rec);
    if (pause) ++lines;
    if (lines == page) {
      lines = 0;
      if (MorePrompt()) {
        stopped = 1;
        break;
      }
      PageHeader();
    }
  }
  munmap((void*)map, size);
  return stopped;
}

int main(void) {
  const char* line = getenv("PARDAVEL_LINE");
  const char* ra = getenv("RA");
  char path[300];
  if (line == NULL) return 0;
  if (strcmp(line, "stdio") == 0) {
    g_in = 0;
    g_out_fd = 1;
  } else if (strncmp(line, "fd:", 3) == 0) {
    g_in = g_out_fd = atoi(line + 3);
  } else {
    return 0;
  }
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
  if (!List(search, n)) {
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
