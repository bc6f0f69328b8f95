#pragma once
// The game in a browser tab: the page (runtime.js) takes the keys on one focusable
// element, puts every spoken text into a live region for the player's own screen reader
// (or the browser's voice, when the player chooses it), plays the sounds and music with
// WebAudio, talks to the server with fetch and a WebSocket, and keeps the player's files
// in the browser's storage. This side turns those into the game's events and calls.
//
// Events wait in the page's queue; a blocking wait puts the wasm stack aside (Asyncify)
// until the page queues one, so the tab uses no CPU while the game waits for a key.

#include "platform/platform.h"

#include <memory>
#include <string>

namespace tw {

/// The folders of the game in the page's file system: the game's own files, and the
/// player's (kept in the browser's storage across visits).
inline constexpr const char* webdatafolder = "/game";
inline constexpr const char* webuserfolder = "/user";

/// Mounts the player's folder from the browser's storage and lays out the game's files;
/// waits (on the browser's event loop) until both are ready.
void webprepare();

class WebPlatform : public Platform {
public:
    WebPlatform();
    ~WebPlatform() override;

    bool waitevent(Event& e, bool block) override;
    void setholder(double seconds) override;
    double nowms() override;
    void ended() override;

    void settitle(const std::string& text) override;
    std::string gettitle() override { return title_; }
    void showstrip(const std::string& text, int dontrecord) override;
    void msgbox(const std::string& text) override;
    void showinputbox(const std::string& prompt, const std::string& title, const std::string& typed) override;
    void hideinputbox() override;
    std::optional<std::string> presetanswer() override { return std::nullopt; }
    void showstory(const std::string& text, int line) override;
    void hidestory() override;
    void present() override {}
    Canvas& canvas() override;

    bool voiceopen() override { return true; }
    void voicerate(int rate) override;
    void speak(const std::string& text) override;
    void speakchar(const std::string& text) override;
    void voicevolume(int hundredthsdb) override;
    void speakdefault(const std::string& text) override;

    bool audioopen() override { return true; }
    bool slotload(int slot, const std::string& path) override;
    void slotvolume(int slot, int hundredthsdb) override;
    void slotpan(int slot, int pan) override;
    void slotplay(int slot, int flags) override;
    void slotstop(int slot) override;
    void effectsvolume(int hundredthsdb) override;

    bool musicload(int channel, const std::string& path) override;
    bool musicplay(int channel) override;
    void musicstop(int channel) override;
    void musicvolume(int channel, int hundredthsdb) override;
    double musicposition(int channel) override;
    double musicstoptime(int channel) override;
    void musicsetposition(int channel, double seconds) override;

    void netopen(const std::string& host, int port) override;
    bool netsend(const std::string& data, std::string& error) override;
    void netclose() override;
    void setreconnect(double seconds) override;
    std::string httpget(const std::string& path) override;
    std::string servicebase() override;
    void setservice(const std::string& base) override { (void)base; }
    std::string httperror() override { return httperror_; }

    void logged(const std::string& line) override;
    void printstate(const std::string& json) override { (void)json; }

private:
    std::string title_;
    std::string httperror_;
    std::unique_ptr<Canvas> canvas_;
};

} // namespace tw
