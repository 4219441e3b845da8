// The real databases: SQLite files through Debian's libsqlite3, for the one machine
// factory and the tests.
#pragma once
#include <memory>

#include "platform/database.h"

std::unique_ptr<Databases> MakeSqliteDatabases();
