// Texts go out with the "text" priority after cancelling this client's speech, so the
// newest text always wins, as the game expects of its voice. Connecting runs on a helper
// thread too: libspeechd may start the server and wait for it, and a server that never
// answers must not keep the game silent and frozen at start.

#include "platform/speechd/speechd.h"
#include "platform/text.h"

#include <libspeechd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace tw {

namespace {

double nowms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/// How long one exchange with the server may take before it counts as lost.
constexpr double stallms = 2000;

/// Shared by open() and its connecting thread; a connection that arrives after open()
/// gave up is closed by the thread.
struct Connecting {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    SPDConnection* conn = nullptr;
};

} // namespace

struct SpeechdVoice::Shared {
    struct Request {
        std::string text;
        bool character = false;
    };
    SPDConnection* conn = nullptr;
    std::mutex m;
    std::condition_variable cv;
    std::optional<Request> next;
    int rate = 0;
    bool ratechanged = false;
    int volume = 0;
    bool volumechanged = false;
    bool quit = false;
    std::atomic<bool> dead{false};
    std::atomic<double> busysince{0}; ///< when the exchange in progress began (ms), 0 when idle
};

SpeechdVoice::SpeechdVoice() : s_(std::make_shared<Shared>()) {}

SpeechdVoice::~SpeechdVoice() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->quit = true;
    }
    s_->cv.notify_all();
    // A thread stuck on a server that stopped answering is left behind (it closes the
    // connection if the server ever answers): the program must still be able to end.
    double since = s_->busysince.load();
    if (since != 0 && nowms() - since > stallms / 4) thread_.detach();
    else thread_.join();
}

bool SpeechdVoice::open(double timeoutseconds) {
    if (thread_.joinable()) return !lost();
    auto p = std::make_shared<Connecting>();
    std::thread([p] {
        char* error = nullptr;
        SPDConnection* c = spd_open2("tidewrack", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        if (!c && error) std::fprintf(stderr, "speech-dispatcher: %s\n", error);
        std::free(error);
        std::lock_guard<std::mutex> l(p->m);
        if (p->abandoned) {
            if (c) spd_close(c);
        } else {
            p->conn = c;
            p->done = true;
            p->cv.notify_all();
        }
    }).detach();
    {
        std::unique_lock<std::mutex> l(p->m);
        if (!p->cv.wait_for(l, std::chrono::duration<double>(timeoutseconds), [&] { return p->done; })) {
            p->abandoned = true;
            std::fprintf(stderr, "speech-dispatcher: no answer within %.1f s\n", timeoutseconds);
            return false;
        }
        s_->conn = p->conn;
    }
    if (!s_->conn) return false;
    thread_ = std::thread(&SpeechdVoice::run, s_);
    return true;
}

bool SpeechdVoice::lost() const {
    if (s_->dead.load()) return true;
    double since = s_->busysince.load();
    return since != 0 && nowms() - since > stallms;
}

void SpeechdVoice::setrate(int rate) {
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->rate = rate;
        s_->ratechanged = true;
    }
    s_->cv.notify_all();
}

void SpeechdVoice::setvolume(int volume) {
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->volume = volume;
        s_->volumechanged = true;
    }
    s_->cv.notify_all();
}

bool SpeechdVoice::say(const std::string& text, bool character) {
    if (!thread_.joinable() || lost()) return false;
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->next = Shared::Request{text, character};
    }
    s_->cv.notify_all();
    return true;
}

void SpeechdVoice::run(std::shared_ptr<Shared> s) {
    SPDConnection* c = s->conn;
    for (;;) {
        std::optional<Shared::Request> r;
        std::optional<int> rate, volume;
        {
            std::unique_lock<std::mutex> l(s->m);
            s->cv.wait(l, [&] { return s->quit || s->next || s->ratechanged || s->volumechanged; });
            if (s->quit) break;
            if (s->ratechanged) rate = s->rate;
            if (s->volumechanged) volume = s->volume;
            s->ratechanged = s->volumechanged = false;
            r.swap(s->next);
        }
        s->busysince.store(nowms());
        bool ok = true;
        if (rate) ok = spd_set_voice_rate(c, *rate) == 0;
        if (ok && volume) ok = spd_set_volume(c, *volume) == 0;
        if (ok && r) {
            ok = spd_cancel(c) == 0;
            if (ok && !r->text.empty()) {
                if (r->character && onecharacter(r->text)) ok = spd_char(c, SPD_TEXT, r->text.c_str()) == 0;
                else ok = spd_say(c, SPD_TEXT, r->text.c_str()) >= 0;
            }
        }
        s->busysince.store(0);
        if (!ok) {
            std::fprintf(stderr, "speech-dispatcher: the connection is lost\n");
            s->dead.store(true);
            break;
        }
    }
    spd_close(c);
}

} // namespace tw
