// The real databases: SQLite files through Debian's libsqlite3, for the one machine
// factory and the tests.
#pragma once
#include <memory>

#include "platform/database.h"

std::unique_ptr<Databases> MakeSqliteDatabases();
/// The one the machine factory wires: a constant, so wiring it runs no code at
/// start-up (libsqlite3 is loaded at the first open).
extern Databases* const g_sqlite_databases;
