// The cluster of server processes on one PostgreSQL database (cluster.h): its notes,
// who is online where, the processes' game ports, and the rows that carry a change
// from one process to another. Its statements go through the store's connection
// (pglink.h), in the turn's transaction when one is open.

#include "server/store/cluster.h"
#include "server/store/pglink.h"

#include <charconv>
#include <cstring>
#include <set>

namespace tw::server {

namespace {

std::string num(int64_t v) { return std::to_string(v); }
std::string num(int v) { return std::to_string(v); }

class PgCluster final : public LinkedCluster {
public:
    PgCluster(PgLink& link, int shard, std::string channel)
        : db_(link), shard_(std::max(shard, 1)), channel_(std::move(channel)) {}

    void listen() override {
        listening_ = true;
        char* quoted = PQescapeIdentifier(db_.connection(), channel_.c_str(), channel_.size());
        if (!quoted) db_.fail("listen");
        const std::string listen = std::string("LISTEN ") + quoted;
        PQfreemem(quoted);
        db_.sql(listen);
    }
    void join(int shard, const std::string& host, int gameport) override {
        listen();
        db_.sql("INSERT INTO shards (shard, host, gameport) VALUES ($1, $2, $3) "
                "ON CONFLICT (shard) DO UPDATE SET host = excluded.host, gameport = excluded.gameport",
                {num(shard), host, num(gameport)});
        db_.sql("DELETE FROM presence WHERE shard = $1", {num(shard)});
    }
    std::string address(int shard) override {
        PgRows r = db_.rows("address", {num(shard)});
        if (r.count() == 0) return "";
        return r.text(0, 0) + " " + r.text(0, 1);
    }
    void publish(const std::string& note) override {
        db_.write("note", {channel_, num(shard_), note});
        // This process's old notes go now and then; every process has read them long ago.
        if (++published_ % 256 == 1) db_.write("oldnotes", {num(shard_)});
    }
    int fd() override { return PQsocket(db_.connection()); }
    std::vector<std::string> notes(bool readable) override {
        PGconn* conn = db_.connection();
        if (readable && PQconsumeInput(conn) != 1) db_.fail("notes");
        if (catchup_ >= 0) return caughtup();
        const int me = PQbackendPID(conn);
        // A notification says only "row N is there": anything else, or a row already
        // read, or one this role did not write, is nothing.
        std::string ids;
        while (PGnotify* n = PQnotifies(conn)) {
            int64_t id = 0;
            const char* e = n->extra + std::strlen(n->extra);
            auto r = std::from_chars(n->extra, e, id);
            if (n->be_pid != me && n->be_pid != sibling_ && r.ec == std::errc() && r.ptr == e && *n->extra && id > 0 && !seen_.count(id))
                ids += (ids.empty() ? "{" : ",") + std::to_string(id);
            PQfreemem(n);
        }
        std::vector<std::string> out;
        if (ids.empty()) return out;
        take(db_.rows("readnotes", {ids + "}", num(shard_)}), out);
        return out;
    }
    void sameprocess(Cluster& writer) override {
        if (auto* w = dynamic_cast<PgCluster*>(&writer)) sibling_ = PQbackendPID(w->db_.connection());
    }
    void reconnected(double away) override {
        if (listening_) listen();
        catchup_ = away;
    }
    void online(int64_t player, const std::string& nickname, int shard, bool on) override {
        if (on) db_.write("online", {num(player), nickname, num(shard)});
        else db_.write("offline", {num(player), num(shard)});
    }
    std::optional<RemoteOffer> remoteoffer(const std::string& item, int64_t price, int64_t buyer,
                                           const Shard& mine) override {
        PgRows r = db_.rows("remoteoffer", {item, num(price), num(buyer), num(mine.count), num(mine.index)});
        if (r.count() == 0) return std::nullopt;
        return offerof(r, 0);
    }
    std::vector<RemoteOffer> remoteoffers(const Shard& mine) override {
        PgRows r = db_.rows("remoteoffers", {num(mine.count), num(mine.index)});
        std::vector<RemoteOffer> out;
        for (int i = 0, n = r.count(); i < n; ++i) out.push_back(offerof(r, i));
        return out;
    }
    void asktransfer(const Transfer& t, int towards) override {
        db_.write("asktransfer", {num(towards), num(t.buyer), num(t.seller), t.buyername, t.item, num(t.price),
                                  num(t.plot), num(t.storeplot), num(t.storex), num(t.storey), num(t.order),
                                  num(t.kind), t.detail});
    }
    void answertransfer(const Transfer& t, int towards) override {
        db_.write("answertransfer",
                  {num(t.id), num(towards), num(t.sold ? 1 : 0), num(t.fee), num(t.paid), t.sellername, t.detail});
    }
    void closetransfer(int64_t id) override { db_.write("closetransfer", {num(id)}); }
    std::vector<Transfer> transfers(int shard) override {
        PgRows r = db_.rows("transfers", {num(shard)});
        std::vector<Transfer> out;
        for (int i = 0, n = r.count(); i < n; ++i) {
            Transfer t;
            t.id = r.i64(i, 0);
            t.step = int(r.i64(i, 1));
            t.buyer = r.i64(i, 2);
            t.seller = r.i64(i, 3);
            t.item = r.text(i, 4);
            t.price = r.i64(i, 5);
            t.plot = int(r.i64(i, 6));
            t.storeplot = int(r.i64(i, 7));
            t.storex = int(r.i64(i, 8));
            t.storey = int(r.i64(i, 9));
            t.sold = r.i64(i, 10) != 0;
            t.fee = r.i64(i, 11);
            t.paid = r.i64(i, 12);
            t.buyername = r.text(i, 13);
            t.sellername = r.text(i, 14);
            t.order = r.i64(i, 15);
            t.kind = int(r.i64(i, 16));
            t.detail = r.text(i, 17);
            out.push_back(std::move(t));
        }
        return out;
    }

