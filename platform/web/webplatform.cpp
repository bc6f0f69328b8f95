#include "platform/web/webplatform.h"

#include "platform/web/webcanvas.h"

#include <emscripten.h>

#include <cstdlib>

// Every call below goes to the page's runtime (runtime.js, the TW object). Texts cross
// as UTF-8: UTF8ToString on the way out, and on the way in the page hands over bytes
// that this side copies into memory it allocated.

// clang-format off
EM_JS(int, tw_take, (int* fields), { return TW.take(fields); });
EM_JS(void, tw_takebytes, (char* into), { TW.takebytes(into); });
EM_ASYNC_JS(void, tw_sleep, (), { await TW.sleep(); });
EM_ASYNC_JS(void, tw_prepare, (), { await TW.prepare(); });
EM_JS(void, tw_settimer, (int which, double ms), { TW.settimer(which, ms); });
EM_JS(void, tw_ended, (), { TW.ended(); });
EM_JS(void, tw_settitle, (const char* t), { TW.settitle(UTF8ToString(t)); });
EM_JS(void, tw_overlay, (int kind, const char* a, const char* b, const char* c, int line),
      { TW.overlay(kind, UTF8ToString(a), UTF8ToString(b), UTF8ToString(c), line); });
EM_JS(void, tw_speak, (const char* t, int how), { TW.speak(UTF8ToString(t), how); });
EM_JS(void, tw_voicerate, (int r), { TW.voicerate(r); });
EM_JS(void, tw_voicevolume, (int db), { TW.voicevolume(db); });
EM_JS(int, tw_slotload, (int s, const char* p), { return TW.slotload(s, UTF8ToString(p)); });
EM_JS(void, tw_slotset, (int s, int what, int v), { TW.slotset(s, what, v); });
EM_JS(void, tw_effects, (int db), { TW.effects(db); });
EM_JS(int, tw_musicload, (int c, const char* p), { return TW.musicload(c, UTF8ToString(p)); });
EM_JS(int, tw_musicplay, (int c), { return TW.musicplay(c); });
EM_JS(void, tw_musicstop, (int c), { TW.musicstop(c); });
EM_JS(void, tw_musicvolume, (int c, int db), { TW.musicvolume(c, db); });
EM_JS(double, tw_musicposition, (int c), { return TW.musicposition(c); });
EM_JS(double, tw_musicstoptime, (int c), { return TW.musicstoptime(c); });
EM_JS(void, tw_musicsetposition, (int c, double s), { TW.musicsetposition(c, s); });
EM_JS(void, tw_netopen, (), { TW.netopen(); });
EM_JS(int, tw_netsend, (const char* p, int n), { return TW.netsend(HEAPU8.slice(p, p + n)); });
EM_JS(void, tw_netclose, (), { TW.netclose(); });
EM_ASYNC_JS(int, tw_httpget, (const char* path), { return await TW.httpget(UTF8ToString(path)); });
EM_JS(int, tw_origin, (), { return TW.origin(); });
EM_JS(void, tw_logged, (const char* t), { TW.logged(UTF8ToString(t)); });
// clang-format on

