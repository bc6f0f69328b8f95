// The headless backend: implements every operation of the platform as a printed line.
// It keeps just enough state (slot volume and pan, the loaded music) to print what the
// real backend would play. Music has no length here, so it never reaches its end.

#include "platform/headless/headless.h"

#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <thread>

namespace tw {

// CR is dropped and LF becomes backslash and n, so the text prints on one line; unlike escapeline,
// backslashes pass through unchanged.
std::string onelinetext(const std::string& text) {
    std::string r;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') r += "\\n";
        else r += c;
    }
    return r;
}

// Backslash is doubled so that unescapeline can tell an escaped line break from a real backslash
// followed by n.
std::string escapeline(const std::string& text) {
    std::string r;
    for (char c : text) {
        if (c == '\r') r += "\\r";
        else if (c == '\n') r += "\\n";
        else if (c == '\\') r += "\\\\";
        else r += c;
    }
    return r;
}

// A backslash takes the next character: r and n become CR and LF, and anything else stands for
// itself. A lone backslash at the very end is kept.
std::string unescapeline(const std::string& t) {
    std::string u;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size()) {
            char n = t[++i];
            u += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
        } else {
            u += t[i];
        }
    }
    return u;
}

namespace {

// Real milliseconds on the steady clock, used only for network waits and reconnection timers; the
// game's clock is virtualms_.
double realms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

HeadlessPlatform::HeadlessPlatform(const std::string& script, std::string folder, std::ostream& out)
    : folder_(std::move(folder)), out_(out) {
    // The whole script is split up front, and a trailing CR is dropped so that scripts with CRLF
    // endings read the same.
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    // A "seed" before any event fixes the generator from the start.
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::istringstream ls(lines_[i]);
        std::string word;
        // Blank and comment lines are skipped; the first other line decides, and the loop stops
        // there whether or not it is a seed.
        if (!(ls >> word) || word[0] == '#') continue;
        unsigned long long n;
        if (word == "seed" && ls >> n) {
            seed_ = n;
            // The seed line is consumed here, so it never becomes a Seed event; a seed further
            // down does.
            next_ = i + 1;
        }
        break;
    }
}

void HeadlessPlatform::print(const std::string& line) { out_ << line << '\n' << std::flush; }

std::string HeadlessPlatform::rel(const std::string& path) const { return relativepath(path, folder_); }

// Turns one script line into zero or more queued events and returns true only when something was
// queued. Lines that only change state or arrive out of place print a note and queue nothing.
bool HeadlessPlatform::parseline(const std::string& raw) {
    std::string line = raw;
    std::istringstream ls(line);
    std::string word;
    if (!(ls >> word) || word[0] == '#') return false;
    // The rest of the line after the command word, with one separating space removed.
    auto rest = [&]() {
        std::string r;
        std::getline(ls, r);
        if (!r.empty() && r[0] == ' ') r.erase(0, 1);
        return r;
    };
    Event e;
    if (word == "key") {
        e.kind = EventKind::Key;
        ls >> e.code >> e.mask;
        queue_.push_back(e);
        // Like the real window, a printable key also types its character.
        char c = 0;
        // Only masks 0 and 1 type a character, and 1 counts as shift. Example: "key 65 0" queues
        // Key then Text "a", "key 65 1" gives "A", "key 190 1" gives ">", and a digit with shift
        // types nothing.
        bool shift = e.mask == 1;
        if (e.mask == 0 || e.mask == 1) {
            if (e.code >= 'A' && e.code <= 'Z') c = shift ? char(e.code) : char(e.code - 'A' + 'a');
            else if (e.code >= '0' && e.code <= '9' && !shift) c = char(e.code);
            else if (e.code == 32) c = ' ';
            else if (e.code == 190) c = shift ? '>' : '.';
            else if (e.code == 188) c = shift ? '<' : ',';
            else if (e.code == 189) c = shift ? '_' : '-';
            else if (e.code == 191) c = shift ? '?' : '/';
        }
        if (c) {
            Event t;
            t.kind = EventKind::Text;
            t.text = std::string(1, c);
            queue_.push_back(t);
        }
    } else if (word == "tick") {
        // A bare "tick" queues one Tick; "tick 3" queues three.
        int n = 1;
        ls >> n;
        for (int i = 0; i < n; ++i) {
            e.kind = EventKind::Tick;
            queue_.push_back(e);
        }
    } else if (word == "click") {
        e.kind = EventKind::Click;
        ls >> e.x >> e.y;
        queue_.push_back(e);
    } else if (word == "net") {
        e.kind = EventKind::NetData;
        e.text = unescapeline(rest());
        queue_.push_back(e);
    } else if (word == "close") {
        // The server's side ends: so does ours, real or not.
        standinopen_ = false;
        link_.close();
        e.kind = EventKind::NetClose;
        queue_.push_back(e);
    } else if (word == "wait") {
        double s = 0;
        ls >> s;
        // A wait matters only with a real service and something to wait for, an open link or a
        // pending reconnection. "wait 2.5" sets a deadline 2500 real milliseconds ahead and queues
        // nothing.
        if (http_ && s > 0 && (link_.isopen() || reconnectdue_ > 0)) waituntil_ = realms() + s * 1000;
        return false;
    } else if (word == "reply" || word == "refuse") {
        // Taken only right after the step that asks for it.
        print("unused " + line);
        return false;
    } else if (word == "state") {
        e.kind = EventKind::StateDump;
        queue_.push_back(e);
    } else if (word == "shot") {
        e.kind = EventKind::Shot;
        e.text = rest();
        queue_.push_back(e);
    } else if (word == "seed") {
        // A seed line after the first event reaches the game as a Seed event.
        e.kind = EventKind::Seed;
        ls >> e.code;
        queue_.push_back(e);
    } else if (word == "answer") {
        // An answer with no input box open has nothing to answer.
        print("unused answer " + rest());
        return false;
    } else {
        print("unknown script line: " + line);
        return false;
    }
    return true;
}