    void turnweek(int64_t week, const std::string& ranking) override {
        db_.write("turnweek", {num(week), ranking});
    }
    std::pair<int64_t, std::string> lastturn() override {
        PgRows r = db_.rows("lastturn", {});
        if (r.count() == 0) return {0, ""};
        return {r.i64(0, 0), r.text(0, 1)};
    }
    std::vector<std::pair<int64_t, int>> present() override {
        PgRows r = db_.rows("present", {});
        std::vector<std::pair<int64_t, int>> out;
        for (int i = 0, n = r.count(); i < n; ++i) out.emplace_back(r.i64(i, 0), int(r.i64(i, 1)));
        return out;
    }

    std::vector<RemoteLands> remotelands(const Shard& mine) override {
        PgRows r = db_.rows("remotelands", {num(mine.count), num(mine.index)});
        std::vector<RemoteLands> out;
        for (int i = 0, n = r.count(); i < n; ++i) {
            const int64_t id = r.i64(i, 0);
            if (out.empty() || out.back().player != id) out.push_back({id, r.text(i, 1), {}});
            out.back().plots.emplace_back(r.text(i, 2), r.i64(i, 3) != 0);
        }
        return out;
    }
    bool claimland(int64_t player, const std::string& folded) override {
        if (folded.find('\0') != std::string::npos) return false;
        PgRows r = db_.rows("claimland", {folded, num(player)});
        for (int i = 0, n = r.count(); i < n; ++i)
            if (r.i64(i, 0) == player) return true;
        return false;
    }
    void droplandclaims(const Shard& mine) override { db_.rows("droplandclaims", {num(mine.count), num(mine.index)}); }

private:
    /// The notes of `r` not read before, added to `out`.
    void take(const PgRows& r, std::vector<std::string>& out) {
        for (int i = 0, n = r.count(); i < n; ++i)
            if (seen_.insert(r.i64(i, 0)).second) out.push_back(r.text(i, 1));
        while (seen_.size() > 4096) seen_.erase(seen_.begin());
    }
    /// After a new connection: the notes the others wrote since a little before the old
    /// one was lost, and a look at the rows waiting for this process, whose notes may be
    /// among them.
    std::vector<std::string> caughtup() {
        // Ten seconds more, for notes on their way then and for the hosts' clocks.
        const int64_t since = int64_t(catchup_) + 10;
        catchup_ = -1;
        std::vector<std::string> out{"T"};
        take(db_.sql("SELECT id, body FROM notes WHERE shard <> $1 AND made > now() - $2 * interval '1 second' "
                     "ORDER BY id",
                     {num(shard_), num(since)}),
             out);
        return out;
    }
    static RemoteOffer offerof(const PgRows& r, int i) {
        return RemoteOffer{r.i64(i, 0), int(r.i64(i, 1)), int(r.i64(i, 2)), int(r.i64(i, 3)), r.text(i, 4),
                           r.i64(i, 5),  r.i64(i, 6),      r.i64(i, 7)};
    }

    PgLink& db_;
    int shard_ = 1;            ///< this process's part of the world
    std::string channel_;      ///< where this world's processes pass their notes
    uint64_t published_ = 0;   ///< notes this process sent
    std::set<int64_t> seen_;   ///< the notes read lately, by id
    int sibling_ = 0;          ///< the backend of this process's other connection (the writer's)
    bool listening_ = false;
    double catchup_ = -1;      ///< after a new connection: the seconds it was away, else -1
};

} // namespace

std::unique_ptr<LinkedCluster> pgcluster(PgLink& link, int shard, const std::string& channel) {
    return std::make_unique<PgCluster>(link, shard, channel);
}

} // namespace tw::server
