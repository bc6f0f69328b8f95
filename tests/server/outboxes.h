#pragma once
// Outboxes for a world run inside a test or a benchmark: one that drops everything the
// world sends, and one that keeps it, message by message, for each session.

#include "server/world/world.h"
#include "wire/fields.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace twtest {

/// Nobody reads what the world says: for worlds made in a store before a server starts.
struct Quiet final : tw::server::Outbox {
    void send(tw::server::SessionId, const std::string&) override {}
    void end(tw::server::SessionId) override {}
    void log(const std::string&) override {}
};

/// Keeps every message the world sends, by session; the sessions it ended; its log lines.
struct Recorder : tw::server::Outbox {
    std::map<tw::server::SessionId, std::vector<tw::wire::Message>> got;
    std::vector<tw::server::SessionId> ended;
    std::vector<std::string> logs;

    void send(tw::server::SessionId id, const std::string& bytes) override {
        for (size_t start = 0; start < bytes.size();) {
            size_t lf = bytes.find('\n', start);
            got[id].push_back(tw::wire::parseline(std::string_view(bytes).substr(start, lf - start)));
            start = lf + 1;
        }
    }
    void end(tw::server::SessionId id) override { ended.push_back(id); }
    void log(const std::string& line) override { logs.push_back(line); }
    /// The messages of one session with `tag`, taken off its list.
    std::vector<tw::wire::Message> take(tw::server::SessionId id, const std::string& tag) {
        std::vector<tw::wire::Message> out, rest;
        for (auto& m : got[id]) (m.tag == tag ? out : rest).push_back(m);
        got[id] = rest;
        return out;
    }
};

} // namespace twtest