// A pending hold is delivered first, even without blocking; otherwise events come only when
// blocking. Script lines are then parsed until something is queued, with network waits and
// reconnections served in between.
bool HeadlessPlatform::waitevent(Event& e, bool block) {
    // A hold's timer runs out at once: virtual time does not move for it.
    if (holder_) {
        holder_ = false;
        e = Event{};
        e.kind = EventKind::Holder;
        return true;
    }
    if (!block) return false;
    while (queue_.empty()) {
        const double now = realms();
        // A due reconnection comes before both the wait and the next script line.
        if (reconnectdue_ > 0 && now >= reconnectdue_) {
            reconnectdue_ = 0;
            e = Event{};
            e.kind = EventKind::Reconnect;
            return true;
        }
        if (waituntil_ > 0) {
            double left = waituntil_ - now;
            // The wait ends early once nothing more can arrive: no link open and no reconnection
            // pending.
            if (left <= 0 || (!link_.isopen() && reconnectdue_ == 0)) {
                waituntil_ = 0;
                continue;
            }
            // Never waits past a reconnection that falls due inside the wait. Example: 2000 ms
            // left with the reconnection due in 500 waits only 500 ms.
            if (reconnectdue_ > 0) left = std::min(left, reconnectdue_ - now);
            // With a link open, the wait is spent polling it, so what the server sends lands in
            // queue_. Rounding up keeps a fraction of a millisecond from becoming 0.
            if (link_.isopen()) link_.pollonce(int(std::ceil(left)), queue_);
            else std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
            continue;
        }
        // Once the script is used up, an empty queue yields Quit.
        if (next_ >= lines_.size()) {
            e = Event{};
            e.kind = EventKind::Quit;
            return true;
        }
        parseline(lines_[next_++]);
    }
    e = queue_.front();
    queue_.pop_front();
    // Virtual time moves when a Tick is handed out, not when it is queued.
    if (e.kind == EventKind::Tick) virtualms_ += 1000;
    if (e.kind == EventKind::Shot) {
        // The frame as drawn so far; the game never sees this event.
        if (!canvas().savepng(e.text)) print("shot failed " + e.text);
        // The shot is taken here, and the call goes on to return the next event instead.
        return waitevent(e, block);
    }
    return true;
}

// Zero or less cancels a pending hold; otherwise the hold is printed ("hold 1.5" for 1.5 seconds)
// and the next waitevent returns Holder at once.
void HeadlessPlatform::setholder(double seconds) {
    if (seconds <= 0) {
        holder_ = false;
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "hold %g", seconds);
    print(buf);
    holder_ = true;
}

