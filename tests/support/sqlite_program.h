// The sqlite3 command-line program as the tests' independent writer of a host's
// database: SQL statements given to it on its standard input, as a host's sysop or
// an installer would; nothing of the door or the fixture writer is involved.
#pragma once
#include <string>

namespace test_support {

/// Runs `sqlite3 -bail db` with sql on its standard input. False with *err when the
/// program cannot be run or ends in failure (its own message is on standard error).
[[nodiscard]] bool RunSqlite3(const std::string& db, const std::string& sql, std::string* err);

}  // namespace test_support
