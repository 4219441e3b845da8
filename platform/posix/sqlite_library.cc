// The table of libsqlite3's calls: the library linked into a static program, or
// libsqlite3.so.0 loaded with dlopen and each call looked up; a loaded library stays
// for the rest of the process.
#include "platform/posix/sqlite_library.h"

#if !defined(PARDAVEL_SQLITE_LINKED)
#include <dlfcn.h>
#endif

namespace {

#if defined(PARDAVEL_SQLITE_LINKED)

// The initialiser goes by position, so this list must keep the member order of SqliteLibrary. The
// compiler would not catch every swap: step, reset and finalize share one function type, as do
// column_bytes and column_type.
bool Load(SqliteLibrary* l, std::string*) {
  *l = SqliteLibrary{sqlite3_open_v2,
                     sqlite3_close_v2,
                     sqlite3_prepare_v2,
                     sqlite3_step,
                     sqlite3_reset,
                     sqlite3_finalize,
                     sqlite3_bind_int64,
                     sqlite3_bind_text,
                     sqlite3_column_text,
                     sqlite3_column_bytes,
                     sqlite3_column_int64,
                     sqlite3_column_type,
                     sqlite3_errmsg,
                     sqlite3_errstr,
                     sqlite3_extended_errcode,
                     sqlite3_extended_result_codes,
                     sqlite3_busy_timeout,
                     sqlite3_exec};
  return true;
}

#else

// Fn is deduced from the table member passed as out, so the cast takes its type from sqlite3.h;
// dlsym matches the name alone and cannot check the signature.
template <typename Fn>
bool Find(void* lib, const char* name, Fn* out, std::string* err) {
  *out = reinterpret_cast<Fn>(dlsym(lib, name));
  if (*out == nullptr) *err = std::string("libsqlite3 has no ") + name;
  return *out != nullptr;
}

bool Load(SqliteLibrary* l, std::string* err) {
  // RTLD_NOW resolves the library's symbols here, so an unresolvable one fails this load instead
  // of a later call.
  void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    // dlerror clears its message as it returns it, so it is called once and the result kept; it
    // may be null.
    const char* why = dlerror();
    *err = std::string("cannot load libsqlite3.so.0 (Debian: libsqlite3-0): ") +
           (why != nullptr ? why : "not found");
    return false;
  }
  // The chain stops at the first missing call, which err then names; members after it stay null,
  // and LoadSqlite does not hand out such a table.
  return Find(lib, "sqlite3_open_v2", &l->open_v2, err) &&
         Find(lib, "sqlite3_close_v2", &l->close_v2, err) &&
         Find(lib, "sqlite3_prepare_v2", &l->prepare_v2, err) &&
         Find(lib, "sqlite3_step", &l->step, err) && Find(lib, "sqlite3_reset", &l->reset, err) &&
         Find(lib, "sqlite3_finalize", &l->finalize, err) &&
         Find(lib, "sqlite3_bind_int64", &l->bind_int64, err) &&
         Find(lib, "sqlite3_bind_text", &l->bind_text, err) &&
         Find(lib, "sqlite3_column_text", &l->column_text, err) &&
         Find(lib, "sqlite3_column_bytes", &l->column_bytes, err) &&
         Find(lib, "sqlite3_column_int64", &l->column_int64, err) &&
         Find(lib, "sqlite3_column_type", &l->column_type, err) &&
         Find(lib, "sqlite3_errmsg", &l->errmsg, err) &&
         Find(lib, "sqlite3_errstr", &l->errstr, err) &&
         Find(lib, "sqlite3_extended_errcode", &l->extended_errcode, err) &&
         Find(lib, "sqlite3_extended_result_codes", &l->extended_result_codes, err) &&
         Find(lib, "sqlite3_busy_timeout", &l->busy_timeout, err) &&
         Find(lib, "sqlite3_exec", &l->exec, err);
}

#endif

}  // namespace

const SqliteLibrary* LoadSqlite(std::string* err) {
  static SqliteLibrary library;
  static std::string failure;
  // Runs on the first call only, after the two statics it fills; a failure is remembered too, so
  // later calls repeat its text without another attempt.
  static const bool loaded = Load(&library, &failure);
  if (!loaded) {
    *err = failure;
    return nullptr;
  }
  return &library;
}
