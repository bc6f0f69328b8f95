#pragma once
// The server's files are its own: the world holds every account's password hash. The
// data folder is made readable by its owner only (0700), and the database, its
// write-ahead log and shared-memory files and every backup 0600, whatever the umask.

#include <string>

namespace tw::server {

/// Makes `dir` and its missing parents, each new one 0700. An existing folder is left
/// as it is (it may be the host's own, such as the current folder). Throws
/// std::runtime_error when it cannot be made.
void makeprivatefolder(const std::string& dir);

/// Creates `path` 0600 when it is missing, and takes the group's and everyone's rights
/// away when it exists. Throws std::runtime_error when it cannot.
void makeprivatefile(const std::string& path);

/// As makeprivatefile, for a file that may not be there (nothing happens then).
void keepprivate(const std::string& path);

/// Run by root on a data folder that another account owns (the packaged server's
/// /var/lib/tidewrack-server), a command becomes that account before it touches the
/// world, so nothing in the folder ends up root's and unreadable to the server. Does
/// nothing for anyone else or a folder root owns. Throws std::runtime_error when the
/// switch fails.
void becomefolderowner(const std::string& dir);

} // namespace tw::server
