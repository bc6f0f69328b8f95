// Texts go out with the "text" priority after cancelling this client's speech, so the
// newest text always wins, as the game expects of its voice. The connection is opened on
// a helper thread: libspeechd may start the server and wait for it, and a server that
// never answers must not keep the game silent and frozen at start.

#include "platform/speechd/speechd.h"

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tw {

namespace {

SPDConnection* C(void* p) { return static_cast<SPDConnection*>(p); }

bool onecharacter(const std::string& s) {
    if (s.empty()) return false;
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n == 1;
}

} // namespace

/// Shared by open() and its helper thread; whoever finishes last frees it, and a
/// connection that arrives after open() gave up is closed by the thread.
struct SpeechdVoice::Pending {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    SPDConnection* conn = nullptr;
};

SpeechdVoice::SpeechdVoice() = default;

SpeechdVoice::~SpeechdVoice() {
    if (conn_) spd_close(C(conn_));
}

bool SpeechdVoice::open(double timeoutseconds) {
    if (conn_) return true;
    auto p = std::make_shared<Pending>();
    std::thread([p] {
        char* error = nullptr;
        SPDConnection* c = spd_open2("tidewrack", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        if (!c && error) std::fprintf(stderr, "speech-dispatcher: %s\n", error);
        free(error);
        std::lock_guard<std::mutex> l(p->m);
        if (p->abandoned) {
            if (c) spd_close(c);
        } else {
            p->conn = c;
            p->done = true;
            p->cv.notify_all();
        }
    }).detach();
    std::unique_lock<std::mutex> l(p->m);
    if (!p->cv.wait_for(l, std::chrono::duration<double>(timeoutseconds), [&] { return p->done; })) {
        p->abandoned = true;
        std::fprintf(stderr, "speech-dispatcher: no answer within %.1f s\n", timeoutseconds);
        return false;
    }
    conn_ = p->conn;
    return conn_ != nullptr;
}

bool SpeechdVoice::lost() {
    std::fprintf(stderr, "speech-dispatcher: the connection is lost\n");
    spd_close(C(conn_));
    conn_ = nullptr;
    return false;
}

bool SpeechdVoice::setrate(int rate) {
    if (!conn_) return false;
    return spd_set_voice_rate(C(conn_), rate) == 0 || lost();
}

bool SpeechdVoice::cancel() {
    if (!conn_) return false;
    return spd_cancel(C(conn_)) == 0 || lost();
}

bool SpeechdVoice::say(const std::string& text) {
    if (!cancel()) return false;
    if (text.empty()) return true;
    return spd_say(C(conn_), SPD_TEXT, text.c_str()) >= 0 || lost();
}

bool SpeechdVoice::saycharacter(const std::string& text) {
    if (!onecharacter(text)) return say(text);
    if (!cancel()) return false;
    return spd_char(C(conn_), SPD_TEXT, text.c_str()) == 0 || lost();
}

} // namespace tw
