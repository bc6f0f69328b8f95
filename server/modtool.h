#pragma once
// The moderation commands of the shell, for a host without a moderator online:
//
//   tidewrack-server role NAME moderator|admin|player   [--data DIR | --database URL]
//   tidewrack-server ban NAME [DAYS] [REASON...]        [--data DIR | --database URL]
//   tidewrack-server unban NAME                         [--data DIR | --database URL]
//   tidewrack-server mute NAME MINUTES [REASON...]      [--data DIR | --database URL]
//   tidewrack-server unmute NAME                        [--data DIR | --database URL]
//   tidewrack-server audit [--limit N]                  [--data DIR | --database URL]
//
// NAME is an account name, or a nickname when no account has that name. A ban
// without DAYS lasts for good. They work on a running world as on a stopped one: a
// running server acts on them within a tick (a banned player online is sent away).
// Each is written to the audit table as done by "host".

#include <string>

namespace tw::server {

/// True when `word` names one of the commands above.
bool ismodtool(const std::string& word);
/// True when the program's command line asks for one of them (the command and its
/// options in any order).
bool wantsmodtool(int argc, char** argv);

/// Runs the command of the program's command line; the exit status: 0 done, 1 the
/// store failed or the name is nobody's, 2 a bad command line.
int modtool(int argc, char** argv);

} // namespace tw::server
