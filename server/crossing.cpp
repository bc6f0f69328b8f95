// What reaches across server processes that share one database: chat lines and
// whispers, who is online where, and the way to the right process for a player who
// greeted the wrong one. Each note is one line of tab-separated fields (chat lines
// hold no control characters):
//   C TAB speaker TAB channel TAB text     a channel line or emote
//   W TAB player id TAB speaker TAB text   a whisper or reply to that player

#include "server/world.h"

#include <charconv>
#include <string_view>

namespace tw::server {

namespace {

std::vector<std::string_view> fieldsof(std::string_view note) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        size_t tab = note.find('\t', start);
        out.push_back(note.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

int64_t numberof(std::string_view text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

void World::presence(const Player& p, bool on) {
    if (cluster_) presence_[p.id] = on;
}

void World::crosschannel(const Player& from, int channel, const std::string& text) {
    if (cluster_) notes_.push_back("C\t" + from.nickname + "\t" + std::to_string(channel) + "\t" + text);
}

int64_t World::onlineelsewhere(const std::string& nickname) {
    if (!cluster_) return 0;
    int64_t id = 0;
    const int where = cluster_->whereis(nickname, id);
    return where != 0 && where != shard_.index ? id : 0;
}

void World::crosswhisper(const Player& from, int64_t to, const std::string& text) {
    if (cluster_) notes_.push_back("W\t" + std::to_string(to) + "\t" + from.nickname + "\t" + text);
}

std::string World::elsewhere(int64_t account) const {
    const std::string where = cluster_ ? cluster_->address(shard_.of(account)) : std::string();
    if (where.empty()) return "Your kingdom is kept by another game server, which is not running.  Please try again later.";
    const size_t blank = where.rfind(' ');
    const std::string host = where.substr(0, blank), port = where.substr(blank + 1);
    return "Your kingdom is kept by another game server: connect to " + (host.empty() ? "this host" : host) +
           ", game port " + port + ".";
}

void World::takenotes(bool readable) {
    if (!cluster_) return;
    for (const std::string& note : cluster_->notes(readable)) {
        const auto f = fieldsof(note);
        if (f.size() == 4 && f[0] == "C") {
            const std::string line = Out("SAY").add(std::string(f[1])).add(std::string(f[2])).add(std::string(f[3])).done();
            for (auto& [id, other] : sessions_)
                if (other.state == Session::State::Playing && other.player) send(other, line);
        } else if (f.size() == 4 && f[0] == "W") {
            if (Player* q = playerbyid(numberof(f[1])))
                if (Session* qs = sessionof(*q)) send(*qs, Out("SAY").add(std::string(f[2])).add(0).add(std::string(f[3])).done());
        }
    }
}

} // namespace tw::server
