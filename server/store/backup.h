#pragma once
// A copy of a running SQLite world, for `tidewrack-server backup FILE`.
//
// SQLite's online backup copies every page within one read transaction, so the copy is
// the world as one commit of the server left it, while the server goes on writing (in
// WAL mode a reader holds no writer up). The copy is written beside FILE under another
// name, checked, made one self-contained file (no write-ahead log), flushed to the disk,
// and only then renamed to FILE: FILE is the whole copy or, after any failure, what it
// was before. The copy is readable by its owner only, like the world.

#include <string>

namespace tw::server {

/// Copies `dir`/server.db to `file`. Throws std::runtime_error with the reason.
void backupworld(const std::string& dir, const std::string& file);

} // namespace tw::server