// Only delivered Ticks move this, 1000 ms each.
double HeadlessPlatform::nowms() { return virtualms_; }

void HeadlessPlatform::ended() { print("exit"); }

void HeadlessPlatform::settitle(const std::string& text) {
    title_ = text;
    print("title " + onelinetext(text));
}

// Printed and also drawn, so a later shot shows the strip.
void HeadlessPlatform::showstrip(const std::string& text, int dontrecord) {
    print("say " + std::to_string(dontrecord) + " " + onelinetext(text));
    drawstrip(canvas(), text);
}

void HeadlessPlatform::showbraille(const std::string& text) { print("braille " + onelinetext(text)); }

void HeadlessPlatform::msgbox(const std::string& text) { print("msgbox " + onelinetext(text)); }

void HeadlessPlatform::showinputbox(const std::string& prompt, const std::string& title, const std::string&) {
    if (inputshown_) return; // redrawn while typing: printed once, when it opens
    inputshown_ = true;
    print("inputbox " + onelinetext(prompt) + "|" + onelinetext(title));
}

// Looks only while nothing is queued: a queued event means the step's moment has passed. Blank and
// comment lines ahead of the word are consumed even when the word then is not there.
std::optional<std::string> HeadlessPlatform::takeline(const std::string& want) {
    while (queue_.empty() && next_ < lines_.size()) {
        std::istringstream ls(lines_[next_]);
        std::string word;
        if (!(ls >> word) || word[0] == '#') {
            ++next_;
            continue;
        }
        if (word != want) return std::nullopt;
        ++next_;
        std::string r;
        std::getline(ls, r);
        if (!r.empty() && r[0] == ' ') r.erase(0, 1);
        return r;
    }
    return std::nullopt;
}

// The answer may follow comment lines; any other line means the player types.
// Characters still queued are the ones the key that opened the box typed (the chat
// key's slash): the box does not take them, so they do not stand in the answer's way.
std::optional<std::string> HeadlessPlatform::presetanswer() {
    // Queued events are dropped only when every one is Text; otherwise they stay and takeline
    // finds no answer.
    if (std::all_of(queue_.begin(), queue_.end(), [](const Event& e) { return e.kind == EventKind::Text; }))
        queue_.clear();
    return takeline("answer");
}

// ---------------------------------------------------------------- network

void HeadlessPlatform::useservice(const std::string& base) {
    // From here on, sends, requests and reconnection delays use the real service and connection.
    base_ = base;
    http_ = std::make_unique<HttpClient>(base);
}

void HeadlessPlatform::setservice(const std::string& base) {
    // Without a real service the script still stands in for the servers: only the name
    // the player hears changes.
    base_ = base;
    if (http_) http_->setbase(base);
}

// Only network events are removed; keys, ticks and other queued events keep their order.
void HeadlessPlatform::dropnetevents() {
    std::erase_if(queue_, [](const Event& e) { return e.kind == EventKind::NetData || e.kind == EventKind::NetClose; });
}

void HeadlessPlatform::netopen(const std::string& host, int port) {
    // Any earlier connection is closed and its unread events discarded before the new one is
    // announced.
    netclose();
    dropnetevents();
    print("netopen " + escapeline(host) + " " + std::to_string(port));
    // A refuse line right after the open becomes a NetClose with code 1 that carries the reason,
    // or a default text when the line gives none; nothing is opened.
    if (auto reason = takeline("refuse")) {
        Event e;
        e.kind = EventKind::NetClose;
        e.code = 1;
        e.text = reason->empty() ? "Connection refused" : *reason;
        queue_.push_back(e);
        return;
    }
    // With a service the real link opens and reports into queue_; without one, the script's
    // connection simply counts as open.
    if (http_) link_.open(host, port, queue_);
    else standinopen_ = true;
}

void HeadlessPlatform::setreconnect(double seconds) {
    // Without a service the delay is zero, so the Reconnect is due at once and comes the next time
    // a blocking waitevent finds the queue empty.
    if (seconds <= 0) reconnectdue_ = 0;
    else reconnectdue_ = realms() + (http_ ? seconds * 1000 : 0);
}

// The send line is printed only after the send succeeds; a failing real link fills in error
// itself.
bool HeadlessPlatform::netsend(const std::string& data, std::string& error) {
    if (http_) {
        if (!link_.send(data, error)) return false;
    } else if (!standinopen_) {
        error = "not connected";
        return false;
    }
    print("send " + escapeline(data));
    return true;
}

