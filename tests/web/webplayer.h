#pragma once
// A player of the game in a browser: headless Chromium on the page a real server serves
// at /play, pressing keys as a keyboard does (through the DevTools protocol) and reading
// what the page put into its live region, the texts a screen reader says.
//
// It plays the same scripts as the headless runner: "key CODE MASK" presses the key
// once the game waits for one, "answer TEXT" types TEXT into the input box the game
// opened and presses Enter, "wait S" and "tick N" let S or N seconds of real time pass.

#include "e2e/browser.h"
#include "e2e/harness.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace twweb {

using namespace twe2e;

/// The key names a keyboard gives for a Windows virtual-key code: `key`, `code` and the
/// character it types ("" for none).
struct KeyName {
    std::string key, code, text;
};

inline KeyName keyname(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') {
        const std::string c(1, char(shift ? vk : vk - 'A' + 'a'));
        return {c, std::string("Key") + char(vk), c};
    }
    if (vk >= '0' && vk <= '9') return {std::string(1, char(vk)), std::string("Digit") + char(vk), std::string(1, char(vk))};
    if (vk >= 112 && vk <= 123) return {"F" + std::to_string(vk - 111), "F" + std::to_string(vk - 111), ""};
    switch (vk) {
    case 8: return {"Backspace", "Backspace", ""};
    case 9: return {"Tab", "Tab", ""};
    case 13: return {"Enter", "Enter", "\r"};
    case 16: return {"Shift", "ShiftLeft", ""};
    case 17: return {"Control", "ControlLeft", ""};
    case 18: return {"Alt", "AltLeft", ""};
    case 27: return {"Escape", "Escape", ""};
    case 32: return {" ", "Space", " "};
    case 33: return {"PageUp", "PageUp", ""};
    case 34: return {"PageDown", "PageDown", ""};
    case 35: return {"End", "End", ""};
    case 36: return {"Home", "Home", ""};
    case 37: return {"ArrowLeft", "ArrowLeft", ""};
    case 38: return {"ArrowUp", "ArrowUp", ""};
    case 39: return {"ArrowRight", "ArrowRight", ""};
    case 40: return {"ArrowDown", "ArrowDown", ""};
    case 46: return {"Delete", "Delete", ""};
    case 186: return {shift ? ":" : ";", "Semicolon", shift ? ":" : ";"};
    case 188: return {shift ? "<" : ",", "Comma", shift ? "<" : ","};
    case 190: return {shift ? ">" : ".", "Period", shift ? ">" : "."};
    case 191: return {shift ? "?" : "/", "Slash", shift ? "?" : "/"};
    case 187: return {shift ? "+" : "=", "Equal", shift ? "+" : "="};
    case 189: return {shift ? "_" : "-", "Minus", shift ? "_" : "-"};
    case 192: return {shift ? "~" : "`", "Backquote", shift ? "~" : "`"};
    case 219: return {shift ? "{" : "[", "BracketLeft", shift ? "{" : "["};
    case 220: return {shift ? "|" : "\\", "Backslash", shift ? "|" : "\\"};
    case 221: return {shift ? "}" : "]", "BracketRight", shift ? "}" : "]"};
    case 222: return {shift ? "\"" : "'", "Quote", shift ? "\"" : "'"};
    default: return {"Unidentified", "", ""};
    }
}

class WebPlayer {
public:
    /// `extra`: more switches for Chromium.
    explicit WebPlayer(const std::string& name, std::vector<std::string> extra = {})
        : profile_(tempfolder("chromium-" + name)), browser_(profile_.string(), switches(std::move(extra))) {}
    ~WebPlayer() {
        std::error_code ec;
        fs::remove_all(profile_, ec);
    }

    bool ok() const { return browser_.ok(); }
    Browser& browser() { return browser_; }

    /// Opens the page and waits (up to 30 s) until the game waits for its first key.
    bool open(const std::string& url) {
        if (!browser_.open(url)) return false;
        return started();
    }

    /// Loads the page again (the next day's visit) and waits as open() does.
    bool reload() {
        browser_.mark();
        browser_.eval("String(location.reload())");
        return browser_.waitloaded() && started();
    }

