// What it implements: showing texts and panning through them on a braille display over
// BrlAPI. What it does not: contracted braille (BRLTTY's own text table applies), routing
// keys, or reading the game's keys from the display's keyboard.

#include "platform/brlapi/braille.h"

#include <algorithm>
#include <brlapi.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tw {

namespace {

// Milliseconds on the steady clock, for retry timing and for busysince, where 0 means that no
// BrlAPI call is running.
double nowms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::u32string codepoints(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3, 11110xxx 4.
        // Any other byte gives 0, which marks it as not UTF-8.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = n > 0 && i + size_t(n) <= s.size();
        for (int k = 1; ok && k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // For a malformed or cut-off sequence, only the lead byte is taken, as the code point of
        // its own value, and decoding goes on at the next byte: a lone 0xE9 gives U+00E9.
        if (!ok) {
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// "hello world foo" at width 8 gives windows at 0, 6 and 12 ("hello", "world", "foo"). The first
// cut falls at the blank at 5, and the blank is then skipped.
std::vector<size_t> braillewindows(const std::u32string& text, size_t width) {
    std::vector<size_t> starts{0};
    if (width == 0) return starts;
    size_t start = 0;
    while (start + width < text.size()) {
        size_t end = start + width; // the first cell past the window
        if (text[end] != U' ') {
            size_t blank = text.rfind(U' ', end - 1);
            // The condition blank > start means that a word longer than the window is cut at the
            // width, so every pass moves forward.
            if (blank != std::u32string::npos && blank > start) end = blank;
        }
        while (end < text.size() && text[end] == U' ') ++end;
        // When only blanks are left, no empty window is added.
        if (end >= text.size()) break;
        starts.push_back(end);
        start = end;
    }
    return starts;
}

// Shared by the owner and the thread: m guards text, fresh and quit, while connected and busysince
// are atomics read without the lock.
struct BrailleDisplay::Shared {
    Options options;
    int wake = -1; ///< eventfd: a new text, or the end
    std::mutex m;
    std::string text;
    bool fresh = false;
    bool quit = false;
    std::atomic<bool> connected{false};
    std::atomic<double> busysince{0};
};

BrailleDisplay::BrailleDisplay() : BrailleDisplay(Options{}) {}

BrailleDisplay::BrailleDisplay(Options options) : s_(std::make_shared<Shared>()) {
    s_->options = std::move(options);
    const char* off = std::getenv("TW_BRAILLE");
    // With braille turned off, no thread is started, so show() returns at once and connected()
    // stays false.
    if (off && (std::string(off) == "none" || std::string(off) == "0")) return;
    s_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s_->wake < 0) return;
    // The thread gets its own shared_ptr copy, which keeps Shared alive if the thread is detached.
    thread_ = std::thread(&BrailleDisplay::run, s_);
}

BrailleDisplay::~BrailleDisplay() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->quit = true;
    }
    uint64_t one = 1;
    if (write(s_->wake, &one, sizeof one) < 0) { /* the thread still sees quit on its next wake */ }
    // A thread stuck on a BRLTTY that stopped answering is left behind: the program
    // must still be able to end.
    double since = s_->busysince.load();
    // More than 500 ms inside one BrlAPI call counts as stuck; the thread is detached, not joined.
    if (since != 0 && nowms() - since > 500) thread_.detach();
    else thread_.join();
}

void BrailleDisplay::show(const std::string& text) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> l(s_->m);
        // Only the newest text is kept: texts given between two wakes replace each other.
        s_->text = text;
        s_->fresh = true;
    }
    uint64_t one = 1;
    if (write(s_->wake, &one, sizeof one) < 0) { /* already signalled */ }
}

bool BrailleDisplay::connected() const { return s_->connected.load(); }

