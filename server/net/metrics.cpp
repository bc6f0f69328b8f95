// /metrics: players online, connections, turn and commit times, messages by tag and the
// account service's refusals, in Prometheus' text format.

#include "server/net/server.h"

#include <cstdio>
#include <utility>

namespace tw::server {

// Renders the loop's counters as Prometheus text for /metrics. Gauges for players online and open
// connections are counted from conns_ at each request. Two histograms hold turn and commit times.
// One counter per game message tag is gathered by count, and the account service's refusals are
// reported by cause. Histogram::write prints the buckets that add has already made cumulative,
// then the sum, the count and a separate _max gauge.
void Histogram::write(std::string& out, const char* name, const char* help) const {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " histogram\n";
    // The counts are already cumulative, because add bumps every bucket whose bound is at or above
    // the value. A turn of 0.003 s lands in the 0.005 bucket and in all the higher ones, which is
    // the shape Prometheus expects.
    for (size_t i = 0; i < std::size(bounds); ++i) {
        char le[32];
        std::snprintf(le, sizeof le, "%g", bounds[i]);
        out += std::string(name) + "_bucket{le=\"" + le + "\"} " + std::to_string(counts[i]) + "\n";
    }
    // The +Inf bucket equals total, since every value falls in it. Values above 2.5 s appear only
    // here, in _sum and in _max.
    out += std::string(name) + "_bucket{le=\"+Inf\"} " + std::to_string(total) + "\n";
    out += std::string(name) + "_sum " + std::to_string(sum) + "\n" + name + "_count " + std::to_string(total) + "\n";
    out += std::string("# HELP ") + name + "_max The longest since the start.\n# TYPE " + name + "_max gauge\n" + name +
           "_max " + std::to_string(max) + "\n";
}

void Server::count(const std::string& tag) {
    // Tags come from clients: only so many names are kept, the rest are "other".
    auto it = tags_.find(tag);
    // A tag seen for the first time keeps its own name only if it is 1 to 16 ASCII capital letters
    // or digits and fewer than 64 names are stored. Anything else is counted under "other", which
    // is lower case and so never clashes with a kept tag. No kept name can hold a quote or
    // backslash, so the label needs no escaping.
    if (it == tags_.end()) {
        bool plain = !tag.empty() && tag.size() <= 16;
        for (char ch : tag) plain = plain && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'));
        it = tags_.emplace(plain && tags_.size() < 64 ? tag : std::string("other"), 0).first;
    }
    ++it->second;
}

std::string Server::metrics() {
    size_t game = 0, online = 0;
    // Only live game connections are counted, and of those, a connection the world has greeted
    // counts as a player online.
    for (auto& [id, c] : conns_)
        if (!c.dead && c.kind == Conn::Kind::Game) {
            ++game;
            if (world_->greeted(id)) ++online;
        }
    std::string out;
    auto gauge = [&](const char* name, const char* help, const std::string& series) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + series;
    };
    gauge("tidewrack_players_online", "Players logged in to the game on this process.",
          "tidewrack_players_online " + std::to_string(online) + "\n");
    gauge("tidewrack_connections", "Connections open, by port.",
          "tidewrack_connections{port=\"game\"} " + std::to_string(game) + "\ntidewrack_connections{port=\"service\"} " +
              std::to_string(conns_.size() - game) + "\n");
    turns_.write(out, "tidewrack_loop_turn_seconds", "Time of one turn of the loop after its wait (commits run beside it).");
    commits_.write(out, "tidewrack_commit_seconds",
                   "Time of one commit on the writer's thread, from the hand-over to the acknowledgement.");
    out += "# HELP tidewrack_messages_total Game messages received, by tag.\n# TYPE tidewrack_messages_total counter\n";
    for (const auto& [tag, n] : tags_)
        out += "tidewrack_messages_total{tag=\"" + tag + "\"} " + std::to_string(n) + "\n";
    const Service::Refusals& r = service_->refusals();
    out += "# HELP tidewrack_refusals_total Requests of the account service refused, by cause.\n"
           "# TYPE tidewrack_refusals_total counter\n";
    // Each pair is a label and its counter. failed_logins reports the lockout refusals that the
    // service counts in `locked`.
    for (auto [cause, n] : {std::pair{"failed_logins", r.locked}, {"rate", r.rate}, {"bad_name", r.badname},
                            {"not_utf8", r.badtext}, {"plain_http", r.plain}, {"signup", r.signup},
                            {"lookups", r.lookups}})
        out += std::string("tidewrack_refusals_total{cause=\"") + cause + "\"} " + std::to_string(n) + "\n";
    return out;
}

} // namespace tw::server