    /// Plays a headless script's lines.
    void play(const std::string& script) {
        std::istringstream in(script);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            std::string what;
            l >> what;
            if (what == "key") {
                int code = 0, mask = 0;
                l >> code >> mask;
                press(code, mask);
            } else if (what == "answer") {
                answer(line.size() > 7 ? line.substr(7) : "");
            } else if (what == "wait" || what == "tick") {
                double s = 1;
                l >> s;
                std::this_thread::sleep_for(std::chrono::milliseconds(int(s * 1000)));
            }
        }
    }

    /// Presses a key once the game waits for one, as a keyboard would.
    void press(int vk, int mask = 0) {
        waitidle();
        const KeyName k = keyname(vk, mask & 1);
        const int modifiers = ((mask & 1) ? 8 : 0) | ((mask & 2) ? 2 : 0) | ((mask & 4) ? 1 : 0);
        std::string common = "\"key\":" + Browser::quote(k.key) + ",\"code\":" + Browser::quote(k.code) +
                             ",\"windowsVirtualKeyCode\":" + std::to_string(vk) +
                             ",\"modifiers\":" + std::to_string(modifiers);
        std::string down = "{\"type\":\"keyDown\"," + common;
        if (!k.text.empty() && !(mask & 6)) down += ",\"text\":" + Browser::quote(k.text);
        browser_.key(down + "}");
        browser_.key("{\"type\":\"keyUp\"," + common + "}");
        // Room for the game's answer before the next key, as between a player's keys.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    /// Types `text` into the input box the game opened (waiting up to 10 s for it), then Enter.
    void answer(const std::string& text) {
        waitfor("(function(){const o=document.getElementById('tw-overlay');"
                "return String(!o.hidden && o.dataset.kind==='2');})()",
                10);
        for (char c : text) {
            if (c >= 'a' && c <= 'z') press(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z') press(c, 1);
            else if (c >= '0' && c <= '9') press(c);
            else if (c == ' ') press(32);
            else if (c == '/') press(191);
            else if (c == '.') press(190);
            else if (c == ',') press(188);
            else ADD_FAILURE() << "the web player cannot type '" << c << "'";
        }
        press(13);
    }

    /// Every text the live region has held since the page loaded, in order.
    std::vector<std::string> said() {
        std::vector<std::string> out;
        std::string all = browser_.eval("window.twsaid ? window.twsaid.join('\\n') : ''");
        std::istringstream in(all);
        std::string l;
        while (std::getline(in, l)) out.push_back(l);
        return out;
    }

    /// Waits (up to `seconds`) until the live region has held a text containing `part`.
    bool heard(const std::string& part, double seconds) {
        return waitfor("String((window.twsaid||[]).some(t => t.includes(" + Browser::quote(part) + ")))", seconds);
    }

    /// Waits until the script expression gives "true"; false after `seconds`.
    bool waitfor(const std::string& expression, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            if (browser_.eval(expression) == "true") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    /// Puts the file `path` into the page's file box `id`, as a player choosing it would.
    bool upload(const std::string& id, const std::string& path) {
        const std::string doc = browser_.call("DOM.getDocument", "{}", true);
        const std::string root = number(doc, "nodeId");
        const std::string node =
            number(browser_.call("DOM.querySelector", "{\"nodeId\":" + root + ",\"selector\":\"#" + id + "\"}", true),
                   "nodeId");
        if (node.empty() || node == "0") return false;
        return !browser_
                    .call("DOM.setFileInputFiles",
                          "{\"nodeId\":" + node + ",\"files\":[" + Browser::quote(path) + "]}", true)
                    .empty();
    }

private:
    static std::vector<std::string> switches(std::vector<std::string> extra) {
        for (const char* s : {"--autoplay-policy=no-user-gesture-required", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync", "--disable-quic"})
            extra.push_back(s);
        return extra;
    }

    /// The first number value of `"name":` in a JSON text ("" when none).
    static std::string number(const std::string& json, const std::string& name) {
        size_t at = json.find("\"" + name + "\":");
        if (at == std::string::npos) return "";
        at += name.size() + 3;
        size_t end = json.find_first_not_of("0123456789", at);
        return json.substr(at, end - at);
    }

    /// The game waits for an event, and has waited since the last key (the page's own
    /// flag; the wasm stack is put aside only then).
    void waitidle() { waitfor("String(typeof TW !== 'undefined' && TW.idle())", 10); }

    bool started() {
        // Every text put into the live region is kept, newest last, for the test to read;
        // two put in by one answer are both kept, though a screen reader says the last.
        browser_.eval("String((function(){window.twsaid=[];const r=document.getElementById('tw-speech');"
                      "new MutationObserver(ms=>{for(const m of ms) for(const n of m.addedNodes){"
                      "const t=n.textContent.replace(/\\u00a0$/,''); if(t) window.twsaid.push(t);}})"
                      ".observe(r,{childList:true});return true;})())");
        return waitfor("String(typeof TW !== 'undefined' && TW.idle())", 30);
    }

    fs::path profile_;
    Browser browser_;
};

} // namespace twweb
