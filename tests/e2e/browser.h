#pragma once
// Headless Chromium driven by keyboard through its DevTools protocol over a pipe
// (--remote-debugging-pipe: commands in on descriptor 3, answers out on 4, each a JSON
// text ended by NUL). Enough for a test: open a page, press keys, read values back.
// Every wait is bounded; the browser is killed with the object.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace twe2e {

class Browser {
public:
    /// Starts Chromium with its profile in `profile` and the `extra` switches; ok() is
    /// false when it cannot run.
    explicit Browser(const std::string& profile, const std::vector<std::string>& extra = {}) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The pipes land on 3 and 4 without one covering the other.
            int in = dup(to[0]), out = dup(from[1]);
            dup2(in, 3);
            dup2(out, 4);
            for (int fd = 5; fd < 1024; ++fd) close(fd);
            int devnull = ::open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string dir = "--user-data-dir=" + profile;
            std::vector<const char*> argv{"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                          "--remote-debugging-pipe", dir.c_str()};
            if (geteuid() == 0) argv.push_back("--no-sandbox");
            for (auto& e : extra) argv.push_back(e.c_str());
            argv.push_back("about:blank");
            argv.push_back(nullptr);
            execvp("chromium", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in_ = to[1];
        out_ = from[0];
    }
    ~Browser() {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    /// Opens `url` in a new tab and attaches to it; false when the browser does not answer.
    bool open(const std::string& url) {
        std::string target = field(call("Target.createTarget", "{\"url\":\"" + url + "\"}"), "targetId");
        if (target.empty()) return false;
        session_ = field(call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
                         "sessionId");
        if (session_.empty()) return false;
        call("Emulation.setFocusEmulationEnabled", "{\"enabled\":true}", true);
        return waitloaded();
    }

    /// The value of a script expression that gives a string ("" when it fails).
    std::string eval(const std::string& expression) {
        return field(call("Runtime.evaluate", "{\"expression\":" + quote(expression) + ",\"returnByValue\":true}", true),
                     "value");
    }

    /// Waits (up to 20 s) until a new document has loaded after a navigation that
    /// marked() announced, or the first one.
    bool waitloaded() {
        for (auto end = clock::now() + std::chrono::seconds(20); clock::now() < end;) {
            // A new tab shows about:blank first, itself complete: wait for the page's own body.
            if (eval("String(document.readyState === 'complete' && !window.twmark && location.protocol !== 'about:' "
                     "&& document.body !== null && document.body.children.length > 0)") == "true")
                return true;
            usleep(50000);
        }
        return false;
    }
    /// Marks the current document, so that waitloaded() waits for the next one.
    void mark() { eval("String(window.twmark = true)"); }

    void type(const std::string& text) {
        for (char c : text) {
            const std::string k = quote(std::string(1, c));
            key("{\"type\":\"keyDown\",\"key\":" + k + ",\"text\":" + k + "}");
            key("{\"type\":\"keyUp\",\"key\":" + k + "}");
        }
    }
    void press(const std::string& name, int code, const std::string& extra = "") {
        key("{\"type\":\"keyDown\",\"key\":\"" + name + "\",\"code\":\"" + name + "\",\"windowsVirtualKeyCode\":" +
            std::to_string(code) + extra + "}");
        key("{\"type\":\"keyUp\",\"key\":\"" + name + "\",\"code\":\"" + name + "\",\"windowsVirtualKeyCode\":" +
            std::to_string(code) + "}");
    }
    void tab() { press("Tab", 9); }
    void enter() { press("Enter", 13, ",\"text\":\"\\r\""); }
    /// Empties the focused box: Control+A, then Backspace.
    void clear() {
        key("{\"type\":\"keyDown\",\"key\":\"a\",\"code\":\"KeyA\",\"modifiers\":2,\"windowsVirtualKeyCode\":65,"
            "\"commands\":[\"selectAll\"]}");
        key("{\"type\":\"keyUp\",\"key\":\"a\",\"code\":\"KeyA\",\"modifiers\":2,\"windowsVirtualKeyCode\":65}");
        press("Backspace", 8);
    }

    bool ok() const { return pid_ > 0 && in_ >= 0; }

    /// One key event as a keyboard gives it (Input.dispatchKeyEvent's parameters).
    void key(const std::string& params) { call("Input.dispatchKeyEvent", params, true); }

    /// `s` as a JSON string.
    static std::string quote(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\', out += c;
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else out += c;
        }
        return out + "\"";
    }

    using clock = std::chrono::steady_clock;

    /// The first string value of `"name":` in a JSON text, unescaped ("" when none).
    static std::string field(const std::string& json, const std::string& name) {
        size_t at = json.find("\"" + name + "\":\"");
        if (at == std::string::npos) return "";
        std::string out;
        for (size_t i = at + name.size() + 4; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\' && i + 1 < json.size()) {
                ++i;
                out += json[i] == 'n' ? '\n' : json[i] == 'r' ? '\r' : json[i] == 't' ? '\t' : json[i];
            } else {
                out += json[i];
            }
        }
        return out;
    }
    /// Sends one command and waits (up to 20 s) for its answer; "" on none.
    std::string call(const std::string& method, const std::string& params, bool insession = false) {
        if (!ok()) return "";
        const int id = ++next_;
        std::string msg = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params +
                          (insession ? ",\"sessionId\":\"" + session_ + "\"" : std::string()) + "}";
        msg.push_back('\0');
        for (size_t off = 0; off < msg.size();) {
            ssize_t w = write(in_, msg.data() + off, msg.size() - off);
            if (w <= 0) return "";
            off += size_t(w);
        }
        const std::string want = "{\"id\":" + std::to_string(id) + ",";
        for (auto end = clock::now() + std::chrono::seconds(20); clock::now() < end;) {
            size_t nul;
            while ((nul = buf_.find('\0')) != std::string::npos) {
                std::string one = buf_.substr(0, nul);
                buf_.erase(0, nul + 1);
                if (one.rfind(want, 0) == 0) return one;
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char b[65536];
            ssize_t r = read(out_, b, sizeof b);
            if (r <= 0) return "";
            buf_.append(b, size_t(r));
        }
        return "";
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int next_ = 0;
    std::string buf_, session_;
};

} // namespace twe2e