// Prints and does nothing when no connection is open, so netopen can call it every time.
void HeadlessPlatform::netclose() {
    if (!standinopen_ && !link_.isopen()) return;
    standinopen_ = false;
    link_.close();
    dropnetevents();
    print("netclose");
}

std::string HeadlessPlatform::httpget(const std::string& path) {
    // The printed path goes through maskpassword, while the request itself gets the path
    // unchanged.
    print("http " + escapeline(maskpassword(path)));
    if (http_) return http_->get(path);
    // Without a service, the answer is a reply line right after this step, unescaped; with no such
    // line the answer is empty.
    if (auto reply = takeline("reply")) return unescapeline(*reply);
    return "";
}

void HeadlessPlatform::showstory(const std::string& text, int) {
    // A new text is printed; the reading cursor moving over the same one is not.
    if (storyshown_ && text.empty()) return;
    storyshown_ = true;
    print("story " + onelinetext(text));
}

void HeadlessPlatform::speak(const std::string& text) { print("voice " + onelinetext(text)); }

void HeadlessPlatform::speakchar(const std::string& text) { print("voice " + onelinetext(text)); }

bool HeadlessPlatform::slotload(int slot, const std::string& path) {
    // Slots 0 to 49; a slot loads only when its file exists, and loading resets its volume and pan
    // to 0.
    if (slot < 0 || slot >= 50 || !fileexists(path)) return false;
    slots_[slot] = Slot{path, 0, 0};
    return true;
}

void HeadlessPlatform::slotvolume(int slot, int v) {
    if (slot >= 0 && slot < 50) slots_[slot].volume = v;
}

void HeadlessPlatform::slotpan(int slot, int p) {
    if (slot >= 0 && slot < 50) slots_[slot].pan = p;
}

// Flags are ignored; prints the file relative to the program folder with the volume and pan last
// set.
void HeadlessPlatform::slotplay(int slot, int) {
    if (slot < 0 || slot >= 50) return;
    const Slot& s = slots_[slot];
    print("sound " + std::to_string(slot) + " " + rel(s.path) + " " + std::to_string(s.volume) + " " +
          std::to_string(s.pan));
}

void HeadlessPlatform::slotstop(int slot) { print("stop " + std::to_string(slot)); }

bool HeadlessPlatform::musicload(int channel, const std::string& path) {
    // Channels 0 and 1 only. A load marks the track fresh at volume 0, so its first play prints
    // the music line.
    if (channel < 0 || channel > 1 || !fileexists(path)) return false;
    tracks_[channel] = Track{path, 0, true};
    return true;
}

bool HeadlessPlatform::musicplay(int channel) {
    if (channel < 0 || channel > 1 || tracks_[channel].path.empty()) return false;
    Track& t = tracks_[channel];
    // Only the first play after a load prints, so later plays of the same track print nothing.
    if (t.fresh) {
        t.fresh = false;
        print("music " + rel(t.path) + " " + std::to_string(t.volume));
    }
    return true;
}

void HeadlessPlatform::musicstop(int) {}

void HeadlessPlatform::effectsvolume(int v) {
    // Prints only on a change; both effect and voice volume start at 0, so setting 0 first prints
    // nothing.
    if (v == effectsvolume_) return;
    effectsvolume_ = v;
    print("soundvolume " + std::to_string(v));
}

void HeadlessPlatform::voicevolume(int v) {
    if (v == voicevolume_) return;
    voicevolume_ = v;
    print("voicevolume " + std::to_string(v));
}

void HeadlessPlatform::musicvolume(int channel, int v) {
    if (channel < 0 || channel > 1) return;
    Track& t = tracks_[channel];
    // A fresh track takes the volume silently, because its music line will carry it. Example:
    // load, then musicvolume -500, then play prints "music PATH -500"; a later -600 prints
    // "musicvolume -600".
    if (t.volume == v && !t.fresh) return;
    t.volume = v;
    if (!t.fresh && !t.path.empty()) print("musicvolume " + std::to_string(v));
}

void HeadlessPlatform::logged(const std::string& line) { print("log " + onelinetext(line)); }

void HeadlessPlatform::printstate(const std::string& json) { print("state " + json); }

} // namespace tw