namespace {

/// A connection to BRLTTY in terminal mode, taking only the panning keys.
class Connection {
public:
    ~Connection() { close(); }
    bool open(const BrailleDisplay::Options& o) {
        h_ = static_cast<brlapi_handle_t*>(std::malloc(brlapi_getHandleSize()));
        if (!h_) return false;
        brlapi_connectionSettings_t want{};
        want.host = o.host.empty() ? nullptr : o.host.c_str();
        want.auth = o.auth.empty() ? nullptr : o.auth.c_str();
        fd_ = brlapi__openConnection(h_, &want, nullptr);
        if (fd_ < 0) {
            std::free(h_);
            h_ = nullptr;
            return false;
        }
        // The library's own handler ends the program on a protocol error; a lost
        // display must only lose the braille.
        brlapi__setExceptionHandler(h_, &Connection::exception);
        unsigned x = 0, y = 0;
        if (brlapi__getDisplaySize(h_, &x, &y) < 0 || x == 0 ||
            brlapi__enterTtyModeWithPath(h_, nullptr, 0, nullptr) < 0) {
            close();
            return false;
        }
        // Cells of all rows together, with at least one row.
        width_ = size_t(x) * std::max(1u, y);
        brlapi__ignoreAllKeys(h_);
        brlapi_keyCode_t pan[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
                                  BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT};
        // After ignoring every key, only the two panning commands are accepted, so key() returns
        // nothing else.
        brlapi__acceptKeys(h_, brlapi_rangeType_command, pan, 2);
        return true;
    }
    void close() {
        if (!h_) return;
        brlapi__closeConnection(h_);
        std::free(h_);
        h_ = nullptr;
        fd_ = -1;
    }
    int fd() const { return fd_; }
    size_t width() const { return width_; }
    bool write(const std::u32string& cells) {
        // Each code point becomes one wchar_t. Padding with blanks to the full width clears what a
        // longer earlier text left on the display.
        std::wstring w(cells.begin(), cells.end());
        w.resize(width_, L' ');
        return brlapi__writeWText(h_, BRLAPI_CURSOR_OFF, w.c_str()) == 0;
    }
    /// The next key: 1 with a key, 0 with none pending, -1 when the connection is lost.
    int key(brlapi_keyCode_t& k) { return brlapi__readKey(h_, 0, &k); }

private:
    static void BRLAPI_STDCALL exception(brlapi_handle_t*, int error, brlapi_packetType_t, const void*, size_t) {
        std::fprintf(stderr, "braille: BrlAPI error %d; the display is given up\n", error);
    }
    brlapi_handle_t* h_ = nullptr;
    int fd_ = -1;
    size_t width_ = 0;
};

} // namespace

// Each pass tries to connect when a retry is due, takes a new text under the lock, writes the
// current window if it changed, then waits on the eventfd and on the BrlAPI descriptor.
void BrailleDisplay::run(std::shared_ptr<Shared> s) {
    Connection c;
    bool open = false;
    std::u32string text;
    std::vector<size_t> windows{0};
    size_t window = 0;
    bool dirty = false;
    // A start far in the past makes the first pass try to connect at once.
    double lastattempt = -1e12;
    const double retryms = s->options.retryseconds * 1000;
    for (;;) {
        if (!open && nowms() - lastattempt >= retryms) {
            lastattempt = nowms();
            s->busysince.store(nowms());
            open = c.open(s->options);
            s->busysince.store(0);
            s->connected.store(open);
            dirty = open;
            // Windows depend on the width, so a text taken while disconnected is split again once
            // the width is known.
            if (open) windows = braillewindows(text, c.width());
        }
        {
            std::lock_guard<std::mutex> l(s->m);
            if (s->quit) break;
            if (s->fresh) {
                text = codepoints(s->text);
                s->fresh = false;
                window = 0;
                if (open) windows = braillewindows(text, c.width());
                dirty = true;
            }
        }
        if (open && dirty) {
            // The window ends at the next start or at the text's end, capped at the width;
            // trailing blanks are dropped because write() pads anyway.
            size_t from = windows[window];
            size_t to = window + 1 < windows.size() ? windows[window + 1] : text.size();
            std::u32string cells = text.substr(from, std::min(to - from, c.width()));
            while (!cells.empty() && cells.back() == U' ') cells.pop_back();
            s->busysince.store(nowms());
            bool ok = c.write(cells);
            s->busysince.store(0);
            dirty = false;
            if (!ok) {
                c.close();
                open = false;
                s->connected.store(false);
                // Back to the top, where a new attempt waits until retryms have passed since the
                // last one.
                continue;
            }
        }
        pollfd fds[2] = {{s->wake, POLLIN, 0}, {open ? c.fd() : -1, POLLIN, 0}};
        // While disconnected, poll ignores the -1 descriptor and wakes for the next attempt: with
        // retryms 2000 and the last attempt 1500 ms ago, the timeout is 500 ms.
        int timeout = open ? -1 : std::max(1, int(lastattempt + retryms - nowms()));
        if (poll(fds, 2, timeout) < 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t n;
            // Reading the eventfd resets its counter, so the next poll blocks again.
            if (read(s->wake, &n, sizeof n) < 0) { /* nothing to take */ }
        }
        if (open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            brlapi_keyCode_t k;
            int r;
            while ((r = c.key(k)) == 1) {
                // Masking keeps the type, block and argument and drops flag bits, so the
                // comparisons below match.
                brlapi_keyCode_t cmd = k & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CMD_BLK_MASK | BRLAPI_KEY_CMD_ARG_MASK);
                // Panning stops at the first and the last window.
                if (cmd == (BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT) && window + 1 < windows.size()) ++window, dirty = true;
                if (cmd == (BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT) && window > 0) --window, dirty = true;
            }
            if (r < 0) {
                c.close();
                open = false;
                s->connected.store(false);
            }
        }
    }
    c.close();
    // The thread closes the eventfd itself, because it may outlive the object that created it.
    if (s->wake >= 0) ::close(s->wake);
}

} // namespace tw
