#pragma once
// The turns' commits, off the event loop. The loop gathers what a turn changed into a
// Batch of plain values (World::collect) and hands it to the Writer, whose thread
// writes and commits it on a connection of its own while the loop goes on reading and
// running turns. The replies of those turns wait until the commit is acknowledged:
// what a client is told is stored first, as when the loop committed itself.
//
// One batch at a time: the next is gathered only once the one before is committed, so
// it carries everything the turns in between changed (fewer, larger commits when the
// database is slow, and batches commit in the order they were made).

#include "server/store/cluster.h"
#include "server/store/store.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::server {

/// What one commit writes, self-contained: nothing in it points into the world.
struct Batch {
    uint64_t seq = 0;            ///< the loop numbers its batches from 1
    std::vector<PlayerRecord> players;
    /// Writes of their own kind (moderation's), in order, before the kept messages.
    std::vector<std::function<void(Store&)>> writes;
    std::vector<std::pair<int64_t, std::string>> messages; ///< kept for an absent player
    std::vector<std::pair<int64_t, int>> trims;            ///< players whose kept messages are trimmed: how many stay
    std::vector<std::pair<int64_t, int64_t>> reads;        ///< kept messages handed out: player, up to id
    struct Presence {
        int64_t player = 0;
        std::string nickname;
        int shard = 0;
        bool on = false;
    };
    // For the other processes (written only when the store has a Cluster).
    std::vector<Presence> presence;
    std::vector<std::pair<Transfer, int>> asks, answers;
    std::vector<int64_t> closes;
    std::vector<std::string> notes;
    std::optional<int64_t> tick;                               ///< the world tick, when it moved
    std::vector<std::pair<std::string, std::string>> values;   ///< Store::setvalue

    /// Writes it all in one transaction (begin to commit) and throws when it fails.
    void apply(Store& s) const;
};

/// A thread with its own store connection that commits batches in order.
class Writer {
public:
    /// How long the writer waits for a lost database before it gives up (the server
    /// then stops as on any commit that fails).
    static constexpr double patience = 60; ///< seconds

    /// `eventfd` is rung whenever a batch is committed, fails, or the writer starts or
    /// stops waiting for the database.
    Writer(std::unique_ptr<Store> store, int eventfd);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// True when no batch is handed over and unacknowledged.
    bool idle() const { return !busy_; }
    /// Hands over a batch; only when idle().
    void write(Batch b);

    struct News {
        std::optional<uint64_t> committed; ///< the seq just committed
        std::optional<std::string> failed; ///< why the batch could not be stored: the server stops
        std::optional<bool> waiting;       ///< the database was lost (true) or is back (false)
        int lost = 0;                      ///< times it was lost, even when back before anyone looked
        double seconds = 0;                ///< the commit's time, from the hand-over
    };
    /// What happened since the last call (the loop calls it when the eventfd rings).
    News news();
    /// Waits until the batch in hand is committed or failed, and returns what news() would.
    News wait();

private:
    void run();
    void ring();
    /// Writes one batch, again after reconnecting when the connection was lost.
    void commit(const Batch& b);

    std::unique_ptr<Store> store_;
    int efd_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Batch> inhand_;
    News news_;
    bool busy_ = false;    ///< loop side: a batch was handed over and not reported yet
    double handed_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tw::server
