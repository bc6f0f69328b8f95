// Texts go out with the "text" priority after cancelling this client's speech, so the
// newest text always wins, as the game expects of its voice. Connecting runs on a helper
// thread too: libspeechd may start the server and wait for it, and a server that never
// answers must not keep the game silent and frozen at start.

#include "platform/speechd/speechd.h"
#include "platform/text.h"

#include <libspeechd.h>
#include <poll.h>
#include <sys/socket.h>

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

/// How a typed character reaches the server. The command line cannot carry a blank, a
/// line break or a control character as it is: the server refuses `CHAR` with nothing
/// after it, and a line break would end the command early.
struct Echo {
    enum How { Char, Key, Text, Nothing } how;
    std::string what;
};

Echo echoof(const std::string& character) {
    const std::string typed = validutf8(character);
    if (typed.empty()) return {Echo::Nothing, {}};
    if (typed == " ") return {Echo::Char, "space"};
    if (typed == "\t") return {Echo::Key, "tab"};
    if (typed == "\n" || typed == "\r" || typed == "\r\n") return {Echo::Key, "enter"};
    if (!onecharacter(typed)) return {Echo::Text, typed};
    auto c0 = static_cast<unsigned char>(typed[0]);
    if (typed.size() == 1 && (c0 < 0x20 || c0 == 0x7F)) return {Echo::Nothing, {}};
    if (typed.size() == 2 && c0 == 0xC2 && static_cast<unsigned char>(typed[1]) < 0xA0)
        return {Echo::Nothing, {}}; // the second row of control characters, U+0080..U+009F
    return {Echo::Char, typed};
}

/// After a command failed: whether the connection itself is still there (the server
/// only refused that one command) or has gone. libspeechd drops its stream when a
/// reply cannot be read; a socket the server closed reads as ended.
bool stillconnected(SPDConnection* c) {
    if (!c->stream) return false;
    pollfd p{c->socket, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) return false;
    if (p.revents & POLLIN) {
        char b;
        if (recv(c->socket, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    }
    return true;
}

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
                Echo e = r->character ? echoof(r->text) : Echo{Echo::Text, r->text};
                if (e.how == Echo::Char) ok = spd_char(c, SPD_TEXT, e.what.c_str()) == 0;
                else if (e.how == Echo::Key) ok = spd_key(c, SPD_TEXT, e.what.c_str()) == 0;
                else if (e.how == Echo::Text) ok = spd_say(c, SPD_TEXT, validutf8(e.what).c_str()) >= 0;
            }
        }
        s->busysince.store(0);
        if (!ok) {
            // One refused command costs that text only; the voice goes on.
            if (stillconnected(c)) {
                std::fprintf(stderr, "speech-dispatcher: a command was refused\n");
                continue;
            }
            std::fprintf(stderr, "speech-dispatcher: the connection is lost\n");
            s->dead.store(true);
            break;
        }
    }
    spd_close(c);
}

} // namespace tw
