#pragma once
// Several server processes on one PostgreSQL database. Each process owns a part of
// the accounts (`--shard K/N`: the accounts whose id leaves K-1 when divided by N) and
// runs only their players; the processes pass chat between them as notes (PostgreSQL's
// LISTEN/NOTIFY), know who is online where from a table, and name each other's game
// port to a player who knocked at the wrong door.
//
// Everything a Cluster writes belongs to the transaction the world commits once a loop
// turn: a note is sent, and a player shown online, only when that turn is stored.

#include <cstdint>
#include <string>
#include <vector>

namespace tw::server {

/// Which part of the accounts this process runs: shard `index` of `count` (1-based).
struct Shard {
    int index = 1, count = 1;
    bool owns(int64_t account) const { return count <= 1 || (account - 1) % count + 1 == index; }
    int of(int64_t account) const { return count <= 1 ? 1 : int((account - 1) % count) + 1; }
};

class Cluster {
public:
    virtual ~Cluster() = default;

    /// Starts listening for notes, records this process's game address for the other
    /// processes, and clears who was online here before (a process killed leaves them).
    virtual void join(int shard, const std::string& host, int gameport) = 0;
    /// "HOST PORT" of the game port of process `shard`, "" when it never started.
    virtual std::string address(int shard) = 0;

    /// Queues a note for the other processes; it leaves when the transaction commits.
    virtual void publish(const std::string& note) = 0;
    /// The descriptor that becomes readable when notes arrive.
    virtual int fd() = 0;
    /// The notes of other processes that arrived; `readable` when fd() woke the loop.
    /// Throws when the database is gone.
    virtual std::vector<std::string> notes(bool readable) = 0;

    /// Shows a player online (or no longer) on process `shard`, in the current transaction.
    virtual void online(int64_t player, const std::string& nickname, int shard, bool on) = 0;
    /// Where the player of that nickname (letter case ignored) is online: the process,
    /// 0 when nowhere. `player` gets the id.
    virtual int whereis(const std::string& nickname, int64_t& player) = 0;
    /// True when any process's player has that nickname (letter case ignored).
    virtual bool nicknametaken(const std::string& nickname) = 0;
};

} // namespace tw::server
