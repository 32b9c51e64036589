#pragma once
// The database files keep their locks whatever else the process does.
//
// SQLite guards its files with POSIX record locks, which belong to the process: closing any descriptor of
// a file drops all of them, so a dialog that opens and closes Drovana.sdb to guess its type would leave the
// running suite unlocked, and another process could then delete the write-ahead log under it. Installed
// once before the first file is opened, this turns SQLite's lock calls into open-file-description locks
// held on one descriptor per file that only SQLite's own closing releases.

namespace fw {

// Installs the lock keeper in SQLite's unix file layer; later calls do nothing. Call before any
// database file is opened.
void KeepDatabaseLocks();

}  // namespace fw
