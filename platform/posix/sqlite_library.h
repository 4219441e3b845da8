// libsqlite3 as the real databases call it, one table: in a static program the
// library inside it; in a dynamic one (the sanitizer and fuzz builds) loaded at the
// first database a door opens rather than at every start, as most hosts keep no
// SQLite base.
#pragma once
#include <sqlite3.h>

#include <string>

struct SqliteLibrary {
  decltype(&sqlite3_open_v2) open_v2;
  decltype(&sqlite3_close_v2) close_v2;
  decltype(&sqlite3_prepare_v2) prepare_v2;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_reset) reset;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_bind_int64) bind_int64;
  decltype(&sqlite3_bind_text) bind_text;
  decltype(&sqlite3_column_text) column_text;
  decltype(&sqlite3_column_bytes) column_bytes;
  decltype(&sqlite3_column_int64) column_int64;
  decltype(&sqlite3_column_type) column_type;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_errstr) errstr;
  decltype(&sqlite3_extended_errcode) extended_errcode;
  decltype(&sqlite3_extended_result_codes) extended_result_codes;
  decltype(&sqlite3_busy_timeout) busy_timeout;
  decltype(&sqlite3_exec) exec;
};

/// The library, loaded once where it is loaded (libsqlite3.so.0); null with *err
/// when it cannot be.
const SqliteLibrary* LoadSqlite(std::string* err);