namespace tw {

namespace {

/// The bytes the page holds for the last call that gave a length.
std::string takebytes(int n) {
    std::string s(size_t(n), '\0');
    if (n > 0) tw_takebytes(s.data());
    return s;
}

} // namespace

void webprepare() { tw_prepare(); }

WebPlatform::WebPlatform() : canvas_(makewebcanvas()) {}

WebPlatform::~WebPlatform() = default;

bool WebPlatform::waitevent(Event& e, bool block) {
    int f[6] = {};
    while (!tw_take(f)) {
        if (!block) return false;
        tw_sleep();
    }
    e = Event{};
    e.kind = EventKind(f[0]);
    e.code = f[1];
    e.mask = f[2];
    e.x = f[3];
    e.y = f[4];
    e.text = takebytes(f[5]);
    if (e.kind == EventKind::Resize) canvas_->resize(e.x, e.y);
    return true;
}

void WebPlatform::setholder(double seconds) { tw_settimer(0, seconds > 0 ? seconds * 1000 : 0); }
void WebPlatform::setreconnect(double seconds) { tw_settimer(1, seconds > 0 ? seconds * 1000 : 0); }
double WebPlatform::nowms() { return emscripten_get_now(); }
void WebPlatform::ended() { tw_ended(); }

void WebPlatform::settitle(const std::string& text) {
    title_ = text;
    tw_settitle(text.c_str());
}

void WebPlatform::showstrip(const std::string& text, int) { drawstrip(*canvas_, text); }

// The boxes are drawn over the picture for sighted helpers; the voice already says
// what they hold, so the page hides them from the screen reader.
void WebPlatform::msgbox(const std::string& text) { tw_overlay(1, text.c_str(), "", "", 0); }
void WebPlatform::showinputbox(const std::string& prompt, const std::string& title, const std::string& typed) {
    tw_overlay(2, prompt.c_str(), title.c_str(), typed.c_str(), 0);
}
void WebPlatform::hideinputbox() { tw_overlay(-2, "", "", "", 0); }
void WebPlatform::showstory(const std::string& text, int line) { tw_overlay(3, text.c_str(), "", "", line); }
void WebPlatform::hidestory() { tw_overlay(-3, "", "", "", 0); }
Canvas& WebPlatform::canvas() { return *canvas_; }

void WebPlatform::voicerate(int rate) { tw_voicerate(rate); }
void WebPlatform::speak(const std::string& text) { tw_speak(text.c_str(), 0); }
void WebPlatform::speakchar(const std::string& text) { tw_speak(text.c_str(), 1); }
void WebPlatform::voicevolume(int hundredthsdb) { tw_voicevolume(hundredthsdb); }
void WebPlatform::speakdefault(const std::string& text) { tw_speak(text.c_str(), 2); }

bool WebPlatform::slotload(int slot, const std::string& path) {
    if (slot < 0 || slot > 49) return false;
    return tw_slotload(slot, path.c_str()) != 0;
}
void WebPlatform::slotvolume(int slot, int hundredthsdb) { tw_slotset(slot, 0, hundredthsdb); }
void WebPlatform::slotpan(int slot, int pan) { tw_slotset(slot, 1, pan); }
void WebPlatform::slotplay(int slot, int flags) { tw_slotset(slot, 2, flags); }
void WebPlatform::slotstop(int slot) { tw_slotset(slot, 3, 0); }
void WebPlatform::effectsvolume(int hundredthsdb) { tw_effects(hundredthsdb); }

bool WebPlatform::musicload(int channel, const std::string& path) { return tw_musicload(channel, path.c_str()) != 0; }
bool WebPlatform::musicplay(int channel) { return tw_musicplay(channel) != 0; }
void WebPlatform::musicstop(int channel) { tw_musicstop(channel); }
void WebPlatform::musicvolume(int channel, int hundredthsdb) { tw_musicvolume(channel, hundredthsdb); }
double WebPlatform::musicposition(int channel) { return tw_musicposition(channel); }
double WebPlatform::musicstoptime(int channel) { return tw_musicstoptime(channel); }
void WebPlatform::musicsetposition(int channel, double seconds) { tw_musicsetposition(channel, seconds); }

// The page reaches only the server it came from: the game over a WebSocket on the same
// address, the account service by fetch with its cookie. The host and port the service
// names for the native client's TCP connection do not apply.
void WebPlatform::netopen(const std::string&, int) { tw_netopen(); }

bool WebPlatform::netsend(const std::string& data, std::string& error) {
    if (tw_netsend(data.data(), int(data.size()))) return true;
    error = "the connection is not open";
    return false;
}

void WebPlatform::netclose() { tw_netclose(); }

std::string WebPlatform::httpget(const std::string& path) {
    const int n = tw_httpget(path.c_str());
    if (n < 0) {
        httperror_ = takebytes(-n - 1);
        return "";
    }
    httperror_.clear();
    return takebytes(n);
}

std::string WebPlatform::servicebase() { return takebytes(tw_origin()); }

void WebPlatform::logged(const std::string& line) { tw_logged(line.c_str()); }

} // namespace tw
