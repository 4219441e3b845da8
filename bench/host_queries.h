/* The queries of the SQLite user sources (kit/host/users/enigma_users.cc and
 * talisman_users.cc, the call log attached as "calls"), written out again for the
 * floors, which run each once: ?1 the id before the first row wanted, ?2 the most rows
 * (-1: all). A source's query that changes must change here too. */
#ifndef PARDAVEL_BENCH_HOST_QUERIES_H
#define PARDAVEL_BENCH_HOST_QUERIES_H

#define PARDAVEL_ENIGMA_QUERY                                                                   \
  "SELECT u.id, u.user_name,\n"                                                                 \
  "  (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'location'),\n" \
  "  (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = "               \
  "'last_login_timestamp'),\n"                                                                  \
  "  (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = "               \
  "'account_status'),\n"                                                                        \
  "  CASE WHEN u.id = 1 OR EXISTS (SELECT 1 FROM user_group_member\n"                           \
  "                                WHERE group_name = 'sysops' AND user_id = u.id) THEN 100\n"  \
  "       WHEN EXISTS (SELECT 1 FROM user_group_member\n"                                       \
  "                    WHERE group_name = 'users' AND user_id = u.id) THEN 30\n"                \
  "       ELSE 10 END\n"                                                                        \
  "FROM user u WHERE u.id > ?1 ORDER BY u.id LIMIT ?2"

#define PARDAVEL_TALISMAN_QUERY                                                               \
  "SELECT u.id, u.username, l.value, s.value, c.last\n"                                       \
  "FROM users u\n"                                                                            \
  "LEFT JOIN (SELECT uid, value, min(rowid) FROM details\n"                                   \
  "           WHERE attrib = 'location' AND uid > ?1 GROUP BY uid) l ON l.uid = u.id\n"       \
  "LEFT JOIN (SELECT uid, value, min(rowid) FROM details\n"                                   \
  "           WHERE attrib = 'sec_level' AND uid > ?1 GROUP BY uid) s ON s.uid = u.id\n"      \
  "LEFT JOIN (SELECT username, max(timeon) AS last FROM calls.calllog GROUP BY username) c\n" \
  "  ON c.username = u.username COLLATE BINARY\n"                                             \
  "WHERE u.id > ?1 ORDER BY u.id LIMIT ?2"

#endif
