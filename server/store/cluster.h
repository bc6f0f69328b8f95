#pragma once
// Several server processes on one PostgreSQL database. Each process owns a part of
// the accounts (`--shard K/N`: the accounts whose id leaves K-1 when divided by N) and
// runs only their players; the processes pass chat and the news of their players
// between them as notes (PostgreSQL's LISTEN/NOTIFY), keep who is online where in a
// table read at start, and name each other's game port to a player who knocked at the
// wrong door.
//
// Everything a Cluster writes belongs to the transaction the world commits once a loop
// turn: a note is sent, and a player shown online, only when that turn is stored.

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace tw::server {

/// Which part of the accounts this process runs: shard `index` of `count` (1-based).
struct Shard {
    int index = 1, count = 1;
    bool owns(int64_t account) const { return count <= 1 || (account - 1) % count + 1 == index; }
    int of(int64_t account) const { return count <= 1 ? 1 : int((account - 1) % count) + 1; }
};

/// A purchase between players of two processes, in the marketplace's three steps: the
/// buyer's process took the price into escrow (step 1) and asks; the seller's process
/// hands over or refuses (step 2) and answers; the buyer's process settles (step 3).
/// Each step consumes the row it acts on in the transaction that stores its effect, so
/// it happens exactly once, whatever process is killed when.
struct Transfer {
    int64_t id = 0;
    int step = 2;              ///< the step the row waits for: 2 or 3
    int64_t buyer = 0, seller = 0;
    std::string buyername, sellername; ///< nicknames, for what each is told
    std::string item;
    int64_t price = 0;
    int plot = 0;              ///< the buyer's plot the goods go to
    int storeplot = 0, storex = 0, storey = 0; ///< the seller's store building
    bool sold = false;         ///< step 2's outcome
    int64_t fee = 0, paid = 0;
    int64_t order = 0;         ///< the buyer's escrow this purchase took (step 1), which step 3 must find
    /// Attacks and carts go the same three steps (server/world/crossing_lands.cpp): the
    /// sender is the buyer, the player of the land it goes to the seller.
    enum Kind : int { Purchase = 0, Attack = 1, Delivery = 2 };
    int kind = Purchase;
    std::string detail;        ///< an attack's outcome, a cart's amount
};

/// The lands of a player of another process: plot names in order and whether each is
/// protected, as last stored or told there.
struct RemoteLands {
    int64_t player = 0;
    std::string nickname;
    std::vector<std::pair<std::string, bool>> plots; ///< [0] is plot 1
};

/// A store of a player of another process, as the database holds it.
struct RemoteOffer {
    int64_t seller = 0;
    int plot = 0, x = 0, y = 0;
    std::string item;
    int64_t price = 0, stock = 0, since = 0;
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
    /// `writer` (this process's other connection, which commits the turns) publishes
    /// this process's own notes: they are not read back.
    virtual void sameprocess(Cluster& writer) { (void)writer; }

    /// Shows a player online (or no longer) on process `shard`, in the current transaction.
    virtual void online(int64_t player, const std::string& nickname, int shard, bool on) = 0;

    /// The oldest store with stock left selling `item` (letter case ignored) at `price`
    /// whose owner another process runs (not `buyer`).
    virtual std::optional<RemoteOffer> remoteoffer(const std::string& item, int64_t price, int64_t buyer,
                                                   const Shard& mine) = 0;
    /// Every store with stock left whose owner another process runs, as last stored
    /// there (whether the owner still has the goods is known only there).
    virtual std::vector<RemoteOffer> remoteoffers(const Shard& mine) = 0;
    /// Step 1 done: asks process `towards` (the seller's) for step 2. In the transaction.
    virtual void asktransfer(const Transfer& t, int towards) = 0;
    /// Step 2 done: the row becomes step 3's, for process `towards` (the buyer's). In the transaction.
    virtual void answertransfer(const Transfer& t, int towards) = 0;
    /// Step 3 done: the row goes. In the transaction.
    virtual void closetransfer(int64_t id) = 0;
    /// The rows waiting for process `shard`, oldest first.
    virtual std::vector<Transfer> transfers(int shard) = 0;

    // One world: the week of the standings turns once for all processes, and every
    // process knows who is online on the others.
    /// The week turns to `week`: last week's final ranking (standings.h's text, every
    /// player with points) is kept, unless a process kept one for that week first. In
    /// the transaction; no process clears its scores before that row is there.
    virtual void turnweek(int64_t week, const std::string& ranking) = 0;
    /// The newest turn of the week: the week it began and the ranking it kept; week 0
    /// and "" when the week never turned.
    virtual std::pair<int64_t, std::string> lastturn() = 0;
    /// Every player shown online on any process, with that process: at start, before the
    /// notes keep the directory current.
    virtual std::vector<std::pair<int64_t, int>> present() = 0;
    /// Starts listening for the notes of the other processes (join() does too; once more
    /// does nothing). Outside a transaction.
    virtual void listen() = 0;

    /// The lands of every player with a nickname whose process is not `mine`, by id.
    virtual std::vector<RemoteLands> remotelands(const Shard& mine) = 0;
    /// Gives a new plot's name (folded) to the player, in a statement of its own: of two
    /// processes that both found it free, only one gets it. True when the player has it
    /// (also when it was theirs before).
    virtual bool claimland(int64_t player, const std::string& folded) = 0;
    /// Drops the names this process's players hold without a plot of that name (the
    /// process was killed between a claim and the turn that stores the plot). Before
    /// this process settles anything.
    virtual void droplandclaims(const Shard& mine) = 0;
};

} // namespace tw::server
